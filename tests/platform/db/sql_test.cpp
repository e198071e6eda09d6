/*
 * Tests the SQL layer of the db platform on both engines. Scripts build a dictionary of users,
 * groups, tables and rights, and other tests cover error codes, search forms, typed result fields,
 * temporary tables, bound parameters, rows read when needed, busy tables and statement
 * compilation. SqlTest adds a second, dictionary connection and the run/select helpers to DbTest's
 * folder connection. SqlEngineTest attaches both connections to the engine chosen by its
 * parameter, so each TEST_P body runs once locally and once on the server. One plain TEST runs the
 * same scripts on a local and a server connection and takes the local rows as the expected ones.
 */
#include "db_fixture.h"
#include "platform/db/dictionary.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_db.h"
#include "platform/db/table_store.h"
#include "tests/support/engines.h"
#include "tests/support/table_holder.h"

#include <QFile>

namespace {

// Every row of an open query, each field as name=value:type.
QStringList describedRows(db::Query& q) {
    // Each row becomes one string of name=value:type entries joined by '|', so two results compare
    // equal only when names, text values and field types match field by field, in the same order.
    QStringList out;
    // first() rewinds, so a query that was already walked is still described from its start. A
    // query with no rows gives an empty list.
    for (q.first(); !q.eof(); q.next()) {
        QStringList row;
        // The type is written as the integer of dataType(). A field that reads the same text but
        // has another type, for example Integer against Money, still makes the rows differ.
        for (int i = 0; i < q.fieldCount(); ++i)
            row << QString("%1=%2:%3")
                       .arg(q.field(i).fieldName(), q.field(i).asString())
                       .arg(int(q.field(i).dataType()));
        // Fields are joined with '|' and rows are kept apart as list entries, so a value that
        // contains a comma cannot blur the boundary between two rows.
        out << row.join('|');
    }
    return out;
}

} // namespace

// Builds on DbTest's folder connection and test folder, and adds a separately named connection for
// a dictionary that the engine tests attach later.
class SqlTest : public DbTest {
protected:
    // The whole text goes to one execSql, so a script of several ';'-separated statements runs in
    // a single call. Any db::Error propagates to the caller, which lets codeOf read its code. The
    // query is destroyed on return, so it holds nothing afterwards.
    void run(db::Connection& c, const QString& script) {
        db::Query q(&c);
        q.setSqlText(script);
        q.execSql();
    }

    // Opens a statement on the test folder and returns one field of every row.
    QStringList select(const QString& sql, const QString& field) {
        // Always runs on the folder connection, never on dict. The query is opened and read, then
        // destroyed when the column has been taken from it.
        db::Query q(&connection);
        q.setSqlText(sql);
        q.open();
        return column(q, field);
    }

    // Logs the dictionary connection in as its administrator and sets the dictionary up the
    // way the shared-data scripts do.
    void openDictionary() {
        // Only the user name is set, with no password. The admin password set below takes effect
        // only from the next login, which the first dictionary test checks by reconnecting without
        // one.
        dict.setUserName("ADSSYS");
        run(dict, "EXECUTE PROCEDURE sp_ModifyDatabase( 'Log_In_Required', 'True' );\n"
                  "EXECUTE PROCEDURE sp_ModifyDatabase( 'Comment', 'Shared data' );\n"
                  "EXECUTE PROCEDURE sp_ModifyDatabase( 'ADMIN_PASSWORD', 's3cret-Admin' );");
    }

    // Stays unattached until makeDictionary gives it the dictionary file. Until then only the
    // folder connection runs statements.
    db::Connection dict{"DictConnection"};
};

// Statements on either engine.
class SqlEngineTest : public SqlTest, public ::testing::WithParamInterface<Engine> {
protected:
    // The base SetUp must run first, because the folder connection and the test folder that
    // practice uses come from it.
    void SetUp() override {
        SqlTest::SetUp();
        practice.attach(connection);
    }

    // Tells the server engine from the local one. Tests use it to skip checks on files that exist
    // only on the local engine.
    bool remote() const { return practice.remote(); }
    // A dictionary "Shared.add" made the way the shared-data scripts make it.
    void makeDictionary() {
        // The dictionary is created by a statement on the folder connection. Only after that is
        // dict attached to the new file by name and logged in as administrator.
        run(connection, "CREATE DATABASE \"Shared.add\" ENCRYPT False;");
        practice.attach(dict, "Shared.add");
        openDictionary();
    }

    // Base subobjects are built before members, so dir.path() is valid when this member is
    // constructed. GetParam() picks Local or Server for the current instance.
    EnginePractice practice{GetParam(), dir.path()};
};

// Each TEST_P in SqlEngineTest runs once per engine. engineName turns the parameter into a
// readable suffix for the test name.
INSTANTIATE_TEST_SUITE_P(Engines, SqlEngineTest, ::testing::Values(Engine::Local, Engine::Server),
                         engineName);

