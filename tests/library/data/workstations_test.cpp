#include "connection_fixture.h"
#include "library/data/shared_data_scripts.h"
#include "platform/db/table.h"
#include "tests/support/table_holder.h"

#include <QFileInfo>
#include <QTest>
#include <memory>

namespace {

// Several workstations on one root data folder, each a separate process.
class Workstations : public ConnectionTest {
protected:
    std::unique_ptr<QProcess> start(const QString& root, const QStringList& extra = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(WORKSTATION_HELPER), QStringList{path("program"), root} + extra);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    // Waits for the helper; its output when it failed, empty when it connected cleanly.
    static QString failure(QProcess& p) {
        if (!p.waitForFinished(120000))
            return QStringLiteral("still running");
        const QString out = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString() : out;
    }
    // The shared data is whole: every table registered and there, the users, no mark.
    void expectWholeSharedData(const QString& root) {
        const QString add = QDir(root).filePath(QStringLiteral("SharedData.add"));
        EXPECT_EQ(sqlite(add, QStringLiteral("select count(*) from add_tables")), "23");
        EXPECT_EQ(sqlite(add, QStringLiteral("select name from add_users order by name")),
                  "ADSSYS\nHL7User\nSharedDataUser");
        EXPECT_EQ(sqlite(add, QStringLiteral("pragma integrity_check")), "ok");
        for (const QString& table : shared_data::TableNames())
            EXPECT_TRUE(sys::fileExistsCaseInsensitive(QDir(root).filePath(table + ".adt")))
                << table.toStdString();
        EXPECT_FALSE(sys::fileExistsCaseInsensitive(QDir(root).filePath("SharedData.new")));
        EXPECT_TRUE(sys::fileExistsCaseInsensitive(QDir(root).filePath("ZVDBList.ADT")));
    }

    // A root folder with the table "blocker", which the users step of --block-users reads.
    QString blockedRoot() {
        const QString root = path(QStringLiteral("root"));
        QDir().mkpath(root);
        db::Connection connection;
        connection.setPath(root);
        db::Table blocker(&connection);
        blocker.setTableName(QStringLiteral("blocker"));
        blocker.createFieldDefs() = {{QStringLiteral("x"), db::FieldType::Integer}};

        blocker.createTable();
        return root;
    }
    // Waits until the helper's creation has made the shared tables and waits for "blocker".
    static bool tablesMade(const QString& root) {
        const QString last =
            QDir(root).filePath(shared_data::TableNames().last().toLower() + ".adt");
        return QTest::qWaitFor([&] { return QFileInfo::exists(last); }, 60000);
    }
};

TEST_F(Workstations, SixStartingTogetherOnANewRootAllConnectWithoutAWarning) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString root = path(QStringLiteral("root%1").arg(round));
        QDir().mkpath(root);
        const QString go = path(QStringLiteral("go%1").arg(round));
        std::vector<std::unique_ptr<QProcess>> helpers;
        for (int i = 0; i < 6; ++i)
            helpers.push_back(start(root, {QStringLiteral("--wait-for"), go}));
        QFile(go).open(QIODevice::WriteOnly);
        for (auto& p : helpers)
            EXPECT_EQ(failure(*p), QString());
        expectWholeSharedData(root);
    }
}

TEST_F(Workstations, ACreationKilledHalfWayIsRebuiltByTheNextStart) {
    const QString root = blockedRoot();
    {
        TableHolder holder(QDir(root).filePath(QStringLiteral("blocker.adt")));
        ASSERT_TRUE(holder.held());
        auto first = start(root, {QStringLiteral("--block-users")});
        ASSERT_TRUE(tablesMade(root));
        QTest::qWait(200);
        first->kill();
        first->waitForFinished(10000);
    }
    ASSERT_TRUE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("SharedData.add"))));
    auto next = start(root);
    EXPECT_EQ(failure(*next), QString());
    expectWholeSharedData(root);
}

// A creation that fails removes what it made, and only that: files another workstation made
// in the root folder meanwhile stay.
TEST_F(Workstations, AFailedCreationRemovesOnlyWhatItMade) {
    const QString root = blockedRoot();
    TableHolder holder(QDir(root).filePath(QStringLiteral("blocker.adt")));
    ASSERT_TRUE(holder.held());
    auto first = start(root, {QStringLiteral("--block-users"), QStringLiteral("--busy-ms"),
                              QStringLiteral("3000")});
    ASSERT_TRUE(tablesMade(root));
    for (const char* name : {"zvusr.adt", "Notes.txt"}) {
        QFile other(QDir(root).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(first->waitForFinished(60000));
    EXPECT_TRUE(QString::fromLocal8Bit(first->readAll())
                    .contains("MESSAGE: Could not setup users in the shared database."));
    QStringList files = QDir(root).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{"Notes.txt", "SharedData.lck", "blocker.adt", "rtest.tst",
                                  "zvdblist.adt", "zvusr.adt"}));
}

// Shared tables left without their dictionary (by an older program killed while it made
// them) no longer stop every start with "The table ARBAT already exists".
TEST_F(Workstations, SharedTablesWithoutTheDictionaryAreRebuilt) {
    const QString root = path(QStringLiteral("root"));
    QDir().mkpath(root);
    {
        auto maker = start(root);
        ASSERT_EQ(failure(*maker), QString());
    }
    for (const char* name : {"SharedData.add", "SharedData.ai", "SharedData.am", "zvdblist.adt"})
        QFile::remove(QDir(root).filePath(QString::fromLatin1(name)));
    auto next = start(root);
    EXPECT_EQ(failure(*next), QString());
    expectWholeSharedData(root);
}

} // namespace
