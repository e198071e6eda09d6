/*
 * Runs the whole merge on each database engine and checks both the merged letters and the error
 * report. The fixture saves a template with a patient field and a case field, and picks three
 * patient rows as bookmarks. MergeRun then merges the template into a rich document, one page per
 * record it keeps. Failures reach the resolver's AddMergeErrors callback, which passes them to a
 * MergeErrors sink. The sink finds or makes a TformChild window through two lambdas and writes a
 * report; the shared emptyFieldsHeading flag picks its heading and ends false once used. The
 * fixture owns every window newWindow makes and deletes them in TearDown.
 */
#include "editor/documents/form_child.h"
#include "editor/merge/merge_errors.h"
#include "editor/merge/merge_run.h"
#include "platform/richtext/document.h"
#include "platform/richtext/editor.h"
#include "platform/richtext/rtf_writer.h"
#include "tests/editor/merge/merge_fixture.h"

#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Saves a two-field letter template, selects three patient rows and switches the resolver's case
// modes off, so each test turns on only what it checks.
class MergeRunTest : public MergeFixture {
protected:
    void SetUp() override {
        MergeFixture::SetUp();
        rich::Document t;
        QTextCursor c(t.textDocument());
        c.insertText(QStringLiteral("Dear "));
        t.insertMergeField(c, QStringLiteral("Patient.First Name"));
        c.insertText(QStringLiteral(", case "));
        t.insertMergeField(c, QStringLiteral("Case.Description"));
        templatePath = QDir(scratch.path()).filePath(QStringLiteral("letter.skd"));
        // The template lives in the fixture's scratch folder, so every MergeRun below reads this
        // file unless a test saves over it.
        rich::RtfWriter::save(t, templatePath);
        // ZZ1, ZZ2 (no case: Case.Description fails), ZZ3.
        for (const char* chart : {"ZZ1", "ZZ2", "ZZ3"}) {
            // findKey moves the patient table onto the chart so that bookmark() captures that row;
            // if a chart is missing, SetUp stops before any test runs.
            ASSERT_TRUE(resolver->tblPatient.findKey({QString::fromLatin1(chart)}));
            selection << resolver->tblPatient.bookmark();
        }
        resolver->CaseMode = resolver->SingleMode = resolver->LastCaseMode = false;
    }
    // The sink's lambdas point into this list; deleting the windows here leaves the sink holding
    // no window it still uses.
    void TearDown() override { qDeleteAll(windows); }

    // Each window starts as "Untitled", so a "Merge Errors" title can only come from the sink
    // renaming it.
    TformChild* newWindow() {
        windows << new TformChild();
        windows.last()->setWindowTitle(QStringLiteral("Untitled"));
        return windows.last();
    }
    // Merges the three patients with the errors going into a "Merge Errors" window.
    void run(bool noPrintMissing) {
        resolver->NoPrintMissing = noPrintMissing;
        // Leaving records out goes with the "patients did not print" heading, and printing them
        // with blanks goes with the "fields were empty" heading, so the flag starts as the
        // opposite of the rule.
        emptyFieldsHeading = !noPrintMissing;
        // A fresh sink per run: the first lambda gives the newest window or null, and the second
        // makes one when the sink needs it.
        sink = std::make_unique<MergeErrors>(
            [this] { return windows.isEmpty() ? nullptr : windows.last(); },
            [this] { return newWindow(); }, &emptyFieldsHeading);
        // The resolver reports failures through this callback, so replacing it routes every
        // failure of the run into the sink.
        resolver->AddMergeErrors = [this](const QList<MergeFailure>& failures) {
            sink->AddMergeErrors(failures);
        };
        // ASSERT_TRUE returns only from this helper; callers go on and check the output of a
        // failed run.
        ASSERT_TRUE(
            merge_run::MergeRun(*resolver, templatePath, resolver->tblPatient, selection, output));
    }
    QString errorsText() const {
        // An empty string when no window was made lets tests compare texts without checking the
        // window list first.
        return windows.isEmpty() ? QString() : windows.last()->wpLetter->document().plainText();
    }

