// The main window's Print command on a document window, printed to PDF.
#include "editor/documents/form_child.h"
#include "library/data/cp_data_module.h"
#include "library/data/cp_table.h"
#include "library/data/skw_main_data.h"
#include "main_window_fixture.h"
#include "platform/db/dictionary.h"
#include "platform/db/field.h"
#include "platform/richtext/document.h"
#include "platform/richtext/editor.h"
#include "tests/support/dialog_answerer.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextCursor>

namespace {

// Uses no practice, so the window starts with its data functions off.
class PrintCommand : public MainWindowFixture {};

// pdftotext writes to standard output with a form feed after each page. SkipEmptyParts drops the
// empty piece after the last feed. If the tool cannot start or takes longer than 20 seconds, the
// result is an empty list.
QStringList pdfPages(const QString& pdf) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!text.waitForFinished(20000))
        return {};
    return QString::fromUtf8(text.readAllStandardOutput())
        .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
}

// The main window on a practice of its own (the practice program in the program folder), whose
// options ask for the print audit.
class PrintWithData : public PracticeWindowFixture {
protected:
    // The base practice has no options table, so ZVOPT is made here with one row in which only
    // "ARRA Audit" is set. The PDF path lies under root, so it is removed with root.
    void SetUp() override {
        PracticeWindowFixture::SetUp();
        db::Connection c;
        c.setPath(practice);
        db::Table options(&c);
        options.setTableName(QStringLiteral("ZVOPT"));
        options.createFieldDefs() = {
            {QStringLiteral("Auto Log Off"), db::FieldType::Logical},
            {QStringLiteral("Log Off Min"), db::FieldType::Integer},
            {QStringLiteral("Use ENTER for next Field"), db::FieldType::Logical},
            {QStringLiteral("ARRA Audit"), db::FieldType::Logical}};
        options.createTable();
        options.open();
        options.append();
        options.fieldByName("ARRA Audit").setValue(true);
        options.post();
        pdf = root.filePath(QStringLiteral("printed.pdf"));
    }
    // The audit table is created empty. The test that leaves it out checks the report given when
    // the audit row cannot be written.
    void createAuditTable() {
        db::Connection c;
        c.setPath(practice);
        db::Table audit(&c);
        audit.setTableName(QStringLiteral("zvAUDM"));
        audit.createFieldDefs() = {{QStringLiteral("Table"), db::FieldType::Char, 10},
                                   {QStringLiteral("User"), db::FieldType::Char, 10},
                                   {QStringLiteral("Action"), db::FieldType::Char, 10},
                                   {QStringLiteral("JqxApplication"), db::FieldType::Integer},
                                   {QStringLiteral("Date Modified"), db::FieldType::TimeStamp},
                                   {QStringLiteral("Chart Number"), db::FieldType::Char, 8},
                                   {QStringLiteral("Details"), db::FieldType::Char, 100}};
        audit.createTable();
    }
    // Details come back in table order. The table is opened, so this is called only in tests that
    // created it.
    QStringList auditDetails() {
        db::Connection c;
        c.setPath(practice);
        db::Table audit(&c);
        audit.setTableName(QStringLiteral("zvAUDM"));
        audit.open();
        QStringList out;
        for (audit.first(); !audit.eof(); audit.next())
            out << audit.fieldByName("Details").asString();
        return out;
    }
    // A two-page document whose first page is selected.
    TformChild* twoPages(TformSKWMain& window) {
        TformChild* child = window.NewDocument();
        QTextCursor c(child->wpLetter->document().textDocument());
        c.insertText(QStringLiteral("Selected words"));
        rich::Document::insertPageBreak(c);
        c.insertText(QStringLiteral("Second page"));
        QTextCursor selection(child->wpLetter->document().textDocument());
        // The cursor has to be set on the editor; changing the local cursor alone would leave the
        // editor without a selection.
        selection.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor, 2);
        child->wpLetter->setTextCursor(selection);
        return child;
    }
    void printTo(TformSKWMain& window, TformSKWMain::PrintRequest::Range range) {
        window.RunPrintDialog = [this, range](QPrinter& printer,
                                              TformSKWMain::PrintRequest& request) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            request.range = range;
            return true;
        };
    }

    QString pdf;
};

TEST_F(PrintWithData, SelectionPrintsOnlyTheSelectedTextAndWritesItsAuditRow) {
    createAuditTable();
    auto window = makeWindow();
    ASSERT_TRUE(window->DataAvailable);
    TformChild* child = twoPages(*window);
    printTo(*window, TformSKWMain::PrintRequest::Selection);
    messages.clear();
    // The messages were cleared just before this call, so only messages from printing are checked.
    window->sbtnPrintClick();
    EXPECT_TRUE(texts().isEmpty()) << texts().join('|').toStdString();
    // A selection print gives one page that has the selected words but not the second page's text.
    // Afterwards the audit holds one row, and the editor still shows the selection.
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages.first().contains(QStringLiteral("Selected words")));
    EXPECT_FALSE(pages.first().contains(QStringLiteral("Second page")));
    EXPECT_EQ(auditDetails(), QStringList{QStringLiteral("Print Notes: selection only")});
    EXPECT_TRUE(child->wpLetter->textCursor().hasSelection());
}

