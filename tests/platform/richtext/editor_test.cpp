/*
 * Exercises rich::Editor and its companion widgets through simulated keys and mouse clicks and
 * through direct calls. It checks typed text, character and paragraph formats, merge fields, find
 * and replace, the clipboard, page breaks and PDF output, zoom, the tool panel, the print preview,
 * the ruler and how pages sit in a wide view. Each test builds its own widgets and drives them
 * with QTest. Results are read back from the editor's QTextDocument through the helpers text() and
 * formatAt(). The clipboard and fragment tests take their content from
 * richtest::buildSampleDocument.
 */
#include "platform/richtext/color_table.h"
#include "platform/richtext/editor.h"
#include "platform/richtext/preview_view.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/richtext/ruler.h"
#include "platform/richtext/tool_panel.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using rich::Editor;

namespace {

// Paragraphs come back joined by "\n", which is the form every expected string in these tests
// uses.
QString text(const Editor& e) {
    return e.document().plainText();
}

// QTextCursor::charFormat reports the format of the character before the cursor, so the cursor
// goes one past the wanted position. For example, formatAt(e, 0) sets the cursor to 1 and reads
// character 0.
QTextCharFormat formatAt(const Editor& e, int position) {
    QTextCursor c(e.document().textDocument());
    c.setPosition(position + 1);
    return c.charFormat();
}

} // namespace