    QString templatePath;
    QList<db::Dataset::Bookmark> selection;
    rich::Document output;
    QList<TformChild*> windows;
    bool emptyFieldsHeading = false;
    std::unique_ptr<MergeErrors> sink;
};

TEST_P(MergeRunTest, IncompleteRecordsAreLeftOutAndListed) {
    run(true);
    // ZZ2 has no case, so Case.Description fails for it and its page is dropped: three records
    // give two pages.
    EXPECT_EQ(output.pageCount(), 2);
    EXPECT_EQ(output.plainText(),
              QStringLiteral("Dear Ann, case First case\nDear Cy, case Only case"));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first()->windowTitle(), QStringLiteral("Merge Errors"));
    // The case column is empty because ZZ2 has no case; "Record 2 of 3" places the failure by its
    // position in the selection.
    EXPECT_EQ(errorsText(), QStringLiteral("The following patients did not print due to errors:\n"
                                           "Chart Number\tCase Number\tMissing Field\n \n "
                                           "Record 2 of 3\nZZ2\t\tNo Case.Description.\n"));
}

// Failures handed over together are typed as one edit: the window holds what they give one by
// one, however they are grouped.
TEST_P(MergeRunTest, LaterFailuresFollowInTheMergeErrorsWindowUnderTheirRecord) {
    // The fields run chart, case number, message, record number, record count and newRecord: the
    // first and third start "Record 1 of 2" and "Record 2 of 2", and the second continues under
    // record 1.
    const QList<MergeFailure> failures = {{"A1", "1", "Text one", "1", "2", true},
                                          {"A1", "1", "Text two", "1", "2", false},
                                          {"B2", "", "Text three", "2", "2", true}};
    // Each grouping splits the same three failures into calls: three single calls, one call of
    // three, then 1+2 and 2+1.
    const QList<QList<int>> groupings = {{1, 1, 1}, {3}, {1, 2}, {2, 1}};
    QByteArray firstRtf;
    for (const QList<int>& grouping : groupings) {
        SCOPED_TRACE(grouping.size());
        // Each grouping starts with no window and the flag set, so any difference between
        // groupings would show up in the report.
        qDeleteAll(windows);
        windows.clear();
        emptyFieldsHeading = true;
        MergeErrors errors([this] { return windows.isEmpty() ? nullptr : windows.last(); },
                           [this] { return newWindow(); }, &emptyFieldsHeading);
        qsizetype next = 0;
        for (const int size : grouping) {
            // mid(next, size) takes the next slice; for {1, 2} the calls get failure 0, then
            // failures 1 and 2.
            errors.AddMergeErrors(failures.mid(next, size));
            next += size;
        }
        ASSERT_EQ(windows.size(), 1);
        // The sink clears the flag once it has written the empty-fields heading.
        EXPECT_FALSE(emptyFieldsHeading);
        EXPECT_EQ(errorsText(), QStringLiteral("The following fields were empty due to errors:\n"
                                               "Chart Number\tCase Number\tMissing Field\n \n "
                                               "Record 1 of 2\nA1\t1\tText one\n"
                                               "A1\t1\tText two\n\nRecord 2 of 2\n"
                                               "B2\t\tText three\n"));
        // The RTF is compared byte for byte with the first grouping's, so grouping must not change
        // the formatting either.
        const QByteArray rtf = rich::RtfWriter::write(windows.last()->wpLetter->document());
        if (firstRtf.isEmpty())
            firstRtf = rtf;
        EXPECT_EQ(rtf, firstRtf);
    }
}

