/*
 * Checks BuildSearchStatement, which turns a table, a sort-field caption and search text into
 * statement lines plus flags. The tests first compare the lines and then run them. input builds a
 * patient-table request whose field types come from a fixed map, so an unlisted field has no type.
 * The SQL fixture creates a real patient table with four rows and supplies a compiles check that
 * prepares the lines without running them; charts returns the sorted chart numbers a statement
 * selects. Together the tests pin the exact text for each field type, the refused words, the fixed
 * conditions per table and the effects on the search box.
 */
#include "library/forms/search_statement.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using db::FieldType;

// Gives the type of a patient field; names outside the map return nullopt, which yields no
// condition, as the "Unknown" case shows.
std::optional<FieldType> patientType(const QString& field) {
    static const QMap<QString, FieldType> types = {
        {"Last Name", FieldType::Char},    {"First Name", FieldType::Char},
        {"Chart Number", FieldType::Char}, {"Visits", FieldType::Integer},
        {"Inactive", FieldType::Logical},  {"Date Of Birth", FieldType::Date},
        {"Seen", FieldType::TimeStamp},    {"Start Time", FieldType::Time},
        {"Balance", FieldType::Money}};
    if (!types.contains(field))
        return std::nullopt;
    return types.value(field);
}

SearchInput input(const QString& fields, const QString& text) {
    SearchInput in;
    in.table = "zvpat";
    in.fieldText = fields;
    in.searchText = text;
    in.fieldTypeOf = patientType;
    return in;
}

// Character 255 closes each prefix range, so "smi" matches the values between SMI and SMI followed
// by that character.
QString s255() {
    return QString(QChar(255));
}

struct LineCase {
    const char* fields;
    const char* text;
    QStringList lines; // after the base statement
};

