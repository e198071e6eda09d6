/*
 * Checks tools::PracticeMove end to end. Each test gets a fixture with a freshly built small demo
 * and a numbered table at its root. It moves the practice to the PostgreSQL server with toServer
 * and back with toFiles, then compares what psql and the sqlite3 shell print with rows read
 * beforehand. The helpers run those programs and return their trimmed standard output, so every
 * comparison is between strings in psql's unaligned form. The table editor, run as a second
 * program, stands in for another workstation holding the practice open, and the tests check that a
 * refused or failed move leaves files and server unchanged.
 */
#include "library/data/logged_in_users.h"
#include "platform/db/connection.h"
#include "platform/db/dictionary.h"
#include "platform/db/error.h"
#include "platform/db/pg_dictionary.h"
#include "platform/db/table.h"
#include "platform/db/table_file.h"
#include "tests/support/own_pg_server.h"
#include "tests/support/small_demo.h"
#include "tools/practice_move/practice_move.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A copy of the demo practice and a database server of the test's own (the demo's schemas and
// roles have fixed names); psql and the sqlite3 shell judge what the move did.
class PracticeMoveTest : public ::testing::Test {
protected:
    // An ASSERT failing in SetUp skips the test body. schema is the server schema name derived
    // from the practice folder's own name.
    void SetUp() override {
        ASSERT_TRUE(BuildSmallDemo(dir, demo));
        root = demo->rootFolder();
        practice = demo->practiceFolder(0);
        schema = db::practiceSchema(QFileInfo(practice).fileName());
        address = server.address();
        conninfo = address.conninfo(server.superuser(), server.superPassword());
        // The other workstation logs in with libpq's defaults.
        qputenv("PGUSER", server.superuser().toUtf8());
        qputenv("PGPASSWORD", server.superPassword().toUtf8());
        // Numbers handed out by the table, one of them removed: the copy keeps them.
        const QString numbered = QDir(root).filePath("zvseq.adt");
        db::TableFile::create(numbered,
                              {{"No", db::FieldType::AutoInc},
                               {"Amount", db::FieldType::Money},
                               {"Note", db::FieldType::Memo},
                               {"At", db::FieldType::Time}},
                              {{"PRIMARY", "No", false, true}});
        db::TableFile seq(numbered);
        for (const char* note : {"first", "gone", "third"})
            seq.insert({{}, qint64(123456), QString::fromLatin1(note), QTime(9, 5, 7, 3)});
        // This removes the second row id, the "gone" row, as the later checks for numbers 1 and 3
        // show.
        seq.remove(seq.rowIds(-1).at(1));
    }

