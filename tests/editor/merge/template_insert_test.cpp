// Insert Template and the fill-in window, through the main window on the demo practice.
#include "editor/documents/form_child.h"
#include "editor/documents/form_select_data_field.h"
#include "editor/login/login_session.h"
#include "editor/merge/form_open_template.h"
#include "editor/merge/form_replace.h"
#include "editor/merge/merge_resolver.h"
#include "library/controls/cp_button.h"
#include "library/controls/cp_db_lookup_combo.h"
#include "library/controls/tab_list_box.h"
#include "library/data/skw_main_data.h"
#include "platform/help/help_hook.h"
#include "platform/richtext/document.h"
#include "platform/richtext/editor.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "tests/editor/main/main_window_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/engine_demos.h"
#include "tests/support/tab_list_checks.h"
#include "tests/support/typing.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The text a System.Template Fillin field merges to; the fill-in window selects these marks one at
// a time and replaces them.
const QString FillinMark = QStringLiteral("[Template Fillin]");

// The main window logged in to the demo practice's first practice, its tables as files or on
// the server (the test's parameter), which has three patients of our own: TPL1 with the cases
// 900001 and 900002, TPL2 with the case 900003 whose first insured is TPL1.
class InsertTemplate : public MainWindowFixture, public ::testing::WithParamInterface<Engine> {
protected:
    // Writes straight into the practice's patient and case tables. Both patients share a first
    // name and a birth date, and case 900003 belongs to TPL2 while naming TPL1 as its first
    // insured, which the Select Data Field test reads back.
    static void addOurPatients(const QString& practiceFolder) {
        db::Connection c;
        c.setPath(practiceFolder);
        db::Table patients(&c);
        patients.setTableName(QStringLiteral("ZVPAT"));
        patients.open();
        for (const auto& [chart, last] : {std::pair{"TPL1", "Template"}, {"TPL2", "Other"}}) {
            patients.append();
            patients.fieldByName("Chart Number").setAsString(chart);
            patients.fieldByName("Last Name").setAsString(last);
            patients.fieldByName("First Name").setAsString("Tess");
            patients.fieldByName("Date of Birth").setAsDate(QDate(1980, 5, 17));
            patients.post();
        }
        db::Table cases(&c);
        cases.setTableName(QStringLiteral("ZVCAS"));
        cases.open();
        for (const auto& [chart, number, description, insured] :
             {std::tuple{"TPL1", 900001, "Knee", "TPL1"},
              {"TPL1", 900002, "Shoulder", "TPL1"},
              {"TPL2", 900003, "Back", "TPL1"}}) {
            cases.append();
            cases.fieldByName("Chart Number").setAsString(chart);
            cases.fieldByName("Case Number").setAsInteger(number);
            cases.fieldByName("Description").setAsString(description);
            cases.fieldByName("Insured #1").setAsString(insured);
            cases.post();
        }
    }
    // The answerer's timer needs the application before the fixture is made.
    static void SetUpTestSuite() { app(); }

    void SetUp() override {
        MainWindowFixture::SetUp();
        // The demo is given addOurPatients, so its practice holds the TPL patients the tests pick.
        demo = SmallDemos::get(GetParam(), addOurPatients);
        ASSERT_TRUE(demo);
        placeFile(QStringLiteral("Zv.exe"));
        // The practice on the server is opened in client/server mode, as the workstation last
        // connected.
        if (GetParam() == Engine::Server)
            placeFile(QStringLiteral("LastCon.cfg"), "[Connection]\r\nType=Remote\r\n");
        // The root data path tells the main window where the demo lives.
        RegWriteString(sys::RegistryRoot::CurrentUser, "Software\\Clinova", "Root Data Path",
                       demo->rootFolder());
        window = makeWindow({QString(), practice(), "ADMIN", "ADMIN001"});
        window->show();
        // On failure, the message texts shown during login explain why no data is available.
        ASSERT_TRUE(window->DataAvailable) << texts().join('|').toStdString();
        // The connection must be remote only for the server engine, so each parameter really tests
        // its own engine.
        ASSERT_EQ(formSkwMainData()->AdsConnection.remote(), GetParam() == Engine::Server);
        // Clears the login's messages, so each test sees only its own.
        messages.clear();
    }
    void TearDown() override {
        // The fill-in window is a single instance that outlives its test unless deleted here.
        if (auto* fillIn = TformReplace::Instance())
            delete fillIn;
        if (window)
            for (QMdiSubWindow* sub : window->MdiArea()->subWindowList())
                if (auto* child = qobject_cast<TformChild*>(sub->widget()))
                    child->Modified = false;
        window.reset();
        // Deferred deletions run before the template files are removed, so nothing still holds
        // them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString& file : written)
            QFile::remove(file);
        MainWindowFixture::TearDown();
    }