TEST_F(PrintWithData, AnAuditRowThatCannotBeWrittenIsReportedAfterPrinting) {
    // No audit table in the practice.
    auto window = makeWindow();
    ASSERT_TRUE(window->DataAvailable);
    twoPages(*window);
    printTo(*window, TformSKWMain::PrintRequest::AllPages);
    messages.clear();
    // Printing still finishes, with both pages in the PDF. The failed audit write then gives
    // exactly one message.
    window->sbtnPrintClick();
    EXPECT_EQ(pdfPages(pdf).size(), 2);
    EXPECT_EQ(texts(), QStringList{QStringLiteral(
                           "The document was printed, but the print audit could not be written.")});
}

TEST_F(PrintWithData, OptionsThatCannotBeOpenedStopThePrintWithTheirMessage) {
    createAuditTable();
    auto window = makeWindow();
    ASSERT_TRUE(window->DataAvailable);
    twoPages(*window);
    // The options file is replaced by one that is no table (the window keeps the old open).
    const QString options = formSkwMainData()->AdsConnection.tablePath(QStringLiteral("ZVOPT"));
    ASSERT_FALSE(options.isEmpty());
    ASSERT_TRUE(QFile::remove(options));
    QFile bad(options);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("damaged");
    bad.close();
    printTo(*window, TformSKWMain::PrintRequest::AllPages);
    messages.clear();
    // The print stops before the printer writes anything. It gives exactly one error message and
    // no audit row.
    window->sbtnPrintClick();
    EXPECT_FALSE(QFile::exists(pdf));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, wid::MsgType::Error);
    EXPECT_TRUE(auditDetails().isEmpty());
}

TEST_F(PrintWithData, TheDictionaryReconnectOpensWhatOtherWindowsHeldAgain) {
    auto window = makeWindow();
    ASSERT_TRUE(window->DataAvailable);
    db::Connection& connection = formSkwMainData()->AdsConnection;
    ASSERT_FALSE(connection.isDictionary());
    // Another window's table, on its second row.
    TcpTable held(&connection);
    held.setTableName(QStringLiteral("ZVTRN"));
    held.Open();
    for (const char* chart : {"A1", "B2", "C3"}) {
        held.append();
        held.fieldByName("Chart Number").setAsString(QString::fromLatin1(chart));
        held.post();
    }
    held.first();
    held.next();
    // The main window's options table, held open as a print holds it.
    ASSERT_TRUE(window->tblMainOpt);
    window->tblMainOpt->Open();

    // A dictionary that cannot be opened: back on the folder, the tables open again.
    const QString dictionary = QDir(practice).filePath(QStringLiteral("zvddf.add"));
    {
        QFile bad(dictionary);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("damaged");
    }
    // Connecting to the damaged dictionary throws. The connection is left open on the folder, with
    // the held table open again on the same row.
    EXPECT_THROW(window->ConnectPracticeDictionary(), std::exception);
    EXPECT_TRUE(connection.connected());
    EXPECT_FALSE(connection.isDictionary());
    ASSERT_TRUE(held.active());
    EXPECT_EQ(held.fieldByName("Chart Number").asString(), QStringLiteral("B2"));

    ASSERT_TRUE(QFile::remove(dictionary));
    // A new dictionary is created at the same path so the next connect succeeds. Both the held
    // table and the options table are open again afterwards.
    db::Dictionary::create(dictionary, QStringLiteral("admin"));
    window->ConnectPracticeDictionary();
    EXPECT_TRUE(connection.isDictionary());
    ASSERT_TRUE(held.active());
    EXPECT_EQ(held.fieldByName("Chart Number").asString(), QStringLiteral("B2"));
    EXPECT_TRUE(window->tblMainOpt->active());

    // Already on the dictionary: nothing is closed, an edit goes on.
    held.edit();
    window->ConnectPracticeDictionary();
    EXPECT_EQ(held.state(), db::Dataset::State::Edit);
    held.cancel();
}

