/*
 * Tests how the patient filter is built and applied. BuildFilter turns match and range items into
 * a filter expression, using a lookup of field types, and throws FilterValueError when a value
 * cannot fit the field. CheckDate normalises dates and flags input that gives only a month.
 * MatchLine and RangeLine give readable descriptions. SetFilter applies the items to a patient
 * table on each engine.
 */
#include "editor/merge/patient_filter.h"
#include "tests/editor/merge/merge_fixture.h"

namespace {

using namespace patient_filter;

std::optional<db::FieldType> typeOf(const QString& name) {
    static const QMap<QString, db::FieldType> types{
        {QStringLiteral("Last Name"), db::FieldType::Char},
        {QStringLiteral("Last Payment Amount"), db::FieldType::Money},
        {QStringLiteral("Case Number"), db::FieldType::Integer},
        {QStringLiteral("Date of Birth"), db::FieldType::Date},
    };
    if (!types.contains(name))
        return std::nullopt;
    return types.value(name);
}

TEST(PatientFilter, ExpressionsOfMatchRangeAndMonthCriteria) {
    // The fixed clock fixes the current year, so two-digit years resolve the same on every run.
    sys::FixedClock clock(QDateTime(QDate(2024, 3, 7), QTime(9, 0)));
    struct Case {
        QStringList items;
        const char* expression;
    } cases[] = {
        {{MatchItem("Last Name", "Smith", false)}, "( Last Name = \"Smith\")"},
        {{MatchItem("Last Payment Amount", "100", false)}, "( Last Payment Amount = 100)"},
        {{RangeItem("Case Number", "1", "20", false)}, "( Case Number>= 1 AND Case Number <= 20)"},
        {{MatchItem("Date of Birth", "3/7/2024", false)}, "( Date of Birth = CTOD(\"03/7/2024\"))"},
        {{MatchItem("Date of Birth", "5", true)}, "(Month(Date of Birth) = 5)"},
        {{RangeItem("Date of Birth", "1", "12", true)},
         "(Month(Date of Birth) >= 1 and Month(Date of Birth) <= 12)"},
        // A future two-digit year is the previous century.
        {{MatchItem("Date of Birth", "03/07/50", false)}, "( Date of Birth = CTOD(\"03/7/1950\"))"},
        {{MatchItem("Last Name", "A", false), MatchItem("Last Name", "B", false)},
         "( Last Name = \"A\")and ( Last Name = \"B\")"},
        // A quote stays data.
        {{MatchItem("Last Name", "x\" or \"1\"=\"1", false)},
         "( Last Name = \"x\"\" or \"\"1\"\"=\"\"1\")"},
    };
    // Each mismatch prints its items joined by '|' so the failing case can be seen.
    for (const Case& c : cases)
        EXPECT_EQ(BuildFilter(c.items, typeOf), QString::fromLatin1(c.expression))
            << c.items.join('|').toStdString();
}

TEST(PatientFilter, ValuesTheFieldCannotTakeAreRefused) {
    // In order: text where money is expected, a bracket after an integer, an unreadable date,
    // months 13 and 0 outside 1 to 12, a full date as the start of a month range, and an unknown
    // field.
    const QStringList refused[] = {
        {MatchItem("Last Payment Amount", "1 or 1=1", false)},
        {MatchItem("Case Number", "2)", false)},
        {MatchItem("Date of Birth", "soon", false)},
        {MatchItem("Date of Birth", "13", true)},
        {MatchItem("Date of Birth", "0", true)},
        {RangeItem("Date of Birth", "1/1/2020", "5", true)},
        {MatchItem("Nickname", "x", false)},
    };
    for (const QStringList& items : refused)
        EXPECT_THROW(BuildFilter(items, typeOf), FilterValueError) << items.join('|').toStdString();
    try {
        // The mixed month range must fail with the month message in particular, not a general date
        // error.
        BuildFilter({RangeItem("Date of Birth", "1/1/2020", "5", true)}, typeOf);
    } catch (const FilterValueError& e) {
        EXPECT_EQ(e.message(), MonthMessage);
    }
}

TEST(PatientFilter, DatesAreNormalisedAndMarkedMonthOnly) {
    sys::FixedClock clock(QDateTime(QDate(2024, 3, 7), QTime(9, 0)));
    bool month = false;
    // A bare number is taken as a month: "5" is padded to "05" and the flag is set.
    EXPECT_EQ(CheckDate(QStringLiteral("5"), &month), QStringLiteral("05"));
    EXPECT_TRUE(month);
    EXPECT_EQ(CheckDate(QStringLiteral("12"), &month), QStringLiteral("12"));
    EXPECT_TRUE(month);
    // A full date clears the flag; the month keeps its zero, the day loses it, and "99" resolves
    // to the previous century under the fixed clock.
    EXPECT_EQ(CheckDate(QStringLiteral("01/02/99"), &month), QStringLiteral("01/2/1999"));
    EXPECT_FALSE(month);
    // The spacing of these descriptions is compared exactly, trailing spaces included.
    EXPECT_EQ(MatchLine(QStringLiteral("City"), QStringLiteral("Oslo")),
              QStringLiteral("City with the Value of Oslo "));
    EXPECT_EQ(RangeLine(QStringLiteral("City"), QStringLiteral("A"), QStringLiteral("B")),
              QStringLiteral("City    in between    A     and     B    "));
}

using PatientFilterOnTable = MergeFixture;

TEST_P(PatientFilterOnTable, TheFilterSelectsTheRowsAndNoItemsClearIt) {
    TcpTable& patients = resolver->tblPatient;
    const int all = patients.recordCount();
    // The apostrophe is passed to the table as data and selects exactly one row.
    SetFilter({MatchItem(QStringLiteral("Last Name"), QStringLiteral("o'brien"), false)}, patients,
              resolver->tblPatientLookup, resolver->tblCaseLookup);
    ASSERT_EQ(patients.recordCount(), 1);
    EXPECT_EQ(patients.fieldByName(QStringLiteral("Chart Number")).asString(),
              QStringLiteral("ZZ1"));
    // A negative start and an end with thousands separators and decimals are both accepted for a
    // money range.
    SetFilter({RangeItem(QStringLiteral("Last Payment Amount"), QStringLiteral("-2000"),
                         QStringLiteral("1,234,567.50"), false)},
              patients, resolver->tblPatientLookup, resolver->tblCaseLookup);
    EXPECT_GE(patients.recordCount(), 2);
    // An empty item list removes the filter, bringing back the row count from before.
    SetFilter({}, patients, resolver->tblPatientLookup, resolver->tblCaseLookup);
    EXPECT_EQ(patients.recordCount(), all);
}

INSTANTIATE_TEST_SUITE_P(Engines, PatientFilterOnTable,
                         ::testing::Values(Engine::Local, Engine::Server), engineName);

} // namespace
