/*
 * Builds a small demo practice for whichever engine the test runs under, adds three known patients
 * to it, and opens a MergeResolver on it so tests can resolve merge fields against rows they know.
 * SetUp gets the demo from SmallDemos::get, passing addOurPatients as the step that seeds rows. It
 * then points the connection and the resolver at the practice's first folder and opens the
 * practice tables. Every failure the resolver hands to AddMergeErrors is collected in errors.
 * onPatient and onCase set the resolver's mode and position its patient or case table, so they
 * only work after SetUp.
 */
#pragma once

#include "editor/merge/merge_resolver.h"
#include "platform/db/connection.h"
#include "platform/db/field.h"
#include "platform/system/clock.h"
#include "tests/support/engine_demos.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A small demo practice, as table files or on the server (the engine is the test's parameter),
// with three patients of our own added: ZZ1 with cases 900001 and 900002, ZZ2 without a case,
// ZZ3 with case 900003 whose guarantor is empty.
class MergeFixture : public ::testing::TestWithParam<Engine> {
protected:
    // Writes through its own connection on the folder it is given, appending to ZVPAT and then
    // ZVCAS, so each case's chart already exists as a patient when the case is posted.
    static void addOurPatients(const QString& practiceFolder) {
        db::Connection c;
        c.setPath(practiceFolder);
        TcpTable patients(&c);
        patients.setTableName(QStringLiteral("ZVPAT"));
        patients.Open();
        // Appends one patient row. All three share the date of birth 2024-03-07. An invalid
        // QVariant clears the last payment amount instead of setting it, which gives ZZ3 an empty
        // amount that ValuesAndFormats expects to show as 0.00.
        auto patient = [&](const char* chart, const char* last, const char* first,
                           const QVariant& paid) {
            patients.append();
            patients.fieldByName(QStringLiteral("Chart Number"))
                .setAsString(QString::fromLatin1(chart));
            patients.fieldByName(QStringLiteral("Last Name")).setAsString(QString::fromUtf8(last));
            patients.fieldByName(QStringLiteral("First Name"))
                .setAsString(QString::fromLatin1(first));
            patients.fieldByName(QStringLiteral("Date of Birth")).setAsDate(QDate(2024, 3, 7));
            if (paid.isValid())
                patients.fieldByName(QStringLiteral("Last Payment Amount")).setValue(paid);
            else
                patients.fieldByName(QStringLiteral("Last Payment Amount")).clear();
            patients.post();
        };
        // The amounts exercise grouping and sign: 1234567.5 is expected to show as "1,234,567.50"
        // and -1234.5 as "-1,234.50".
        patient("ZZ1", "O'Brien", "Ann", 1234567.5);
        patient("ZZ2", "Nocase", "Bob", -1234.5);
        patient("ZZ3", "Third", "Cy", QVariant());
        TcpTable cases(&c);
        cases.setTableName(QStringLiteral("ZVCAS"));
        cases.Open();
        auto addCase = [&](const char* chart, int number, const char* description,
                           const QString& guarantor) {
            cases.append();
            cases.fieldByName(QStringLiteral("Chart Number"))
                .setAsString(QString::fromLatin1(chart));
            cases.fieldByName(QStringLiteral("Case Number")).setAsInteger(number);
            cases.fieldByName(QStringLiteral("Description"))
                .setAsString(QString::fromLatin1(description));
            cases.fieldByName(QStringLiteral("Guarantor")).setAsString(guarantor);
            cases.post();
        };
        // ZZ1's first case names ZZ3 as guarantor and its second names ZZ1 itself, while ZZ3's
        // case has an empty guarantor, which the failure test needs.
        addCase("ZZ1", 900001, "First case", QStringLiteral("ZZ3"));
        addCase("ZZ1", 900002, "Second case", QStringLiteral("ZZ1"));
        addCase("ZZ3", 900003, "Only case", QString());
    }

    void SetUp() override {
        demo = SmallDemos::get(GetParam(), addOurPatients);
        ASSERT_TRUE(demo);
        // The server's practice is found from its folder, as the programs find it.
        connection.setPath(demo->practiceFolder(0));
        resolver = std::make_unique<MergeResolver>(&connection);
        resolver->DataPath = demo->practiceFolder(0);
        resolver->OpenPracticeTables();
        // Confirms that the engine parameter reached the connection: it is remote only for
        // Engine::Server.
        ASSERT_EQ(connection.remote(), GetParam() == Engine::Server);
        // Each failure becomes six strings: chart, case number, message, record number, record
        // count, and "new" or empty depending on newRecord.
        resolver->AddMergeErrors = [this](const QList<MergeFailure>& failures) {
            for (const MergeFailure& f : failures)
                errors << QStringList{
                    f.chart,    f.caseNumber,  f.message,
                    f.recordNo, f.recordCount, f.newRecord ? QStringLiteral("new") : QString()};
        };
    }

    // The patient list on that chart (patient mode).
    void onPatient(const char* chart, bool lastCase) {
        // Patient mode means CaseMode and SingleMode are both false, and LastCaseMode chooses
        // whether the chart's first or last case is used.
        resolver->CaseMode = resolver->SingleMode = false;
        resolver->LastCaseMode = lastCase;
        ASSERT_TRUE(resolver->tblPatient.findKey({QString::fromLatin1(chart)}));
    }
    void onCase(const char* chart, int number) {
        resolver->CaseMode = true;
        resolver->SingleMode = false;
        // A case key is the chart plus the case number. A missing pair fails the test here instead
        // of leaving the table on another row.
        ASSERT_TRUE(resolver->tblCase.findKey({QString::fromLatin1(chart), number}));
    }

    QTemporaryDir scratch; // files of the test's own

    const tools::DemoPractice* demo = nullptr;
    db::Connection connection;
    std::unique_ptr<MergeResolver> resolver;
    QList<QStringList> errors;
};
