/*
 * Tests reads and writes on the patient table while another session holds it, on both the local
 * and the server engine. SetUp fills the table and lowers the busy timeout to 200 ms, and TearDown
 * restores the old value; AnyTableHolder holds the table for its scope or for the given number of
 * seconds. expectInUse accepts only a LockError with the table-in-use code and its message; any
 * other exception, or none, fails the case.
 */
#include "platform/db/query.h"
#include "platform/db/sqlite_db.h"
#include "tests/platform/db/db_fixture.h"
#include "tests/support/table_holder.h"

#include <functional>

namespace {

// Another workstation holds the patient table (the sqlite3 shell inside BEGIN EXCLUSIVE, or a
// session of the server that locks it).
class BusyTableTest : public DbEngineTest {
protected:
    void SetUp() override {
        DbEngineTest::SetUp();
        fillPatients();
        saved = db::busyTimeout();
        db::setBusyTimeout(200);
    }
    void TearDown() override { db::setBusyTimeout(saved); }

    // The error of fn: a LockError naming the table, or a failure.
    static void expectInUse(const std::function<void()>& fn, const char* what) {
        try {
            fn();
            ADD_FAILURE() << what << ": no error";
        } catch (const db::LockError& e) {
            EXPECT_EQ(e.code(), db::TableInUse) << what;
            EXPECT_EQ(e.message(), "Error 5036: The table ZVPAT is in use by another "
                                   "workstation. Please try again in a moment.")
                << what;
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": " << e.what();
        }
    }

    int saved = 0;
};

TEST_P(BusyTableTest, EveryReadAndWriteSaysTheTableIsInUseThenWorksAgain) {
    // The table is opened before the lock is taken, so only the later steps meet the lock.
    db::Table open(&connection);
    open.setTableName("zvpat");
    open.setIndexName("PRIMARY");
    open.open();
    db::Query sql(&connection);
    std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"open a table",
         [&] {
             db::Table t(&connection);
             t.setTableName("zvpat");
             t.open();
         }},
        {"find a key", [&] { open.findKey({"SMI02"}); }},
        {"post an edit",
         [&] {
             open.first();
             open.edit();
             open.fieldByName("Visits").setAsInteger(7);
             open.post();
         }},
        {"append a row",
         [&] {
             open.append();
             open.fieldByName("Chart Number").setAsString("NEW01");
             open.post();
         }},
    };
    const std::vector<std::pair<const char*, std::function<void()>>> statements = {
        {"open a query",
         [&] {
             sql.setSqlText("SELECT * FROM zvpat WHERE \"Last Name\" = 'Smith'");
             sql.open();
         }},
        {"run a script statement",
         [&] {
             sql.setSqlText("UPDATE zvpat SET Visits = 1");
             sql.execSql();
         }},
    };
    // Statements reach the server through the SQL runner's own server target.
    if (!connection.remote())
        cases.insert(cases.end(), statements.begin(), statements.end());
    const db::BusyStats before = db::busyStats();
    {
        AnyTableHolder holder(connection, "zvpat");
        ASSERT_TRUE(holder.held());
        for (const auto& [what, fn] : cases)
            expectInUse(fn, what);
    }
    // The failed post left the row in edit, so it is cancelled before the steps are run again.
    open.cancel(); // the edit the failed post kept
    const db::BusyStats after = db::busyStats();
    // Each case waited at least once, and for at least 150 ms of its 200 ms timeout.
    EXPECT_GE(after.waits - before.waits, qint64(cases.size()));
    EXPECT_GE(after.waitedMicroseconds - before.waitedMicroseconds, 150000 * qint64(cases.size()));
    // Free again: the same steps go through, and what failed wrote nothing.
    EXPECT_EQ(raw("SELECT count(*), sum(\"Visits\") FROM {t}"), "5|16");
    // The count above, five rows with 16 visits, shows the failed steps wrote nothing; each step
    // must now succeed.
    for (const auto& [what, fn] : cases)
        EXPECT_EQ(codeOf(fn), 0) << what;
    // Locally the UPDATE runs last and sets all six rows to 1, giving a sum of 6; on the server it
    // is not run, so the sum comes from the edit and the new row.
    EXPECT_EQ(raw("SELECT count(*), sum(\"Visits\") FROM {t}"),
              connection.remote() ? "6|23" : "6|6");
}

TEST_P(BusyTableTest, ALockHeldForAMomentIsWaitedFor) {
    db::setBusyTimeout(10000);
    // The holder lets go after 0.3 s, well inside the 10 s timeout, so the post waits and then
    // succeeds.
    AnyTableHolder holder(connection, "zvpat", 0.3);
    ASSERT_TRUE(holder.held());
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.open();
    t.first();
    t.edit();
    t.fieldByName("Visits").setAsInteger(40);
    t.post();
    EXPECT_EQ(raw("SELECT \"Visits\" FROM {t} WHERE rowid = 1"), "40");
}

// A window that tries again itself gives up on a busy table at once, and waits as usual
// outside that scope.
TEST_P(BusyTableTest, AShortWaitOfOneScopeGivesUpBeforeTheHolderEnds) {
    db::setBusyTimeout(20000);
    // The holder keeps the table for 3 s: the 50 ms limit gives up first, while the 20 s timeout
    // outside the scope outlasts the holder.
    AnyTableHolder holder(connection, "zvpat", 3);
    ASSERT_TRUE(holder.held());
    db::Query sql(&connection);
    sql.setSqlText("SELECT * FROM zvpat");
    db::Table table(&connection);
    table.setTableName("zvpat");
    // The server engine reads through a table and the local engine through a query.
    db::Dataset& rows = connection.remote() ? static_cast<db::Dataset&>(table) : sql;
    {
        db::BusyWaitLimit limit(50);
        expectInUse([&] { rows.open(); }, "within the limit");
    }
    rows.open();
    EXPECT_EQ(rows.recordCount(), 5);
}

INSTANTIATE_TEST_SUITE_P(Engines, BusyTableTest, ::testing::Values(Engine::Local, Engine::Server),
                         engineName);

} // namespace
