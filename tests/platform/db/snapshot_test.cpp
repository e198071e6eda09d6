#include "tests/platform/db/db_fixture.h"

namespace {

class ReadSnapshotTest : public DbEngineTest {
protected:
    // Datasets on the patients in the order of their charts.
    static void openOnPrimary(std::initializer_list<db::Table*> tables) {
        for (db::Table* t : tables) {
            t->setTableName("zvpat");
            t->setIndexName("PRIMARY");
            t->open();
        }
    }
};

// Rows kept in a snapshot never hide a write: the session's own at once, another
// workstation's once the snapshot is over.
TEST_P(ReadSnapshotTest, KeptRowsGiveWayToWrites) {
    fillPatients();
    db::Table reader(&connection), writer(&connection);
    openOnPrimary({&reader, &writer});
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

// A merge looks up one patient after another in a snapshot: the rows found are those found
// outside it (key prefixes, nulls, empty texts, absent keys, a write in between), and on the
// server the lookups and reads cost few trips, not one or two each.
TEST_P(ReadSnapshotTest, ManyKeyLookupsFindWhatTheyFindOutsideIt) {
    makePatients();
    db::Table byChart(&connection), byName(&connection);
    byChart.setTableName("zvpat");
    byChart.open();
    QStringList charts;
    for (int i = 0; i < 60; ++i) {
        charts << QString("P%1").arg(i, 3, 10, QLatin1Char('0'));
        addPatient(byChart, {charts.last(), i % 3 ? "Smith" : "Brown",
                             i % 7 ? QString("F%1").arg(59 - i) : QString(), "1",
                             QString::number(i), "False", "", ""});
    }
    addPatient(byChart, {"NUL01", "", "Zed", "1", "99", "False", "", ""});
    byChart.setIndexName("PRIMARY");
    byName.setTableName("zvpat");
    byName.setIndexName("By Name");
    byName.open();
    const QList<QVariantList> names = {
        {"Smith"},    {"Brown"}, {"Smith", "F10"},      {"Smith", ""},  {"Smith", "F1"}, {"Nobody"},
        {QVariant()}, {""},      {"Brown", QVariant()}, {"Smith", "F9"}};
    const auto lookups = [&] {
        QStringList found;
        for (const QString& chart : charts + QStringList{"P999", "NUL01", ""})
            found << (byChart.findKey({chart}) ? byChart.fieldByName("Visits").asString()
                                               : QString("none"));
        for (int round = 0; round < 2; ++round)
            for (const QVariantList& key : names)
                found << (byName.findKey(key) ? byName.fieldByName("Chart Number").asString()
                                              : QString("none"));
        return found;
    };
    const QStringList outside = lookups();
    ASSERT_EQ(outside.mid(0, 3), QStringList({"0", "1", "2"}));
    const db::ReadSnapshot snapshot(&connection);
    const qint64 sent = connection.remote() ? connection.pg().statements() : 0;
    EXPECT_EQ(lookups(), outside);
    if (connection.remote()) {
        EXPECT_LT(connection.pg().statements() - sent, 40); // 83 lookups, 60 rows read
    }
    ASSERT_TRUE(byChart.findKey({"P010"}));
    byChart.edit();
    byChart.fieldByName("Chart Number").setAsString("Q010");
    byChart.post();
    EXPECT_FALSE(byChart.findKey({"P010"}));
    ASSERT_TRUE(byChart.findKey({"Q010"}));
    EXPECT_EQ(byChart.fieldByName("Visits").asString(), "10");
}

// The cases of a patient by chart and number: integer keys and key prefixes found in a
// snapshot as outside it, after enough lookups to answer them from kept keys.
TEST_P(ReadSnapshotTest, CaseLookupsByChartAndNumberFindWhatTheyFindOutsideIt) {
    db::Table cases(&connection);
    cases.setTableName("ZVCAS");
    cases.createFieldDefs() = {{"Chart Number", db::FieldType::Char, 8},
                               {"Case Number", db::FieldType::Integer},
                               {"Description", db::FieldType::Char, 20}};
    cases.createIndexDefs() = {{"PRIMARY", "Chart Number;Case Number"}};
    cases.createTable();
    cases.open();
    for (int i = 0; i < 40; ++i) {
        cases.append();
        cases.fieldByName("Chart Number").setAsString(QString("C%1").arg(i % 8));
        if (i % 9)
            cases.fieldByName("Case Number").setAsString(QString::number(i % 5 - 1));
        cases.fieldByName("Description").setAsString(QString("case %1").arg(i));
        cases.post();
    }
    cases.setIndexName("PRIMARY");
    QList<QVariantList> keys;
    for (int chart = 0; chart < 9; ++chart) {
        const QString c = QString("C%1").arg(chart);
        keys << QVariantList{c} << QVariantList{c, QVariant()};
        for (int number = -2; number < 5; ++number)
            keys << QVariantList{c, number};
    }
    const auto lookups = [&] {
        QStringList found;
        for (const QVariantList& key : keys)
            found << (cases.findKey(key) ? cases.fieldByName("Description").asString()
                                         : QString("none"));
        return found;
    };
    const QStringList outside = lookups();
    ASSERT_EQ(outside.count("none"), 33);
    const db::ReadSnapshot snapshot(&connection);
    EXPECT_EQ(lookups(), outside);
}

// The merge's patient rows are walked by one dataset and found by another: in a snapshot the
// second reads what the first has read without asking the server again.
TEST_P(ReadSnapshotTest, TwoDatasetsOnOneTableReadTheRowsOnce) {
    fillPatients();
    db::Table walker(&connection), finder(&connection);
    openOnPrimary({&walker, &finder});
    const db::ReadSnapshot snapshot(&connection);
    const QStringList names = column(walker, "Last Name");
    const QList<db::Dataset::Bookmark> rows = finder.bookmarks();
    const qint64 sent = connection.remote() ? connection.pg().statements() : 0;
    QStringList found;
    for (const db::Dataset::Bookmark row : rows) {
        finder.gotoBookmark(row);
        found << finder.fieldByName("Last Name").asString();
    }
    EXPECT_EQ(found, names);
    if (connection.remote()) {
        EXPECT_EQ(connection.pg().statements(), sent);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReadSnapshotTest,
                         ::testing::Values(Engine::Local, Engine::Server), engineName);

} // namespace
