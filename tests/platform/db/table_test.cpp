/*
 * Exercises db::Table on the fixture's connection. DbEngineTest cases run once per engine, the
 * local file and the server; DbTest cases run only against local files; ServerTableTest cases run
 * only against the server. Most cases call fillPatients first and then expect five patient rows in
 * the storage order SMI01, JON01, OBR01, SMI02, ALB01, with three index tags. Each test names the
 * table, and optionally an index or a field list, while the table is closed, then opens it. codeOf
 * yields the code of the error its callable throws, and raw and sqliteShell read storage without
 * going through the Table.
 */
#include "db_fixture.h"
#include "platform/db/error.h"
#include "platform/db/table_store.h"

#include <QFile>

using db::FieldType;

namespace {

// The calculated field "Full Name": first name, a blank, last name.
void addFullName(db::Table& t) {
    // The field is not one of the stored columns; onCalcFields fills it for the current row, so
    // "John" and "Smith" give "John Smith", and a null first name, whose text is empty, gives "
    // Zed".
    t.addCalculatedField("Full Name", FieldType::Char, 30);
    t.onCalcFields = [](db::Dataset& d) {
        d.fieldByName("Full Name")
            .setAsString(d.fieldByName("First Name").asString() + " " +
                         d.fieldByName("Last Name").asString());
    };
}

} // namespace

// The local table file is an SQLite database holding the catalogue tables adt_columns and
// adt_indexes beside the rows in a table named data.
TEST_F(DbTest, CreatedFileHoldsCatalogueAndPassesTheShellsChecks) {
    fillPatients();
    // The table was named "zvpat", and its file name is lower case with the .adt extension.
    const QString file = path("zvpat.adt");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(sqliteShell(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(
        sqliteShell(file, "SELECT name||':'||type||':'||size FROM adt_columns ORDER BY position"),
        "Chart Number:Char:8\nLast Name:Char:10\nFirst Name:Char:10\nBalance:Money:0\n"
        "Visits:Integer:0\nInactive:Logical:0\nDate Of Birth:Date:0\nPolicy #:Char:6");
    EXPECT_EQ(sqliteShell(file, "SELECT name||':'||fields||':'||descending FROM adt_indexes"),
              "PRIMARY:Chart Number:0\nBy Name:Last Name;First Name:0\nBALANCE DESC:Balance:1");
    // Money is a scaled integer, dates a fixed text, rows in insertion order.
    EXPECT_EQ(sqliteShell(file, "SELECT \"Balance\" FROM data ORDER BY rowid LIMIT 3"),
              "125000\n1000000\n1");
    EXPECT_EQ(sqliteShell(file, "SELECT \"Date Of Birth\" FROM data WHERE rowid = 2"),
              "1985-12-25");
}

// createTable on a name that already exists raises TableExists and does not touch the stored rows.
TEST_P(DbEngineTest, CreatingAnExistingTableFailsAndKeepsItsRows) {
    fillPatients();
    db::Table t(&connection);
    // Table names ignore case and may carry the extension, so "ZvPat.ADT" finds the same table as
    // "zvpat".
    t.setTableName("ZvPat.ADT");
    t.createFieldDefs() = {{"X", FieldType::Integer}};
    EXPECT_EQ(codeOf([&] { t.createTable(); }), db::TableExists);
    t.open();
    EXPECT_EQ(t.recordCount(), 5);
}

// bof and eof are true on the first and last rows themselves, not past them, and moveBy returns
// how many rows it actually moved.
TEST_P(DbEngineTest, NavigationKeepsInsertionOrder) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("ZVPAT.ADT");
    t.open();
    EXPECT_EQ(column(t, "Chart Number"),
              QStringList({"SMI01", "JON01", "OBR01", "SMI02", "ALB01"}));
    t.first();
    EXPECT_TRUE(t.bof());
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.recNo(), 1);
    t.next();
    EXPECT_FALSE(t.bof());
    EXPECT_EQ(t.recNo(), 2);
    t.last();
    EXPECT_TRUE(t.eof());
    // Field names are matched without regard to case.
    EXPECT_EQ(t.fieldByName("chart number").asString(), "ALB01");
    t.prior();
    EXPECT_EQ(t.fieldByName("Chart Number").asString(), "SMI02");
    // From row 4, SMI02, only three rows lie above, so moveBy(-10) stops on row 1 and returns -3.
    EXPECT_EQ(t.moveBy(-10), -3);
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.moveBy(2), 2);
    EXPECT_FALSE(t.bof());
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.fieldByName("Chart Number").asString(), "OBR01");
    // From row 3 only two rows lie below, so the move stops on ALB01 and returns 2.
    EXPECT_EQ(t.moveBy(10), 2);
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.moveBy(1), 0); // at the end already
    EXPECT_EQ(t.fieldByName("Chart Number").asString(), "ALB01");
    EXPECT_EQ(t.recordCount(), 5);
}