    static QString practice() { return demo->practiceFolder(0); }
    static QString templateFolder() { return practice() + QStringLiteral("/SkwData/Template"); }

    // A template of bold 14-point paragraphs in which "{{Category.Field}}" is a merge field;
    // without pages it lacks the page-count variable.
    void writeTemplate(const QString& title, const QStringList& paragraphs, bool pages = true) {
        rich::Document doc;
        QTextCursor cursor(doc.textDocument());
        QTextCharFormat bold;
        bold.setFontFamilies({QStringLiteral("Arial")});
        bold.setFontPointSize(14);
        bold.setFontWeight(QFont::Bold);
        cursor.setCharFormat(bold);
        // Captures the name between double braces, so "{{Case.Description}}" yields
        // "Case.Description".
        static const QRegularExpression field(QStringLiteral("\\{\\{([^}]+)\\}\\}"));
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            if (i > 0)
                cursor.insertBlock(QTextBlockFormat(), bold);
            qsizetype at = 0;
            for (auto it = field.globalMatch(paragraphs[i]); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                // The literal text between the previous field and this one goes in first, in the
                // bold format.
                cursor.insertText(paragraphs[i].mid(at, m.capturedStart() - at), bold);
                doc.insertMergeField(cursor, m.captured(1));
                at = m.capturedEnd();
            }
            // The text after the last field; a paragraph with no fields goes in whole here.
            cursor.insertText(paragraphs[i].mid(at), bold);
        }
        doc.variables().set(QStringLiteral("title"), title);
        doc.variables().set(QStringLiteral("subject"), QStringLiteral("Test"));
        doc.variables().set(QStringLiteral("comment"), QStringLiteral("[[[1/2/2025 Tester"));
        // Without this variable, inserting the template fails with "Missing Data" (see
        // RefusalsInsertNothing).
        if (pages)
            doc.variables().set(QStringLiteral("totalpages"), QStringLiteral("1"));
        // Named by its title and recorded in written, so TearDown removes it.
        const QString path = templateFolder() + u'/' + title + QStringLiteral(".skd");
        rich::RtfWriter::save(doc, path);
        written << path;
    }

    // A document window holding "Before After" with the caret after "Before ".
    TformChild* documentWithCaret() {
        window->sbtnNewClick();
        TformChild* child = window->ActiveChild();
        QTest::keyClicks(child->wpLetter, QStringLiteral("Before After"));
        QTextCursor caret = child->wpLetter->textCursor();
        // 7 is the length of "Before ", so inserted text lands between the two words.
        caret.setPosition(7);
        child->wpLetter->setTextCursor(caret);
        return child;
    }

    static void selectTemplate(TformOpenTemplate& picker, const QString& title) {
        for (int row = 0; row < picker.lbFiles->count(); ++row)
            if (picker.lbFiles->item(row)->text().startsWith(title + u'\t'))
                picker.lbFiles->setCurrentRow(row);
        // Inside a void helper this ASSERT returns only from it; the caller's dialog answer goes
        // on.
        ASSERT_TRUE(picker.lbFiles->currentItem()) << title.toStdString();
    }
    // The chart typed, its last case shown at once by Tab, then the case typed over.
    static void chooseChartAndCase(TformOpenTemplate& picker, const QString& chart,
                                   const QString& caseNumber) {
        // Setting the chart starts TimerChart; the Tab press runs the chart lookup at once and
        // stops the timer.
        picker.lucChartNumber->setText(chart);
        ASSERT_TRUE(picker.TimerChart->isActive());
        QTest::keyClick(picker.lucChartNumber->editor(), Qt::Key_Tab);
        ASSERT_FALSE(picker.TimerChart->isActive());
        ASSERT_TRUE(picker.lucCaseNumber->isEnabled());
        picker.lucCaseNumber->setText(caseNumber);
    }
    // Answers the picker: that template for that chart and case, then Insert.
    void pick(const QString& title, const QString& chart, const QString& caseNumber) {
        // Queued for the next dialog that opens, so it must be set up before the action that opens
        // the picker.
        dialogs.then([=](QDialog& dialog) {
            auto& picker = static_cast<TformOpenTemplate&>(dialog);
            selectTemplate(picker, title);
            chooseChartAndCase(picker, chart, caseNumber);
            clickButton(dialog, "btnInsert");
            // If Insert was refused the picker is still open; rejecting it lets the triggering
            // action return.
            if (dialog.isVisible())
                dialog.reject();
        });
    }

    static QString text(TformChild* child) { return child->wpLetter->document().plainText(); }
    int documentCount() const { return int(window->MdiArea()->subWindowList().size()); }

    // Shared by all tests and set again in each SetUp from SmallDemos.
    static inline const tools::DemoPractice* demo = nullptr;
    std::unique_ptr<TformSKWMain> window;
    // Answers modal dialogs in the order the handlers were queued, and counts dialogs that had no
    // handler.
    DialogAnswerer dialogs;
    // Template files this test wrote, removed in TearDown.
    QStringList written;
};

