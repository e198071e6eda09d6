#include "tests/platform/db/db_fixture.h"

#include <QProcess>
#include <QThread>

namespace {

// Another workstation: a separate process editing the same table through the engine.
class OtherEditor {
public:
    OtherEditor(const db::Connection& connection, const QString& table) {
        process_.start(DB_TEST_TABLE_EDITOR,
                       QStringList{connection.path(), table} + engineArguments(connection));
        process_.waitForStarted(10000);
    }
    ~OtherEditor() {
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
    }
    QString run(const QString& command) {
        process_.write((command + "\n").toUtf8());
        while (!process_.canReadLine() && process_.state() == QProcess::Running)
            process_.waitForReadyRead(10000);
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    void kill() {
        process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
};

class RecordLockTest : public DbEngineTest {
protected:
    void SetUp() override {
        DbEngineTest::SetUp();
        fillPatients();
        table.setTableName("zvpat");
        table.open();
    }
    QString visits(int row) const {
        return raw(QStringLiteral("SELECT \"Visits\" FROM {t} WHERE rowid = %1").arg(row));
    }
    // Edits the current row once the lock is free: the server ends a dead workstation's
    // session (and its locks) a moment after the process is gone.
    void editOnceFree() {
        for (int tries = 0;; ++tries) {
            try {
                table.edit();
                return;
            } catch (const db::LockError& e) {
                if (e.code() != db::RecordLocked || tries == 200)
                    throw;
            }
            QThread::msleep(50);
        }
    }
    db::Table table{&connection};
};

const char kLocked[] = "Error 5035: Record locked: another workstation is changing this row of "
                       "ZVPAT. Please try again when it has finished.";

TEST_P(RecordLockTest, ARowUnderAnotherEditIsLockedUntilThatEditEnds) {
    OtherEditor other(connection, "zvpat");
    ASSERT_EQ(other.run("edit 1"), "ok");
    table.first();
    try {
        table.edit();
        FAIL() << "no lock";
    } catch (const db::LockError& e) {
        EXPECT_EQ(e.code(), db::RecordLocked);
        EXPECT_EQ(e.message(), kLocked);
    }
    EXPECT_EQ(table.state(), db::Dataset::State::Browse);
    EXPECT_EQ(codeOf([&] { table.remove(); }), db::RecordLocked);
    table.next(); // another row is free
    table.edit();
    table.fieldByName("Visits").setAsInteger(50);
    table.post();
    EXPECT_EQ(other.run("set Visits 9"), "ok");
    EXPECT_EQ(other.run("post"), "ok");
    EXPECT_EQ(visits(1), "9");
    EXPECT_EQ(visits(2), "50");

    // The lock goes with the edit, and with a process that ends without ending it.
    table.first();
    table.edit();
    EXPECT_EQ(other.run("edit 1"), QString(kLocked));
    table.cancel();
    ASSERT_EQ(other.run("edit 1"), "ok");
    other.kill();
    table.first();
    editOnceFree();
    table.cancel();

    // Two edits of one row in one process exclude each other as well.
    db::Table second(&connection);
    second.setTableName("zvpat");
    second.open();
    table.first();
    table.edit();
    second.first();
    EXPECT_EQ(codeOf([&] { second.edit(); }), db::RecordLocked);
    table.cancel();
    second.edit();
    second.cancel();

    // Closing the table ends its edit and the lock, and so does closing the connection.
    OtherEditor third(connection, "zvpat");
    table.first();
    table.edit();
    table.close();
    EXPECT_EQ(third.run("edit 1"), "ok");
    EXPECT_EQ(third.run("cancel"), "ok");
    table.open();
    table.edit();
    connection.disconnect();
    EXPECT_EQ(third.run("edit 1"), "ok");
}

TEST_P(RecordLockTest, ARowChangedSinceItWasReadIsRefusedNotOverwritten) {
    table.first(); // read: 3 visits
    OtherEditor other(connection, "zvpat");
    ASSERT_EQ(other.run("edit 1"), "ok");
    ASSERT_EQ(other.run("set Visits 20"), "ok");
    ASSERT_EQ(other.run("post"), "ok");
    EXPECT_EQ(codeOf([&] { table.edit(); }), db::RecordChanged);
    EXPECT_EQ(table.state(), db::Dataset::State::Browse);
    EXPECT_EQ(table.fieldByName("Visits").asInteger(), 20); // read again
    EXPECT_EQ(visits(1), "20");

    // A program that takes no lock (the sqlite3 shell) writes during the edit: the post is
    // refused and its row kept.
    table.edit();
    table.fieldByName("Visits").setAsInteger(21);
    raw("UPDATE {t} SET \"Visits\" = 30 WHERE rowid = 1");
    ASSERT_EQ(visits(1), "30");
    try {
        table.post();
        FAIL() << "overwritten";
    } catch (const db::LockError& e) {
        EXPECT_EQ(e.code(), db::RecordChanged);
        EXPECT_EQ(e.text(), "The row of ZVPAT was changed by another workstation since it was "
                            "read. It has been read again; please make the change again.");
    }
    EXPECT_EQ(table.state(), db::Dataset::State::Browse);
    EXPECT_EQ(table.fieldByName("Visits").asInteger(), 30);
    EXPECT_EQ(visits(1), "30");
    EXPECT_EQ(other.run("edit 1"), "ok"); // the refused edit left no lock behind
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordLockTest, ::testing::Values(Engine::Local, Engine::Server),
                         engineName);

} // namespace