// Money prints without trailing zeros, Logical prints as True or False, a date prints as
// month/day/year without leading zeros, and a null prints as an empty string.
TEST_P(DbEngineTest, TextFormsOfEachType) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.open();
    struct Case {
        const char* field;
        QStringList expected;
    } cases[] = {
        {"Balance", {"12.5", "100", "0.0001", "-7.25", ""}},
        {"Visits", {"3", "1", "0", "12", ""}},
        {"Inactive", {"False", "True", "False", "False", ""}},
        {"Date Of Birth", {"5/3/1970", "12/25/1985", "5/20/1990", "", "1/1/2001"}},
        {"Last Name", {"Smith", "Jones", "O'Brien", "Smith", "albert"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(column(t, c.field), c.expected) << c.field;
    t.first();
    // asMoney returns the scaled integer, 12.5 times 10000.
    EXPECT_EQ(t.fieldByName("Balance").asMoney(), 125000);
    EXPECT_DOUBLE_EQ(t.fieldByName("Balance").asFloat(), 12.5);
    EXPECT_EQ(t.fieldByName("Date Of Birth").asDate(), QDate(1970, 5, 3));
    EXPECT_EQ(t.fieldByName("Visits").dataType(), FieldType::Integer);
}

// Money arithmetic runs on the scaled integer, so ten additions of 0.1 leave no binary rounding
// error.
TEST_P(DbEngineTest, MoneyStaysExact) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.open();
    t.first();
    for (int i = 0; i < 10; ++i) {
        t.edit();
        // Ten steps of 1000 take 125000 to 135000, which prints as 13.5.
        t.fieldByName("Balance").setMoney(t.fieldByName("Balance").asMoney() + 1000); // + 0.1
        t.post();
    }
    EXPECT_EQ(t.fieldByName("Balance").asString(), "13.5");
    t.edit();
    // The double 0.1 + 0.2 is not exactly 0.3, but storing it rounds it to four decimal places,
    // and 0.3 comes back.
    t.fieldByName("Balance").setAsFloat(0.1 + 0.2);
    t.post();
    EXPECT_EQ(t.fieldByName("Balance").asString(), "0.3");
    t.edit();
    // Text with more than four decimal places is refused with TypeMismatch rather than rounded.
    EXPECT_EQ(codeOf([&] { t.fieldByName("Balance").setAsString("1.23456"); }), db::TypeMismatch);
    t.cancel();
}

// Char values are cut to the field's size and stored without trailing blanks; key lookups ignore
// trailing blanks but match case and whole values.
TEST_P(DbEngineTest, StringsAreCutAndCompareWithoutTrailingBlanks) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.setIndexName("PRIMARY");
    t.open();
    t.append();
    t.fieldByName("Chart Number").setAsString("LONGCHART99");
    t.fieldByName("Last Name").setAsString("Padded    ");
    t.post();
    // The Chart Number field holds 8 characters, so "LONGCHART99" keeps only "LONGCHAR".
    EXPECT_EQ(t.fieldByName("Chart Number").asString(), "LONGCHAR");
    EXPECT_EQ(t.fieldByName("Last Name").asString(), "Padded");
    EXPECT_TRUE(t.findKey({"JON01   "}));
    EXPECT_EQ(t.fieldByName("Last Name").asString(), "Jones");
    // A failed findKey leaves the current row where it was.
    EXPECT_FALSE(t.findKey({"jon01"}));
    EXPECT_EQ(t.fieldByName("Last Name").asString(), "Jones"); // no move
    EXPECT_FALSE(t.findKey({"JON0"}));                         // exact, not a prefix of the value
}