TEST_P(InsertTemplate, MergedTextGoesToTheCaretWithItsFormat) {
    writeTemplate(QStringLiteral("Case Note"),
                  {QStringLiteral("Dear {{Patient.Last Name}}, case {{Case.Description}}.")});
    TformChild* child = documentWithCaret();
    ASSERT_TRUE(window->Template1->isEnabled());
    dialogs.then([](QDialog& dialog) {
        auto& picker = static_cast<TformOpenTemplate&>(dialog);
        // The title begins with two spaces, and the comparison keeps them.
        EXPECT_EQ(picker.windowTitle(), "  Insert Template");
        // Insert stays disabled until a template, a chart and a case are all chosen; at first only
        // the template is missing too.
        EXPECT_FALSE(picker.btnInsert->isEnabled());
        EXPECT_FALSE(picker.lucCaseNumber->isEnabled());
        selectTemplate(picker, QStringLiteral("Case Note"));
        picker.lucChartNumber->setText(QStringLiteral("TPL1"));
        // The case follows the chart after a wait of 600 ms, with the chart's last case.
        EXPECT_EQ(picker.TimerChart->interval(), 600);
        EXPECT_TRUE(picker.TimerChart->isActive());
        EXPECT_FALSE(picker.btnInsert->isEnabled());
        // Calls the timer's slot directly rather than waiting the 600 ms.
        picker.TimerChartTimer();
        EXPECT_TRUE(picker.lucCaseNumber->isEnabled());
        // The chart's last case is 900002; it is typed over to 900001 below, so the merge uses
        // Knee.
        EXPECT_EQ(picker.lucCaseNumber->text(), "900002");
        EXPECT_EQ(picker.labBirthDate->text(), "5/17/1980");
        EXPECT_EQ(picker.labPatientName->text(), "Template, Tess");
        EXPECT_TRUE(picker.btnInsert->isEnabled());
        picker.lucCaseNumber->setText(QStringLiteral("900001"));
        clickButton(dialog, "btnInsert");
    });
    window->Template1->trigger();
    EXPECT_TRUE(dialogs.allUsed());
    EXPECT_EQ(dialogs.unexpected(), 0);
    EXPECT_TRUE(texts().isEmpty()) << texts().join('|').toStdString();
    // The template has no space after its period, so the merged text runs straight into "After".
    EXPECT_EQ(text(child), "Before Dear Template, case Knee.After");
    // The chart and case used for the merge are stored on the document window.
    EXPECT_EQ(child->MergeChartNumber, "TPL1");
    EXPECT_EQ(child->MergeCaseNumber, "900001");
    EXPECT_EQ(documentCount(), 1); // no Merge Errors document
    EXPECT_EQ(TformReplace::Instance(), nullptr);
    // The caret stands after the inserted text; the text keeps the template's format.
    EXPECT_EQ(child->wpLetter->textCursor().position(), 32);
    QTextCursor at(child->wpLetter->document().textDocument());
    // Position 12 lies in the inserted text, and position 3 in the typed "Before", which keeps its
    // plain weight.
    at.setPosition(12);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(at.charFormat().fontPointSize(), 14);
    at.setPosition(3);
    EXPECT_NE(at.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(child->Modified);
}

TEST_P(InsertTemplate, ACaseThatCanBeNoNumberMatchesNothing) {
    writeTemplate(QStringLiteral("Case Note"), {QStringLiteral("{{Case.Description}}")});
    documentWithCaret();
    dialogs.then([](QDialog& dialog) {
        auto& picker = static_cast<TformOpenTemplate&>(dialog);
        selectTemplate(picker, QStringLiteral("Case Note"));
        chooseChartAndCase(picker, QStringLiteral("TPL1"), QStringLiteral("900001"));
        QLineEdit* box = picker.lucCaseNumber->editor();
        // Each string that cannot be a case number stays typed as it is; the dialog is then
        // rejected, so nothing is merged and no message appears.
        for (const QString& typed : notANumber()) {
            typeOver(box, typed);
            EXPECT_EQ(box->text(), typed);
        }
        dialog.reject();
    });
    window->Template1->trigger();
    EXPECT_TRUE(dialogs.allUsed());
    EXPECT_TRUE(texts().isEmpty()) << texts().join('|').toStdString();
}

TEST_P(InsertTemplate, RefusalsInsertNothing) {
    TformChild* child = documentWithCaret();
    const QString before = text(child);
    const QString practicePath = child->DataPath;

    // No Template folder, then an empty one.
    QTemporaryDir elsewhere;
    // The template folder is looked up under the document window's DataPath, so pointing it at an
    // empty folder shows the refusals.
    child->DataPath = elsewhere.path();
    window->Template1->trigger();
    QDir().mkpath(elsewhere.filePath(QStringLiteral("SkwData/Template")));
    window->Template1->trigger();
    // Both a missing folder and an empty one give the same message, and no picker opens.
    EXPECT_EQ(texts(), QStringList(2, QStringLiteral("Templates have not been created.")));
    EXPECT_EQ(dialogs.answered() + dialogs.unexpected(), 0);
    child->DataPath = practicePath;

    // A chart with another patient's case stays in the picker.
    messages.clear();
    writeTemplate(QStringLiteral("Pair"), {QStringLiteral("{{Patient.Last Name}}")});
    dialogs.then([this](QDialog& dialog) {
        auto& picker = static_cast<TformOpenTemplate&>(dialog);
        selectTemplate(picker, QStringLiteral("Pair"));
        // Case 900003 belongs to TPL2, so Insert is refused with ChooseChartAndCase and the picker
        // stays open.
        chooseChartAndCase(picker, QStringLiteral("TPL1"), QStringLiteral("900003"));
        clickButton(dialog, "btnInsert");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(texts(), QStringList{ChooseChartAndCase});
        dialog.reject();
    });
    window->Template1->trigger();
    EXPECT_TRUE(dialogs.allUsed());

    // A template without its page count.
    messages.clear();
    // pages=false leaves out the page-count variable, so the insertion is refused with an error
    // and the document is not changed.
    writeTemplate(QStringLiteral("Old"), {QStringLiteral("{{Patient.Last Name}}")}, false);
    pick(QStringLiteral("Old"), QStringLiteral("TPL1"), QStringLiteral("900001"));
    window->Template1->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Missing Data.  Please Open and Save the template to update.");
    EXPECT_EQ(messages[0].type, wid::MsgType::Error);
    EXPECT_EQ(text(child), before);
    EXPECT_EQ(documentCount(), 1);
    EXPECT_EQ(dialogs.unexpected(), 0);
}

TEST_P(InsertTemplate, AMissingFieldIsReportedInTheMergeErrorsDocument) {
    writeTemplate(QStringLiteral("Broken"),
                  {QStringLiteral("Name {{Patient.Last Name}}{{Patient.No Such Field}} end")});
    TformChild* child = documentWithCaret();
    pick(QStringLiteral("Broken"), QStringLiteral("TPL2"), QStringLiteral("900003"));
    window->Template1->trigger();
    EXPECT_EQ(texts(), QStringList{"Some of the data fields for this template were empty.\rSee "
                                   "the Merge Errors document for specific information."});
    // Patient.Last Name merges as "Other" and the missing field merges empty, so "Other" runs into
    // " end".
    EXPECT_EQ(text(child), "Before Name Other endAfter");
    ASSERT_EQ(documentCount(), 2);
    // The report window is made without taking focus from the document being edited.
    EXPECT_EQ(window->ActiveChild(), child);
    TformChild* errors = nullptr;
    for (QMdiSubWindow* sub : window->MdiArea()->subWindowList())
        if (sub->widget() != child)
            errors = qobject_cast<TformChild*>(sub->widget());
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors->windowTitle(), "Merge Errors");
    const QString report = text(errors);
    EXPECT_TRUE(report.startsWith("The following fields were empty due to errors:"))
        << report.toStdString();
    EXPECT_TRUE(report.contains("Record 1 of 1")) << report.toStdString();
    // The case column holds 900003, yet the message reads "No case selected", because the field is
    // looked up in the patient table.
    EXPECT_TRUE(report.contains("TPL2\t900003\tNo case selected.  Field: Patient.No Such Field"))
        << report.toStdString();
    // The main window's flag is cleared once the empty-fields heading is written.
    EXPECT_FALSE(window->EmptyFieldsHeading);
}

