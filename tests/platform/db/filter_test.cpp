/*
 * Tests the filter language of tables: its grammar and values, the case option, refusal of
 * malformed filters, quoting, field names that begin like keywords, filtered rows after writes and
 * very long chains. The DbTest cases run on the fixture's five patients, whose empty values are
 * nulls, while the Filter cases parse against hand-built field definitions and match a single row.
 */
#include "db_fixture.h"
#include "platform/db/error.h"
#include "platform/db/filter.h"
#include "platform/db/query.h"

TEST_F(DbTest, FilterGrammarCases) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.open();
    // Char comparisons ignore trailing blanks but not a prefix; "#" means "<>"; an empty string
    // counts as null, so Policy # = null finds OBR01; ALB01's empty Inactive is null, so Inactive
    // = .f. skips it; Month gives 5 for 5/3 and 5/20.
    struct Case {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"Last Name = 'Smith'", {"SMI01", "SMI02"}},
        {" Last Name = \"Smith   \"", {"SMI01", "SMI02"}},
        {"Last Name = 'Smi'", {}},
        {"Last Name = 'O''Brien'", {"OBR01"}},
        {"Last Name <> 'Smith'", {"JON01", "OBR01", "ALB01"}},
        {"Last Name # 'Smith' AND Visits >= 1", {"JON01"}},
        {"(Last Name = 'Smith')and (First Name = 'Anna')", {"SMI02"}},
        {"Last Name = 'Jones' or Visits > 10", {"JON01", "SMI02"}},
        {"not (Visits < 3)", {"SMI01", "SMI02", "ALB01"}}, // null is not below 3
        {"Visits <= 1", {"JON01", "OBR01"}},
        {"Visits = null", {"ALB01"}},
        {"Date Of Birth = null", {"SMI02"}},
        {"Policy # = 'A1'", {"SMI01", "SMI02"}},
        {"Policy # = null", {"OBR01"}},
        {"Inactive = .t.", {"JON01"}},
        {"Inactive = True", {"JON01"}},
        {"Inactive = .f.", {"SMI01", "OBR01", "SMI02"}},
        {"Inactive", {"JON01"}},
        {"Balance = 12.5", {"SMI01"}},
        {"Balance = 0.0001", {"OBR01"}},
        {"Balance < 0", {"SMI02"}},
        {"Date Of Birth = CTOD('05/03/1970')", {"SMI01"}},
        {"Date Of Birth>= CTOD(\"01/01/1985\") AND Date Of Birth <= CTOD(\"12/31/1990\")",
         {"JON01", "OBR01"}},
        {"Month(Date Of Birth) = 05", {"SMI01", "OBR01"}},
        {"Month(Date Of Birth) >= 5 and Month(Date Of Birth) <= 12", {"SMI01", "JON01", "OBR01"}},
        {"Year(Date Of Birth) = 2001 .or. DayOfMonth(Date Of Birth) = 25", {"JON01", "ALB01"}},
        {"[Last Name] = 'albert'", {"ALB01"}},
        {"UPPER(Last Name) = 'ALBERT'", {"ALB01"}},
        {"Last Name = CTOD(null)", {}},
    };
    // Filtering is on before the first setFilter, so each new filter applies at once.
    t.setFiltered(true);
    for (const Case& c : cases) {
        t.setFilter(c.filter);
        EXPECT_EQ(column(t, "Chart Number"), c.expected) << c.filter;
    }
}

TEST_F(DbTest, FilterOptionsAndWalks) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.setIndexName("By Name");
    // Set before open and kept, but not applied until setFiltered.
    t.setFilter("Last Name = 'ALBERT' or Last Name = 'smith'");
    t.open();
    EXPECT_EQ(t.recordCount(), 5); // the filter is off until switched on
    t.setFiltered(true);
    // The comparison is case-sensitive until switched, so neither 'ALBERT' nor 'smith' matches
    // anything.
    EXPECT_TRUE(t.isEmpty());
    t.setFilterCaseInsensitive(true);
    // The By Name order puts upper case before lower: Smith Anna, Smith John, then albert Zoe.
    EXPECT_EQ(column(t, "Chart Number"), QStringList({"SMI02", "SMI01", "ALB01"})); // binary order
    EXPECT_TRUE(t.findKey({"Smith", "John"}));
    // findKey and locate see only rows that pass the filter.
    EXPECT_FALSE(t.findKey({"Jones"})); // filtered out
    EXPECT_FALSE(t.locate("Last Name", {"Jones"}));
    // With this option "ANNA" finds Anna, and the cursor stays on the row found.
    EXPECT_TRUE(t.locate("First Name", {"ANNA"}, {true, false}));
    EXPECT_EQ(t.fieldByName("Chart Number").asString(), "SMI02");
    t.setFiltered(false);
    EXPECT_EQ(t.recordCount(), 5);
}

TEST_F(DbTest, MalformedFiltersRaiseWhenSet) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.open();
    const char* bad[] = {
        "Last Name = 'Smith", "Last Name = ",     "Shoe Size = 4",           "(Visits = 1",
        "Visits = 1)",        "Visits == == 1",   "Month(Date Of Birth = 5", "Visits = 1 and",
        "'a' = 'a' 'b'",      "[Last Name = 'x'",
    };
    for (const char* f : bad) {
        try {
            t.setFilter(f);
            ADD_FAILURE() << f;
        } catch (const db::FilterError& e) {
            EXPECT_EQ(e.code(), db::FilterSyntax) << f;
            // Each message must also contain the text 7200.
            EXPECT_TRUE(e.message().contains("7200"));
        }
    }
    // Each refused filter is dropped, so none of the bad ones is kept.
    EXPECT_EQ(t.filter(), ""); // a refused filter is not kept
    t.close();
    // Only an open table checks the text at setFilter; here the check comes at open, which then
    // leaves the table closed.
    t.setFilter("Visits = = 1"); // a closed table takes it, opening refuses it
    t.setFiltered(true);
    EXPECT_THROW(t.open(), db::FilterError);
    EXPECT_FALSE(t.active());
    std::string deep(5000, '(');
    // Five thousand unmatched open parentheses must also end in FilterError.
    EXPECT_THROW(db::Filter::parse(QString::fromStdString(deep), {}), db::FilterError);
}

