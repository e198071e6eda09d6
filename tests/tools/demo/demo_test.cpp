/*
 * Runs the demo program as a separate process and checks what it leaves on disk. The suite builds
 * one demo of sixty patients in a temporary folder once. The tests read that build through the
 * sqlite3 shell, through plain tables, and through a dictionary connection. Two tests run the
 * program again in folders of their own: one compares the generated data with the shared build,
 * and one checks exit codes and the remembered paths under a private config home.
 */
#include "platform/db/connection.h"
#include "platform/db/dictionary.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/system/registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns the exit code after a normal exit and -1 after a crash. A non-empty configHome becomes
// XDG_CONFIG_HOME for the child process only, so anything the program remembers goes there instead
// of into the user's config.
int runDemo(const QStringList& args, const QString& configHome = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!configHome.isEmpty())
        env.insert("XDG_CONFIG_HOME", configHome);
    p.setProcessEnvironment(env);
    p.start(SK_DEMO, args);
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Runs one SQL statement through the sqlite3 shell and returns its trimmed standard output. The
// shell prints errors to standard error, so a failing statement gives an empty string here.
QString shell(const QString& file, const QString& sql) {
    QProcess p;
    p.start("sqlite3", {file, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// One small demo for the whole program.
class DemoTest : public ::testing::Test {
protected:
    // A failed ASSERT here stops the suite's setup; every test below reads from this one build.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        ASSERT_EQ(runDemo({"--root", root(), "--patients", "60", "--no-registry"}), 0);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static QString root() { return dir->filePath("Data"); }
    static QString practice() { return dir->filePath("Data/Riverside"); }

    static QTemporaryDir* dir;
};
QTemporaryDir* DemoTest::dir = nullptr;

} // namespace

TEST_F(DemoTest, EveryTableFilePassesTheShellsChecks) {
    int files = 0;
    for (QDirIterator it(root(), {"*.adt"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString f = it.next();
        ++files;
        // Each table file is an SQLite database that carries an adt_columns table describing its
        // columns.
        EXPECT_EQ(shell(f, "PRAGMA integrity_check"), "ok") << f.toStdString();
        EXPECT_NE(shell(f, "SELECT count(*) FROM adt_columns"), "0") << f.toStdString();
    }
    // Two practices of nineteen tables each, plus the practice list at the root.
    EXPECT_EQ(files, 2 * 19 + 1);
    EXPECT_EQ(shell(practice() + "/zvddf.add", "PRAGMA integrity_check"), "ok");
}

TEST_F(DemoTest, PracticeListNamesBothPractices) {
    db::Table list;
    list.setTableName(root() + "/ZVDBLIST.ADT");
    list.open();
    ASSERT_EQ(list.recordCount(), 2);
    for (list.first(); !list.eof(); list.next())
        EXPECT_TRUE(QDir(list.fieldByName("Data Path").asString()).exists("zvtrn.adt"));
}

// Logs into the dictionary at practice() with the security account, then checks the administrator
// password, the case table's two indexes, the rights row count and a query.
TEST_F(DemoTest, DictionaryConnectionReachesTheTables) {
    db::Connection c("Practice");
    c.setPath(practice() + "/ZVDDF.ADD");
    c.setUserName("Secure");
    c.setPassword("pinwheel");
    c.connect();
    EXPECT_TRUE(c.dictionary()->checkPassword("ADSSYS", "ruzh"));
    db::Table cases(&c);
    cases.setTableName("ZVCAS.Adt");
    cases.setIndexName("PRIMARY");
    cases.open();
    const QString chart = cases.fieldByName("Chart Number").asString();
    ASSERT_TRUE(cases.findKey({chart}));
    EXPECT_EQ(cases.fieldByName("Case Number").asInteger() > 0, true);
    // The first row under this index must carry a case number equal to the row count. That holds
    // when case numbers run from 1 to N and the highest comes first.
    cases.setIndexName("IDXCASENUMBERDESC");
    cases.first();
    EXPECT_EQ(cases.fieldByName("Case Number").asInteger(), cases.recordCount());

    db::Table perms(&c);
    perms.setTableName("zvper");
    perms.open();
    // Items 0 to 366, as the other suite also checks.
    EXPECT_EQ(perms.recordCount(), 367);
    db::Query q(&c);
    // The CASE turns the stored code set into a label; a code outside 1 to 3 gives null, which
    // fails the non-empty check. That check reads only the first row.
    q.setSqlText("SELECT [Code], [Name], CASE [Diagnosis Code Set] WHEN '1' THEN 'Code' "
                 "WHEN '2' THEN 'ICD-9' WHEN '3' THEN 'ICD-10' END AS [Diagnosis Code Set], "
                 "[Icd 10 Effective Date] FROM ZVINS Where IsNull(\"Inactive\", False) <> True");
    q.open();
    EXPECT_EQ(q.recordCount(), 10);
    EXPECT_FALSE(q.fieldByName("Diagnosis Code Set").asString().isEmpty());
}

// A second build with the same arguments must give the same patient and case rows, so the
// generated data depends only on the arguments.
TEST_F(DemoTest, SameSeedSameDataAndTemplates) {
    QTemporaryDir other;
    ASSERT_EQ(runDemo({"--root", other.path(), "--patients", "60", "--no-registry"}), 0);
    const QString dump = "SELECT * FROM data";
    EXPECT_EQ(shell(other.filePath("Riverside/zvpat.adt"), dump),
              shell(practice() + "/zvpat.adt", dump));
    EXPECT_EQ(shell(other.filePath("Riverside/zvcas.adt"), dump),
              shell(practice() + "/zvcas.adt", dump));
    QFile tpl(practice() + "/SkwData/Template/Appointment Reminder.skd");
    ASSERT_TRUE(tpl.open(QIODevice::ReadOnly));
    const QByteArray rtf = tpl.readAll();
    EXPECT_TRUE(rtf.contains("{\\propname totalpages}"));
    EXPECT_TRUE(rtf.contains("MERGEFIELD \"Patient.Last Name\""));
    EXPECT_TRUE(rtf.contains("[[[1/2/2024 Sample"));
}

// The exit codes this test expects: 0 for a new build and for --if-missing over an existing demo,
// 1 for a build over an existing demo without that flag, and 2 for no arguments at all.
TEST_F(DemoTest, IfMissingAndTheRememberedPaths) {
    QTemporaryDir program, config;
    EXPECT_EQ(runDemo({"--program-folder", program.path(), "--patients", "5"}, config.path()), 0);
    EXPECT_TRUE(QFile::exists(program.filePath("DemoData/zvdblist.adt")));
    EXPECT_TRUE(QFile::exists(program.filePath("SkSample/Sample Letter.skd")));
    EXPECT_EQ(runDemo({"--program-folder", program.path(), "--if-missing"}, config.path()), 0);
    EXPECT_EQ(runDemo({"--program-folder", program.path()}, config.path()), 1);
    EXPECT_EQ(runDemo({}, config.path()), 2);
    // Points the registry reader at the same config home the child used; the variable is removed
    // afterwards so later tests use the default.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    sys::Registry reg;
    EXPECT_EQ(QDir(reg.readString("Software\\Clinova", "Root Data Path").value_or("")),
              QDir(program.filePath("DemoData")));
    EXPECT_EQ(QDir(reg.readString("Software\\Clinova", "Current Practice").value_or("")),
              QDir(program.filePath("DemoData/Riverside")));
    qunsetenv("XDG_CONFIG_HOME");
}