TEST(EditorTest, TypingUndoAndPendingAttributes) {
    Editor e;
    e.resize(600, 400);
    int changes = 0;
    // Counts textChanged signals; only checks that at least one arrived, not an exact number per
    // key.
    QObject::connect(&e, &Editor::textChanged, [&] { ++changes; });
    QTest::keyClicks(&e, "Hello world");
    EXPECT_EQ(text(e), "Hello world");
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(e.isModified());
    // "Hello world" splits into two words at the single space.
    EXPECT_EQ(e.wordCount(), 2);

    // Ctrl+B without a selection changes what is typed next.
    QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(&e, "!");
    // The "!" typed after Ctrl+B sits at position 11 and is bold, while the "d" before it at 10
    // keeps the normal weight.
    EXPECT_EQ(formatAt(e, 11).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(e, 10).fontWeight(), QFont::Normal);

    // On a selection that is bold, Ctrl+B makes it not bold, a second one bold again.
    QTest::keyClick(&e, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(formatAt(e, 11).fontWeight(), QFont::Normal);
    QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(formatAt(e, 11).fontWeight(), QFont::Bold);

    // End then Return starts a second paragraph, which text() shows as a "\n".
    QTest::keyClick(&e, Qt::Key_End);
    QTest::keyClick(&e, Qt::Key_Return);
    QTest::keyClicks(&e, "Second");
    EXPECT_EQ(text(e), "Hello world!\nSecond");
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(text(e), "Hello world!\nSecon");
    // undo() takes back only the Backspace, restoring the "d".
    e.undo();
    EXPECT_EQ(text(e), "Hello world!\nSecond");
    QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
    // A further Ctrl+Z undoes more typing; the test checks only that the text changed, not what
    // remains.
    EXPECT_NE(text(e), "Hello world!\nSecond");
}

TEST(EditorTest, PendingAttributesOfAnEmptyDocumentSurviveAClickAndShowInThePanel) {
    QComboBox fontName, fontSize;
    fontName.addItems({"Arial", "Courier New"});
    for (int size : {10, 12, 14})
        fontSize.addItem(QString::number(size));
    rich::ToolPanel::Controls controls;
    controls.fontName = &fontName;
    controls.fontSize = &fontSize;
    // The panel gets only a font name and a size box, which is enough to see the pending format
    // reflected.
    rich::ToolPanel panel(controls);
    Editor e;
    e.resize(700, 400);
    e.setDefaultFont(QFont("Arial", 10));
    panel.attach(&e);
    QTextCharFormat pending;
    pending.setFontFamilies({QStringLiteral("Courier New")});
    pending.setFontPointSize(14);
    pending.setForeground(rich::paletteColor(4));
    // The format is set while the document is still empty, and the panel boxes must already show
    // it before any character exists.
    e.setCurrentCharFormat(pending);
    EXPECT_EQ(fontName.currentText(), "Courier New");
    EXPECT_EQ(fontSize.currentText(), "14");

    // A click into the empty page must not reset the pending format set just before.
    QTest::mouseClick(e.viewport(), Qt::LeftButton, {}, e.documentToView({100, 100}).toPoint());
    QTest::keyClicks(&e, "Typed");
    // Each of the five characters of "Typed" must carry the family, size and colour set before the
    // click.
    for (int i = 0; i < 5; ++i) {
        const QTextCharFormat f = formatAt(e, i);
        EXPECT_EQ(f.fontFamilies().toStringList().value(0), "Courier New");
        EXPECT_EQ(f.fontPointSize(), 14);
        EXPECT_EQ(f.foreground().color(), rich::paletteColor(4));
    }
    // In a paragraph with text the attributes wait for the next character only.
    QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
    // Home moves the caret away from where Ctrl+B was pressed, so the "x" typed at the start stays
    // unbolded.
    QTest::keyClick(&e, Qt::Key_Home);
    QTest::keyClicks(&e, "x");
    EXPECT_NE(formatAt(e, 0).fontWeight(), QFont::Bold);
}

// What a word processor's user expects of Ctrl+B etc. without a selection: the next characters
// typed carry the attribute, whatever comes between (a new paragraph, a merge field, a typo).
TEST(EditorTest, PendingAttributesReachTheTextTypedNext) {
    // Each case runs its steps on a fresh editor and gives the text expected and, per character,
    // whether it should be bold.
    const struct {
        const char* name;
        std::function<void(Editor&)> steps;
        QString text;
        QString bold; // one letter per character of the text: b bold, - not (lines as they are)
    } cases[] = {
        {"empty document",
         [](Editor& e) {
             QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
             QTest::keyClicks(&e, "ab");
         },
         "ab", "bb"},
        {"new empty paragraph",
         [](Editor& e) {
             QTest::keyClicks(&e, "x");
             QTest::keyClick(&e, Qt::Key_Return);
             QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
             QTest::keyClicks(&e, "ab");
         },
         "x\nab", "-\nbb"},
        {"across Enter",
         [](Editor& e) {
             QTest::keyClicks(&e, "x");
             QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
             QTest::keyClick(&e, Qt::Key_Return);
             QTest::keyClicks(&e, "a");
         },
         "x\na", "-\nb"},
        {"after a merge field",
         [](Editor& e) {
             QTest::keyClicks(&e, "x");
             QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
             // The field shows as "[F]", three characters, each of which must take the pending
             // bold, as the expected "-bbbb" shows.
             e.insertMergeField("F");
             QTest::keyClicks(&e, "a");
         },
         "x[F]a", "-bbbb"},
        {"a merge field in an empty paragraph",
         [](Editor& e) {
             QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
             e.insertMergeField("F");
             QTest::keyClicks(&e, "a");
         },
         "[F]a", "bbbb"},
        {"a typo taken back",
         [](Editor& e) {
             QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
             QTest::keyClicks(&e, "a");
             // Backspace removes the bold "a", yet the pending bold still applies to the "b" typed
             // next.
             QTest::keyClick(&e, Qt::Key_Backspace);
             QTest::keyClicks(&e, "b");
         },
         "b", "b"},
        {"switched off again",
         [](Editor& e) {
             QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
             QTest::keyClicks(&e, "a");
             QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
             QTest::keyClicks(&e, "b");
         },
         "ab", "b-"},
        {"typing over a selection takes its first character's format",
         [](Editor& e) {
             QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
             QTest::keyClicks(&e, "a");
             QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
             QTest::keyClicks(&e, "b");
             // The selection starts with the bold "a", so the "c" typed over it is bold even
             // though "b" was not.
             e.selectAll();
             QTest::keyClicks(&e, "c");
         },
         "c", "b"},
        {"pasted plain text",
         [](Editor& e) {
             QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
             auto* plain = new QMimeData;
             plain->setText("p");
             // Pasting goes through insertFromMimeData directly, without the system clipboard; the
             // test owns the mime data and deletes it after the call.
             e.insertFromMimeData(plain);
             delete plain;
         },
         "p", "b"},
    };
    // SCOPED_TRACE adds the case name to any failure reported inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        c.steps(e);
        ASSERT_EQ(text(e), c.text);
        QString bold;
        // Builds a string shaped like c.bold: newlines stay, bold characters become b, others a
        // dash. For example, "x\nab" with only "ab" bold gives "-\nbb".
        for (int i = 0; i < c.text.size(); ++i)
            bold += c.text[i] == u'\n'                           ? u'\n'
                    : formatAt(e, i).fontWeight() == QFont::Bold ? u'b'
                                                                 : u'-';
        EXPECT_EQ(bold, c.bold);
    }
}