TEST_F(DbTest, QuotesInValuesCannotEscapeTheLiteral) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.open();
    t.setFiltered(true);
    // Doubled quotes stay inside the literal, so the value compared is the whole text and no row
    // matches.
    t.setFilter("Last Name = 'x'' or ''a''=''a'");
    EXPECT_TRUE(t.isEmpty());
    t.setFilter("Last Name = \"x' or 'a'='a\"");
    EXPECT_TRUE(t.isEmpty());
    // A semicolon and what follows are a syntax error, not a second statement.
    EXPECT_THROW(t.setFilter("Last Name = 'Smith'; DROP TABLE data"), db::FilterError);
    t.setFiltered(false);
    EXPECT_EQ(t.recordCount(), 5);
}

TEST(Filter, FieldNamesThatBeginLikeKeywords) {
    const db::FieldDefs fields = {{"Not Billed", db::FieldType::Logical},
                                  {"Notes", db::FieldType::Char, 10},
                                  {"Order", db::FieldType::Integer},
                                  {"Order Total", db::FieldType::Money}};
    // Values in field order; Money is stored scaled by 10000, so 50000 is 5 and "Order Total = 5"
    // holds.
    const QVariantList row = {true, QString("x"), qlonglong(2), qlonglong(50000)};
    struct Case {
        const char* filter;
        bool expected;
    } cases[] = {
        {"Not Billed", true},
        {"not Not Billed", false},
        {"Not Billed = .t. and Notes = 'x'", true},
        {"not (Notes = 'y')", true},
        {"Order = 2 and Order Total = 5", true},
        {"Order Total > Order", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db::Filter::parse(c.filter, fields).matches(row, Qt::CaseSensitive), c.expected)
            << c.filter;
}

TEST_F(DbTest, FilteredRowsFollowEveryWriteToTheTable) {
    fillPatients();
    db::Table t(&connection);
    t.setTableName("zvpat");
    t.setIndexName("By Name");
    t.setFilter("Visits >= 3");
    t.open();
    t.setFiltered(true);
    // Visits >= 3 leaves SMI01 (3) and SMI02 (12), in By Name order Anna before John.
    EXPECT_EQ(column(t, "Chart Number"), QStringList({"SMI02", "SMI01"}));
    // Another table object on the same file, a statement, and the table's own posts.
    db::Table other(&connection);
    other.setTableName("zvpat");
    other.open();
    ASSERT_TRUE(other.locate("Chart Number", {"JON01"}));
    other.edit();
    other.fieldByName("Visits").setAsInteger(7);
    other.post();
    t.refresh();
    // The write through the other table shows after refresh, and Jones sorts before Smith.
    EXPECT_EQ(column(t, "Chart Number"), QStringList({"JON01", "SMI02", "SMI01"}));
    db::Query q(&connection);
    q.setSqlText("UPDATE zvpat SET Visits = 0 WHERE [Chart Number] = 'SMI02'");
    q.execSql();
    t.refresh();
    // The statement's update to 0 drops SMI02.
    EXPECT_EQ(column(t, "Chart Number"), QStringList({"JON01", "SMI01"}));
    t.first();
    t.edit();
    t.fieldByName("Visits").setAsInteger(1);
    // first() is JON01; the table's own post applies the filter without a refresh.
    t.post();
    EXPECT_EQ(column(t, "Chart Number"), QStringList({"SMI01"}));
    t.setIndexName("");
    t.setFilter("Visits >= 0");
    // With no index the rows come in insertion order; ALB01's null Visits fails even >= 0.
    EXPECT_EQ(column(t, "Chart Number"), QStringList({"SMI01", "JON01", "OBR01", "SMI02"}));
}

// A chain of ten thousand terms, as a long list of criteria gives, evaluates like a short one.
TEST(Filter, LongChainsOfAndAndOr) {
    const db::FieldDefs fields = {{"Chart", db::FieldType::Char, 8},
                                  {"Visits", db::FieldType::Integer}};
    // Chart C9999 matches the last or-term; Visits 3 differs from every value 10 to 10009.
    const QVariantList row = {QString("C9999"), qlonglong(3)};
    const int terms = 10000;
    QStringList charts, visits;
    for (int i = 0; i < terms; ++i) {
        charts << QStringLiteral("Chart = 'C%1'").arg(i);
        visits << QStringLiteral("(Visits <> %1)").arg(i + 10);
    }
    EXPECT_TRUE(db::Filter::parse(charts.join(" or "), fields).matches(row, Qt::CaseSensitive));
    EXPECT_TRUE(db::Filter::parse(visits.join(" and "), fields).matches(row, Qt::CaseSensitive));
    // With the last term changed no term matches, so the or-chain is false.
    charts.last() = QStringLiteral("Chart = 'none'");
    EXPECT_FALSE(db::Filter::parse(charts.join(" .or. "), fields).matches(row, Qt::CaseSensitive));
    visits.first() = QStringLiteral("(Visits <> 3)");
    // Joined with "and" and no spaces, the parentheses alone separate the terms; the first term is
    // now false, so the chain is false.
    EXPECT_FALSE(db::Filter::parse(visits.join("and"), fields).matches(row, Qt::CaseSensitive));
}