// A window that cannot be made loses only the failures that asked for it.
TEST_P(MergeRunTest, ARefusedMergeErrorsWindowIsAskedForAgainByTheNextFailure) {
    emptyFieldsHeading = true;
    // Counts the sink's requests for a new window; the first request gets null.
    int asked = 0;
    MergeErrors errors([this] { return windows.isEmpty() ? nullptr : windows.last(); },
                       [&]() -> TformChild* { return ++asked == 1 ? nullptr : newWindow(); },
                       &emptyFieldsHeading);
    errors.AddMergeErrors({{"A1", "1", "Text one", "1", "2", true},
                           {"B2", "", "Text two", "2", "2", true},
                           {"B2", "", "Text three", "2", "2", false}});
    // Two requests: the first failure is lost with the refused window, the second makes one, and
    // the third finds it through the first lambda.
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(errorsText(), QStringLiteral("The following patients did not print due to errors:\n"
                                           "Chart Number\tCase Number\tMissing Field\n \n "
                                           "Record 2 of 2\nB2\t\tText two\n"
                                           "B2\t\tText three\n"));
}

TEST_P(MergeRunTest, WithoutTheRuleEveryRecordPrintsWithTheFieldEmpty) {
    run(false);
    // Without the rule ZZ2 still prints with Case.Description empty, so there are three pages and
    // Bob's line ends after "case ".
    EXPECT_EQ(output.pageCount(), 3);
    EXPECT_EQ(output.plainText(), QStringLiteral("Dear Ann, case First case\nDear Bob, case \n"
                                                 "Dear Cy, case Only case"));
    EXPECT_TRUE(errorsText().startsWith(
        QStringLiteral("The following fields were empty due to errors:\n")));
    EXPECT_FALSE(emptyFieldsHeading);
}

TEST_P(MergeRunTest, APreviewLeavesOutButWritesNoErrors) {
    // A preview still applies NoPrintMissing (two pages) but never reaches the sink, so no window
    // is made.
    resolver->PreviewRun = true;
    run(true);
    EXPECT_EQ(output.pageCount(), 2);
    EXPECT_TRUE(windows.isEmpty());
}

// A field of another row of a table (the guarantor is a patient row) must not leave a later
// field of the record reading that row.
TEST_P(MergeRunTest, EachFieldReadsItsOwnRowWhateverTheFieldBeforeIt) {
    rich::Document t;
    QTextCursor c(t.textDocument());
    // Five fields, each followed by "/", so an empty field still shows as an empty slot between
    // slashes.
    for (const char* field : {"Patient.First Name", "Guarantor.First Name", "Patient.First Name",
                              "Case.Description", "Case.Case Number"}) {
        t.insertMergeField(c, QString::fromLatin1(field));
        c.insertText(QStringLiteral("/"));
    }
    rich::RtfWriter::save(t, templatePath);
    // ZZ1, ZZ3, ZZ1: the repeated first record shows that the rows read for the middle record do
    // not carry over.
    selection = {selection.first(), selection.last(), selection.first()};
    resolver->NoPrintMissing = false;
    // Runs with LastCaseMode off, then on; the same output document is reused, and the page count
    // of 3 shows each run starts it afresh.
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last);
        resolver->LastCaseMode = last;
        ASSERT_TRUE(
            merge_run::MergeRun(*resolver, templatePath, resolver->tblPatient, selection, output));
        // With LastCaseMode on, Ann's merge uses her second case (900002), whose guarantor reads
        // as Ann; with it off, the first case (900001) gives Cy as guarantor, yet the next Patient
        // field still reads Ann.
        const QString ann = last ? QStringLiteral("Ann/Ann/Ann/Second case/900002/")
                                 : QStringLiteral("Ann/Cy/Ann/First case/900001/");
        // Cy's guarantor slot is empty, and the third record repeats Ann's text exactly.
        EXPECT_EQ(output.plainText(), ann + QStringLiteral("\nCy//Cy/Only case/900003/\n") + ann);
        EXPECT_EQ(output.pageCount(), 3);
    }
}

