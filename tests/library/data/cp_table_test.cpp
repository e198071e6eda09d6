/*
 * Checks TcpTable on the DataTest folder. It covers lowercased table names, stamping a "Date
 * Modified" column on post (hidden when not declared, or switched off) and how failed opens report
 * errors. It also covers default values of new records, the rewriting of empty literals in filters
 * to null, and how filters, indexes and ranges combine. A fixed clock gives stamps a known value,
 * and a plain `db::Table` reads what was stored without going through TcpTable.
 */
#include "data_fixture.h"
#include "library/data/cp_table.h"
#include "platform/db/error.h"
#include "platform/system/clock.h"

#include <QFile>

namespace {

// The fixed moment handed to the clock and later compared against the stored stamp.
const QDateTime kNow(QDate(2024, 3, 7), QTime(15, 7, 9));

} // namespace

TEST_F(DataTest, TableNamesAreUsedInLowerCase) {
    makeTable();
    TcpTable t(&connection);
    t.setTableName("ZVCAS.ADT");
    t.SetActive(true);
    // The name is used in lowercase while the open still succeeds.
    EXPECT_EQ(t.tableName(), "zvcas.adt");
    EXPECT_TRUE(t.GetActive());
    t.setVersion("9.9");
    // `setVersion` is expected to leave the reported version as it was.
    EXPECT_EQ(t.version(), "1.5 ");
}

TEST_F(DataTest, DateModifiedIsStampedWhenTheTableHasIt) {
    sys::FixedClock clock(kNow);
    // Each case starts with a null stamp because the end of the loop clears it. Default fields get
    // a visible stamp. Declared fields without the column get it added hidden and stamped.
    // Switching it off adds nothing. Declaring a misspelt column makes the open throw.
    makeTable({{"Date Modified", db::FieldType::TimeStamp}});
    struct Case {
        QStringList declared;
        bool dontAdd;
        bool stamped;
        bool hidden;
    } cases[] = {
        {{}, false, true, false},                                 // default fields
        {{"Chart Number", "Note"}, false, true, true},            // hidden field added
        {{"Chart Number", "Note"}, true, false, false},           // switched off
        {{"Chart Number", "Date_Modified"}, false, false, false}, // fails: no such column
    };
    for (const Case& c : cases) {
        TcpTable t(&connection);
        t.setTableName("zvcas");
        t.setFieldNames(c.declared);
        t.setDontAddDateModified(c.dontAdd);
        if (c.declared.contains("Date_Modified")) {
            EXPECT_THROW(t.SetActive(true), db::DataError);
            continue;
        }
        t.SetActive(true);
        t.edit();
        t.fieldByName("Note").setAsString("x");
        t.post();
        db::Table plain(&connection);
        plain.setTableName("zvcas");
        plain.open();
        // The stored stamp is compared as UTC built from the fixed local date and time.
        EXPECT_EQ(plain.fieldByName("Date Modified").asDateTime() ==
                      QDateTime(kNow.date(), kNow.time(), Qt::UTC),
                  c.stamped)
            << c.declared.join(",").toStdString();
        // `findField` returns null when the column is not in the field set, as in the switched-off
        // case, so the visibility check is skipped.
        if (db::Field* f = t.findField("Date Modified")) {
            EXPECT_EQ(!f->visible(), c.hidden);
        }
        plain.close();
        plain.open();
        // Clearing the stamp through the plain table resets it for the next case.
        plain.edit();
        plain.fieldByName("Date Modified").clear();
        plain.post();
    }
}

TEST_F(DataTest, DeclaredFieldsWithoutADateColumnOpenOnTheSecondTry) {
    makeTable();
    TcpTable t(&connection);
    t.setTableName("zvcas");
    t.setFieldNames({"Chart Number", "Note"});
    t.SetActive(true);
    // The declared list stays as declared, with no date column added.
    EXPECT_EQ(t.fieldNames(), QStringList({"Chart Number", "Note"}));
    EXPECT_FALSE(t.HasField("Date Modified"));
    t.edit();
    t.fieldByName("Note").setAsString("y");
    t.post(); // nothing to stamp
    EXPECT_TRUE(t.HasField("Note"));
    // `HasField` matches exact names only, so "note" is not found.
    EXPECT_FALSE(t.HasField("note")); // exact names only
}