TEST(EditorTest, MergeFieldsShowUnderscoresAndActAsOne) {
    Editor e;
    QTest::keyClicks(&e, "To ");
    e.insertMergeField("Insured #1.Chart Number");
    QTest::keyClicks(&e, " x");
    // The field shows its name inside brackets with spaces replaced by underscores, while
    // mergeFields() keeps the name as given.
    EXPECT_EQ(text(e), "To [Insured_#1.Chart_Number] x");
    ASSERT_EQ(e.document().mergeFields().size(), 1);
    EXPECT_EQ(e.document().mergeFields()[0].name, "Insured #1.Chart Number");

    // Typing inside the field lands after it; one Backspace removes the whole field.
    QTextCursor c = e.textCursor();
    // Position 6 lies inside the field, which starts at 3 after "To ", so the "y" typed there
    // lands after the closing bracket.
    c.setPosition(6);
    e.setTextCursor(c);
    QTest::keyClicks(&e, "y");
    EXPECT_EQ(text(e), "To [Insured_#1.Chart_Number]y x");
    // The first Backspace removes the "y", the second the whole field, leaving the two spaces that
    // were on either side of it.
    QTest::keyClick(&e, Qt::Key_Backspace);
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(text(e), "To  x");
    EXPECT_TRUE(e.document().mergeFields().isEmpty());
}

TEST(EditorTest, FindReplaceAndFindNext) {
    Editor e;
    e.insertText("one two one two one");
    QTextCursor c = e.textCursor();
    c.setPosition(0);
    e.setTextCursor(c);
    // "TWO" matches "two" at 4, so the search ignores case.
    ASSERT_TRUE(e.find("TWO"));
    EXPECT_EQ(e.textCursor().selectionStart(), 4);
    ASSERT_TRUE(e.findNext());
    EXPECT_EQ(e.textCursor().selectionStart(), 12);
    // The second match at 12 is the last, and findNext returns false instead of wrapping to the
    // start.
    EXPECT_FALSE(e.findNext());
    c.setPosition(0);
    e.setTextCursor(c);
    EXPECT_TRUE(e.find("one"));
    // replace() acts on the match just selected by find() at position 0.
    EXPECT_TRUE(e.replace("one", "1"));
    EXPECT_EQ(text(e), "1 two one two one");
    EXPECT_EQ(e.replaceAll("two", "2"), 2);
    EXPECT_EQ(text(e), "1 2 one 2 one");
    // One undo restores both replacements made by replaceAll, which therefore form a single undo
    // step.
    e.undo();
    EXPECT_EQ(text(e), "1 two one two one");
}

