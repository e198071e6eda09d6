#include "tests/platform/db/db_fixture.h"

namespace {

using ReadSnapshotTest = DbEngineTest;

// Rows kept in a snapshot never hide a write: the session's own at once, another
// workstation's once the snapshot is over.
TEST_P(ReadSnapshotTest, KeptRowsGiveWayToWrites) {
    fillPatients();
    db::Table reader(&connection), writer(&connection);
    for (db::Table* t : {&reader, &writer}) {
        t->setTableName("zvpat");
        t->setIndexName("PRIMARY");
        t->open();
    }
    const auto visits = [&](const QString& chart) {
        reader.refresh(); // a dataset's rows are those of its last look
        return reader.locate("Chart Number", {chart}) ? reader.fieldByName("Visits").asString()
                                                      : QString("none");
    };
    {
        const db::ReadSnapshot snapshot(&connection);
        EXPECT_EQ(visits("SMI01"), "3");
        EXPECT_EQ(visits("NEW01"), "none");
        ASSERT_TRUE(writer.locate("Chart Number", {"SMI01"}));
        writer.edit();
        writer.fieldByName("Visits").setAsString("4");
        writer.post();
        addPatient(writer, {"NEW01", "New", "Ann", "1", "7", "False", "", ""});
        EXPECT_EQ(visits("SMI01"), "4");
        EXPECT_EQ(visits("NEW01"), "7");
    }
    raw("UPDATE {t} SET \"Visits\" = 9 WHERE \"Chart Number\" = 'SMI01'");
    EXPECT_EQ(visits("SMI01"), "9");
}

INSTANTIATE_TEST_SUITE_P(Engines, ReadSnapshotTest,
                         ::testing::Values(Engine::Local, Engine::Server), engineName);

} // namespace