TEST_P(DbEngineTest, IndexOrderRangesAndKeyLookups) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    // The index sorts by Last Name, then First Name, with "albert" after every capitalised name,
    // so the comparison is case-sensitive.
    t.setIndexName("by name"); // set while closed, case-insensitive
    t.open();
    EXPECT_EQ(column(t, "First Name"), QStringList({"Mary", "Pat", "Anna", "John", "Zoe"}));
    // An index can be changed while the table is open. Descending balances put JON01's 100 first,
    // and ALB01's null balance comes last.
    t.setIndexName("BALANCE DESC");
    EXPECT_EQ(column(t, "Chart Number"),
              QStringList({"JON01", "SMI01", "OBR01", "SMI02", "ALB01"}));
    // An empty index name returns the rows to storage order.
    t.setIndexName("");
    EXPECT_EQ(column(t, "Chart Number").first(), "SMI01");
    // The failed setIndexName leaves no index in force, so the findKey that follows raises
    // IndexNotFound too.
    EXPECT_EQ(codeOf([&] { t.setIndexName("NOPE"); }), db::IndexNotFound);
    EXPECT_EQ(codeOf([&] { t.findKey({"x"}); }), db::IndexNotFound);

    t.setIndexName("By Name");
    EXPECT_TRUE(t.findKey({"Smith"})); // a prefix of the index's fields
    EXPECT_EQ(t.fieldByName("First Name").asString(), "Anna");
    EXPECT_TRUE(t.findKey({"Smith", "John"}));
    EXPECT_EQ(t.fieldByName("Chart Number").asString(), "SMI01");
    // The index has two fields, so a key of three values raises ValueTooLong.
    EXPECT_EQ(codeOf([&] { t.findKey({"a", "b", "c"}); }), db::ValueTooLong);
    EXPECT_TRUE(t.findKey({})); // an empty key: the index's first row
    EXPECT_EQ(t.fieldByName("First Name").asString(), "Mary");

    // A range includes both bounds and compares only as many fields as the bounds give. A key
    // outside the range is not found, even though the row exists.
    t.setRange({"Smith"}, {"Smith"});
    EXPECT_EQ(column(t, "First Name"), QStringList({"Anna", "John"}));
    EXPECT_FALSE(t.findKey({"Jones"}));
    // "Smith" sorts after "P", so the range from "J" to "P" holds Jones and O'Brien only.
    t.setRange({"J"}, {"P"});
    EXPECT_EQ(column(t, "Last Name"), QStringList({"Jones", "O'Brien"}));
    t.cancelRange();
    EXPECT_EQ(t.recordCount(), 5);
    t.close();
    // A bad index name is accepted while the table is closed, and it makes open fail with
    // IndexNotFound, leaving the table inactive.
    t.setIndexName("MISSING");
    EXPECT_EQ(codeOf([&] { t.open(); }), db::IndexNotFound);
    EXPECT_FALSE(t.active());
}

// Each case starts from the first row. The first option flag ignores case, and the second accepts
// the value anywhere inside the field's text; without flags the whole value must match exactly.
// Several fields are separated by semicolons, and non-text values compare as their own type.
TEST_P(DbEngineTest, LocateCases) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.open();
    struct Case {
        const char* fields;
        QVariantList values;
        db::LocateOptions options;
        const char* expected; // chart number, or "" for no match
    } cases[] = {
        {"Last Name", {"Smith"}, {}, "SMI01"},
        {"Last Name", {"smith"}, {}, ""},
        {"Last Name", {"smith"}, {true, false}, "SMI01"},
        {"Last Name", {"rie"}, {false, true}, "OBR01"},
        {"Last Name", {"RIE"}, {true, true}, "OBR01"},
        {"Last Name", {"Smi"}, {}, ""},
        {"Last Name;First Name", {"Smith", "Anna"}, {}, "SMI02"},
        {"Visits", {12}, {}, "SMI02"},
        {"Inactive", {true}, {}, "JON01"},
        {"Date Of Birth", {QDate(2001, 1, 1)}, {}, "ALB01"},
    };
    for (const Case& c : cases) {
        t.first();
        const bool found = t.locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, *c.expected != 0) << c.fields;
        if (found) {
            EXPECT_EQ(t.fieldByName("Chart Number").asString(), c.expected) << c.fields;
        }
    }
    // A field name that is not in the table raises FieldNotFound instead of returning false.
    EXPECT_EQ(codeOf([&] { t.locate("Nope", {"x"}); }), db::FieldNotFound);
}

// findText applies the predicate to each visible row's text form of a field, starting at the first
// row or just after the current one, and leaves the row unchanged when nothing matches.
TEST_P(DbEngineTest, FindTextFromTheTopOrAfterTheCurrentRowAmongVisibleRows) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    addFullName(t);
    t.setIndexName("By Name");
    // Opening in By Name order puts SMI02 (Anna) before SMI01 (John), so the first search from the
    // top finds SMI02, the next search finds SMI01, and the third finds nothing.
    t.open(); // Jones, O'Brien, Smith Anna, Smith John, albert
    auto starts = [](const QString& prefix) {
        return [prefix](const QString& v) { return v.startsWith(prefix, Qt::CaseInsensitive); };
    };
    auto chart = [&] { return t.fieldByName("Chart Number").asString(); };
    struct Case {
        const char* field;
        const char* prefix;
        bool fromTop;
        const char* expected; // "" for no match: the row stays
    } cases[] = {
        {"Last Name", "smi", true, "SMI02"},
        {"Last Name", "smi", false, "SMI01"},
        {"Last Name", "smi", false, ""},
        {"Full Name", "pat", true, "OBR01"},
        {"Full Name", "zoe", false, "ALB01"},
        {"Balance", "-7", true, "SMI02"},
        {"Nope", "x", true, ""},
    };
    for (const Case& c : cases) {
        const QString before = chart();
        EXPECT_EQ(t.findText(c.field, c.fromTop, starts(c.prefix)), *c.expected != 0)
            << c.field << " " << c.prefix;
        EXPECT_EQ(chart(), *c.expected ? QString(c.expected) : before) << c.field << c.prefix;
    }
    // Rows the filter hides, or outside the range, are never found.
    t.setFilter("Inactive = .F.");
    t.setFiltered(true);
    EXPECT_FALSE(t.findText("Last Name", true, starts("Jon")));
    t.setFiltered(false);
    t.setRange({"Smith"}, {"Smith"});
    EXPECT_FALSE(t.findText("Last Name", true, starts("Jon")));
    EXPECT_TRUE(t.findText("First Name", true, starts("J")));
    EXPECT_EQ(chart(), "SMI01");
}