TEST_F(PrintCommand, CopiesOfAPageRangeWithoutDataWriteNoAuditRow) {
    auto window = makeWindow();
    TformChild* child = window->NewDocument();
    ASSERT_NE(child, nullptr);
    rich::Document& document = child->wpLetter->document();
    QTextCursor c(document.textDocument());
    for (int i = 1; i <= 3; ++i) {
        if (i > 1)
            rich::Document::insertPageBreak(c);
        c.insertText(QStringLiteral("Page number %1").arg(i));
    }
    ASSERT_EQ(document.pageCount(), 3);
    messages.clear(); // the start-up says the data functions are off
    const QString pdf = root.filePath(QStringLiteral("printed.pdf"));
    int asked = 0;
    // asked counts the dialog calls, so each print opens exactly one dialog. maxPage equals the
    // document's 3 pages.
    window->RunPrintDialog = [&](QPrinter& printer, TformSKWMain::PrintRequest& request) {
        ++asked;
        EXPECT_EQ(request.maxPage, 3);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        request.range = TformSKWMain::PrintRequest::PageNums;
        request.fromPage = 2;
        request.toPage = 3;
        request.copies = 3;
        return true;
    };
    window->sbtnPrintClick();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(messages.empty());
    const QStringList pages = pdfPages(pdf);
    // Three copies of pages 2 to 3 give 6 pages. Page i holds page number 2 + i % 2: 2, 3, 2, 3,
    // 2, 3, so the copies are collated.
    ASSERT_EQ(pages.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(pages.at(i).contains(QStringLiteral("Page number %1").arg(2 + i % 2))) << i;

    // A cancelled dialog prints nothing.
    QFile::remove(pdf);
    // Returning false acts as a cancelled dialog.
    window->RunPrintDialog = [](QPrinter&, TformSKWMain::PrintRequest&) { return false; };
    window->sbtnPrintClick();
    EXPECT_FALSE(QFile::exists(pdf));
}

// The print dialog's page range and output file, as the user sees them.
struct DialogState {
    // allPages and pageRange can both be false in the same state.
    bool allPages = false;
    bool pageRange = false;
    int from = 0;
    int to = 0;
    QString file;
};

// The widgets are found by the object names of Qt's own print dialog. A missing widget gives a
// null pointer here. pageRange is true only when the range button is checked and the "from" box is
// enabled.
DialogState stateOf(QDialog& dialog) {
    DialogState state;
    state.allPages = dialog.findChild<QRadioButton*>(QStringLiteral("printAll"))->isChecked();
    auto* range = dialog.findChild<QRadioButton*>(QStringLiteral("printRange"));
    auto* from = dialog.findChild<QSpinBox*>(QStringLiteral("from"));
    state.pageRange = range->isChecked() && from->isEnabled();
    state.from = from->value();
    state.to = dialog.findChild<QSpinBox*>(QStringLiteral("to"))->value();
    state.file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"))->text();
    return state;
}

// Ctrl+A selects the text already in the field, so the typed text replaces it.
void typeInto(QWidget* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

TEST_F(PrintCommand, EveryPrintStartsWithAllPagesAndNoRememberedFile) {
    auto window = makeWindow();
    TformChild* child = window->NewDocument();
    QTextCursor c(child->wpLetter->document().textDocument());
    for (int i = 1; i <= 3; ++i) {
        if (i > 1)
            rich::Document::insertPageBreak(c);
        c.insertText(QStringLiteral("Page number %1").arg(i));
    }
    const QString pdf = root.filePath(QStringLiteral("range.pdf"));
    DialogAnswerer answerer;
    DialogState first;
    // Each then() handles the next dialog that opens, in the order they were queued.
    answerer.then([&](QDialog& dialog) {
        first = stateOf(dialog);
        QTest::mouseClick(dialog.findChild<QRadioButton*>(QStringLiteral("printRange")),
                          Qt::LeftButton);
        typeInto(dialog.findChild<QSpinBox*>(QStringLiteral("to")), QStringLiteral("3"));
        typeInto(dialog.findChild<QSpinBox*>(QStringLiteral("from")), QStringLiteral("2"));
        typeInto(dialog.findChild<QLineEdit*>(QStringLiteral("filename")), pdf);
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    // The range 2 to 3 typed into the dialog gives a two-page PDF that starts with page 2.
    window->sbtnPrintClick();
    EXPECT_TRUE(first.allPages);
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages.at(0).contains(QStringLiteral("Page number 2")));

    // The next print, and a merged print without a proposal, open on all pages and no file
    // of the earlier print; a merged print from page 2 proposes the range 2 to the last page.
    DialogState again;
    DialogState mergedAll;
    DialogState mergedFrom;
    // The three handlers answer, in order, the plain print and the two merged prints below.
    // Rejecting the dialog prints nothing.
    answerer.then([&](QDialog& dialog) {
        again = stateOf(dialog);
        dialog.reject();
    });
    answerer.then([&](QDialog& dialog) {
        mergedAll = stateOf(dialog);
        dialog.reject();
    });
    answerer.then([&](QDialog& dialog) {
        mergedFrom = stateOf(dialog);
        dialog.reject();
    });
    window->sbtnPrintClick();
    // A start page of 0 proposes nothing, so the dialog opens on all pages. A start page of 2
    // proposes the range 2 to the last page, here 3.
    window->PrintMerged(child->wpLetter->document(), 0);
    window->PrintMerged(child->wpLetter->document(), 2);
    // The count of 4 includes the first dialog.
    EXPECT_EQ(answerer.answered(), 4);
    for (const DialogState& state : {again, mergedAll}) {
        EXPECT_TRUE(state.allPages);
        EXPECT_FALSE(state.pageRange);
        EXPECT_NE(state.file, pdf);
    }
    EXPECT_TRUE(mergedFrom.pageRange);
    EXPECT_EQ(mergedFrom.from, 2);
    EXPECT_EQ(mergedFrom.to, 3);
}

} // namespace
