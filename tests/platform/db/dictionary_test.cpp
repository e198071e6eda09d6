/*
 * Tests the practice dictionary on each engine: its users, groups, passwords, rights, registered
 * tables and properties, and on the server that the server itself refuses what the dictionary does
 * not grant. SetUp creates a fresh dictionary through the setup connection and gives the
 * administrator a password through the admin connection, and dictionary() then connects as that
 * administrator. logIn opens a new connection for every attempt, so a session that has already
 * logged in never answers for a later one. ServerDictionary adds psql runs under the server role
 * mapped to a dictionary user, so each refusal is checked outside the library's own client too.
 */
#include "db_fixture.h"
#include "platform/db/dictionary.h"
#include "platform/db/pg_dictionary.h"
#include "platform/db/query.h"
#include "tests/support/engines.h"

#include <QFile>

namespace {

// The cases below spell this password out literally, both in the login table and in the scan for
// secrets, so a change here must be made there too.
const QString kAdminPassword = QStringLiteral("s3cret-Admin");

class DictionaryTest : public ::testing::TestWithParam<Engine> {
protected:
    // The order matters: the dictionary must exist before admin can attach to it, and the password
    // is set while admin still logs in without one.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        practice.attach(setup);
        // setup is attached with no dictionary name, so it can create one; a second CREATE of the
        // same name is refused with DictionaryExists in the refusal table.
        run(setup, "CREATE DATABASE \"zvddf.add\" ENCRYPT False");
        practice.attach(admin, "zvddf.add");
        admin.setUserName("ADSSYS");
        run(admin,
            "EXECUTE PROCEDURE sp_ModifyDatabase( 'ADMIN_PASSWORD', '" + kAdminPassword + "' )");
        // The session that set the password is closed, so the connect in dictionary() starts a new
        // session with the new password.
        admin.disconnect();
        admin.setPassword(kAdminPassword);
    }

    // Any db::Error from execSql reaches the caller, which is how codeOf sees the DictionaryExists
    // refusal.
    static void run(db::Connection& c, const QString& sql) {
        db::Query q(&c);
        q.setSqlText(sql);
        q.execSql();
    }

    // The reference belongs to admin's connection, so a test that disconnects admin must call this
    // again before using the dictionary.
    db::Dictionary& dictionary() {
        admin.connect();
        return *admin.dictionary();
    }

    // Connects as user with password; the code of the error (0 when it connects) and its text.
    std::pair<int, QString> logIn(const QString& user, const QString& password) {
        // Local and destroyed on return, so each attempt is an independent login.
        db::Connection c;
        practice.attach(c, "zvddf.add");
        c.setUserName(user);
        c.setPassword(password);
        try {
            c.connect();
        } catch (const db::Error& e) {
            // The caller compares text() whole with a message that names only the user.
            return {e.code(), e.text()};
        }
        return {0, {}};
    }

    QTemporaryDir dir;
    // Declared after dir: members initialize in declaration order, so dir.path() is valid here,
    // and GetParam() gives the engine of this instance.
    EnginePractice practice{GetParam(), dir.path()};
    db::Connection setup{"SetupConnection"};
    db::Connection admin{"AdminConnection"};
};