// withRecord runs the callable with the bookmarked row as the current row, calculated fields
// included, and then restores the current row, the state and the pending edit.
TEST_P(DbEngineTest, WithRecordReadsARowWithoutMovingAndKeepsEdits) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    addFullName(t);
    t.open();
    // Bookmarks are taken in storage order, so the last one is ALB01 and marks[1] is JON01.
    const QList<db::Dataset::Bookmark> marks = t.bookmarks();
    ASSERT_EQ(marks.size(), 5);
    t.next();
    t.edit();
    t.fieldByName("First Name").setAsString("Edited");
    QString seen;
    EXPECT_TRUE(t.withRecord(marks.last(), [&] {
        seen =
            t.fieldByName("Chart Number").asString() + " " + t.fieldByName("Full Name").asString();
    }));
    EXPECT_EQ(seen, "ALB01 Zoe albert");
    EXPECT_EQ(t.state(), db::Dataset::State::Edit);
    EXPECT_EQ(t.fieldByName("First Name").asString(), "Edited");
    EXPECT_EQ(t.fieldByName("Chart Number").asString(), "JON01");
    t.cancel();
    t.setFilter("Inactive = .F.");
    t.setFiltered(true);
    // Once JON01 is filtered out, withRecord returns false without calling the callable; it does
    // the same on a closed table.
    EXPECT_FALSE(t.withRecord(marks[1], [] { ADD_FAILURE(); })); // hidden by the filter
    t.close();
    EXPECT_FALSE(t.withRecord(marks[0], [] { ADD_FAILURE(); }));
}

// Field setters check the dataset's state before they convert, so a bad value in Browse state
// raises DatasetState, and the same value in Edit state raises TypeMismatch.
TEST_P(DbEngineTest, EditPostCancelDeleteAndStates) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.open();
    EXPECT_EQ(t.state(), db::Dataset::State::Browse);
    EXPECT_EQ(codeOf([&] { t.fieldByName("Visits").setAsInteger(1); }), db::DatasetState);
    t.next();
    t.edit();
    EXPECT_EQ(t.state(), db::Dataset::State::Edit);
    t.fieldByName("Visits").setAsInteger(7);
    t.cancel();
    EXPECT_EQ(t.fieldByName("Visits").asInteger(), 1);
    t.edit();
    t.fieldByName("Visits").setAsInteger(7);
    t.next(); // a move posts the pending edit
    t.prior();
    EXPECT_EQ(t.fieldByName("Visits").asInteger(), 7);

    t.append();
    t.fieldByName("Chart Number").setAsString("NEW01");
    t.cancel();
    EXPECT_EQ(t.recordCount(), 5);

    t.first();
    t.next(); // JON01
    // Removing a row moves to the next one, and removing the last row moves to the new last one,
    // which leaves 3 of the 5 rows.
    t.remove();
    EXPECT_EQ(t.fieldByName("Chart Number").asString(), "OBR01");
    t.last();
    t.remove();
    EXPECT_EQ(t.fieldByName("Chart Number").asString(), "SMI02");
    EXPECT_EQ(t.recordCount(), 3);
    EXPECT_EQ(codeOf([&] { t.fieldByName("Shoe Size"); }), db::FieldNotFound);
    EXPECT_EQ(codeOf([&] { t.fieldByName("Visits").setAsString("x"); }), db::DatasetState);
    t.edit();
    EXPECT_EQ(codeOf([&] { t.fieldByName("Visits").setAsString("x"); }), db::TypeMismatch);
    t.cancel();
}