// The lines after "Select * from zvpat " for typical words of each field type.
TEST(SearchStatement, LinesByFieldType) {
    // Text words become an upper-case prefix range with quotes doubled, so o'neil gives O''NEIL. A
    // number n matches n or n0 to n9, with trailing letters dropped (12a gives 12). y, n and false
    // map to True or False. A date sets month, then day-from, then year, and eleven characters
    // give nothing. An hour or hour:minute prefix becomes a time range, while am or pm gives an
    // exact time. Money, unknown fields and * give no line.
    const LineCase cases[] = {
        {"Last Name",
         "smi",
         {" Where ", " UPPER(\"Last Name\") between 'SMI' AND 'SMI" + s255() + "'"}},
        {"Last Name, First Name",
         "o'neil, pat",
         {" Where ", " UPPER(\"Last Name\") between 'O''NEIL' AND 'O''NEIL" + s255() + "'", " AND ",
          " UPPER(\"First Name\") between 'PAT' AND 'PAT" + s255() + "'"}},
        {"Last Name",
         "van der berg",
         {" Where ",
          " UPPER(\"Last Name\") between 'VAN DER BERG' AND 'VAN DER BERG" + s255() + "'"}},
        {"Visits",
         "12",
         {" Where ", "(\"Visits\" = 12 OR (\"Visits\" >= 120 AND \"Visits\" <= 129))"}},
        {"Visits",
         "12a",
         {" Where ", "(\"Visits\" = 12 OR (\"Visits\" >= 120 AND \"Visits\" <= 129))"}},
        {"Inactive", "y", {" Where ", "\"Inactive\" = True"}},
        {"Inactive", "n", {" Where ", "\"Inactive\" = False"}},
        {"Inactive", "false", {" Where ", "\"Inactive\" = False"}},
        {"Date Of Birth", "5", {" Where ", "(Month(\"Date Of Birth\") >= 5) "}},
        {"Seen", "5/3", {" Where ", "(Month(\"Seen\") = 5) ", "and (DayOfMonth(\"Seen\") >= 3) "}},
        {"Seen",
         "5/3/21",
         {" Where ", "(Month(\"Seen\") = 5) ", "and (DayOfMonth(\"Seen\") >= 3) "}},
        {"Seen",
         "12/25/2005",
         {" Where ", "(Month(\"Seen\") = 12) ", "and (DayOfMonth(\"Seen\") >= 25) ",
          "and (Year(\"Seen\") = 2005) "}},
        {"Seen", "12/25/20051", {}}, // 11 characters: no condition
        {"Start Time",
         "9",
         {" Where ", "\"Start Time\" >= '09:00' And \"Start Time\" <= '09:59:59'"}},
        {"Start Time",
         "14",
         {" Where ", "\"Start Time\" >= '14:00' And \"Start Time\" <= '14:59:59'"}},
        {"Start Time",
         "9:3",
         {" Where ", "\"Start Time\" >= '09:30' And \"Start Time\" <= '09:39:59'"}},
        {"Start Time",
         "9:",
         {" Where ", "\"Start Time\" >= '09:00' And \"Start Time\" <= '09:59:59'"}},
        {"Start Time",
         "9:30",
         {" Where ", "\"Start Time\" >= '09:30' And \"Start Time\" <= '09:30:59'"}},
        {"Start Time",
         "10:3",
         {" Where ", "\"Start Time\" >= '10:30' and \"Start Time\" <= '10:39:59'"}},
        {"Start Time", "2:30pm", {" Where ", "\"Start Time\" = '14:30:00'"}},
        {"Start Time", "10:30am", {" Where ", "\"Start Time\" = '10:30:00'"}},
        {"Start Time", "noon", {}},
        {"Start Time", "1)OR(1=1", {}},
        {"Balance", "12", {}},  // money: no condition
        {"Unknown", "x", {}},   // no type entry
        {"Last Name", "*", {}}, // an empty place
        {"Last Name, First Name, Chart Number",
         "smith, , smi01",
         {" Where ", " UPPER(\"Last Name\") between 'SMITH' AND 'SMITH" + s255() + "'", " AND ",
          " UPPER(\"Chart Number\") between 'SMI01' AND 'SMI01" + s255() + "'"}},
        {"First Name, Last Name",
         "pat o'n",
         {" Where ", " UPPER(\"First Name\") between 'PAT' AND 'PAT" + s255() + "'", " AND ",
          " UPPER(\"Last Name\") between 'O''N' AND 'O''N" + s255() + "'"}},
        {"Last Name, First Name",
         "smith;john",
         {" Where ", " UPPER(\"Last Name\") between 'SMITH' AND 'SMITH" + s255() + "'", " AND ",
          " UPPER(\"First Name\") between 'JOHN' AND 'JOHN" + s255() + "'"}},
    };
    // Every case must also leave invalidWord unset, even those that produce no line.
    for (const LineCase& c : cases) {
        const SearchStatement st = BuildSearchStatement(input(c.fields, c.text));
        QStringList expected = QStringList{"Select * from zvpat "} + c.lines;
        EXPECT_EQ(st.lines, expected) << c.fields << " / " << c.text;
        EXPECT_FALSE(st.invalidWord) << c.text;
    }
}

// Words that would put their own text into the statement are refused, never spliced.
TEST(SearchStatement, UnsafeWordsAreInvalid) {
    // Letters in a date part, a letter O in the year, an empty day, a number with no digits, and a
    // number too large all set invalidWord.
    const std::pair<const char*, const char*> cases[] = {
        {"Date Of Birth", "1)OR(1=1"}, {"Seen", "5/x"},    {"Seen", "a/3"},
        {"Seen", "5/3/2OO5"},          {"Seen", "5/3/2x"}, {"Seen", "5/3/20O"},
        {"Seen", "5//2005"},           {"Visits", "abc"},  {"Visits", "99999999999999999999"}};
    for (const auto& [field, text] : cases) {
        const SearchStatement st = BuildSearchStatement(input(field, text));
        EXPECT_TRUE(st.invalidWord) << text;
        // A refused word adds no line at all, not even " Where ".
        EXPECT_EQ(st.lines, QStringList{"Select * from zvpat "}) << text;
    }
}