TEST_P(DictionaryTest, LoginsTakeOnlyTheRightPasswordOfAUserOfTheDictionary) {
    db::Dictionary& d = dictionary();
    d.createGroup("Users");
    d.createUser("NURSE", "Nurse-003", "Users");
    d.createUser("Blank", "");
    // User names match without regard to case, passwords only exactly; a group name cannot log in,
    // and a user with an empty password is admitted only with an empty password.
    const struct {
        const char* user;
        const char* password;
        bool admitted;
    } cases[] = {
        {"ADSSYS", "s3cret-Admin", true},
        {"adssys", "s3cret-Admin", true},
        {"ADSSYS", "s3cret-admin", false},
        {"ADSSYS", "", false},
        {"NURSE", "Nurse-003", true},
        {"Nurse", "Nurse-003", true},
        {"NURSE", "Nurse-0033", false},
        {"Users", "Nurse-003", false},
        {"Nobody", "Nurse-003", false},
        {"Blank", "", true},
        {"Blank", "x", false},
    };
    // Twice: a password proven once must not let a wrong one through later.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            const auto [code, text] = logIn(c.user, c.password);
            // Every refusal, whether for an unknown user, a group name or a wrong password,
            // carries the same LoginFailed code.
            EXPECT_EQ(code, c.admitted ? 0 : int(db::LoginFailed)) << c.user << " " << c.password;
            if (!c.admitted) {
                // The message repeats the name as typed, so the refused "Nurse" style spellings
                // appear unchanged, e.g. "NURSE" for the wrong-password case.
                EXPECT_EQ(text, QStringLiteral("The user name or password is not valid (%1)")
                                    .arg(QString::fromLatin1(c.user)));
            }
            // checkPassword must give the same verdict as a real login for every case.
            EXPECT_EQ(d.checkPassword(c.user, c.password), c.admitted) << c.user;
        }
    }
    // A new password counts from the next login, the old one no more.
    d.setUserPassword("NURSE", "Nurse-004");
    // The old password stops working at once after setUserPassword.
    EXPECT_EQ(logIn("NURSE", "Nurse-003").first, db::LoginFailed);
    EXPECT_EQ(logIn("NURSE", "Nurse-004").first, 0);
    d.dropUser("NURSE");
    // After dropUser a login with the latest password fails too.
    EXPECT_EQ(logIn("NURSE", "Nurse-004").first, db::LoginFailed);
    EXPECT_FALSE(d.hasUser("NURSE"));
}

TEST_P(DictionaryTest, KeepsUsersGroupsRightsTablesAndProperties) {
    db::Dictionary& d = dictionary();
    // A fresh dictionary holds the administrator alone.
    EXPECT_EQ(d.users(), QStringList{"ADSSYS"});
    d.createGroup("Jorvane");
    d.createUser("Startup", "pw", "Jorvane", "the programs' own");
    d.addUserToGroup("startup", "DB:Backup");
    // Groups come back in the order given; DB:Backup is accepted though never created here, unlike
    // the unknown group among the refusals.
    EXPECT_EQ(d.groupsOf("STARTUP"), (QStringList{"Jorvane", "DB:Backup"}));
    d.setProperty("Log_In_Required", "True");
    d.setProperty("log_in_required", "TRUE");
    // Property names match without regard to case, so the second call overwrites the first.
    EXPECT_TRUE(d.loginRequired());
    d.registerTable("ZVPAT", "zvpat.adt");
    d.registerTable("zvCAS", "zvcas.adt");
    // Registering the same table under another case replaces its path but keeps the first
    // spelling, so tables() lists two names and tablePath gives "ZVPAT.ADT".
    d.registerTable("zvpat", "ZVPAT.ADT");
    EXPECT_EQ(d.tables(), (QStringList{"ZVPAT", "zvCAS"}));
    EXPECT_EQ(d.tablePath("ZvPat"), "ZVPAT.ADT");
    d.setTableProperty("zvpat", "Table_Primary_Key", "CHART");
    d.setFieldProperty("ZVPAT", "Chart", "Field_Can_Be_Null", "False");
    EXPECT_EQ(d.tableProperty("ZVPAT", "table_primary_key"), "CHART");
    EXPECT_EQ(d.fieldProperty("zvpat", "CHART", "field_can_be_null"), "False");
    d.grant("Jorvane", "ZVPAT", {"Select", " insert ", "select"});
    d.grant("Jorvane", "", {"Create  TABLE"});
    // Rights are trimmed, upper-cased and kept once each in first-seen order: "Select", " insert
    // ", "select" become SELECT, INSERT.
    EXPECT_EQ(d.rights("jorvane", "zvpat"), (QStringList{"SELECT", "INSERT"}));
    // An empty table name holds database-wide rights; the doubled space in "Create  TABLE"
    // collapses to one.
    EXPECT_EQ(d.rights("Jorvane", ""), QStringList{"CREATE TABLE"});
    d.registerProcedure("SP_Next", "A INTEGER", "SP_Next", "x.aep");
    EXPECT_TRUE(d.hasProcedure("sp_next"));

    // Users and groups share one set of names, so a user named like a group and a group named like
    // a user both give UserExists; a grant to an unknown name gives GroupNotFound, and the
    // administrator cannot be dropped.
    const struct {
        std::function<void()> call;
        int code;
    } refusals[] = {
        {[&] { d.createUser("startup", "x"); }, db::UserExists},
        {[&] { d.createUser("jorvane", "x"); }, db::UserExists},
        {[&] { d.createGroup("STARTUP"); }, db::UserExists},
        {[&] { d.createUser("Ann", "x", "Nobody"); }, db::GroupNotFound},
        {[&] { d.addUserToGroup("Bob", "Jorvane"); }, db::UserNotFound},
        {[&] { d.grant("Bob", "ZVPAT", {"SELECT"}); }, db::GroupNotFound},
        {[&] { d.setUserPassword("Bob", "x"); }, db::UserNotFound},
        {[&] { d.dropUser("ADSSYS"); }, db::UserNotFound},
        {[&] { d.setTableProperty("ZVXYZ", "a", "b"); }, db::TableNotFound},
        {[&] { run(setup, "CREATE DATABASE \"zvddf.add\""); }, db::DictionaryExists},
    };
    // codeOf also checks that each refusal's message contains its code.
    for (const auto& r : refusals)
        EXPECT_EQ(codeOf(r.call), r.code);
    // The refused createUser left no user behind.
    EXPECT_FALSE(d.hasUser("Ann"));
}