TEST_P(DbEngineTest, NewRecordHookCalculatedFieldsAndBookmarks) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    addFullName(t);
    // The hook runs when append creates the row, before any value is set, so its defaults can be
    // overwritten.
    t.onNewRecord = [](db::Table& d) { d.fieldByName("Visits").setAsInteger(42); };
    t.open();
    EXPECT_EQ(t.fieldByName("Full Name").asString(), "John Smith");
    t.append();
    EXPECT_EQ(t.fieldByName("Visits").asInteger(), 42);
    t.fieldByName("Last Name").setAsString("Zed");
    t.post();
    EXPECT_EQ(t.fieldByName("Full Name").asString(), " Zed");
    t.first();
    t.next();
    const auto mark = t.bookmark();
    t.last();
    t.gotoBookmark(mark);
    EXPECT_EQ(t.fieldByName("Chart Number").asString(), "JON01");
    t.remove();
    // A bookmark to a removed row is no longer valid, and going to it raises RecordNotFound.
    EXPECT_FALSE(t.bookmarkValid(mark));
    EXPECT_EQ(codeOf([&] { t.gotoBookmark(mark); }), db::RecordNotFound);
}

TEST_P(DbEngineTest, DeclaredFieldsMustExist) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    // Only the listed fields are available, in the order given; any other field is absent, and
    // findField returns null for it.
    t.setFieldNames({"Last Name", "Chart Number"});
    t.open();
    EXPECT_EQ(t.fieldNames(), QStringList({"Last Name", "Chart Number"}));
    EXPECT_EQ(t.findField("Visits"), nullptr);
    t.close();
    // Fields can be looked up while the table is closed, and closing and reopening keeps the same
    // Field objects.
    db::Field& kept = t.fieldByName("last name");
    t.open(); // the same field object serves the reopened table
    EXPECT_EQ(&kept, &t.fieldByName("Last Name"));
    EXPECT_EQ(kept.asString(), "Smith");
    t.close();
    // A listed field that the table lacks makes open raise a DataError naming that field, and the
    // table stays closed.
    t.setFieldNames({"Last Name", "Date Modified"});
    try {
        t.open();
        FAIL();
    } catch (const db::DataError& e) {
        EXPECT_EQ(e.code(), db::FieldNotFound);
        EXPECT_TRUE(e.message().contains("Field 'Date Modified' not found"));
    }
    EXPECT_FALSE(t.active());
}

TEST_P(DbEngineTest, AutoIncCountsOnAfterDeletes) {
    db::Table t(&connection);
    t.setTableName("counter");
    t.createFieldDefs() = {{"ID", FieldType::AutoInc}, {"Name", FieldType::Char, 5}};
    t.createTable();
    t.open();
    for (const char* n : {"a", "b", "c"}) {
        t.append();
        t.fieldByName("Name").setAsString(n);
        t.post();
    }
    EXPECT_EQ(t.fieldByName("ID").asInteger(), 3);
    // Removing the row with the highest ID, 3, does not free that number: the next row gets 4. A
    // row can be posted with no values set.
    t.remove();
    t.append();
    t.post();
    EXPECT_EQ(t.fieldByName("ID").asInteger(), 4);
}

// Every open local table holds a shared lock on its file, so an exclusive flock fails while any
// table is open and a shared one still succeeds. The lock is released only when the last table
// closes, here at the end of the scope.
TEST_F(DbTest, OpenTableHoldsASharedLockOthersCanSee) {
    fillPatients();
    const QString file = path("zvpat.adt");
    auto exclusiveFree = [&] {
        return QProcess::execute("flock", {"-n", "-x", file, "true"}) == 0;
    };
    ASSERT_TRUE(exclusiveFree());
    {
        db::Table a(&connection), b(&connection);
        a.setTableName("zvpat");
        b.setTableName("zvpat");
        a.open();
        b.open();
        EXPECT_FALSE(exclusiveFree());
        EXPECT_EQ(QProcess::execute("flock", {"-n", "-s", file, "true"}), 0);
        a.close();
        EXPECT_FALSE(exclusiveFree()); // b still has it open
        b.edit();
        b.fieldByName("Visits").setAsInteger(99);
        b.post(); // SQLite's own locks still work after a's descriptors closed
    }
    EXPECT_TRUE(exclusiveFree());
}

