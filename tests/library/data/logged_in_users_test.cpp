/*
 * Exercises the logged-in users table on both the local engine and the server. The tests cover its
 * creation, claiming an entry that has been stale for more than three minutes, take-overs between
 * two open handles, and updating, locking and removing entries. They also check that nothing
 * happens on a closed table. Each case gets a fresh temporary folder, a table opened on the
 * PRIMARY index over User and Program, and a fixed noon clock whose moves decide the Modified
 * times the helpers write.
 */
#include "library/data/cp_table.h"
#include "library/data/logged_in_users.h"
#include "platform/db/connection.h"
#include "platform/db/field.h"
#include "platform/system/clock.h"
#include "tests/support/db_engine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral("Scrivora");
const QDateTime kNoon(QDate(2026, 3, 2), QTime(12, 0));

} // namespace

// The root's table on either engine: the folder's file, or the server's schema.
class LoggedInUsers : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        useEngine(root, GetParam(), dir.path());
        CreateLoggedInTable(dir.path(), QString(), root);
        table.setTableName(QStringLiteral("ZVUSR.adt"));
        table.setIndexName(QStringLiteral("PRIMARY"));
        table.Open();
    }

    QDateTime modified(const QString& user) {
        // Refreshing first lets writes made through another handle, or by the helpers, be seen
        // before the key lookup on User and Program.
        table.refresh();
        EXPECT_TRUE(table.findKey({user, kProgram}));
        return table.fieldByName("Modified").asDateTime();
    }

    QTemporaryDir dir;
    db::Connection root{QStringLiteral("AdsConnectionRoot")};
    TcpTable table{&root};
    // Tests move this clock with set, and the Modified values expected below follow it.
    sys::FixedClock clock{kNoon};
};

TEST_P(LoggedInUsers, TheTableHasItsFieldsAndIndex) {
    EXPECT_EQ(table.fieldNames(), QStringList({"User", "Program", "Modified", "Locked"}));
    ASSERT_EQ(table.indexDefs().size(), 1);
    EXPECT_EQ(table.indexDefs()[0].fields, "User;Program");
    // An existing table is left as it is, whatever it holds.
    db::Table other(&root);
    other.setTableName(QStringLiteral("other"));
    other.createFieldDefs() = {{QStringLiteral("Note"), db::FieldType::Char, 4}};
    other.createTable();
    CreateLoggedInTable(dir.path(), QStringLiteral("OTHER.ADT"), root);
    other.open();
    EXPECT_EQ(other.fieldNames(), QStringList{"Note"});
}

// Without an engine, a plain file that is not a table keeps its one byte. An empty name makes the
// default zvusr.adt.
TEST(LoggedInUsersFile, AnExistingFileIsLeftAsItIs) {
    QTemporaryDir dir;
    db::Connection root;
    root.setPath(dir.path());
    QFile other(QDir(dir.path()).filePath(QStringLiteral("other.adt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("x");
    other.close();
    CreateLoggedInTable(dir.path(), QStringLiteral("OTHER.ADT"), root);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "x");
    CreateLoggedInTable(dir.path(), QString(), root);
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("zvusr.adt"))));
}