TEST_F(DataTest, FailedOpensKeepTheirClassAndCode) {
    TcpTable t(&connection);
    t.setTableName("missing.adt");
    try {
        t.SetActive(true);
        FAIL();
    } catch (const db::FileError& e) {
        // A failed open keeps its `FileError` class and table-not-found code, and leaves the table
        // inactive.
        EXPECT_EQ(e.code(), db::TableNotFound);
    }
    EXPECT_FALSE(t.CanOpen());
    EXPECT_FALSE(t.active());
    makeTable();
    t.setTableName("ZVCAS");
    // `CanOpen` tries an open and then returns the table to its previous state, inactive here and
    // active below.
    EXPECT_TRUE(t.CanOpen());
    EXPECT_FALSE(t.active()); // the previous state comes back
    t.SetActive(true);
    EXPECT_TRUE(t.CanOpen());
    EXPECT_TRUE(t.active());
}

TEST_F(DataTest, NewRecordsStartWithZerosAndFalse) {
    makeTable();
    TcpTable t(&connection);
    t.setTableName("zvcas");
    QStringList seen;
    t.onNewRecord = [&](db::Table& d) {
        for (const char* f : {"Count", "Small", "Rate", "Fee", "Closed", "Note"})
            seen << d.fieldByName(f).asString();
        d.fieldByName("Count").setAsInteger(5);
    };
    t.SetActive(true);
    t.append();
    // `onNewRecord` sees Integer, Double and Money as "0", ShortInt as empty, Logical as "False"
    // and Char as empty. A value it sets survives the append.
    EXPECT_EQ(seen, QStringList({"0", "", "0", "0", "False", ""}));
    EXPECT_EQ(t.fieldByName("Count").asInteger(), 5);
    t.cancel();
}

TEST_F(DataTest, EmptyLiteralsBecomeNull) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Note = ''", "Note = null"},
        {"Note = \"\"", "Note = null"},
        {"Note = 'O''Brien'", "Note = 'O''Brien'"},
        {"Note = 'O''Brien' or Note = ''", "Note = 'O''Brien' or Note = null"},
        {"Note = \"it's\" and Chart = ''", "Note = \"it's\" and Chart = null"},
        {"CTOD('')", "CTOD(null)"}, // a pair before position 7 is never part of the group
        {"Date > CTOD('') and Note = ''", "Date > null and Note = null"},
        {"Date > ctod(\"\")", "Date > null"},
        {"Note = 'abc", "Note = 'abc"},
        // Literals are read as the filter parser reads them: only empty ones change.
        {"Note = ''''", "Note = ''''"},
        {"Name = \"\"\"Bob\"", "Name = \"\"\"Bob\""},
        {"Name = \"\"\"Smith\"\"\" or Name = \"\"", "Name = \"\"\"Smith\"\"\" or Name = null"},
        {"Name = \"'''t Hooft'\" and Note = ''", "Name = \"'''t Hooft'\" and Note = null"},
        {"[Can't] = ''", "[Can't] = null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TcpTable::RewriteEmptyLiterals(c.in), c.out) << c.in;
}

TEST_F(DataTest, FilteringKeepsTheIndexAndRanges) {
    makeTable();
    TcpTable t(&connection);
    t.setTableName("zvcas");
    t.setIndexName("PRIMARY");
    t.SetActive(true);
    EXPECT_EQ(t.indexName(), "PRIMARY");
    t.setFilter("Note = ''");
    t.SetFiltered(true);
    // `setFilter` stores the rewritten text, and filtering keeps the chosen index.
    EXPECT_EQ(t.filter(), "Note = null");
    EXPECT_TRUE(t.GetFiltered());
    EXPECT_EQ(t.indexName(), "PRIMARY");
    // Rows were added in the order B, A, C, but the PRIMARY index puts A first. Every Note is
    // null, so all 3 rows pass the filter.
    EXPECT_EQ(t.fieldByName("Chart Number").asString(), "A");
    EXPECT_EQ(t.recordCount(), 3);
    t.SetRange({"B"}, {"C"});
    t.SetFiltered(true);
    // The range B..C together with the filter leaves 2 rows.
    EXPECT_EQ(t.recordCount(), 2);
    t.SetActive(false);
    t.SetActive(true);
    EXPECT_EQ(t.indexName(), "PRIMARY");
    t.CancelRange();
    t.SetFiltered(false);
    EXPECT_FALSE(t.GetFiltered());
    EXPECT_EQ(t.recordCount(), 3);
    // An unterminated literal is rejected as soon as the filter is set.
    EXPECT_THROW(t.setFilter("Note = 'x"), db::FilterError);
}