TEST(EditorTest, ClipboardKeepsFormatsFieldsAndPicturesBetweenEditors) {
    Editor from, to;
    richtest::buildSampleDocument(from.document());
    from.selectAll();
    from.copy();
    // A copy puts the editor's own mime type, RTF and plain text on the system clipboard together.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime->hasFormat(Editor::mimeType));
    EXPECT_TRUE(mime->hasFormat("text/rtf"));
    EXPECT_TRUE(mime->text().startsWith("Clinic of Caf\u00e9"));
    to.insertText("Before: ");
    to.paste();
    EXPECT_EQ(text(to), "Before: " + text(from));
    ASSERT_EQ(to.document().mergeFields().size(), 2);
    EXPECT_EQ(to.document().mergeFields()[1].name, "Insured #1.Chart Number");
    int pictures = 0;
    // Counts image fragments whose name resolves to a picture stored in the target document, so
    // only pictures that travelled with the paste count.
    for (QTextBlock b = to.document().textDocument()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                pictures += to.document().picture(
                                it.fragment().charFormat().toImageFormat().name()) != nullptr;
    EXPECT_EQ(pictures, 2);

    // Plain text from elsewhere arrives as text.
    auto* plain = new QMimeData;
    plain->setText("a\nb");
    QGuiApplication::clipboard()->setMimeData(plain);
    Editor third;
    third.paste();
    EXPECT_EQ(text(third), "a\nb");
}

TEST(EditorTest, FragmentCopyAppendsAWholeDocumentAtTheEnd) {
    Editor output;
    output.insertText("First letter");
    rich::Document letter;
    richtest::buildSampleDocument(letter);
    // The whole letter goes to the end of the existing text; its plain text follows "First letter"
    // with nothing between.
    output.insertDocument(letter, true);
    EXPECT_EQ(text(output), "First letter" + letter.plainText());
    EXPECT_EQ(output.document().mergeFields().size(), 2);
    // The callback supplies each field's value from its name, here the upper-case name, so the
    // merged text shows the names in capitals.
    output.document().merge([](const QString& name) { return name.toUpper(); });
    EXPECT_TRUE(text(output).contains("Dear PATIENT.FIRST NAME INSURED #1.CHART NUMBER"));
}

TEST(EditorTest, PageBreaksCountPagesAndPrintToPdf) {
    Editor e;
    e.insertText("Page one");
    e.insertPageBreak();
    e.insertText("Page two");
    EXPECT_EQ(e.pageCount(), 2);
    // Page numbers count from zero, so text after the one break sits on page 1.
    EXPECT_EQ(e.caretPlace().page, 1);
    e.goToPage(0);
    EXPECT_EQ(e.caretPlace().page, 0);
    // Only the PDF part needs pdftotext; the page checks above run either way.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("e.pdf"));
    // The print call is expected to report two pages printed.
    EXPECT_EQ(e.pages().print(printer, 1, 2), 2);
    QProcess p;
    p.start(QStandardPaths::findExecutable("pdftotext"), {dir.filePath("e.pdf"), "-"});
    // The wait is bounded at 60 seconds.
    p.waitForFinished(60000);
    const QString pdf = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(pdf.simplified(), "Page one Page two");
    // pdftotext ends each page with a form feed, so two of them mean two printed pages.
    EXPECT_EQ(pdf.count(u'\f'), 2);
}

TEST(EditorTest, ZoomScalesTheView) {
    Editor e;
    e.resize(500, 400);
    e.insertText("Zoom");
    const QPointF at100 = e.documentToView(QPointF(72, 72));
    e.setZoom(200);
    EXPECT_EQ(e.zoom(), 200);
    const QPointF at200 = e.documentToView(QPointF(72, 72));
    // At 200% the offset of a point one inch in must grow nearly twofold; the 1.8 factor leaves
    // room for the page's position in the view.
    EXPECT_GT(at200.x(), at100.x() * 1.8);
    EXPECT_NEAR(e.viewToDocument(at200).x(), 72, 0.5);
    // Zoom has a floor: asking for 1% gives 10%.
    e.setZoom(1);
    EXPECT_EQ(e.zoom(), 10);
    // Clicking in the view puts the caret where the text is.
    e.setZoom(100);
    // 200 points past the left margin on the first line lies beyond the end of "Zoom", so the
    // click puts the caret at 4, after the last letter.
    const QPointF end = e.documentToView(QPointF(72 + 200, 80));
    QTest::mouseClick(e.viewport(), Qt::LeftButton, {}, end.toPoint());
    EXPECT_EQ(e.textCursor().position(), 4);
}

TEST(EditorTest, ToolPanelActsOnTheAttachedEditorAndShowsItsFormats) {
    QComboBox fontName, fontSize, fontColor, paragraphColor;
    fontName.addItems({"Arial", "Courier New", "Times New Roman"});
    for (int size : {6, 10, 12, 14, 72})
        fontSize.addItem(QString::number(size));
    // Each colour box carries the palette index as item data beside its text.
    for (int i = 0; i < rich::paletteSize; ++i) {
        fontColor.addItem(QString::number(i), i);
        paragraphColor.addItem(QString::number(i), i);
    }
    QToolButton bold, bullets, centre, zoomIn;
    for (QToolButton* b : {&bold, &bullets, &centre})
        b->setCheckable(true);
    rich::ToolPanel::Controls controls;
    controls.fontName = &fontName;
    controls.fontSize = &fontSize;
    controls.fontColor = &fontColor;
    controls.paragraphColor = &paragraphColor;
    controls.bold = &bold;
    controls.bullets = &bullets;
    controls.alignCenter = &centre;
    controls.zoomIn = &zoomIn;
    rich::ToolPanel panel(controls);

    Editor first;
    first.insertText("Alpha beta");
    // With no editor attached, the bold button changes nothing.
    bold.click(); // nothing attached: nothing happens
    EXPECT_EQ(first.currentCharFormat().fontWeight(), QFont::Normal);
    panel.attach(&first);
    first.selectAll();
    bold.click();
    EXPECT_EQ(formatAt(first, 3).fontWeight(), QFont::Bold);
    EXPECT_TRUE(bold.isChecked());
    // setCurrentIndex does not emit activated, which Qt sends only on user choice, so the test
    // emits the signal itself.
    fontColor.setCurrentIndex(9);
    emit fontColor.activated(9);
    EXPECT_EQ(formatAt(first, 3).foreground().color(), rich::paletteColor(9));
    fontSize.setCurrentIndex(3);
    emit fontSize.textActivated("14");
    EXPECT_EQ(formatAt(first, 3).fontPointSize(), 14);
    emit fontName.textActivated("Arial");
    EXPECT_EQ(formatAt(first, 3).fontFamilies().toStringList().value(0), "Arial");
    emit paragraphColor.activated(11);
    // The paragraph colour becomes the background of the block's format, not of the characters.
    EXPECT_EQ(first.textCursor().blockFormat().background().color(), rich::paletteColor(11));
    centre.click();
    EXPECT_EQ(first.alignment(), Qt::AlignHCenter);
    bullets.click();
    EXPECT_NE(first.textCursor().currentList(), nullptr);
    zoomIn.click();
    // One zoom-in step takes the editor from 100% to 110%.
    EXPECT_EQ(first.zoom(), 110);

    {
        Editor second;
        second.insertText("plain");
        panel.attach(&second);
        // Attaching reloads the controls from the new editor's plain text: not bold, Times New
        // Roman at 12 points.
        EXPECT_FALSE(bold.isChecked());
        EXPECT_EQ(fontName.currentText(), "Times New Roman");
        EXPECT_EQ(fontSize.currentText(), "12");
    }
    // Destroying the attached editor at the end of the block leaves the panel detached.
    EXPECT_FALSE(panel.isAttached()); // the editor went away
    panel.attach(&first);
    QTextCursor c = first.textCursor();
    // The caret at 2 sits in the bold 14-point text, and the controls follow the caret.
    c.setPosition(2);
    first.setTextCursor(c);
    EXPECT_TRUE(bold.isChecked());
    EXPECT_EQ(fontSize.currentText(), "14");
    panel.detach();
    // After detach the click no longer reaches the editor, so the text stays bold.
    bold.click();
    EXPECT_EQ(formatAt(first, 3).fontWeight(), QFont::Bold);
}

TEST(EditorTest, PreviewShowsOnePageAtAZoom) {
    rich::Document doc;
    QTextCursor c(doc.textDocument());
    c.insertText("one");
    for (const char* page : {"two", "three"}) {
        // insertPageBreak is called on the document type with a plain cursor, not through an
        // editor.
        rich::Document::insertPageBreak(c);
        c.insertText(page);
    }
    rich::PreviewView view;
    view.resize(400, 300);
    int shown = -1;
    QObject::connect(&view, &rich::PreviewView::currentPageChanged, [&](int p) { shown = p; });
    view.setDocument(&doc);
    EXPECT_EQ(view.pageCount(), 3);
    view.setCurrentPage(2);
    EXPECT_EQ(shown, 2);
    // A page past the end leaves the current page at the last one, 2.
    view.setCurrentPage(9);
    EXPECT_EQ(view.currentPage(), 2);
    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_EQ(view.currentPage(), 1);

    // The zoom in the preview's initial mode, kept to compare with page-width mode.
    const double fullPage = view.zoomPercent();
    view.setZoomMode(rich::PreviewView::ZoomMode::PageWidth);
    EXPECT_GT(view.zoomPercent(), fullPage); // a letter page is taller than 400 x 300 is wide
    view.setZoomPercent(125);
    // Setting an explicit percent switches the mode to Percent.
    EXPECT_EQ(view.zoomMode(), rich::PreviewView::ZoomMode::Percent);
    EXPECT_NEAR(view.zoomPercent(), 125, 0.01);
    view.grab(); // paints without trouble
}

TEST(EditorTest, RulerShowsAndDragsIndentsAndTabs) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* ruler = new rich::Ruler(&window);
    auto* editor = new Editor(&window);
    layout->addWidget(ruler);
    layout->addWidget(editor);
    window.resize(900, 500);
    window.show();
    // The ruler and editor must be shown and exposed before the ruler's positions and the mouse
    // clicks are meaningful.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ruler->setEditor(editor);
    editor->insertText("Ruled paragraph");
    QTextBlockFormat indented;
    indented.setLeftMargin(36);
    editor->mergeBlockFormat(indented);
    int changes = 0;
    QObject::connect(ruler, &rich::Ruler::changed, [&] { ++changes; });

    // 72 points make an inch, which at 100% should span about the editor's logical dots per inch.
    const double inch = ruler->xFor(72) - ruler->xFor(0);
    EXPECT_NEAR(inch, editor->logicalDpiX(), 1.5);
    EXPECT_NEAR(ruler->pointsAt(ruler->xFor(36)), 36, 0.01);
    // Clicks near the bottom edge of the ruler hit the strip where tab stops and indent markers
    // are placed and dragged.
    const int low = ruler->height() - 4;

    // A click at 144 points, two inches, adds one tab stop there.
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(qRound(ruler->xFor(144)), low));
    ASSERT_EQ(editor->textCursor().blockFormat().tabPositions().size(), 1);
    EXPECT_DOUBLE_EQ(rich::tabStops(editor->textCursor().blockFormat())[0].position, 144);

    // Pressing on the indent marker at 36 and releasing at 72 moves the left margin to 72.
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(qRound(ruler->xFor(36)), low));
    QTest::mouseMove(ruler, QPoint(qRound(ruler->xFor(72)), low));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(qRound(ruler->xFor(72)), low));
    EXPECT_EQ(editor->textCursor().blockFormat().leftMargin(), 72);
    // The stop stays where it is on the page when the indent moves.
    ASSERT_EQ(rich::tabStops(editor->textCursor().blockFormat()).size(), 1);
    EXPECT_DOUBLE_EQ(rich::tabStops(editor->textCursor().blockFormat())[0].position, 144);

    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(qRound(ruler->xFor(144)), low));
    // Releasing well below the ruler drags the stop off it, which removes the stop.
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(qRound(ruler->xFor(144)), 200));
    EXPECT_TRUE(editor->textCursor().blockFormat().tabPositions().isEmpty());
    // At least three changed signals: adding the stop, moving the indent and removing the stop.
    EXPECT_GE(changes, 3);

    editor->setZoom(200);
    // At 200% an inch spans twice as many pixels.
    EXPECT_NEAR(ruler->xFor(72) - ruler->xFor(0), 2 * inch, 1.5);
    editor->setZoom(100);

    // The box at the left end steps through the kinds; new stops take the kind shown.
    const QPoint box = ruler->tabKindBox().center();
    const struct {
        QTextOption::TabType kind;
        double at;
    } kinds[] = {{QTextOption::CenterTab, 108},
                 {QTextOption::RightTab, 180},
                 {QTextOption::DelimiterTab, 216},
                 {QTextOption::LeftTab, 252}};
    for (const auto& k : kinds) {
        // Each click on the box advances the kind: centre, right, delimiter, then left again, as
        // the table lists.
        QTest::mouseClick(ruler, Qt::LeftButton, {}, box);
        EXPECT_EQ(ruler->tabKind(), k.kind);
        QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(qRound(ruler->xFor(k.at)), low));
    }
    // The stops come back in order of position, which here matches the order of the table.
    const QList<QTextOption::Tab> tabs = rich::tabStops(editor->textCursor().blockFormat());
    ASSERT_EQ(tabs.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs[i].type, kinds[i].kind);
        EXPECT_DOUBLE_EQ(tabs[i].position, kinds[i].at);
    }
    // The delimiter stop aligns on a full stop.
    EXPECT_EQ(tabs[2].delimiter, u'.');
}