INSTANTIATE_TEST_SUITE_P(Engines, DictionaryTest, ::testing::Values(Engine::Local, Engine::Server),
                         engineName);

// What only the server can do: refuse a user what its dictionary does not give it, whatever
// program the user takes, and keep no password in the clear.
class ServerDictionary : public DictionaryTest {
protected:
    // psql, logged in as the role of a user: its exit code and what it printed.
    std::pair<int, QString> psql(const QString& user, const QString& password, const QString& sql) {
        // -X skips the startup file, -At prints bare values, and ON_ERROR_STOP makes a failed
        // statement end psql with a nonzero exit; merged channels let the refusal text be searched
        // in the output.
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("psql",
                {"-X", "-At", "-v", "ON_ERROR_STOP=1", "-d",
                 practice.conninfo(db::serverRole(practice.schema(), user), password), "-c", sql});
        p.waitForFinished(30000);
        return {p.exitCode(), QString::fromUtf8(p.readAll()).trimmed()};
    }
    QString table(const QString& name) const {
        // Only the schema is quoted; the table names passed in are lower-case.
        return db::pgQuoteIdentifier(practice.schema()) + "." + name;
    }
};

TEST_P(ServerDictionary, TheServerRefusesWhatTheDictionaryDoesNotGrant) {
    db::Dictionary& d = dictionary();
    // A practice table made by the administrator and registered in the dictionary.
    admin.pg().execScript("CREATE TABLE " + table("zvpat") +
                          " (rowid bigserial, chart text); INSERT INTO " + table("zvpat") +
                          " (chart) VALUES ('SMI01')");
    d.createGroup("Users");
    d.createUser("NURSE", "Nurse-003", "Users");
    d.createUser("CLERK", "Clerk-004");
    d.grant("Users", "ZVPAT", {"SELECT", "INSERT"});
    d.registerTable("ZVPAT", "zvpat.adt");
    // A right granted before its table exists is given when the table is registered.
    d.grant("CLERK", "ZVCAS", {"SELECT"});
    admin.pg().execScript("CREATE TABLE " + table("zvcas") + " (rowid bigserial, no int)");
    d.registerTable("ZVCAS", "zvcas.adt");

    const QString select = "SELECT chart FROM " + table("zvpat") + " ORDER BY rowid";
    const QString insert = "INSERT INTO " + table("zvpat") + " (chart) VALUES ('JON01')";
    const QString remove = "DELETE FROM " + table("zvpat");
    const QString cases = "SELECT count(*) FROM " + table("zvcas");
    const struct {
        const char* user;
        const char* password;
        QString sql;
        bool allowed;
    } cases_[] = {
        {"NURSE", "Nurse-003", select, true},
        {"NURSE", "Nurse-003", insert, true},
        {"NURSE", "Nurse-003", remove, false},
        {"NURSE", "Nurse-003", cases, false},
        {"CLERK", "Clerk-004", select, false},
        {"CLERK", "Clerk-004", insert, false},
        {"CLERK", "Clerk-004", cases, true},
        {"NURSE", "Nurse-003", "CREATE TABLE " + table("mine") + " (a int)", false},
    };
    for (const auto& c : cases_) {
        const auto [exit, output] = psql(c.user, c.password, c.sql);
        EXPECT_EQ(exit == 0, c.allowed) << c.user << ": " << c.sql.toStdString() << "\n"
                                        << output.toStdString();
        if (!c.allowed) {
            // The refusal comes from the server itself, not from the library's client.
            EXPECT_TRUE(output.contains("permission denied")) << output.toStdString();
        }
        // Our own client names the refusal with its code.
        db::Connection mine;
        // A new connection per case, logged in as that case's user.
        practice.attach(mine, "zvddf.add");
        mine.setUserName(c.user);
        mine.setPassword(c.password);
        // Allowed statements run again here, so NURSE's insert is made twice in all.
        EXPECT_EQ(codeOf([&] { mine.pg().exec(c.sql); }), c.allowed ? 0 : int(db::RightNotGranted))
            << c.user << ": " << c.sql.toStdString();
    }
    // SMI01 from the setup plus JON01 twice: once by psql and once by the library's client in the
    // insert case.
    EXPECT_EQ(psql("NURSE", "Nurse-003", select).second, "SMI01\nJON01\nJON01");

    // Without verified rights every user of the dictionary reaches every table, and back.
    d.setProperty("Verify_Access_Rights", "False");
    // With Verify_Access_Rights off, CLERK, who has no right on zvpat, may insert.
    EXPECT_EQ(psql("CLERK", "Clerk-004", insert).first, 0);
    EXPECT_EQ(psql("CLERK", "Clerk-004",
                   "CREATE TABLE " + table("mine") + " (a serial, b int); INSERT INTO " +
                       table("mine") + " (b) VALUES (1)")
                  .first,
              0);
    // What one user makes, the others reach too.
    const auto [code, output] =
        psql("NURSE", "Nurse-003", "INSERT INTO " + table("mine") + " (b) VALUES (2)");
    // NURSE writes into a table CLERK created.
    EXPECT_EQ(code, 0) << output.toStdString();
    d.setProperty("Verify_Access_Rights", "True");
    // Switching rights back on removes the access CLERK had only through the property.
    EXPECT_NE(psql("CLERK", "Clerk-004", select).first, 0);
    // NURSE keeps the SELECT granted through the Users group.
    EXPECT_EQ(psql("NURSE", "Nurse-003", select).first, 0);
    // Exit 1 rather than 2: CLERK still connects and only the statement fails.
    EXPECT_EQ(psql("CLERK", "Clerk-004", "CREATE TABLE " + table("later") + " (a int)").first, 1);
    // The dictionary itself is written by its administrator alone.
    EXPECT_NE(
        psql("NURSE", "Nurse-003", "UPDATE " + table("add_properties") + " SET value = 'False'")
            .first,
        0);
}