// Files that are not databases, and SQLite files without the catalogue, raise NotATableFile; a
// name without a file raises TableNotFound.
TEST_F(DbTest, DamagedAndForeignFilesRaiseTheirCodes) {
    QFile garbage(path("junk.adt"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    sqliteShell(path("plain.adt"), "CREATE TABLE t(a)");
    db::Table t(&connection);
    for (const char* name : {"junk", "plain"}) {
        t.setTableName(name);
        EXPECT_EQ(codeOf([&] { t.open(); }), db::NotATableFile) << name;
    }
    t.setTableName("absent");
    EXPECT_EQ(codeOf([&] { t.open(); }), db::TableNotFound);
    fillPatients();
    // The damage is written only if the file has more than one page, so the file extends past the
    // first 4096 bytes that stay intact.
    EXPECT_EQ(sqliteShell(path("zvpat.adt"), "PRAGMA page_count").toInt() > 1, true);
    {
        QFile f(path("zvpat.adt"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(4096 + 100);
        f.write(QByteArray(4096, '\xff'));
    }
    t.setTableName("zvpat");
    // The damage may surface at open or only when the scan reads the damaged rows, so the whole
    // walk sits inside codeOf, and either code is accepted.
    const int code = codeOf([&] {
        t.open();
        for (t.first(); !t.eof(); t.next()) {
        }
    });
    EXPECT_TRUE(code == db::DamagedFile || code == db::NotATableFile) << code;
}

TEST_F(DbTest, ConnectionFindsTablesAndClosesItsDatasets) {
    fillPatients();
    // The fixture's connection is registered under that name, and an unknown name gives null.
    EXPECT_EQ(db::Connection::find("Module.testconnection"), &connection);
    EXPECT_EQ(db::Connection::find("Other"), nullptr);
    connection.disconnect();
    EXPECT_EQ(connection.connectionType(), "");
    connection.setServerType(db::Connection::ServerType::Local);
    db::Table t(&connection);
    t.setTableName("ZVPAT.ADT");
    // Opening a table connects the connection if it is not connected, and disconnecting closes
    // every dataset opened through it.
    t.open(); // connects implicitly
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(connection.connectionType(), "Local");
    connection.disconnect();
    EXPECT_FALSE(t.active());

    db::Connection missing;
    missing.setPath(path("nowhere"));
    EXPECT_EQ(codeOf([&] { missing.connect(); }), db::PathNotFound);
    db::Connection upper;
    // A trailing slash on the path is accepted, and tablePath maps a table name in any case to the
    // lower-case file with the .adt extension.
    upper.setPath(dir.path() + "/");
    upper.setServerType(db::Connection::ServerType::Internet);
    upper.connect();
    EXPECT_EQ(upper.connectionType(), "Internet");
    EXPECT_EQ(QFileInfo(upper.tablePath("ZVPAT")).fileName(), "zvpat.adt");
}

TEST_P(DbEngineTest, TwoTablesOnOneFileFollowEachOther) {
    fillPatients();
    db::Table a(&connection), b(&connection);
    a.setTableName("zvpat");
    b.setTableName("zvpat");
    b.setIndexName("By Name");
    a.open();
    b.open();
    a.next();
    a.next();
    // gotoCurrent finds a's row, the third in storage order, even though b follows another index.
    // After a posts, b sees the new value only when it refreshes.
    EXPECT_TRUE(b.gotoCurrent(a));
    EXPECT_EQ(b.fieldByName("Last Name").asString(), "O'Brien");
    a.edit();
    a.fieldByName("Visits").setAsInteger(5);
    a.post();
    b.refresh();
    EXPECT_EQ(b.fieldByName("Visits").asInteger(), 5);
}

TEST_P(DbEngineTest, BatchesCommitTogetherOrNotAtAll) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.open();
    // A batch cannot nest. Its rows are visible to the table at once, 7 of them here, but closing
    // without commitBatch discards them.
    t.beginBatch();
    EXPECT_EQ(codeOf([&] { t.beginBatch(); }), db::DatasetState);
    for (const char* chart : {"B1", "B2"}) {
        t.append();
        t.fieldByName("Chart Number").setAsString(chart);
        t.post();
    }
    EXPECT_EQ(t.recordCount(), 7);
    t.close(); // without commitBatch: nothing of it stays
    t.open();
    EXPECT_EQ(t.recordCount(), 5);
    t.beginBatch();
    t.append();
    t.fieldByName("Chart Number").setAsString("B3");
    t.commitBatch(); // posts the pending row first
    t.close();
    t.open();
    EXPECT_EQ(t.recordCount(), 6);
    // The count read directly from storage confirms that the committed row is there.
    EXPECT_EQ(raw("SELECT count(*) FROM {t}"), "6");
}

TEST_P(DbEngineTest, UniqueKeysRefuseDuplicatesAndTheTableGoesOn) {
    db::Table t(&connection);
    t.setTableName("codes");
    t.createFieldDefs() = {{"Code", FieldType::Char, 5}, {"Name", FieldType::Char, 10}};
    // The fourth flag makes the tag unique, and the third, descending, is false.
    t.createIndexDefs() = {{"PRIMARY", "Code", false, true}};
    t.createTable();
    t.open();
    for (const char* code : {"A", "B"}) {
        t.append();
        t.fieldByName("Code").setAsString(code);
        t.post();
    }
    t.append();
    t.fieldByName("Code").setAsString("A  ");
    // Trailing blanks are ignored in keys, so "A  " duplicates "A". The refused row stays in
    // Insert state with its values, so it can be corrected and posted again.
    EXPECT_EQ(codeOf([&] { t.post(); }), db::KeyViolation);
    EXPECT_EQ(t.state(), db::Dataset::State::Insert); // still there to be mended
    t.fieldByName("Code").setAsString("C");
    t.post();
    t.first();
    t.edit();
    t.fieldByName("Code").setAsString("B");
    // Editing an existing row onto another row's key is refused too, and cancel restores the old
    // value.
    EXPECT_EQ(codeOf([&] { t.post(); }), db::KeyViolation);
    t.cancel();
    EXPECT_EQ(column(t, "Code"), QStringList({"A", "B", "C"}));
}

TEST_P(DbEngineTest, AMissingTableIsNotFoundAndAnIndexAddedLaterOrdersTheRows) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("absent");
    // A missing table reports no index definitions instead of raising.
    EXPECT_FALSE(t.exists());
    EXPECT_EQ(codeOf([&] { t.open(); }), db::TableNotFound);
    EXPECT_TRUE(t.indexDefs().isEmpty());
    {
        // Indexes can be added to an existing table through its store. addIndex checks that the
        // fields exist and, for a unique tag, that the rows already stored have no duplicate keys.
        auto store = connection.openTable("ZVPAT.ADT");
        store->addIndex({"By Policy", "Policy #;Chart Number", true});
        EXPECT_EQ(codeOf([&] { store->addIndex({"Bad", "Shoe Size"}); }), db::FieldNotFound);
        EXPECT_EQ(codeOf([&] {
                      store->addIndex({"One Name", "Last Name", false, true});
                  }),
                  db::KeyViolation); // Smith twice
    }
    t.setTableName("zvpat");
    // The new tag is visible to a Table that had not yet opened the file: three tags from before
    // plus By Policy.
    EXPECT_EQ(t.indexDefs().size(), 4);
    t.setIndexName("by policy");
    t.open();
    // Descending on every field of the tag: equal policies by chart number, descending too.
    EXPECT_EQ(column(t, "Chart Number"),
              QStringList({"ALB01", "JON01", "SMI02", "SMI01", "OBR01"}));
}

// Dates and times that are not valid ones (a cleared date edit gives them) are stored as null.
TEST_P(DbEngineTest, InvalidDatesAndTimesAreStoredAsNull) {
    db::Table t(&connection);
    t.setTableName("visits");
    t.createFieldDefs() = {
        {"Day", FieldType::Date}, {"At", FieldType::Time}, {"Stamp", FieldType::TimeStamp}};
    t.createTable();
    t.open();
    t.append();
    // Default-constructed QDate, QTime and QDateTime values are invalid; reopening before the
    // check makes the null come from storage, not from the row buffer.
    t.fieldByName("Day").setAsDate(QDate());
    t.fieldByName("At").setValue(QTime());
    t.fieldByName("Stamp").setAsDateTime(QDateTime());
    t.post();
    t.close();
    t.open();
    ASSERT_EQ(t.recordCount(), 1);
    for (const char* field : {"Day", "At", "Stamp"})
        EXPECT_TRUE(t.fieldByName(field).isNull()) << field;
}

// Every DbEngineTest case runs once for each engine, and engineName gives the instance names.
INSTANTIATE_TEST_SUITE_P(Engines, DbEngineTest, ::testing::Values(Engine::Local, Engine::Server),
                         engineName);

namespace {

// What only the server engine has: its catalogue, its roles, its sessions.
class ServerTableTest : public DbEngineTest {};

} // namespace

// On the server the catalogue sits in the schema p_test, keyed by table name, and Money is a
// decimal with four places.
TEST_P(ServerTableTest, CreatedTableHoldsCatalogueRealIndexesAndExactValues) {
    fillPatients();
    const QString s = "\"p_test\".";
    EXPECT_EQ(raw("SELECT name||':'||type||':'||size FROM " + s +
                  "adt_columns WHERE table_name = 'zvpat' ORDER BY position"),
              "Chart Number:Char:8\nLast Name:Char:10\nFirst Name:Char:10\nBalance:Money:0\n"
              "Visits:Integer:0\nInactive:Logical:0\nDate Of Birth:Date:0\nPolicy #:Char:6");
    EXPECT_EQ(raw("SELECT name||':'||fields||':'||descending::int FROM " + s +
                  "adt_indexes WHERE table_name = 'zvpat' ORDER BY id"),
              "PRIMARY:Chart Number:0\nBy Name:Last Name;First Name:0\nBALANCE DESC:Balance:1");
    EXPECT_EQ(raw("SELECT count(*) FROM pg_indexes WHERE schemaname = 'p_test' AND "
                  "tablename = 'zvpat'"),
              "4"); // the row ids' and one per tag
    EXPECT_EQ(raw("SELECT \"Balance\" FROM {t} ORDER BY rowid LIMIT 3"),
              "12.5000\n100.0000\n0.0001");
    EXPECT_EQ(raw("SELECT \"Date Of Birth\" FROM {t} WHERE rowid = 2"), "1985-12-25");
    // A stamp the server's trigger keeps: any writer's change moves it.
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.setFilter("Visits > 2");
    t.setFiltered(true);
    t.open();
    // Two rows have more than two visits. After the update behind the Table's back, refresh
    // applies the filter again to the changed rows, and all five pass.
    EXPECT_EQ(t.recordCount(), 2);
    raw("UPDATE {t} SET \"Visits\" = 5");
    t.refresh();
    EXPECT_EQ(t.recordCount(), 5);
}

// When the table was dropped without going through the Table, its old catalogue does not carry
// over into the new definition: only the new field and its single tag exist.
TEST_P(ServerTableTest, ATableDroppedByAnotherToolIsCreatedAfreshAgain) {
    makePatients();
    raw("DROP TABLE {t}");
    db::Table t(&connection);
    t.setTableName("zvpat");
    EXPECT_FALSE(t.exists());
    t.createFieldDefs() = {{"Code", FieldType::Char, 4}};
    t.createIndexDefs() = {{"PRIMARY", "Code", false, true}};
    t.createTable();
    t.open();
    EXPECT_EQ(t.fieldByName("Code").dataType(), FieldType::Char);
    EXPECT_EQ(codeOf([&] { t.fieldByName("Chart Number"); }), db::FieldNotFound);
    EXPECT_EQ(t.indexDefs().size(), 1);
}

TEST_P(ServerTableTest, ConnectingRefusesWithTheServersErrors) {
    db::Connection c;
    c.setPath(dir.path());
    db::ServerAddress nowhere = *connection.serverAddress();
    // A host given as a directory path means a local socket there; finding none raises
    // PathNotFound.
    nowhere.host = dir.path(); // no server's socket there
    c.setServer(nowhere, "p_test");
    EXPECT_EQ(codeOf([&] { c.connect(); }), db::PathNotFound);
    c.setServer(connection.serverAddress(), "p_test");
    c.setUserName("nobody");
    c.setPassword("wrong");
    // Bad credentials raise LoginFailed and leave the connection disconnected.
    EXPECT_EQ(codeOf([&] { c.connect(); }), db::LoginFailed);
    EXPECT_FALSE(c.connected());
}

// The server stops and starts again under an open session: the session's next step fails
// with the engine's error, and every write it acknowledged is there afterwards.
TEST_P(ServerTableTest, ARestartMidSessionLosesNoAcknowledgedWrite) {
    // A server of its own: the shared one's restart would cut the tests running beside it.
    QTemporaryDir own(QDir::tempPath() + "/skwpg-XXXXXX");
    ASSERT_TRUE(own.isValid());
    // The Stop destructor stops this server however the test ends; the server.ini file it writes
    // holds the port on its first line and the password on its second.
    PgTestServer::startIn(own.path());
    struct Stop {
        QString dir;
        ~Stop() { PgTestServer::stopIn(dir); }
    } stop{own.path()};
    QFile state(own.path() + "/server.ini");
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = state.readAll().split('\n');
    db::ServerAddress address = *connection.serverAddress();
    address.port = lines.value(0).toInt();
    address.host = own.path();
    address.database = "postgres";
    db::Connection c;
    c.setPath(dir.path());
    c.setServer(address, "p_test");
    // The same superuser name as the shared server's (libpq's default here), its own password.
    const QByteArray savedPassword = qgetenv("PGPASSWORD");
    // Restore puts the saved PGPASSWORD back when the test ends, so other tests keep the shared
    // server's password.
    qputenv("PGPASSWORD", lines.value(1));
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("PGPASSWORD", value); }
    } restore{savedPassword};

    db::Table t(&c);
    t.setTableName("notes");
    t.createFieldDefs() = {{"Text", FieldType::Char, 20}};
    t.createTable();
    t.open();
    auto add = [&](const QString& text) {
        t.append();
        t.fieldByName("Text").setAsString(text);
        t.post();
    };
    // These twenty rows are posted outside any batch, so each one was acknowledged before the
    // restart.
    for (int i = 0; i < 20; ++i)
        add(QString("kept %1").arg(i));
    t.beginBatch();
    add("not committed");
    PgTestServer::restartIn(own.path());
    // The next write after the restart raises EngineFailure; the batch row never committed and is
    // lost with the old session.
    EXPECT_EQ(codeOf([&] { add("after"); }), db::EngineFailure);
    c.disconnect();
    // After an explicit disconnect, open connects again, and writing works on the new session.
    t.open();
    EXPECT_EQ(t.recordCount(), 20);
    EXPECT_FALSE(t.locate("Text", {"not committed"}));
    EXPECT_FALSE(t.locate("Text", {"after"}));
    add("again");
    EXPECT_EQ(t.recordCount(), 21);
}

// These cases use the server's own catalogue, schema and sessions, so they run on the server
// engine only.
INSTANTIATE_TEST_SUITE_P(Engines, ServerTableTest, ::testing::Values(Engine::Server), engineName);