TEST(EditorTest, PagesStandInTheMiddleOfAWideView) {
    Editor e;
    e.insertText("Centred");
    const double page = e.document().textDocument()->pageSize().width();
    e.resize(2000, 400);
    e.show();
    // At 100% a point spans logicalDpiY / 72 view pixels.
    const double s = e.logicalDpiY() / 72.0; // view pixels of a point at 100 %
    const double left = e.documentToView({0, 0}).x();
    // The page is centred, so its left edge is half the spare width in: a 1,000-pixel viewport and
    // an 800-pixel page give 100.
    EXPECT_NEAR(left, (e.viewport()->width() - page * s) / 2, 1);
    EXPECT_NEAR(e.viewToDocument({left + 72 * s, 50}).x(), 72, 0.5);
    e.setZoom(50);
    // At 50% the page's pixel width halves, so the centring offset grows.
    EXPECT_NEAR(e.documentToView({0, 0}).x(), (e.viewport()->width() - page * s / 2) / 2, 1);
    // Narrower than a page: the page starts at the left with a small gap, and scrolls.
    e.setZoom(100);
    e.resize(300, 400);
    // When the view is narrower than the page the page starts near the left and the horizontal
    // scroll bar gets a range.
    EXPECT_LT(e.documentToView({0, 0}).x(), 20);
    EXPECT_GT(e.horizontalScrollBar()->maximum(), 0);
}