    // Waits up to a minute and reads only standard output, trimmed. A program that fails or cannot
    // start yields an empty or partial string, so the comparison that follows fails, not this
    // helper.
    static QString run(const QString& program, const QStringList& arguments) {
        QProcess p;
        p.start(program, arguments);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QString psql(const QString& sql) const {
        // -X skips the psqlrc file and -q quiets notices. -A and -t give unaligned rows without
        // headers: columns joined by | and rows by newlines, the form the expected strings use.
        return run("psql", {"-X", "-q", "-At", "-d", conninfo, "-c", sql});
    }
    QString sqlite(const QString& file, const QString& sql) const {
        // The file and the SQL are separate arguments, so no shell reads them.
        return run("sqlite3", {file, sql});
    }
    QString onServer(const QString& schemaName, const QString& table) const {
        // Only the schema is quoted. Table names go in bare, so PostgreSQL folds them to lower
        // case, matching the lowercase names the tests pass.
        return db::pgQuoteIdentifier(schemaName) + "." + table;
    }
    // A new PracticeMove over the whole root for each call, using the superuser's conninfo; any
    // failure reaches the test as an exception.
    void toServer() { tools::PracticeMove(root, conninfo).toServer(); }
    void toFiles() { tools::PracticeMove(root, conninfo).toFiles(); }
    // Whether a user of the practice's dictionary logs in with that password on the practice's
    // present engine.
    bool logsIn(const QString& user, const QString& password) const {
        db::Connection c;
        c.setPath(QDir(practice).filePath("zvddf.add"));
        // When findServer places the dictionary's practice on a server, the connection is pointed
        // at that server and schema; otherwise it opens the folder's files. Any db::Error from
        // connect, not only a wrong password, counts as a failed login.
        if (const auto place = db::findServer(c.path()))
            c.setServer(place->address, place->schema);
        c.setUserName(user);
        c.setPassword(password);
        try {
            c.connect();
            return true;
        } catch (const db::Error&) {
            return false;
        }
    }

    // gtest makes a new fixture for each test, so each test has its own server object next to its
    // own temporary directory and demo.
    const OwnPgServer server;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<tools::DemoPractice> demo;
    QString root, practice, schema, conninfo;
    db::ServerAddress address;
};

TEST_F(PracticeMoveTest, ThePracticeGoesToTheServerAndComesBackRowForRow) {
    // Both sides are read in rowid order, so the comparison also checks that the move kept row
    // order. %1 is the table: data in the sqlite file, schema-qualified zvpat on the server.
    const QString patients = "SELECT \"Chart Number\", \"Last Name\", \"Date of Birth\" FROM %1 "
                             "ORDER BY rowid";
    const QString patientFile = QDir(practice).filePath("zvpat.adt");
    const QString before = sqlite(patientFile, patients.arg("data"));
    ASSERT_FALSE(before.isEmpty());

    toServer();
    // In every test here, the file at serverFilePath(root) exists exactly while the practice is on
    // the server.
    EXPECT_TRUE(QFileInfo::exists(db::serverFilePath(root)));
    EXPECT_EQ(psql(patients.arg(onServer(schema, "zvpat"))), before);
    // These tables are compared by count, not row by row. Each lowercase name is both the server
    // table and the .adt file's base name.
    for (const QString table : {"zvper", "zvtrn", "zvsec"})
        EXPECT_EQ(psql("SELECT count(*) FROM " + onServer(schema, table)),
                  sqlite(QDir(practice).filePath(table + ".adt"), "SELECT count(*) FROM data"))
            << table.toStdString();
    // zvdblist sits at the root, so it lands in the shared schema, with two rows.
    EXPECT_EQ(psql("SELECT count(*) FROM " + onServer(db::sharedSchema(), "zvdblist")), "2");
    // The workstations' role reaches the practice list and the logged-in users only; the
    // shared data a first start makes (with roles of its own) is there for them.
    EXPECT_EQ(psql("SELECT string_agg(has_table_privilege('skw_workstations', t, p)::text, ' ') "
                   "FROM (VALUES ('skw_shared.zvdblist', 'SELECT'), ('skw_shared.zvusr', "
                   "'INSERT'), ('skw_shared.zvusr', 'DELETE'), ('skw_shared.zvglu', 'SELECT'), "
                   "('" + onServer(schema, "zvpat") + "', 'SELECT')) v(t, p)"),
              "true true true false false");
    // Unlike the ::text casts above, which print true and false, a plain boolean prints as t or f
    // in psql's unaligned output.
    EXPECT_EQ(psql("SELECT has_schema_privilege('skw_workstations', 'skw_shared', 'CREATE')"),
              "f");
    EXPECT_EQ(psql("SELECT count(*) FROM skw_shared.add_users"), "3");
    // Numbers kept, gaps and all, and the next one follows them.
    const QString seq = onServer(db::sharedSchema(), "zvseq");
    // Amount 123456 comes back as 12.3456, so the Money value carries four decimal places; the 3
    // ms of the QTime print as .003.
    EXPECT_EQ(psql("SELECT \"No\", \"Amount\", \"Note\", \"At\" FROM " + seq + " ORDER BY rowid"),
              "1|12.3456|first|09:05:07.003\n3|12.3456|third|09:05:07.003");
    // Number 2 stays unused: the insert gets 4, one past the highest number kept.
    EXPECT_EQ(psql("INSERT INTO " + seq + " (\"Note\") VALUES ('new') RETURNING \"No\""), "4");
    // The users keep their passwords, checked by the server.
    EXPECT_TRUE(logsIn("Secure", "pinwheel"));
    EXPECT_TRUE(logsIn("ADSSYS", "ruzh"));
    // The same password with one letter's case changed must fail.
    EXPECT_FALSE(logsIn("Secure", "pinwheeL"));
    // The dictionary user becomes exactly one server role, named by serverRole from the schema and
    // the user name.
    EXPECT_EQ(psql("SELECT count(*) FROM pg_roles WHERE rolname = '" +
                   db::serverRole(schema, "Secure") + "'"),
              "1");

    // Changed on the server, then brought back.
    psql("UPDATE " + onServer(schema, "zvpat") +
         " SET \"Last Name\" = 'Moved' WHERE rowid = (SELECT min(rowid) FROM " +
         onServer(schema, "zvpat") + ")");
    // The files must end up matching this snapshot, taken after the server-side change, not the
    // first one.
    const QString after = psql(patients.arg(onServer(schema, "zvpat")));
    {
        // A workstation still set to local works on the server's rows, not the files left.
        db::Connection local;
        // Although asked for Local on the practice folder, the connection is expected to read the
        // server's rows: the first row carries the server-side change, and its type reads Remote.
        local.setServerType(db::Connection::ServerType::Local);
        local.setPath(practice);
        db::Table first(&local);
        first.setTableName("zvpat.adt");
        first.open();
        first.first();
        EXPECT_EQ(first.fieldByName("Last Name").asString(), "Moved");
        EXPECT_EQ(local.connectionType(), "Remote");
    }
    toFiles();
    EXPECT_FALSE(QFileInfo::exists(db::serverFilePath(root)));
    // Patients must equal the after snapshot, including the row changed on the server.
    EXPECT_EQ(sqlite(patientFile, patients.arg("data")), after);
    // The number 4 made on the server comes back, with the gap at 2 still in place.
    EXPECT_EQ(sqlite(QDir(root).filePath("zvseq.adt"),
                     "SELECT \"No\", \"Note\" FROM data ORDER BY rowid"),
              "1|first\n3|third\n4|new");
    // Hidden entries are included, so no entry named .skmove* may be left in the practice folder.
    EXPECT_TRUE(QDir(practice).entryList({".skmove*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_TRUE(logsIn("Secure", "pinwheel"));
    EXPECT_TRUE(logsIn("ADSSYS", "ruzh"));
    EXPECT_FALSE(logsIn("Secure", "wrong"));
    // The dictionary rebuilt from the server keeps its group, the user's membership, the table
    // path and the login property.
    db::Dictionary back(QDir(practice).filePath("zvddf.add"));
    EXPECT_TRUE(back.hasGroup("Jorvane"));
    EXPECT_EQ(back.groupsOf("Secure"), QStringList{"Jorvane"});
    EXPECT_EQ(back.tablePath("ZVPAT").toLower(), "zvpat.adt");
    EXPECT_EQ(back.property("Log_In_Required"), "True");
    // The root's dictionary comes back as its shared data.
    EXPECT_TRUE(db::Dictionary(QDir(root).filePath("SharedData.add")).hasUser("SharedDataUser"));
    // The root has no zvddf.add of its own afterwards.
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath("zvddf.add")));
}

// Another workstation: the table editor holding a table open and editing its first row.
class Workstation {
public:
    // Starts the table editor on folder and table, with host, port, database and schema appended
    // when the practice is on the server. It then asks the editor to edit row 1 and waits for its
    // one-line answer, which the tests expect to be "ok".
    Workstation(const QString& folder, const QString& table, const QStringList& server = {}) {
        process_.start(DB_TEST_TABLE_EDITOR, QStringList{folder, table} + server);
        process_.waitForStarted(10000);
        process_.write("edit 1\n");
        // The loop ends on a full line or when the process stops running; in the second case
        // answer_ holds whatever the process left, possibly nothing.
        while (!process_.canReadLine() && process_.state() == QProcess::Running)
            process_.waitForReadyRead(10000);
        answer_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Closes the editor's input and waits up to ten seconds for it to finish, so each workstation
    // ends with the block that made it.
    ~Workstation() {
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
    }
    QString answer() const { return answer_; }

private:
    QProcess process_;
    QString answer_;
};

TEST_F(PracticeMoveTest, AMoveIsRefusedWithoutAChangeWhileThePracticeIsOpen) {
    // Counts as refused only when a std::exception's message contains "open on a workstation". A
    // move that succeeds, or fails for another reason, returns false.
    const auto refused = [](const std::function<void()>& move) {
        try {
            move();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what()).contains("open on a workstation");
        }
        return false;
    };
    const QString patientFile = QDir(practice).filePath("zvpat.adt");
    const QString before = sqlite(patientFile, "SELECT * FROM data ORDER BY rowid");
    {
        Workstation other(practice, "zvpat");
        ASSERT_EQ(other.answer(), "ok");
        EXPECT_TRUE(refused([&] { toServer(); }));
    }
    {
        // A second way of being open: no editor runs, only a user row in the root's logged-in
        // users table, added and then removed.
        db::Connection c;
        c.setPath(root);
        CreateLoggedInTable(root, {}, c);
        db::Table users(&c);
        users.setTableName("zvusr");
        users.setIndexName("Primary");
        users.open();
        UpdateLoggedInUser("ANN", "Skw", users);
        EXPECT_TRUE(refused([&] { toServer(); }));
        RemoveLoggedInUser("ANN", "Skw", users);
    }
    // Neither refusal changed anything: there is no server file, and neither schema was created.
    EXPECT_FALSE(QFileInfo::exists(db::serverFilePath(root)));
    EXPECT_EQ(psql("SELECT count(*) FROM pg_namespace WHERE nspname IN ('" + schema + "', '" +
                   db::sharedSchema() + "')"),
              "0");

    toServer();
    {
        // This time the editor gets the server's host, port, database and the practice schema, so
        // it holds the practice open on the server.
        Workstation other(practice, "zvpat",
                          {address.host, QString::number(address.port), address.database, schema});
        ASSERT_EQ(other.answer(), "ok");
        EXPECT_TRUE(refused([&] { toFiles(); }));
    }
    EXPECT_TRUE(QFileInfo::exists(db::serverFilePath(root)));
    // The files still match the first snapshot after the move out and the refused move back.
    EXPECT_EQ(sqlite(patientFile, "SELECT * FROM data ORDER BY rowid"), before);
    toFiles(); // once the workstation has gone
    EXPECT_FALSE(QFileInfo::exists(db::serverFilePath(root)));
}

TEST_F(PracticeMoveTest, AMoveThatFailsHalfWayLeavesNothingOnTheServer) {
    // The second practice, copied last, cannot go: a schema holds one dictionary.
    const QString riverside = demo->practiceFolder(1);
    // Copying the dictionary under another name gives the folder two .add files.
    ASSERT_TRUE(
        QFile::copy(QDir(riverside).filePath("zvddf.add"), QDir(riverside).filePath("other.add")));
    EXPECT_THROW(toServer(), std::exception);
    EXPECT_FALSE(QFileInfo::exists(db::serverFilePath(root)));
    // 'p\\_%' reaches SQL as p\_%, so _ is a literal underscore rather than LIKE's
    // any-one-character. No practice schema, shared schema or practice role may remain.
    EXPECT_EQ(psql("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'p\\_%' OR nspname = '" +
                   db::sharedSchema() + "'"),
              "0");
    EXPECT_EQ(psql("SELECT count(*) FROM pg_roles WHERE rolname LIKE 'p\\_northgate%'"), "0");
    // Mended, it goes.
    ASSERT_TRUE(QFile::remove(QDir(riverside).filePath("other.add")));
    toServer();
    EXPECT_TRUE(QFileInfo::exists(db::serverFilePath(root)));
}

} // namespace