// A batch hands its failures over when it ends (and a few times a second on the way), so the
// window takes them in one edit instead of one per failure; cancelled, it still hands them over.
TEST_P(MergeRunTest, ABatchWritesItsFailuresTogether) {
    rich::Document t;
    QTextCursor c(t.textDocument());
    // A field the patient table lacks, so every record fails and all three failures land in one
    // batch.
    t.insertMergeField(c, QStringLiteral("Patient.No Such Field"));
    rich::RtfWriter::save(t, templatePath);
    resolver->NoPrintMissing = false;
    QList<QList<MergeFailure>> calls;
    // Records every call, so the test can count how many times failures are handed over.
    resolver->AddMergeErrors = [&](const QList<MergeFailure>& failures) { calls << failures; };
    ASSERT_TRUE(
        merge_run::MergeRun(*resolver, templatePath, resolver->tblPatient, selection, output));
    // One call holding three failures, each starting its own record, numbered 1 to 3 in selection
    // order.
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls.first().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls.first()[i].recordNo, QString::number(i + 1));
        EXPECT_TRUE(calls.first()[i].newRecord);
    }
    calls.clear();
    EXPECT_FALSE(merge_run::MergeRun(*resolver, templatePath, resolver->tblPatient, selection,
                                     output, [](int record, int) { return record == 3; }));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().size(), 2);
}

TEST_P(MergeRunTest, CancelStopsBeforeTheRecordIsAdded) {
    const bool done = merge_run::MergeRun(*resolver, templatePath, resolver->tblPatient, selection,
                                          output, [](int record, int) { return record == 2; });
    EXPECT_FALSE(done);
    // The cancel check comes before record 2 is added, so only Ann's letter is in the output.
    EXPECT_EQ(output.plainText(), QStringLiteral("Dear Ann, case First case"));
    selection = {selection.first()};
    // After a cancelled run, a one-record run gives one page, so MergeRun replaces the output
    // rather than adding to it.
    ASSERT_TRUE(
        merge_run::MergeRun(*resolver, templatePath, resolver->tblPatient, selection, output));
    EXPECT_EQ(output.pageCount(), 1);
}

TEST_P(MergeRunTest, PrintsCopiesOfAPageRangeToPdf) {
    run(false);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = QDir(scratch.path()).filePath(QStringLiteral("merged.pdf"));
    printer.setOutputFileName(pdf);
    // Pages 2 to 3 in 2 copies gives 4 printed pages, and the return value counts them.
    EXPECT_EQ(merge_run::PrintPages(output, printer, 2, 3, 2), 4);
    QProcess text;
    // pdftotext writes to standard output ("-") and ends each page with a form feed.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput())
                                  .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 4);
    EXPECT_TRUE(pages.at(0).contains(QStringLiteral("Dear Bob")));
    EXPECT_TRUE(pages.at(1).contains(QStringLiteral("Dear Cy")));
    // Bob, Cy, Bob: the copies come as whole sets of the range, not as repeated pages.
    EXPECT_TRUE(pages.at(2).contains(QStringLiteral("Dear Bob")));
}

// LibreOffice reads the merged output saved as RTF: one letter per page.
TEST_P(MergeRunTest, LibreOfficeFindsOneLetterPerPage) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The test is skipped, not failed, on machines without the converter.
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    run(false);
    const QDir out(scratch.path());
    const QString rtf = out.filePath(QStringLiteral("merged.rtf"));
    rich::RtfWriter::save(output, rtf);
    QProcess convert;
    convert.start(soffice,
                  {QStringLiteral("-env:UserInstallation=") +
                       QUrl::fromLocalFile(out.filePath(QStringLiteral("profile"))).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                   QStringLiteral("--outdir"), out.filePath(QStringLiteral("lo")), rtf});
    // Start-up and conversion can be slow, so the wait is four minutes.
    ASSERT_TRUE(convert.waitForFinished(240000));
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {out.filePath(QStringLiteral("lo/merged.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput())
                                  .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // Three pages only if every page break in the RTF survives.
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages.at(0).contains(QStringLiteral("Dear Ann, case First case")));
    EXPECT_TRUE(pages.at(1).contains(QStringLiteral("Dear Bob, case")));
    EXPECT_TRUE(pages.at(2).contains(QStringLiteral("Dear Cy, case Only case")));
}

// Every test runs once per engine, and engineName labels each instance.
INSTANTIATE_TEST_SUITE_P(Engines, MergeRunTest, ::testing::Values(Engine::Local, Engine::Server),
                         engineName);

} // namespace
