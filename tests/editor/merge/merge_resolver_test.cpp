/*
 * Checks MergeResolver on both engines against the fixture's seeded patients: how field names are
 * split, which case patient mode picks, how values are formatted, what text and messages failures
 * produce, case mode with FindCase, and template fields without a patient. Each test sets the mode
 * with onPatient or onCase before calling MergeText. It reads failures from MergeError,
 * MissingField and the fixture's errors list.
 */
#include "platform/system/paths.h"
#include "tests/editor/merge/merge_fixture.h"

#include <QFile>
#include <QScopeGuard>

namespace {

using Resolver = MergeFixture;

// The split happens at the first point only, so any later points stay in the field part. A name
// with no point leaves both parts empty.
TEST_P(Resolver, FieldNamesSplitAtTheFirstPoint) {
    QString c, f;
    MergeResolver::SplitFieldName(QStringLiteral("Insurance Carrier #1.Name.x"), &c, &f);
    EXPECT_EQ(c, QStringLiteral("Insurance Carrier #1"));
    EXPECT_EQ(f, QStringLiteral("Name.x"));
    MergeResolver::SplitFieldName(QStringLiteral("Name"), &c, &f);
    EXPECT_TRUE(c.isEmpty() && f.isEmpty());
}

TEST_P(Resolver, PatientModeTakesTheFirstOrTheLastCaseOfTheChart) {
    onPatient("ZZ1", false);
    EXPECT_EQ(resolver->MergeText(QStringLiteral("Case.Description")),
              QStringLiteral("First case"));
    // After a Case field is resolved, LastCase holds the number of the case that was used, as
    // text.
    EXPECT_EQ(resolver->LastCase, QStringLiteral("900001"));
    onPatient("ZZ1", true);
    EXPECT_EQ(resolver->MergeText(QStringLiteral("Case.Description")),
              QStringLiteral("Second case"));
    EXPECT_EQ(resolver->MergeText(QStringLiteral("Case.Case Number")), QStringLiteral("900002"));
    // The last case of a chart followed by another chart's cases stays on its own chart.
    onPatient("ZZ3", true);
    EXPECT_EQ(resolver->MergeText(QStringLiteral("Case.Description")), QStringLiteral("Only case"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_P(Resolver, ValuesAndFormats) {
    // The fixed clock drives the System fields while it is alive, so 15:07:09 is expected as
    // "3:07:09 PM". "System.Whatever" gives empty text without a failure, since errors stays empty
    // at the end. Guarantor.First Name is "Cy" because ZZ1's first case names ZZ3.
    sys::FixedClock clock(QDateTime(QDate(2024, 3, 7), QTime(15, 7, 9)));
    onPatient("ZZ1", false);
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"Patient.Last Name", "O'Brien"},
        {"Patient.Last Payment Amount", "1,234,567.50"},
        {"Patient.Date of Birth", "3/7/2024"},
        {"System.Long Date", "March 7, 2024"},
        {"System.Numeric Date", "3/7/2024"},
        {"System.Time", "3:07:09 PM"},
        {"System.Template Fillin", "[Template Fillin]"},
        {"System.Whatever", ""},
        {"Guarantor.First Name", "Cy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolver->MergeText(QString::fromLatin1(c.name)), QString::fromLatin1(c.text))
            << c.name;
    onPatient("ZZ2", false);
    EXPECT_EQ(resolver->MergeText(QStringLiteral("Patient.Last Payment Amount")),
              QStringLiteral("-1,234.50"));
    onPatient("ZZ3", false);
    EXPECT_EQ(resolver->MergeText(QStringLiteral("Patient.Last Payment Amount")),
              QStringLiteral("0.00"));
    // The practice name comes from the demo data, so only its presence is checked.
    EXPECT_FALSE(resolver->MergeText(QStringLiteral("Practice.Practice Name")).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_P(Resolver, FailuresGiveEmptyTextAndTheirMessages) {
    // These three values are copied into each failure, which is why the first entry holds "2", "3"
    // and "new".
    resolver->RecordNo = 2;
    resolver->RecordCount = 3;
    resolver->NewRecord = true;
    onPatient("ZZ2", false); // no case
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"Patient.First Name", "Bob", ""},
        {"Case.Description", "", "No Case.Description."},
        {"System.Long Date", "", "This Patient does not have a case."},
        {"Practice.Practice Name", "", "This Patient does not have a case."},
        {"Name", "", "Field . not found."},
        {"Nobody.Name", "", "Field Nobody.Name not found."},
        {"Patient.Nickname", "", "No case selected.  Field: Patient.Nickname"},
    };
    // Without a case, only Patient fields resolve. Case fields give "No Case.Description." and
    // System and Practice fields give the no-case message. A name with no point gives "Field . not
    // found." from its two empty parts. An unknown field of a known table gives the "No case
    // selected." message and sets MissingField.
    for (const Case& c : cases) {
        resolver->MergeError.clear();
        EXPECT_EQ(resolver->MergeText(QString::fromLatin1(c.name)), QString::fromLatin1(c.text))
            << c.name;
        EXPECT_EQ(resolver->MergeError, QString::fromLatin1(c.error)) << c.name;
    }
    EXPECT_TRUE(resolver->MissingField);
    // Six of the seven names fail, and each of those failures reaches AddMergeErrors.
    ASSERT_EQ(errors.size(), 6);
    EXPECT_EQ(errors.first(), (QStringList{"ZZ2", "", "No Case.Description.", "2", "3", "new"}));
    EXPECT_EQ(errors.at(1).last(), QString()); // only the first failure heads the record

    // An empty guarantor; a preview records the failure but writes no line.
    errors.clear();
    resolver->PreviewRun = true;
    onCase("ZZ3", 900003);
    // An empty guarantor on the case gives empty text and names the missing field in MergeError.
    EXPECT_EQ(resolver->MergeText(QStringLiteral("Guarantor.Last Name")), QString());
    EXPECT_EQ(resolver->MergeError, QStringLiteral("No Guarantor.Last Name."));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_P(Resolver, AFailureThatIsNotAMissingFieldShowsItsOwnMessage) {
    // A provider table that exists but is damaged: its own message, not "No case selected". On
    // the server a table without the engine's catalogue of its columns.
    const bool remote = connection.remote();
    // The damaged table is either a 64-byte file of 'x' named ZZDAMAGED.adt in the practice
    // folder, or, on the server, a one-column table in the connection's schema.
    const QString damaged = sys::joinPath(demo->practiceFolder(0), QStringLiteral("ZZDAMAGED.adt"));
    const QString table = db::pgQuoteIdentifier(connection.schema()) + QStringLiteral(".zzdamaged");
    if (remote) {
        connection.pg().execScript(QStringLiteral("CREATE TABLE %1 (x integer)").arg(table));
    } else {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64, 'x'));
    }
    // The guard drops the table or removes the file on every way out of the test, including a
    // failed assertion after this point.
    const auto removed = qScopeGuard([&] {
        if (remote)
            connection.pg().execScript(QStringLiteral("DROP TABLE %1").arg(table));
        else
            QFile::remove(damaged);
    });
    // The table is closed before it is renamed, so that Provider fields are then read from the
    // damaged table. The message is expected to start with the engine's error and end with the
    // field name.
    resolver->tblPhysician.close();
    resolver->tblPhysician.setTableName(QStringLiteral("ZZDAMAGED"));
    onPatient("ZZ1", false);
    EXPECT_EQ(resolver->MergeText(QStringLiteral("Provider.Last Name")), QString());
    EXPECT_TRUE(resolver->MergeError.startsWith(QStringLiteral("Error 7")))
        << resolver->MergeError.toStdString();
    EXPECT_TRUE(resolver->MergeError.endsWith(QStringLiteral("  Field: Provider.Last Name")));
    EXPECT_FALSE(resolver->MergeError.contains(QStringLiteral("No case selected")));
}

TEST_P(Resolver, CaseModeReadsOnlyThatChartAndCase) {
    // In case mode, Patient and Guarantor fields follow the selected case. Case 900002 names ZZ1
    // as its own guarantor, so both last names are O'Brien.
    onCase("ZZ1", 900002);
    EXPECT_EQ(resolver->MergeText(QStringLiteral("Case.Description")),
              QStringLiteral("Second case"));
    EXPECT_EQ(resolver->MergeText(QStringLiteral("Patient.Last Name")), QStringLiteral("O'Brien"));
    EXPECT_EQ(resolver->MergeText(QStringLiteral("Guarantor.Last Name")),
              QStringLiteral("O'Brien"));

    // Pairs that do not exist are refused, also when the case number belongs to another chart.
    EXPECT_TRUE(MergeResolver::FindCase(QStringLiteral("900003"), QStringLiteral("ZZ3"),
                                        resolver->tblCaseLookup));
    // FindCase takes the case number as text and the chart. It succeeds only when that exact pair
    // exists, and it refuses an empty case number.
    EXPECT_FALSE(MergeResolver::FindCase(QStringLiteral("900003"), QStringLiteral("ZZ1"),
                                         resolver->tblCaseLookup));
    EXPECT_FALSE(MergeResolver::FindCase(QStringLiteral("900001"), QStringLiteral("ZZ2"),
                                         resolver->tblCaseLookup));
    EXPECT_FALSE(
        MergeResolver::FindCase(QString(), QStringLiteral("ZZ1"), resolver->tblCaseLookup));
}

TEST_P(Resolver, TemplateFieldsWithoutAPatientGiveSystemValuesOnly) {
    sys::FixedClock clock(QDateTime(QDate(2024, 3, 7), QTime(9, 0)));
    // With no patient positioned, a System field still resolves, while a Patient field gives empty
    // text without setting MergeError or reporting a failure.
    EXPECT_EQ(resolver->ResolveTemplateField(QStringLiteral("System"), QStringLiteral("Long Date"),
                                             QString(), QString()),
              QStringLiteral("March 7, 2024"));
    EXPECT_EQ(resolver->ResolveTemplateField(QStringLiteral("Patient"), QStringLiteral("Last Name"),
                                             QString(), QStringLiteral("ZZ1")),
              QString());
    EXPECT_TRUE(resolver->MergeError.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

// Every test runs twice, once with Engine::Local and once with Engine::Server, and engineName
// supplies the instance names.
INSTANTIATE_TEST_SUITE_P(Engines, Resolver, ::testing::Values(Engine::Local, Engine::Server),
                         engineName);

} // namespace