TEST_P(ServerDictionary, PasswordsReachTheServerOnlyAsVerifiers) {
    // A superuser session, used to change role settings and read the verifiers.
    const db::PgDb super = practice.super();
    // Every statement of the administrator's sessions goes into the server's log.
    super.exec("ALTER ROLE " + db::pgQuoteIdentifier(db::serverRole(practice.schema(), "ADSSYS")) +
               " SET log_statement = 'all'");
    // Disconnecting makes dictionary() open a new session that picks up the role setting.
    admin.disconnect();
    db::Dictionary& d = dictionary();
    d.createUser("NURSE", "Plain-Text-1");
    d.setUserPassword("NURSE", "Plain-Text-2");
    d.createGroup("Users");
    // Passwords set through SQL procedures must also never appear in the clear.
    run(admin, "EXECUTE PROCEDURE sp_CreateUser( 'Front', 'Plain-Text-3', '' )");
    run(admin, "EXECUTE PROCEDURE sp_ModifyUserProperty( 'Front', 'USER_PASSWORD', "
               "'Plain-Text-4' )");
    EXPECT_EQ(logIn("Front", "Plain-Text-4").first, 0);

    // The test server's host is a directory, and its log file lies there.
    QFile log(practice.address().host + "/log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // Without logged statements the checks for absent secrets below would prove nothing.
    EXPECT_TRUE(logged.contains("CREATE ROLE")); // the statements were logged
    // All roles of this practice: names starting with the schema and an underscore, the backslash
    // keeping the underscore literal in LIKE.
    const db::PgResult verifiers = super.exec(
        "SELECT rolpassword FROM pg_authid WHERE rolname LIKE $1 || '\\_%'", {practice.schema()});
    // Every row of the users and properties tables, gathered into one JSON text to search.
    const db::PgResult rows = super.exec(
        "SELECT string_agg(to_jsonb(t)::text, ' ') FROM (SELECT * FROM " + table("add_users") +
        " UNION ALL SELECT rowid, name, value FROM " + table("add_properties") + ") t");
    for (const char* secret :
         {"Plain-Text-1", "Plain-Text-2", "Plain-Text-3", "Plain-Text-4", "s3cret-Admin"}) {
        EXPECT_FALSE(logged.contains(secret)) << secret;
        EXPECT_FALSE(rows.value(0, 0).toString().contains(secret)) << secret;
        for (int i = 0; i < verifiers.rows(); ++i)
            EXPECT_FALSE(verifiers.value(i, 0).toString().contains(secret));
    }
    // At least the administrator, NURSE and Front have server roles.
    ASSERT_GE(verifiers.rows(), 3);
    for (int i = 0; i < verifiers.rows(); ++i)
        if (verifiers.value(i, 0).isValid()) {
            EXPECT_TRUE(verifiers.value(i, 0).toString().startsWith("SCRAM-SHA-256$"));
        }
}

TEST_P(ServerDictionary, ANameTheServerWouldCutShortIsRefused) {
    db::Dictionary& d = dictionary();
    // 63 is the server's identifier length limit; the role name is the schema, an underscore and
    // the user, so with a 10-character schema the longest user is 52 characters.
    const QString longest = QString(63 - practice.schema().size() - 1, QLatin1Char('n'));
    d.createUser(longest, "pw");
    EXPECT_EQ(logIn(longest, "pw").first, 0);
    // One character more is refused with ValueTooLong rather than cut short, for users and groups
    // alike.
    EXPECT_EQ(codeOf([&] { d.createUser(longest + "x", "pw"); }), db::ValueTooLong);
    EXPECT_EQ(codeOf([&] { d.createGroup(longest + "y"); }), db::ValueTooLong);
    EXPECT_FALSE(d.hasUser(longest + "x"));
    EXPECT_FALSE(d.hasGroup(longest + "y"));
}

// Only the server instance, as these checks need psql and server roles.
INSTANTIATE_TEST_SUITE_P(Engines, ServerDictionary, ::testing::Values(Engine::Server), engineName);

} // namespace