TEST(SearchStatement, FixedConditionsAndTables) {
    SearchInput in = input("Last Name", "smi");
    // hideInactive needs inactiveField; together they add the IsNull test first, joined to the
    // search by " AND ", with the order clause last.
    in.hideInactive = true;
    in.inactiveField = "Inactive";
    in.orderClause = " Order by \"Name\"";
    EXPECT_EQ(BuildSearchStatement(in).lines,
              (QStringList{"Select * from zvpat ", " Where IsNull(\"Inactive\", False) <> True ",
                           " AND ", " UPPER(\"Last Name\") between 'SMI' AND 'SMI" + s255() + "'",
                           "  Order by \"Name\" "}));

    // The flag without an inactive field adds nothing.
    in.inactiveField.clear();
    in.orderClause.clear();
    in.searchText.clear();
    EXPECT_EQ(BuildSearchStatement(in).lines, QStringList{"Select * from zvpat "});

    // Diagnosis lists by the display flags; the field by position.
    SearchInput dia = input("ignored", "");
    dia.table = "ZVDIA";
    dia.showIcd10 = true;
    EXPECT_EQ(BuildSearchStatement(dia).lines,
              (QStringList{"Select * from ZVDIA ", " WHERE ISNULL([Code 3], '') <> '' "}));
    dia.showIcd9 = true;
    dia.selectedItem = 3;
    dia.searchText = "flu";
    // Every field is text here, so the word for item 3, Code 2 Description, becomes a prefix
    // range.
    dia.fieldTypeOf = [](const QString&) { return FieldType::Char; };
    EXPECT_EQ(
        BuildSearchStatement(dia).lines,
        (QStringList{"Select * from ZVDIA ", " WHERE (ISNULL([Code 2], '') <> '' ",
                     " OR ISNULL([Code 3], '') <> '') ", " AND ",
                     " UPPER(\"Code 2 Description\") between 'FLU' AND 'FLU" + s255() + "'"}));
    dia.showIcd9 = dia.showIcd10 = false;
    dia.searchText.clear();
    // extraCondition comes straight after " Where ", ahead of the diagnosis test.
    dia.extraCondition = "x = 1";
    EXPECT_EQ(
        BuildSearchStatement(dia).lines,
        (QStringList{"Select * from ZVDIA ", " Where ", "x = 1", " AND (ISNULL([Code 2], '') = '' ",
                     " AND ISNULL([Code 3], '') = '') "}));

    // Cases sort "DESC" away from the search field.
    SearchInput cas = input("Chart Number, Case Number DESC", "smi01 5");
    cas.table = "ZVCAS";
    cas.fieldTypeOf = [](const QString& f) {
        return f == "Case Number" ? FieldType::Integer : FieldType::Char;
    };
    EXPECT_EQ(
        BuildSearchStatement(cas).lines,
        (QStringList{"Select * from ZVCAS ", " Where ",
                     " UPPER(\"Chart Number\") between 'SMI01' AND 'SMI01" + s255() + "'", " AND ",
                     "(\"Case Number\" = 5 OR (\"Case Number\" >= 50 AND \"Case Number\" "
                     "<= 59))"}));

    // Appointments: two parts joined by "union all", the order clause at the end.
    SearchInput app = input("Name", "smi");
    app.table = "KQAPP";
    app.fieldTypeOf = [](const QString&) { return FieldType::Char; };
    app.orderClause = " Order by \"Name\"";
    const SearchStatement st = BuildSearchStatement(app);
    ASSERT_EQ(st.lines.size(), 12);
    EXPECT_TRUE(st.lines[0].startsWith("select \"Chart Number\", \"Name\""));
    EXPECT_EQ(st.lines.mid(1, 3), (QStringList{" Where ", " \"Is Break\" = False ",
                                               " AND (RepeatID IS NULL OR RepeatId = 0) "}));
    EXPECT_EQ(st.lines[4], " AND ");
    EXPECT_EQ(st.lines[6], " union all ");
    EXPECT_TRUE(st.lines[7].endsWith("from kqapp where "));
    EXPECT_EQ(st.lines.mid(8),
              (QStringList{" \"Is Break\" = False ",
                           " and  UPPER(\"Name\") between 'SMI' AND 'SMI" + s255() + "' ",
                           " and (RepeatId > 0) ", "  Order by \"Name\" "}));
    EXPECT_TRUE(st.indexName.isEmpty());

    // Empty text adds no where clause.
    EXPECT_EQ(BuildSearchStatement(input("Last Name", "")).lines.size(), 1);
    SearchInput ins = input("Name", "");
    ins.table = "zvins";
    // With referenceIndex set, the zvins statement has twenty lines and no index name, even with
    // empty text.
    ins.referenceIndex = "NAME";
    const SearchStatement insSt = BuildSearchStatement(ins);
    EXPECT_EQ(insSt.lines.size(), 20);
    EXPECT_TRUE(insSt.indexName.isEmpty());
}

