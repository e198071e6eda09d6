/*
 * Checks that WritePrintAudit writes an audit row only when the logical option in ZVOPT is on, on
 * each engine. The fixture creates both tables empty in a temporary folder, and setAudit writes
 * the one option row. The row must carry the user, the details with their prefix and the fixed
 * clock's time.
 */
#include "editor/merge/print_audit.h"
#include "library/data/cp_table.h"
#include "platform/db/connection.h"
#include "platform/db/field.h"
#include "platform/system/clock.h"
#include "tests/support/db_engine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The print audit of a practice on either engine: the option in ZVOPT, the rows in zvAUDM.
class PrintAuditOnEngines : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        // Without a valid temporary folder the engine would have no place for its tables.
        ASSERT_TRUE(dir.isValid());
        useEngine(practice, GetParam(), dir.path());
        practice.createTable(QStringLiteral("ZVOPT"),
                             {{QStringLiteral("ARRA Audit"), db::FieldType::Logical}}, {});
        practice.createTable(QStringLiteral("zvAUDM"),
                             {{QStringLiteral("Table"), db::FieldType::Char, 10},
                              {QStringLiteral("User"), db::FieldType::Char, 10},
                              {QStringLiteral("Action"), db::FieldType::Char, 10},
                              {QStringLiteral("JqxApplication"), db::FieldType::Integer},
                              {QStringLiteral("Date Modified"), db::FieldType::TimeStamp},
                              {QStringLiteral("Chart Number"), db::FieldType::Char, 8},
                              {QStringLiteral("Details"), db::FieldType::Char, 40}},
                             {});
    }

    // If first() leaves the table at eof, no option row exists yet and one is appended; otherwise
    // that row is edited, so repeated calls keep a single row.
    void setAudit(bool on) {
        TcpTable options(&practice);
        options.setTableName(QStringLiteral("ZVOPT"));
        options.Open();
        options.first();
        options.eof() ? options.append() : options.edit();
        options.fieldByName(QStringLiteral("ARRA Audit")).setAsBoolean(on);
        options.post();
    }

    QTemporaryDir dir;
    db::Connection practice{QStringLiteral("AdsConnection")};
};

TEST_P(PrintAuditOnEngines, ARowOnlyWhenTheOptionAsksForIt) {
    // The fixed clock makes the stored Date Modified exactly predictable.
    const sys::FixedClock clock(QDateTime(QDate(2024, 3, 7), QTime(15, 7, 9)));
    const auto write = [&] {
        return print_audit::WritePrintAudit(&practice, QStringLiteral("ADM"), QStringLiteral("ZZ1"),
                                            print_audit::Details(QStringLiteral("all pages")));
    };
    setAudit(false);
    // With the option off nothing is written; the count of 1 below shows this first call added no
    // row.
    EXPECT_EQ(write(), print_audit::Result::NotAsked);
    setAudit(true);
    EXPECT_EQ(write(), print_audit::Result::Written);

    TcpTable audit(&practice);
    audit.setTableName(QStringLiteral("zvAUDM"));
    audit.Open();
    ASSERT_EQ(audit.recordCount(), 1);
    EXPECT_EQ(audit.fieldByName(QStringLiteral("User")).asString(), QStringLiteral("ADM"));
    EXPECT_EQ(audit.fieldByName(QStringLiteral("Details")).asString(),
              QStringLiteral("Print Notes: all pages"));
    EXPECT_EQ(audit.fieldByName(QStringLiteral("Date Modified")).asDateTime(),
              QDateTime(QDate(2024, 3, 7), QTime(15, 7, 9)));
}

INSTANTIATE_TEST_SUITE_P(Engines, PrintAuditOnEngines,
                         ::testing::Values(Engine::Local, Engine::Server), engineName);

} // namespace