// Like the merge run, the report asks for the New Document permission before it is made.
TEST_P(InsertTemplate, TheMergeErrorsDocumentAsksForItsPermission) {
    writeTemplate(QStringLiteral("Broken twice"),
                  {QStringLiteral("Name {{Patient.No Such Field}}{{Patient.Nor This}} end")});
    TformChild* child = documentWithCaret();
    pick(QStringLiteral("Broken twice"), QStringLiteral("TPL2"), QStringLiteral("900003"));
    // A user whose level may not make new documents; the warning's OK keeps it so.
    CurrentAccessLevel = 3;
    RefusePermissions();
    dialogs.then([](QDialog& warning) {
        EXPECT_EQ(warning.objectName(), "frmSecWarning");
        clickButton(warning, "btnOK");
    });
    window->Template1->trigger();
    EXPECT_TRUE(dialogs.allUsed());
    EXPECT_EQ(dialogs.unexpected(), 0) << "asked once";
    // Both failing fields merge empty, leaving two spaces between "Name" and "end".
    EXPECT_EQ(text(child), "Before Name  endAfter");
    EXPECT_EQ(documentCount(), 1) << "no Merge Errors document";
    // Restores the session's level and permissions for the tests that follow.
    ResetSession();
}

TEST_P(InsertTemplate, TheFillInWindowWalksTheMarks) {
    writeTemplate(QStringLiteral("Blanks"), {QStringLiteral("Findings: {{System.Template Fillin}}"),
                                             QStringLiteral("Plan: {{System.Template Fillin}}")});
    TformChild* child = documentWithCaret();
    pick(QStringLiteral("Blanks"), QStringLiteral("TPL1"), QStringLiteral("900001"));
    window->Template1->trigger();
    EXPECT_TRUE(texts().isEmpty()) << texts().join('|').toStdString();
    // A QPointer turns null once the window is deleted, which the end of the test checks.
    QPointer<TformReplace> fillIn = TformReplace::Instance();
    ASSERT_TRUE(fillIn);
    EXPECT_EQ(fillIn->windowTitle(), "Template - Fill In The Blank");
    EXPECT_TRUE(fillIn->isVisible());
    EXPECT_FALSE(fillIn->isModal());
    EXPECT_EQ(fillIn->Child(), child);
    const QTextCursor first = child->wpLetter->textCursor();
    EXPECT_EQ(first.selectedText(), FillinMark);
    // 17 = 7 for "Before " + 10 for "Findings: ".
    EXPECT_EQ(first.selectionStart(), 17); // "Before Findings: "

    fillIn->edReplace->setText(QStringLiteral("a torn meniscus"));
    // Replace writes the text over the selected mark, selects the next mark, and selects the typed
    // text so it can be typed over.
    QTest::mouseClick(fillIn->btnReplace, Qt::LeftButton);
    EXPECT_EQ(child->wpLetter->textCursor().selectedText(), FillinMark);
    EXPECT_EQ(fillIn->edReplace->selectedText(), "a torn meniscus");
    fillIn->edReplace->setText(QStringLiteral("rest"));
    QTest::mouseClick(fillIn->btnReplace, Qt::LeftButton);
    // The last Replace finds no more marks, reports it and closes the window; the window is
    // deleted later by a deferred delete.
    EXPECT_EQ(texts(), QStringList{"All Blanks filled in."});
    // The two template paragraphs are separated by a newline in the plain text.
    EXPECT_EQ(text(child), "Before Findings: a torn meniscus\nPlan: restAfter");
    EXPECT_FALSE(child->wpLetter->textCursor().hasSelection());
    EXPECT_EQ(TformReplace::Instance(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(fillIn);
}

TEST_P(InsertTemplate, FindNextSkipsAMarkAndANewInsertionReplacesTheWindow) {
    writeTemplate(QStringLiteral("Blanks"), {QStringLiteral("A {{System.Template Fillin}} B "
                                                            "{{System.Template Fillin}}")});
    TformChild* child = documentWithCaret();
    pick(QStringLiteral("Blanks"), QStringLiteral("TPL1"), QStringLiteral("900001"));
    window->Template1->trigger();
    QPointer<TformReplace> first = TformReplace::Instance();
    ASSERT_TRUE(first);
    pick(QStringLiteral("Blanks"), QStringLiteral("TPL1"), QStringLiteral("900001"));
    // The second insertion runs while the first mark is still selected in the document.
    window->Template1->trigger();
    QPointer<TformReplace> second = TformReplace::Instance();
    ASSERT_TRUE(second);
    // A new fill-in window replaces the first, which is deleted later.
    EXPECT_NE(first, second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    // The second template took the place of the selected mark, as typing would.
    EXPECT_EQ(text(child),
              "Before A A [Template Fillin] B [Template Fillin] B [Template Fillin]After");

    // Find Next moves over the marks without changing them, and ends like Replace.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(second->btnFindNext, Qt::LeftButton);
    EXPECT_TRUE(texts().isEmpty());
    // The marks sit at 11, 31 and 51; the second window starts on 11, and two presses of Find Next
    // reach 51.
    EXPECT_EQ(child->wpLetter->textCursor().selectionStart(), 51);
    QTest::mouseClick(second->btnFindNext, Qt::LeftButton);
    EXPECT_EQ(texts(), QStringList{"All Blanks filled in."});
    // Find Next replaced nothing, so all three marks remain.
    EXPECT_EQ(child->wpLetter->document().plainText().count(FillinMark), 3);

    // The window goes with its document window.
    pick(QStringLiteral("Blanks"), QStringLiteral("TPL1"), QStringLiteral("900001"));
    window->Template1->trigger();
    QPointer<TformReplace> third = TformReplace::Instance();
    ASSERT_TRUE(third);
    child->Modified = false;
    // Closes the active document window; Modified was cleared so no save prompt appears.
    window->CloseDocument1Click();
    // Two passes are needed: deleting the document window leads to a further deferred deletion of
    // the fill-in window.
    for (int i = 0; i < 2; ++i) // the document window, then the fill-in window
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(third);
}

TEST_P(InsertTemplate, PickerDeletesAskingFirstAndWidensForFileNames) {
    writeTemplate(QStringLiteral("Doomed"), {QStringLiteral("x")});
    TformChild* child = documentWithCaret();
    // Built directly, with no Insert Template action, so its list, help and layout can be checked
    // on their own.
    TformOpenTemplate picker(&formSkwMainData()->AdsConnection, child);
    picker.SetDataPath(practice());
    // The Help button must report this context, checked at the end.
    picker.HelpContext = 9;
    picker.FillTemplateList();
    const int count = picker.lbFiles->count();
    // The columns are sized in average characters: a title of 20 shows whole.
    EXPECT_EQ(picker.lbFiles->ColWidthCalc(), TWidthCalc::wcAverageChar);
    EXPECT_GE(picker.lbFiles->ColumnPixels(0),
              picker.lbFiles->fontMetrics().averageCharWidth() * 15);
    selectTemplate(picker, QStringLiteral("Doomed"));

    // The confirmation is asked for both Delete presses; answering No leaves the list and the file
    // as they were.
    answer = QMessageBox::No;
    QTest::keyClick(picker.lbFiles, Qt::Key_Delete);
    EXPECT_EQ(picker.lbFiles->count(), count);
    answer = QMessageBox::Yes;
    QTest::keyClick(picker.lbFiles, Qt::Key_Delete);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "Are you sure you want to delete this file?");
    EXPECT_EQ(messages[1].type, wid::MsgType::Information);
    EXPECT_EQ(picker.lbFiles->count(), count - 1);
    EXPECT_FALSE(QFile::exists(templateFolder() + QStringLiteral("/Doomed.skd")));
    // With the selected template deleted, Insert is disabled again.
    EXPECT_FALSE(picker.btnInsert->isEnabled());

    // A double-click without a chart is refused like Insert.
    messages.clear();
    answer = QMessageBox::Ok;
    picker.lbFiles->setCurrentRow(0);
    // The double-click takes the Insert path, so with no chart chosen it gives the same refusal.
    emit picker.lbFiles->itemDoubleClicked(picker.lbFiles->item(0));
    EXPECT_EQ(texts(), QStringList{ChooseChartAndCase});

    // On the check box's mark: the box stretches across the dialog.
    const QPoint checkBoxMark(6, picker.cbShowFileNames->height() / 2);
    // The columns take their longest texts (the demo's subjects and file names are long): the
    // list shows the first three whole, and with the file names all four.
    picker.show();
    QApplication::processEvents();
    const QPoint at = picker.pos();
    // An empty result means no cell in the first three columns is cut off.
    EXPECT_EQ(cutCells(picker.lbFiles, 3), "");
    EXPECT_GE(picker.width(), 528);
    const int narrow = picker.lbFiles->width();
    EXPECT_GE(narrow, 381);
    QTest::mouseClick(picker.cbShowFileNames, Qt::LeftButton, {}, checkBoxMark);
    QApplication::processEvents();
    EXPECT_EQ(cutCells(picker.lbFiles, 4), "");
    EXPECT_GE(picker.width(), 620);
    EXPECT_GE(picker.lbFiles->width(), 475);
    // Showing the file names widens the dialog and moves it left by 54 pixels.
    EXPECT_EQ(picker.pos().x(), at.x() - 54);
    QTest::mouseClick(picker.cbShowFileNames, Qt::LeftButton, {}, checkBoxMark);
    // Hiding them again restores both the list's width and the dialog's position.
    EXPECT_EQ(picker.lbFiles->width(), narrow);
    EXPECT_EQ(picker.pos().x(), at.x());

    help::HookHelpSystem hook(root.filePath(QStringLiteral("Scrivora.chm")));
    // The opener is replaced so no help viewer starts; it is reset to empty right after.
    help::HookHelpSystem::SetOpenerForTesting([](const QUrl&) { return true; });
    QTest::mouseClick(picker.btnHelp, Qt::LeftButton);
    help::HookHelpSystem::SetOpenerForTesting({});
    EXPECT_EQ(hook.lastTopic(), 9);
    picker.reject();
}

// A data field put into a document by Select Data Field is saved with its name and merges
// again when the document is read back.
TEST_P(InsertTemplate, SelectDataFieldInsertsAFieldThatMergesAfterSaving) {
    window->sbtnNewClick();
    TformChild* child = window->ActiveChild();
    window->mniInsertField->trigger();
    TformSelectDataField* fields = TformSelectDataField::Instance();
    ASSERT_NE(fields, nullptr);
    QStringList outline;
    for (int i = 0; i < fields->olFileOutline->topLevelItemCount(); ++i)
        outline << fields->olFileOutline->topLevelItem(i)->text(0);
    // Patient and the two custom categories come first, and the rest follow in alphabetical order.
    EXPECT_EQ(outline, (QStringList{"Patient",
                                    "Patient Custom",
                                    "Case Custom",
                                    "Assigned Provider",
                                    "Attorney",
                                    "Case",
                                    "Diagnosis 1",
                                    "Diagnosis 2",
                                    "Diagnosis 3",
                                    "Diagnosis 4",
                                    "Employer",
                                    "Facility",
                                    "Guarantor",
                                    "Insurance Carrier #1",
                                    "Insurance Carrier #2",
                                    "Insurance Carrier #3",
                                    "Insured #1",
                                    "Insured #2",
                                    "Insured #3",
                                    "Practice",
                                    "Primary Care Provider",
                                    "Referral Source",
                                    "Referring Provider",
                                    "System"}));

    // The demo's practice file has more fields than the fixed list.
    auto listed = [&](const QString& category) {
        fields->olFileOutline->setCurrentItem(
            fields->olFileOutline->findItems(category, Qt::MatchExactly).value(0));
        QStringList names;
        for (int i = 0; i < fields->lbFields->count(); ++i)
            names << fields->lbFields->item(i)->text();
        return names;
    };
    // Unsorted, the fields keep the order of the demo's practice file, which has more fields than
    // the fixed list.
    fields->ckSortedFields->setChecked(false);
    EXPECT_EQ(
        listed(QStringLiteral("Practice")),
        (QStringList{"Practice Name", "Street 1", "Street 2", "City", "State", "Zip Code", "Phone",
                     "Extension", "Fax", "Practice Type", "Federal Tax ID", "Extra 1", "Extra 2"}));
    EXPECT_EQ(listed(QStringLiteral("System")),
              (QStringList{"Long Date", "Numeric Date", "Time", "Template Fillin"}));
    // Sorted, the same category lists its names in ascending order.
    fields->ckSortedFields->setChecked(true);
    const QStringList insured = listed(QStringLiteral("Insured #1"));
    QStringList sorted = insured;
    sorted.sort();
    EXPECT_EQ(insured, sorted);

    help::HookHelpSystem hook(root.filePath(QStringLiteral("Scrivora.chm")));
    help::HookHelpSystem::SetOpenerForTesting([](const QUrl&) { return true; });
    // F1 anywhere in the window, as its Help button.
    QAction* f1 = nullptr;
    // F1 is an action on the window, not on one control, so it is looked up by its shortcut.
    for (QAction* action : fields->actions())
        if (action->shortcut() == QKeySequence(Qt::Key_F1))
            f1 = action;
    ASSERT_NE(f1, nullptr);
    f1->trigger();
    help::HookHelpSystem::SetOpenerForTesting({});
    EXPECT_EQ(hook.lastTopic(), 26);

    fields->olFileOutline->setCurrentItem(
        fields->olFileOutline->findItems(QStringLiteral("Insured #1"), Qt::MatchExactly).value(0));
    const auto found =
        fields->lbFields->findItems(QStringLiteral("Chart Number"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    fields->lbFields->setCurrentItem(found.first());
    QTest::mouseClick(fields->btnOk, Qt::LeftButton);
    // Shown in brackets with underscores for spaces and followed by a space, while the stored name
    // keeps its spaces.
    EXPECT_EQ(text(child), "[Insured_#1.Chart_Number] ");
    ASSERT_EQ(child->wpLetter->document().mergeFields().size(), 1);
    EXPECT_EQ(child->wpLetter->document().mergeFields()[0].name, "Insured #1.Chart Number");

    // Saved and read back, the field merges with the case's first insured.
    const QString path = root.filePath(QStringLiteral("insured.skd"));
    child->wpLetter->saveRtf(path);
    rich::Document reread;
    // Reading the saved file back must keep the field as a merge field with its name.
    rich::RtfReader::load(path, reread);
    ASSERT_EQ(reread.mergeFields().size(), 1);
    EXPECT_EQ(reread.mergeFields()[0].name, "Insured #1.Chart Number");
    db::Connection connection;
    connection.setPath(practice());
    MergeResolver resolver(&connection);
    resolver.DataPath = practice();
    resolver.OpenPracticeTables();
    resolver.CaseMode = resolver.SingleMode = true;
    // FindCase moves tblCase onto case 900003 of TPL2; the modes set above let MergeText read
    // fields of that case.
    ASSERT_TRUE(MergeResolver::FindCase(QStringLiteral("900003"), QStringLiteral("TPL2"),
                                        resolver.tblCase));
    reread.merge([&](const QString& name) { return resolver.MergeText(name).trimmed(); });
    // The case's first insured is TPL1; trimmed() removes the field value's padding, leaving the
    // document's own trailing space.
    EXPECT_EQ(reread.plainText(), "TPL1 ");
    // MissingField stays false, so the name read back matched a real field.
    EXPECT_FALSE(resolver.MissingField);
}

// Every test runs once per engine, with the main window connected locally or to the server.
INSTANTIATE_TEST_SUITE_P(Engines, InsertTemplate, ::testing::Values(Engine::Local, Engine::Server),
                         engineName);

} // namespace