TEST(SearchStatement, SearchBoxEffects) {
    // A lone * empties the box and adds nothing.
    SearchStatement st = BuildSearchStatement(input("Last Name", "*"));
    EXPECT_TRUE(st.clearSearchBox);
    EXPECT_EQ(st.lines, QStringList{"Select * from zvpat "});

    // Three digits on a date read as month 05 and day 3, and shownText rewrites the box as "05/3";
    // "05/031" likewise becomes "05/03/1".
    st = BuildSearchStatement(input("Date Of Birth", "053"));
    EXPECT_EQ(st.shownText, "05/3");
    EXPECT_EQ(st.lines.mid(1), (QStringList{" Where ", "(Month(\"Date Of Birth\") = 05) ",
                                            "and (DayOfMonth(\"Date Of Birth\") >= 3) "}));
    st = BuildSearchStatement(input("Date Of Birth", "05/031"));
    EXPECT_EQ(st.shownText, "05/03/1");
    // In a search of several fields the other words stay in the box.
    st = BuildSearchStatement(input("Last Name, Date Of Birth", "smith, 053"));
    EXPECT_EQ(st.shownText, "smith 05/3");
    st = BuildSearchStatement(input("Last Name, Date Of Birth", "smith, 05/3"));
    // A word already in its shown form is not rewritten.
    EXPECT_FALSE(st.shownText);

    // wordLeftOver is set when the words outnumber the fields, but a single text field takes the
    // whole text, spaces included; with no field, any word is left over.
    EXPECT_TRUE(BuildSearchStatement(input("Last Name, First Name", "a b c")).wordLeftOver);
    EXPECT_FALSE(BuildSearchStatement(input("Last Name", "a b c")).wordLeftOver);
    EXPECT_TRUE(BuildSearchStatement(input("", "a")).wordLeftOver);
}

// A time condition that does not compile is taken out again; it is never run.
TEST(SearchStatement, TimeConditionCheckedByCompiling) {
    SearchInput in = input("Start Time", "9");
    QList<QStringList> seen;
    in.compiles = [&](const QStringList& lines) {
        seen << lines;
        return false;
    };
    EXPECT_EQ(BuildSearchStatement(in).lines, QStringList{"Select * from zvpat "});
    // The base, " Where " and condition lines make up the three lines that compiles sees.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].size(), 3);
}

// Every statement runs against a small patient table and returns the rows a user expects.
class SearchStatementSql : public ::testing::Test {
protected:
    // SMI01 and SMI02 share the last name Smith and only SMI02 is inactive; the visit counts 3,
    // 12, 125 and 1 exercise the number ranges.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection.setPath(dir.path());
        db::Table t(&connection);
        t.setTableName("zvpat");
        t.createFieldDefs() = {
            {"Chart Number", FieldType::Char, 8}, {"Last Name", FieldType::Char, 12},
            {"First Name", FieldType::Char, 10},  {"Visits", FieldType::Integer},
            {"Inactive", FieldType::Logical},     {"Date Of Birth", FieldType::Date},
            {"Start Time", FieldType::Time}};
        t.createTable();
        t.open();
        const QStringList rows[] = {
            {"SMI01", "Smith", "John", "3", "False", "5/3/1970", "09:15:00"},
            {"SMI02", "Smith", "Anna", "12", "True", "5/20/1985", "14:30:00"},
            {"OBR01", "O'Neil", "Pat", "125", "False", "12/25/2005", "10:30:00"},
            {"JON01", "Jones", "Mary", "1", "False", "1/2/1990", "09:45:30"},
        };
        const char* names[] = {"Chart Number", "Last Name",     "First Name", "Visits",
                               "Inactive",     "Date Of Birth", "Start Time"};
        for (const QStringList& r : rows) {
            t.append();
            for (int i = 0; i < r.size(); ++i)
                t.fieldByName(names[i]).setAsString(r[i]);
            t.post();
        }
    }

    QStringList charts(const SearchInput& base) {
        SearchInput in = base;
        // compiles prepares the lines and turns a db::Error into false, so time conditions are
        // checked against the real engine.
        in.compiles = [&](const QStringList& lines) {
            db::Query q(&connection);
            q.setSql(lines);
            try {
                q.prepare();
                return true;
            } catch (const db::Error&) {
                return false;
            }
        };
        db::Query q(&connection);
        q.setSql(BuildSearchStatement(in).lines);
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.fieldByName("Chart Number").asString();
        // Sorted so that the comparison ignores the statement's row order.
        out.sort();
        return out;
    }

    QTemporaryDir dir;
    db::Connection connection{"SearchConnection"};
};