TEST_P(LoggedInUsers, AClaimHoldsForExactlyThreeMinutes) {
    EXPECT_TRUE(ClaimLoggedInUser(QStringLiteral("JANE"), kProgram, table));
    // The first entry of an empty table gets the real time.
    EXPECT_EQ(modified(QStringLiteral("JANE")), kNoon);
    EXPECT_EQ(table.recordCount(), 1);

    struct Case {
        qint64 later;
        bool claimed;
    };
    // One minute and exactly three minutes after noon the entry is still fresh, so the claim
    // fails. At one millisecond past 180 000 it succeeds and rewrites Modified without adding a
    // row.
    for (const Case& c : {Case{60'000, false}, Case{180'000, false}, Case{180'001, true}}) {
        clock.set(kNoon.addMSecs(c.later));
        EXPECT_EQ(ClaimLoggedInUser(QStringLiteral("JANE"), kProgram, table), c.claimed) << c.later;
    }
    EXPECT_EQ(modified(QStringLiteral("JANE")), kNoon.addMSecs(180'001));
    EXPECT_EQ(table.recordCount(), 1);

    // A null time counts as stale, and the limit is inclusive: 180 seconds is fresh and 181 is
    // stale.
    EXPECT_TRUE(IsLoggedInEntryStale(QDateTime(), kNoon));
    EXPECT_FALSE(IsLoggedInEntryStale(kNoon, kNoon.addSecs(180)));
    EXPECT_TRUE(IsLoggedInEntryStale(kNoon, kNoon.addSecs(181)));
}

// Two programs read the same stale entry; only the first take-over wins.
TEST_P(LoggedInUsers, ATakeOverLosesWhenTheEntryChangedMeanwhile) {
    // BOB is written at noon. Ten minutes later the second handle finds the entry stale and takes
    // it over, stamping noon plus 600 seconds. One second after that, the first handle's claim
    // fails and the winner's time stays.
    UpdateLoggedInUser(QStringLiteral("BOB"), kProgram, table);
    clock.set(kNoon.addSecs(600));
    TcpTable other(&root);
    // This lower-case name reaches the same table the fixture opened as ZVUSR.adt.
    other.setTableName(QStringLiteral("zvusr.adt"));
    other.setIndexName(QStringLiteral("PRIMARY"));
    other.Open();
    EXPECT_TRUE(ClaimLoggedInUser(QStringLiteral("BOB"), kProgram, other));
    clock.set(kNoon.addSecs(601));
    EXPECT_FALSE(ClaimLoggedInUser(QStringLiteral("BOB"), kProgram, table));
    EXPECT_EQ(modified(QStringLiteral("BOB")), kNoon.addSecs(600));
}

TEST_P(LoggedInUsers, UpdateLockAndRemove) {
    UpdateLoggedInUser(QStringLiteral("ANN"), kProgram, table);
    EXPECT_FALSE(IsLoggedInUserLocked(QStringLiteral("ANN"), kProgram, table));
    clock.set(kNoon.addSecs(120));
    UpdateLoggedInUser(QStringLiteral("ANN"), kProgram, table);
    EXPECT_EQ(modified(QStringLiteral("ANN")), kNoon.addSecs(120));

    LockLoggedInUser(QStringLiteral("TOM"), kProgram, table); // no entry yet: made locked
    EXPECT_TRUE(IsLoggedInUserLocked(QStringLiteral("TOM"), kProgram, table));
    // Locks are kept per program, so the same user under another program is not locked.
    EXPECT_FALSE(IsLoggedInUserLocked(QStringLiteral("TOM"), QStringLiteral("Ledgerly"), table));
    EXPECT_EQ(table.recordCount(), 2);

    RemoveLoggedInUser(QStringLiteral("TOM"), kProgram, table);
    // Removing an entry that does not exist changes nothing, which leaves only ANN's row.
    RemoveLoggedInUser(QStringLiteral("NOBODY"), kProgram, table);
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_FALSE(IsLoggedInUserLocked(QStringLiteral("TOM"), kProgram, table));
}

TEST_P(LoggedInUsers, AClosedTableIsLeftAlone) {
    UpdateLoggedInUser(QStringLiteral("ANN"), kProgram, table);
    LockLoggedInUser(QStringLiteral("ANN"), kProgram, table);
    table.close();
    // With the table closed, claims and lock checks answer false, and updates, locks and removals
    // write nothing. After reopening, only ANN's locked row is there.
    EXPECT_FALSE(ClaimLoggedInUser(QStringLiteral("NEW"), kProgram, table));
    EXPECT_FALSE(IsLoggedInUserLocked(QStringLiteral("ANN"), kProgram, table));
    UpdateLoggedInUser(QStringLiteral("NEW"), kProgram, table);
    LockLoggedInUser(QStringLiteral("NEW"), kProgram, table);
    RemoveLoggedInUser(QStringLiteral("ANN"), kProgram, table);
    table.Open();
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_TRUE(IsLoggedInUserLocked(QStringLiteral("ANN"), kProgram, table));
}

// engineName names each instance after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, LoggedInUsers, ::testing::Values(Engine::Local, Engine::Server),
                         engineName);