TEST_P(SqlEngineTest, DictionaryScriptsBuildUsersTablesAndRights) {
    makeDictionary();
    // Creating a dictionary whose name already exists fails with DictionaryExists. The missing
    // trailing ';' also shows that a single statement needs no terminator.
    EXPECT_EQ(codeOf([&] { run(connection, "CREATE DATABASE \"Shared.add\" ENCRYPT False"); }),
              db::DictionaryExists);
    // The administrator's new password counts from the next login on; none is stored in clear.
    dict.disconnect();
    // dict still carries no password at this point, so logging in again is refused now that login
    // is required and an admin password exists.
    EXPECT_EQ(codeOf([&] { dict.connect(); }), db::LoginFailed);
    dict.setPassword("s3cret-Admin");
    dict.connect();
    // Only the local engine keeps the dictionary as a file in the test folder. Its raw bytes are
    // searched for the admin password text, which must not appear.
    if (!remote()) {
        QFile f(path("Shared.add"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("s3cret-Admin"));
    }
    run(dict, "/*Create tables*/\n"
              "CREATE TABLE ZVGLU ( GL_User_ID Char(38), User_Name Char(10), "
              "Is_GLOG_Administrator Logical, Account_Expires TimeStamp ) IN DATABASE;\n"
              "EXECUTE PROCEDURE sp_ModifyTableProperty( 'ZVGLU', 'Table_Primary_Key', "
              "'GL_USER_ID', 'APPEND_FAIL', 'ZVGLUfail' );\n"
              "EXECUTE PROCEDURE sp_ModifyFieldProperty( 'ZVGLU', 'User_Name', "
              "'Field_Can_Be_Null', 'False', 'APPEND_FAIL', 'ZVGLUfail' );\n"
              "EXECUTE PROCEDURE sp_CreateIndex( 'ZVGLU', 'ZVGLU.adi', 'USER_NAME', "
              "'User_Name', '', 3, 512 );\n"
              "CREATE TABLE HL7Connections ( ID AutoInc, [Practice Name] Char(255), "
              "CreateDt TimeStamp ) IN DATABASE;\n"
              "/*Create groups*/ EXECUTE PROCEDURE sp_CreateGroup( 'Jorvane', '' );\n"
              "/*Create Users*/ EXECUTE PROCEDURE sp_CreateUser( 'SharedDataUser', "
              "'BoxTurnsKey', '' );\n"
              "EXECUTE PROCEDURE sp_AddUserToGroup( 'SharedDataUser', 'Jorvane' );\n"
              "EXECUTE PROCEDURE sp_AddUserToGroup( 'SharedDataUser', 'DB:Backup' );\n"
              "GRANT Select, Update, Insert, Delete, Alter, Drop ON [ZVGLU] TO [Jorvane];\n"
              "GRANT Create TABLE TO [Jorvane]; Grant create Procedure to [Jorvane];\n"
              "EXECUTE PROCEDURE sp_ModifyPermission( 11, NULL, NULL, 'Jorvane', 2147483904, "
              "FALSE );\n"
              "CREATE PROCEDURE SP_NextPrimaryKey ( AKeyCount INTEGER, AAppID VARCHAR ( 10 ) ) "
              "FUNCTION \"SP_NextPrimaryKey\" IN LIBRARY \".\\COMPANY_STOREDPROCS.AEP\";\n"
              "grant execute, alter on SP_NextPrimaryKey to [Jorvane]");
    // Property names are matched regardless of case: the script set 'Comment' and the test reads
    // "comment".
    db::Dictionary& d = *dict.dictionary();
    EXPECT_EQ(d.property("comment"), "Shared data");
    // The admin password property reads back as empty, so its value is never returned through the
    // dictionary.
    EXPECT_EQ(d.property("ADMIN_PASSWORD"), "");
    // tables() keeps each name's case and the order of creation. hasTable below finds the same
    // tables under other cases.
    EXPECT_EQ(d.tables(), QStringList({"ZVGLU", "HL7Connections"}));
    EXPECT_TRUE(dict.hasTable("zvglu"));
    EXPECT_TRUE(dict.hasTable("HL7Connections"));
    // On the local engine a dictionary table is stored as a lowercase .adt file in the test
    // folder, and on the server no such file is made.
    EXPECT_EQ(QFile::exists(path("zvglu.adt")), !remote());
    EXPECT_EQ(d.tableProperty("zvglu", "Table_Primary_Key"), "GL_USER_ID");
    EXPECT_EQ(d.fieldProperty("ZVGLU", "user_name", "Field_Can_Be_Null"), "False");
    // The index made by procedure comes back through the opened table with its name, its field
    // list and as unique.
    const db::IndexDefs indexes = dict.openTable("ZVGLU")->indexes();
    ASSERT_EQ(indexes.size(), 1);
    EXPECT_EQ(indexes[0].name + ":" + indexes[0].fields, "USER_NAME:User_Name");
    EXPECT_TRUE(indexes[0].unique);
    if (!remote()) {
        // The sqlite3 shell reads the table file directly, so the index definition is checked
        // where the file itself stores it, in adt_indexes, and not only through the engine.
        EXPECT_EQ(sqliteShell(path("zvglu.adt"),
                              "SELECT name||':'||fields||':'||is_unique FROM adt_indexes"),
                  "USER_NAME:User_Name:1");
    }
    // The user is found under a lowercase name. Groups come back in the order they were added, the
    // built-in DB:Backup group included.
    EXPECT_EQ(d.groupsOf("shareddatauser"), QStringList({"Jorvane", "DB:Backup"}));
    EXPECT_EQ(d.rights("Jorvane", "ZVGLU"),
              QStringList({"SELECT", "UPDATE", "INSERT", "DELETE", "ALTER", "DROP"}));
    // An empty object name selects rights on the database itself: here the two CREATE grants made
    // without an ON clause.
    EXPECT_EQ(d.rights("Jorvane", ""), QStringList({"CREATE TABLE", "CREATE PROCEDURE"}));
    EXPECT_EQ(d.rights("Jorvane", "SP_NextPrimaryKey"), QStringList({"EXECUTE", "ALTER"}));
    EXPECT_TRUE(d.hasProcedure("sp_nextprimarykey"));
    // Proven once, a password is not derived again; a wrong or an old one still fails.
    for (int again = 0; again < 2; ++again) {
        EXPECT_TRUE(d.checkPassword("SharedDataUser", "BoxTurnsKey"));
        EXPECT_FALSE(d.checkPassword("SharedDataUser", "boxturnskey"));
        EXPECT_FALSE(d.checkPassword("Jorvane", "BoxTurnsKey"));
    }
    // After the change the old password fails at once, even though it was proven in the rounds
    // above.
    d.setUserPassword("SharedDataUser", "KeyTurnsBox");
    EXPECT_FALSE(d.checkPassword("SharedDataUser", "BoxTurnsKey"));
    EXPECT_TRUE(d.checkPassword("SharedDataUser", "KeyTurnsBox"));
    d.setUserPassword("SharedDataUser", "BoxTurnsKey"); // the same password, a new salt
    EXPECT_FALSE(d.checkPassword("SharedDataUser", "KeyTurnsBox"));
    EXPECT_TRUE(d.checkPassword("SharedDataUser", "BoxTurnsKey"));

    // A table opened through dict is found by its dictionary name. The bracketed "Practice Name"
    // field keeps the declared Char size of 255.
    db::Table t(&dict);
    t.setTableName("HL7Connections");
    t.open();
    EXPECT_EQ(t.fieldByName("Practice Name").size(), 255);
    if (!remote()) {
        // The local table file, written through the engine, must pass sqlite's own integrity
        // check.
        EXPECT_EQ(sqliteShell(path("hl7connections.adt"), "PRAGMA integrity_check"), "ok");
    }
}

// Checks the error code that each failing dictionary procedure gives.
TEST_P(SqlEngineTest, DictionaryStatementErrorCodes) {
    makeDictionary();
    // Login is required on this dictionary, so the admin password must be set before dict runs its
    // next statement.
    dict.setPassword("s3cret-Admin");
    // Ann is created first so that the next case, 'ann', collides with her: user names are
    // compared regardless of case.
    run(dict, "EXECUTE PROCEDURE sp_CreateUser( 'Ann', 'pw', '' )");
    struct Case {
        db::Connection* connection;
        const char* sql;
        int code;
    } cases[] = {
        {&dict, "EXECUTE PROCEDURE sp_CreateUser( 'ann', 'x', '' )", db::UserExists},
        {&dict, "EXECUTE PROCEDURE sp_AddUserToGroup( 'Ann', 'Nobody' )", db::GroupNotFound},
        {&dict, "EXECUTE PROCEDURE sp_AddUserToGroup( 'Bob', 'DB:Backup' )", db::UserNotFound},
        {&dict, "EXECUTE PROCEDURE sp_Unheard( 1 )", db::ProcedureNotFound},
        {&dict, "EXECUTE PROCEDURE sp_ModifyTableProperty( 'Nope', 'a', 'b' )", db::TableNotFound},
    };
    // Each statement runs through codeOf, so one that does not fail cannot stop the loop. The SQL
    // text goes into the failure message to show which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(codeOf([&] { run(*c.connection, c.sql); }), c.code) << c.sql;
}

// Checks the error code that each malformed or conflicting statement gives.
TEST_P(SqlEngineTest, ErrorCodesOfStatements) {
    struct Case {
        const char* sql;
        int code;
    } cases[] = {
        {"EXECUTE PROCEDURE sp_CreateGroup( 'G', '' )", db::NotConnected},
        {"SELECT * FROM nowhere", db::TableNotFound},
        {"SELECT * FROM zvpat WHERE", db::EngineFailure},
        {"SELECT * FROM zvpat WHERE (Visits = 1", db::SqlSyntax},
        {"SELECT 'unterminated FROM zvpat", db::SqlSyntax},
        {"/* open comment", db::SqlSyntax},
        {"VACUUM", db::SqlSyntax},
        {"CREATE TABLE zvpat ( A Char(2) )", db::TableExists},
        {"CREATE TABLE x ( A Wobble )", db::SqlSyntax},
        {"SELECT * FROM #nothing", db::EngineFailure},
        {"CREATE UNIQUE INDEX BYPOLICY ON zvpat ( \"Policy #\" )", db::KeyViolation},
        {"CREATE UNIQUE INDEX BYCHART ON zvpat ( \"Chart Number\" );"
         "INSERT INTO zvpat (\"Chart Number\") VALUES ('SMI01')",
         db::KeyViolation},
        {"UPDATE zvpat SET \"Chart Number\" = 'SMI01'", db::KeyViolation},
    };
    // The patient table is filled after the cases are listed but before any runs; TableExists and
    // both key cases need its rows. The cases run in order, and a script keeps what it did before
    // failing. So the Chart Number unique index made in the next-to-last case is still there when
    // the last case sets every chart to SMI01.
    fillPatients();
    for (const Case& c : cases)
        EXPECT_EQ(codeOf([&] { run(connection, c.sql); }), c.code) << c.sql;
}

// Checks that a script stops at its first failing statement and keeps the effects of the
// statements before it.
TEST_P(SqlEngineTest, ScriptsStopAtTheFirstErrorKeepingEarlierEffects) {
    fillPatients();
    EXPECT_EQ(codeOf([&] {
                  run(connection, "UPDATE zvpat SET Visits = 50 WHERE \"Chart Number\" = 'SMI01';"
                                  "UPDATE nowhere SET a = 1;"
                                  "UPDATE zvpat SET Visits = 60;");
              }),
              db::TableNotFound);
    // Only the first UPDATE ran: SMI01 went from 3 to 50. The third would have set every row to
    // 60. The null Visits of ALB01 reads as the empty string.
    EXPECT_EQ(select("select Visits from zvpat", "Visits"),
              QStringList({"50", "1", "0", "12", ""}));
    db::Query q(&connection);
    q.setSqlText("DELETE FROM zvpat WHERE Visits >= 12");
    q.execSql();
    // Visits >= 12 matches 50 and 12, so two rows. The null row is not counted, because a
    // comparison with null is not true.
    EXPECT_EQ(q.rowsAffected(), 2);
}

// Checks which charts each form of search statement returns, and in what order.
TEST_P(SqlEngineTest, SearchStatementForms) {
    fillPatients();
    struct Case {
        const char* sql;
        QStringList charts;
    } cases[] = {
        {"Select * from zvpat ", {"SMI01", "JON01", "OBR01", "SMI02", "ALB01"}},
        {"Select * from ZVPAT \n Where \n UPPER(\"Last Name\") between 'SMI' AND 'SMI\u00ff'",
         {"SMI01", "SMI02"}},
        {"Select * from zvpat Where UPPER(\"Last Name\") between 'O''B' AND 'O''B\u00ff'",
         {"OBR01"}},
        {"Select * from zvpat Where \"Visits\" = 1 OR \"Visits\" >= 10 AND \"Visits\"<= 19",
         {"JON01", "SMI02"}},
        {"Select * from zvpat Where IsNull(\"Inactive\", False) <> True ",
         {"SMI01", "OBR01", "SMI02", "ALB01"}},
        {"Select * from zvpat Where \"Inactive\" = True", {"JON01"}},
        {"Select * from zvpat Where (Month(\"Date Of Birth\") = 5) and (DayOfMonth(\"Date Of "
         "Birth\") >= 10) ",
         {"OBR01"}},
        {"Select * from zvpat Where (Month(\"Date Of Birth\") >= 5) and (Year(\"Date Of Birth\") = "
         "1985) ",
         {"JON01"}},
        {"Select * from zvpat Where [Date Of Birth] IS NULL", {"SMI02"}},
        {"Select * from zvpat Where \"Last Name\" = 'Smith   ' Order by \"First Name\"",
         {"SMI02", "SMI01"}},
        {"select \"Chart Number\" from zvpat where Visits = 0 union all select \"Chart Number\" "
         "from zvpat p where p.Visits = 1 ",
         {"OBR01", "JON01"}},
        {"select [Chart Number] from zvpat where [Chart Number] in (select [Chart Number] from "
         "ZVPAT.ADT where [Policy #] = 'A1') order by 1 desc",
         {"SMI02", "SMI01"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(select(c.sql, "Chart Number"), c.charts) << c.sql;
    // CASE maps SMI01's 3 to S and JON01's 1 to P. Every other row, the null one included, takes
    // the ELSE text.
    EXPECT_EQ(select("SELECT \"Chart Number\", CASE \"Visits\" WHEN 1 THEN 'P' WHEN 3 THEN 'S' "
                     "ELSE '' End as \"Kind\" FROM zvpat",
                     "Kind"),
              QStringList({"S", "P", "", "", ""}));
}

// Checks that result fields keep the types of their table columns.
TEST_P(SqlEngineTest, ResultFieldsKeepTheirTypes) {
    fillPatients();
    db::Query q(&connection);
    q.setSqlText("SELECT * FROM zvpat");
    q.open();
    EXPECT_EQ(q.fieldByName("Balance").dataType(), db::FieldType::Money);
    // Money, date and logical values are read as text: 12.5 without trailing zeros, 5/3/1970
    // without leading zeros and the Logical as False.
    EXPECT_EQ(q.fieldByName("Balance").asString(), "12.5");
    EXPECT_EQ(q.fieldByName("Date Of Birth").asString(), "5/3/1970");
    EXPECT_EQ(q.fieldByName("Inactive").asString(), "False");
    EXPECT_EQ(q.fieldByName("Last Name").size(), 10);
    // The filter names "Last Name" without quotes or brackets. Balance > 50 keeps JON01, with 100,
    // and the name keeps ALB01; rows stay in table order.
    q.setFilter("Balance > 50 or Last Name = 'albert'");
    q.setFiltered(true);
    EXPECT_EQ(column(q, "Chart Number"), QStringList({"JON01", "ALB01"}));
    // Writing to a field of an open query that is not being edited fails with DatasetState rather
    // than changing a value.
    EXPECT_EQ(codeOf([&] { q.fieldByName("Visits").setAsInteger(3); }), db::DatasetState);

    db::Query now(&connection);
    // The statement text names zvusr before the table exists. It is only compiled when opened,
    // after the CREATE below.
    now.setSqlText("select now() as [Time] from zvusr");
    run(connection, "CREATE TABLE zvusr ( [User] Char(10), Program Char(15), Modified TimeStamp, "
                    "Locked Logical )");
    now.open();
    // now() yields a value for each row of the FROM table, so an empty zvusr gives no row at all.
    EXPECT_TRUE(now.isEmpty()); // one row per row of the table
    now.close();
    run(connection, "INSERT INTO zvusr ([User], Program) VALUES ('AB', 'Scrivora')");
    now.open();
    ASSERT_EQ(now.recordCount(), 1);
    EXPECT_EQ(now.fieldByName("Time").dataType(), db::FieldType::TimeStamp);
    // With one row in zvusr, now() comes back as a TimeStamp within five seconds of the current
    // wall-clock time.
    EXPECT_LE(std::abs(now.fieldByName("Time").asDateTime().secsTo(
                  QDateTime(QDate::currentDate(), QTime::currentTime(), Qt::UTC))),
              5);
}

// Checks that temporary tables last only as long as the connection that made them.
TEST_P(SqlEngineTest, TemporaryTablesLiveOnTheConnection) {
    fillPatients();
    // A name starting with '#' makes a temporary table, and its name is matched regardless of
    // case, as the lowercase insert shows.
    run(connection, "CREATE TABLE #ZVTNTTRANS ( [Entry Number] Integer, State Integer, Amount "
                    "Money );"
                    "INSERT INTO #ZVTNTTRANS VALUES (0, 1, 5);"
                    "INSERT INTO #zvtnttrans VALUES (0, -1, 6);"
                    "INSERT INTO #ZVTNTTRANS VALUES (2, 1, 7)");
    // Of the two rows with Entry Number 0, only the one with State 1 passes State <> -1.
    EXPECT_EQ(
        select("Select * from #ZVTNTTRANS Where \"Entry Number\" = 0 and \"State\" <> -1", "State"),
        QStringList({"1"}));
    connection.disconnect();
    // The temporary table ended with the connection, so reading it later fails with EngineFailure.
    EXPECT_EQ(codeOf([&] { select("Select * from #ZVTNTTRANS", "State"); }), db::EngineFailure);
}

// Checks that parameter values are bound as values and never pasted into the SQL text.
TEST_P(SqlEngineTest, ParametersAreBoundNotSpliced) {
    fillPatients();
    db::Query q(&connection);
    q.setSqlText("SELECT * FROM zvpat WHERE \"Last Name\" = :name");
    // The parameter is set as NAME for :name, so parameter names match regardless of case. The
    // quoted OR text is compared as one last name, which matches no row.
    q.setParam("NAME", "x' OR '1'='1");
    q.open();
    EXPECT_TRUE(q.isEmpty());
    q.close();
    // A value with a quote in it needs no doubling when bound, and O'Brien is found as it stands.
    q.setParam("name", "O'Brien");
    q.open();
    EXPECT_EQ(q.fieldByName("Chart Number").asString(), "OBR01");
    // The same text written as a literal with doubled quotes also matches nothing, so the bound
    // case behaved like a literal.
    EXPECT_EQ(
        select("SELECT * FROM zvpat WHERE \"Last Name\" = 'x'' OR ''1''=''1'", "Chart Number"),
        QStringList());
}

// Checks that a query with no connection object finds its connection by name.
TEST_P(SqlEngineTest, QueriesFindTheirConnectionByName) {
    fillPatients();
    db::Query q;
    // The query is built with no connection object and finds its connection through this name when
    // it opens.
    q.setDatabaseName("MainData.TestConnection");
    q.setSqlText("select count(*) as N from zvpat");
    q.open();
    // fillPatients leaves five patient rows.
    EXPECT_EQ(q.fieldByName("N").asInteger(), 5);
    // closeStatement drops the compiled statement, so the query no longer counts as prepared.
    q.closeStatement();
    EXPECT_FALSE(q.prepared());
    q.setDatabaseName("Nobody");
    // A name that matches no connection fails only when the query opens, with NotConnected.
    EXPECT_EQ(codeOf([&] { q.open(); }), db::NotConnected);
}

TEST_F(SqlTest, AttachedFilesAreLockedOnlyWhileAStatementRuns) {
    fillPatients();
    select("select * from zvpat", "Visits");
    // After the statement has run and its query is gone, flock -n -x must get an exclusive lock on
    // the file at once. A lock still held would make the nonblocking flock exit with a nonzero
    // code.
    EXPECT_EQ(QProcess::execute("flock", {"-n", "-x", path("zvpat.adt"), "true"}), 0);
}

// Checks that Money values read, compare, sort and compute as exact amounts.
TEST_P(SqlEngineTest, MoneyReadsAndWritesAsAmounts) {
    fillPatients();
    struct Case {
        const char* sql;
        const char* field;
        QStringList expected;
    } cases[] = {
        {"select * from zvpat where Balance > 50", "Chart Number", {"JON01"}},
        {"select * from zvpat where [Balance] = 12.5", "Chart Number", {"SMI01"}},
        {"select \"Chart Number\" from zvpat where Balance is not null order by Balance desc",
         "Chart Number",
         {"JON01", "SMI01", "OBR01", "SMI02"}},
        {"select Balance from zvpat where Balance < 1", "Balance", {"0.0001", "-7.25"}},
        {"select p.Balance, p.Balance * 2 as Twice from zvpat p where p.Balance = 12.5",
         "Twice",
         {"25"}},
    };
    // Worked cases: sorting Balance descending gives 100, 12.5, 0.0001 and -7.25, and the null of
    // ALB01 is left out. Below 1 come 0.0001 and -7.25, read without rounding. 12.5 * 2 reads as
    // 25, without decimals.
    for (const Case& c : cases)
        EXPECT_EQ(select(c.sql, c.field), c.expected) << c.sql;
    db::Query typed(&connection);
    typed.setSqlText("select p.Balance from zvpat p where p.Balance < 0");
    typed.open();
    // A column reached through an alias, p.Balance, keeps the Money type of the table column.
    EXPECT_EQ(typed.fieldByName("Balance").dataType(), db::FieldType::Money);
    EXPECT_EQ(typed.fieldByName("Balance").asString(), "-7.25");

    // One script updates, inserts, creates a temporary table and inserts into it. The checks below
    // read back each of those writes.
    run(connection, "UPDATE zvpat SET Balance = Balance + 0.1, Visits = 9 WHERE Balance = 12.5;"
                    "INSERT INTO zvpat (\"Chart Number\", Balance, Visits) VALUES ('NEW01', "
                    "3.3333, 1);"
                    "CREATE TABLE #pay ( Amount Money, Note Char(5) );"
                    "INSERT INTO #pay VALUES (5.25, 'x')");
    // 12.5 + 0.1 reads back as 12.6 exactly, and 3.3333 keeps all four decimal places.
    EXPECT_EQ(select("select Balance from zvpat where Visits = 9 or \"Chart Number\" = 'NEW01'",
                     "Balance"),
              QStringList({"12.6", "3.3333"}));
    EXPECT_EQ(select("select Amount from #pay where Amount = 5.25", "Amount"),
              QStringList({"5.25"}));
    // Inserting the table's own rows through SELECT * is refused with SqlSyntax.
    EXPECT_EQ(codeOf([&] { run(connection, "INSERT INTO zvpat SELECT * FROM zvpat"); }),
              db::SqlSyntax);
}

// Checks that rows read when needed show the same values as rows read at once.
TEST_P(SqlEngineTest, QueriesReadingRowsWhenNeededShowTheSameRows) {
    fillPatients();
    // Whole rows of one table are read by id; any other statement reads its rows at once.
    const char* statements[] = {
        "Select * from zvpat ",
        "Select * from ZVPAT \n Where \n UPPER(\"Last Name\") between 'SMI' AND 'SMI\u00ff'",
        "Select * from zvpat Where \"Last Name\" = :name Order by \"First Name\" desc",
        "Select * from zvpat Where \"Inactive\" = False Order by \"Balance\" desc",
        "select \"Chart Number\", \"Visits\" from zvpat order by 1 desc",
        "select * from zvpat where [Chart Number] in (select [Chart Number] from ZVPAT.ADT where "
        "[Policy #] = 'A1')",
        "select distinct * from zvpat",
        "select * from zvpat order by 2 desc, 3",
        "Select * from zvpat Order by \"Policy #\"",
        "select * from zvpat where [Chart Number] in (select [Chart Number] from zvpat where "
        "[Visits] > 0 order by [Visits])",
        "select * from zvpat union all select * from zvpat",
    };
    // The name parameter is set for every statement, though only the third one uses it.
    auto rows = [&](const char* sql, bool whenNeeded) {
        db::Query q(&connection);
        q.setReadRowsWhenNeeded(whenNeeded);
        q.setSqlText(sql);
        q.setParam("name", "Smith");
        q.open();
        return describedRows(q);
    };
    // Each statement must give some rows read at once, so the comparison is not between two empty
    // lists. The same rows must then come back when read only when needed.
    for (const char* sql : statements) {
        const QStringList atOnce = rows(sql, false);
        EXPECT_FALSE(atOnce.isEmpty()) << sql;
        EXPECT_EQ(rows(sql, true), atOnce) << sql;
    }

    db::Query q(&connection);
    q.setReadRowsWhenNeeded(true);
    q.setSqlText("Select * from zvpat Order by \"Chart Number\"");
    q.open();
    q.setFilter("Balance > 50 or Last Name = 'albert'");
    q.setFiltered(true);
    // In Chart Number order the filter keeps ALB01 (name albert) and JON01 (balance 100).
    EXPECT_EQ(column(q, "Chart Number"), QStringList({"ALB01", "JON01"}));
    q.setFiltered(false);
    // With the filter off, the lowercase "smith" is located on SMI01, the first Smith in this
    // order.
    EXPECT_TRUE(q.locate("Last Name", {"smith"}, {true, false}));
    EXPECT_EQ(q.fieldByName("Chart Number").asString(), "SMI01");
    // findText calls the predicate on First Name values and stops on SMI02, whose First Name is
    // Anna.
    EXPECT_TRUE(q.findText("First Name", false, [](const QString& v) { return v == "Anna"; }));
    EXPECT_EQ(q.fieldByName("Chart Number").asString(), "SMI02");

    // A row changed after the query opened shows as it is then; a deleted one shows empty.
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.open();
    ASSERT_TRUE(t.locate("Chart Number", {"JON01"}));
    t.edit();
    t.fieldByName("First Name").setAsString("Maria");
    t.post();
    ASSERT_TRUE(t.locate("Chart Number", {"OBR01"}));
    t.remove();
    // In chart order: ALB01 Zoe, then JON01 with the name just changed to Maria, then the deleted
    // OBR01 as empty, SMI01 John and SMI02 Anna.
    EXPECT_EQ(column(q, "First Name"), QStringList({"Zoe", "Maria", "", "John", "Anna"}));
}

// The server's translation of a statement gives the rows, names and types the table files
// give: the same scripts run on both engines, the local rows the judge's.
TEST(SqlServerTranslation, StatementsGiveTheRowsOfTheTableFiles) {
    // The local connection points at the folder directly, and the server connection is attached
    // through the practice. Both run the same setup, so the two engines start from the same rows.
    QTemporaryDir dir;
    db::Connection local("LocalEngine"), server("ServerEngine");
    local.setPath(dir.path());
    const EnginePractice practice(Engine::Server, dir.path());
    practice.attach(server);
    // The rows cover nulls in each type, a doubled quote, non-ASCII names and money with four
    // decimals, the cases where the two engines most easily part.
    const char* setup =
        "CREATE TABLE ZVPAT ( \"Chart Number\" Char(8), \"Last Name\" Char(10), \"First Name\" "
        "Char(10), Balance Money, Visits Integer, Inactive Logical, \"Date Of Birth\" Date, "
        "\"Policy #\" Char(6) );"
        "CREATE TABLE ZVCAS ( \"Chart Number\" Char(8), \"Case Number\" Integer, Description "
        "Char(20), Opened TimeStamp, Amount Money );"
        "INSERT INTO zvpat VALUES ('SMI01', 'Smith', 'John', 12.5, 3, False, '1970-05-03', 'A1');"
        "INSERT INTO zvpat VALUES ('JON01', 'Jones', 'Mary', 100, 1, True, '1985-12-25', 'B2');"
        "INSERT INTO zvpat VALUES ('OBR01', 'O''Brien', 'Pat', 0.0001, 0, False, '1990-05-20', "
        "NULL);"
        "INSERT INTO zvpat VALUES ('SMI02', 'Smith', 'Anna', -7.25, 12, False, NULL, 'A1');"
        "INSERT INTO zvpat (\"Chart Number\", \"Last Name\", \"First Name\", \"Date Of Birth\", "
        "\"Policy #\") VALUES ('ALB01', 'albert', 'Zoe', '2001-01-01', 'C3');"
        "INSERT INTO zvpat (\"Chart Number\", \"Last Name\", \"First Name\", Visits) VALUES "
        "('ANG01', 'Ångström', 'émile', 2);"
        "INSERT INTO zvcas VALUES ('SMI01', 1, 'Fall', '2020-03-01 10:00:00', 250);"
        "INSERT INTO zvcas VALUES ('SMI01', 2, 'Flu', '2021-07-15 08:30:00', NULL);"
        "INSERT INTO zvcas VALUES ('JON01', 3, 'Back pain', NULL, 12.75);"
        "INSERT INTO zvcas VALUES ('ALB01', 4, 'Check-up', '2022-01-02 00:00:00', 0)";
    // params defaults to empty, so most cases list only their SQL.
    struct Case {
        const char* sql;
        QMap<QString, QVariant> params = {};
    } cases[] = {
        {"select * from zvpat"},
        {"select * from zvpat p join zvcas c on c.\"Chart Number\" = p.\"Chart Number\" order by "
         "c.\"Case Number\" desc"},
        {"select c.*, p.[Last Name] from ZVCAS c, zvpat p where p.[Chart Number] = c.[Chart "
         "Number] order by c.Description"},
        {"select zvcas.* from zvcas where Amount is null or Amount > 10"},
        {"select \"Last Name\", count(*) as N, sum(Balance) as Total, max(Visits) as Most from "
         "zvpat group by \"Last Name\" order by \"Last Name\""},
        {"select distinct \"Policy #\" from zvpat order by 1 desc"},
        {"select \"Policy #\", count(*) as N, min(upper(\"First Name\")) as F from zvpat group by "
         "\"Policy #\" having count(*) > 0"},
        {"select Inactive, Visits, count(*) as N from zvpat group by Inactive, Visits"},
        {"select * from zvpat where \"Last Name\" like 'sm%' or \"First Name\" LIKE '_OE'"},
        {"select * from zvpat where [Last Name] in ('Jones', 'albert   ')"},
        {"select \"Chart Number\", Year(\"Date Of Birth\") as Y, Month([Date Of Birth]) as M, "
         "DayOfMonth(\"Date Of Birth\") as D, IsNull(Visits, -1) as V from zvpat"},
        {"select * from zvpat where Visits between :low and :high and \"Last Name\" <> :name",
         {{"low", 1}, {"high", 12}, {"NAME", "Jones"}}},
        {"select \"Chart Number\" from zvpat where Visits = :v or Visits = :v + 11 or Visits = ?",
         {{"v", 1}, {"2", 3}}},
        {"select \"Chart Number\" as Chart, Visits from zvpat order by Chart desc"},
        {"select * from zvpat order by Visits limit 3"},
        {"select \"Chart Number\" from zvpat order by \"Date Of Birth\" desc, Balance"},
        {"select CASE WHEN Balance > 50 THEN 'rich' WHEN Balance IS NULL THEN '?' ELSE 'poor' END "
         "as Kind, \"Chart Number\" from zvpat"},
        {"select \"Chart Number\" from zvpat where \"First Name\" = 'John  ' or 'Anna ' = \"First "
         "Name\""},
        {"select \"Chart Number\" from zvpat where \"Chart Number\" in (select \"Chart Number\" "
         "from "
         "zvcas where Amount > 10)"},
        {"select p.\"Chart Number\", (select count(*) from zvcas c where c.\"Chart Number\" = "
         "p.\"Chart Number\") as Cases from zvpat p"},
        {"select upper(\"Last Name\") as U, lower(\"First Name\") as L, \"Last Name\" || ', ' || "
         "\"First Name\" as Name from zvpat"},
        {"select * from zvpat where Inactive = False and Balance <> :b", {{"b", 12.5}}},
        {"select \"Chart Number\" from zvpat where \"Date Of Birth\" > :d",
         {{"d", QDate(1980, 1, 1)}}},
        {"select \"Chart Number\" from zvpat where Visits > 0 except select \"Chart Number\" from "
         "zvcas order by 1"},
        {"select \"Chart Number\" from zvcas union select \"Chart Number\" from zvpat where "
         "Visits = 0 order by 1"},
        {"select \"Chart Number\" from zvpat where Visits >= 3 union all select \"Chart Number\" "
         "from zvcas"},
        {"select count(*) as N from zvpat where curdate() > \"Date Of Birth\""},
        {"select Opened, Amount * 2 as Twice, Amount from zvcas where Opened < '2021-12-31' order "
         "by Opened"},
        {"CREATE TABLE #seen ( Chart Char(8), Times Integer );"
         "INSERT INTO #seen SELECT \"Chart Number\", \"Case Number\" FROM zvcas;"
         "select s.Chart, s.Times, p.[Last Name] from #seen s left join zvpat p on p.[Chart "
         "Number] = s.Chart"},
        {"select \"Chart Number\" from zvpat where zvpat.Inactive = 0 or 1 = Inactive"},
        {"CREATE TABLE #flags ( Chart Char(8), Seen Logical, N Integer );"
         "INSERT INTO #flags VALUES ('A', 1, 1);"
         "INSERT INTO #flags (N, Seen, Chart) VALUES (0, 0, 'B');"
         "UPDATE #flags SET Seen = 1 WHERE N = 0;"
         "select * from #flags where Seen = 1"},
        {"UPDATE zvpat SET \"First Name\" = upper(\"First Name\"), Balance = Balance + 0.5 WHERE "
         "Visits IN (1, 3);"
         "select * from zvpat"},
        {"DELETE FROM zvcas WHERE Amount IS NULL;"
         "INSERT INTO zvcas (\"Chart Number\", \"Case Number\") SELECT \"Chart Number\", 100 + "
         "Visits FROM zvpat WHERE Visits IS NOT NULL;"
         "select * from zvcas"},
    };
    // The described rows are joined into one std::string so that a mismatch prints both results in
    // full in the failure message.
    auto rows = [](db::Connection& c, const Case& k) {
        db::Query q(&c);
        q.setSqlText(k.sql);
        for (auto it = k.params.cbegin(); it != k.params.cend(); ++it)
            q.setParam(it.key(), it.value());
        q.open();
        return describedRows(q).join('\n').toStdString();
    };
    // Setup runs separately on each connection. Several cases below change zvpat and zvcas, and
    // since each case runs on local and then on server, the two tables stay the same for the cases
    // that follow.
    for (db::Connection* c : {&local, &server}) {
        db::Query q(c);
        q.setSqlText(setup);
        q.execSql();
    }
    // The local result is the expected one and must not be empty. A server error is recorded as a
    // failure naming the statement instead of ending the test, so later cases still run.
    for (const Case& k : cases) {
        const std::string expected = rows(local, k);
        EXPECT_FALSE(expected.empty()) << k.sql;
        try {
            EXPECT_EQ(rows(server, k), expected) << k.sql;
        } catch (const db::Error& e) {
            ADD_FAILURE() << k.sql << ": " << e.what();
        }
    }
}

// Another workstation holds the table: a statement waits the busy time, then names it.
TEST_P(SqlEngineTest, ABusyTableIsNamedAfterTheWait) {
    fillPatients();
    // The busy wait is global, so the old value is kept here and put back at the end for other
    // tests.
    const int saved = db::busyTimeout();
    // A short wait keeps the three failing statements below from slowing the test.
    db::setBusyTimeout(200);
    std::unique_ptr<TableHolder> file;
    std::unique_ptr<db::PgDb> session;
    // On the server, a separate session opens a transaction and takes an exclusive lock on zvpat
    // in the practice's schema. The lock lasts until that session is released below.
    if (remote()) {
        session = std::make_unique<db::PgDb>(
            PgTestServer::instance().superConninfo(practice.address().database));
        session->exec("BEGIN");
        session->exec(QString("LOCK TABLE %1.zvpat IN ACCESS EXCLUSIVE MODE")
                          .arg(db::pgQuoteIdentifier(practice.schema())));
    } else {
        // On the local engine the table file is held by a TableHolder until it is reset below.
        file = std::make_unique<TableHolder>(path("zvpat.adt"));
    }
    // A plain select, an update and a self-join must each end with the same LockError message
    // naming ZVPAT.
    for (const char* sql : {"SELECT * FROM zvpat", "UPDATE zvpat SET Visits = 1",
                            "select p.Visits from zvpat p, zvpat q where p.Visits = q.Visits"}) {
        try {
            select(sql, "Visits");
            ADD_FAILURE() << sql << ": no error";
        } catch (const db::LockError& e) {
            EXPECT_EQ(e.message(), "Error 5036: The table ZVPAT is in use by another "
                                   "workstation. Please try again in a moment.")
                << sql;
        }
    }
    // Only one of the two holders was set. Resetting both frees the table on either engine, after
    // which all five rows are read again.
    session.reset();
    file.reset();
    EXPECT_EQ(select("SELECT * FROM zvpat", "Visits").size(), 5);
    db::setBusyTimeout(saved);
}

// Compiling checks a statement and gives its columns without running it.
TEST_P(SqlEngineTest, PrepareCompilesWithoutRunning) {
    fillPatients();
    db::Query q(&connection);
    // A DELETE, an UPDATE or an INSERT prepares to an empty field list.
    for (const char* sql : {"DELETE FROM zvpat", "UPDATE zvpat SET Visits = 99",
                            "INSERT INTO zvpat (\"Chart Number\") VALUES ('NEW01')"}) {
        q.setSqlText(sql);
        EXPECT_TRUE(q.prepare().isEmpty()) << sql;
    }
    // Visits are still 3, 1, 0, 12 and null across five rows, so none of the three statements ran:
    // no row was deleted, changed or added.
    EXPECT_EQ(select("select Visits from zvpat", "Visits"), QStringList({"3", "1", "0", "12", ""}));
    q.setSqlText("Select * from zvpat where \"Last Name\" = :name");
    const db::FieldDefs fields = q.prepare();
    // The 8 fields follow the column order of zvpat: index 1 is Last Name, Char(10), and index 3
    // is Balance, Money.
    ASSERT_EQ(fields.size(), 8);
    EXPECT_EQ(fields[3].type, db::FieldType::Money);
    EXPECT_EQ(fields[1].size, 10);
    // Preparing leaves the query closed.
    EXPECT_FALSE(q.active());
    q.setSqlText("Select * from zvpat where \"Visits\" <= abc");
    // An unknown name in the WHERE clause is caught at prepare with EngineFailure, before anything
    // runs.
    EXPECT_EQ(codeOf([&] { q.prepare(); }), db::EngineFailure);
}