TEST_F(SearchStatementSql, StatementsSelectTheExpectedRows) {
    // Visits "1" finds 1 and 10 to 19 (JON01 and SMI02's 12) but not 125, while "12" finds 12 and
    // 120 to 129 (SMI02 and OBR01). A quoted text in a later word stays part of its value and
    // matches nothing.
    const std::tuple<const char*, const char*, QStringList> cases[] = {
        {"Last Name", "smi", {"SMI01", "SMI02"}},
        {"Last Name", "o'n", {"OBR01"}},
        {"Last Name, First Name", "smith, an", {"SMI02"}},
        // Every word is a value, the later ones too.
        {"First Name, Last Name", "pat o'n", {"OBR01"}},
        {"Last Name, First Name", "smith a'and'zz'or'1'='1", {}},
        {"Visits", "12", {"SMI02", "OBR01"}},
        {"Visits", "1", {"SMI02", "JON01"}},
        {"Inactive", "yes", {"SMI02"}},
        {"Inactive", "no", {"SMI01", "OBR01", "JON01"}},
        {"Date Of Birth", "5", {"SMI01", "SMI02", "OBR01"}},
        {"Date Of Birth", "5/10", {"SMI02"}},
        {"Date Of Birth", "12/25/2005", {"OBR01"}},
        {"Start Time", "9", {"SMI01", "JON01"}},
        {"Start Time", "9:4", {"JON01"}},
        {"Start Time", "10:30", {"OBR01"}},
        {"Start Time", "2:30 pm", {"SMI02"}}, // one field: the whole text is the word
        {"Start Time", "2:30pm", {"SMI02"}},
    };
    for (const auto& [field, text, expected] : cases) {
        QStringList want = expected;
        want.sort();
        // A db::Error from prepare or open becomes a failure for that case instead of ending the
        // loop.
        try {
            EXPECT_EQ(charts(input(field, text)), want) << field << " / " << text;
        } catch (const db::Error& e) {
            ADD_FAILURE() << field << " / " << text << ": " << e.what();
        }
    }
}

// The inactive rows stay hidden under every search; a refused word cannot widen the rows.
TEST_F(SearchStatementSql, FixedConditionsHoldAgainstEveryWord) {
    // Each text tries to widen the where clause. Refused words are skipped because they add no
    // search line, and every other statement must still leave SMI02 out.
    for (const char* text : {"1)OR(1=1", "0 OR 1=1", "x') OR ('a'='a"}) {
        for (const char* field : {"Date Of Birth", "Visits", "Last Name", "Start Time"}) {
            SearchInput in = input(field, text);
            in.hideInactive = true;
            in.inactiveField = "Inactive";
            const SearchStatement st = BuildSearchStatement(in);
            if (st.invalidWord)
                continue;
            EXPECT_FALSE(charts(in).contains("SMI02")) << field << " / " << text;
        }
    }
}

} // namespace

namespace {

// Compiling checks a statement without running it.
TEST_F(SearchStatementSql, PrepareCompilesWithoutRunning) {
    db::Query q(&connection);
    // Preparing a DELETE does not run it: the later open still counts all four rows.
    q.setSql({"DELETE FROM zvpat"});
    q.prepare();
    q.setSql({"Select * from zvpat"});
    // prepare returns the field definitions, seven with Visits fourth as Integer, and leaves the
    // query inactive.
    const db::FieldDefs fields = q.prepare();
    ASSERT_EQ(fields.size(), 7);
    EXPECT_EQ(fields[3].type, FieldType::Integer);
    EXPECT_FALSE(q.active());
    q.open();
    EXPECT_EQ(q.recordCount(), 4);
    q.setSql({"Select * from zvpat where \"Visits\" <= abc"});
    // A statement that does not compile throws db::Error from prepare.
    EXPECT_THROW(q.prepare(), db::Error);
}

} // namespace
