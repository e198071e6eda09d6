/*
 * Drives the rich-text dialogs much as a user would: it finds child widgets by object name, sets
 * their values and accepts the dialog. It then checks the editor's document for character and
 * paragraph formats, borders, list indents and their RTF form, page setup, symbols inserted from a
 * code-page chart, and find and replace. Each dialog is filled from the editor when it is built.
 * For that reason each test selects text or places the cursor before it constructs the dialog.
 */
#include "platform/richtext/color_table.h"
#include "platform/richtext/editor.h"
#include "platform/richtext/find_dialog.h"
#include "platform/richtext/font_dialog.h"
#include "platform/richtext/page_dialog.h"
#include "platform/richtext/palette_box.h"
#include "platform/richtext/paragraph_dialog.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/richtext/text_properties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>
#include <gtest/gtest.h>

using rich::Editor;

namespace {

// Looks a widget up by object name and records a test failure carrying that name when it is
// absent.
template <typename T> T* child(QWidget& parent, const char* name) {
    T* w = parent.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

QTextCharFormat formatAt(const Editor& e, int position) {
    QTextCursor c(e.document().textDocument());
    // QTextCursor::charFormat gives the format of the character before the cursor, so the cursor
    // goes one past position to read the character at position.
    c.setPosition(position + 1);
    return c.charFormat();
}

void selectAll(Editor& e) {
    e.selectAll();
}

} // namespace

TEST(DialogTest, FontDialogAppliesToTheSelection) {
    Editor e;
    e.insertText("Some words");
    selectAll(e);
    rich::FontDialog d(e);
    // The dialog starts from the selection's current size, 12 points here.
    EXPECT_EQ(child<QDoubleSpinBox>(d, "edFontSize")->value(), 12);
    child<QFontComboBox>(d, "cbFontName")->setCurrentFont(QFont("Courier New"));
    child<QDoubleSpinBox>(d, "edFontSize")->setValue(18);
    child<rich::PaletteBox>(d, "cbFontColor")->setPaletteIndex(12);
    child<QCheckBox>(d, "cbItalic")->setChecked(true);
    child<QCheckBox>(d, "cbSuperscript")->setChecked(true);
    child<QCheckBox>(d, "cbSubscript")->setChecked(true); // one or the other
    d.accept();
    const QTextCharFormat f = formatAt(e, 2);
    EXPECT_EQ(f.fontPointSize(), 18);
    EXPECT_TRUE(f.fontItalic());
    EXPECT_EQ(f.foreground().color(), rich::paletteColor(12));
    // Both boxes were ticked, and the test expects the one ticked last, subscript, to be applied.
    EXPECT_EQ(f.verticalAlignment(), QTextCharFormat::AlignSubScript);
    EXPECT_FALSE(f.fontFamilies().toStringList().isEmpty());
}

TEST(DialogTest, ParagraphAndBorderDialogsApplyToParagraphs) {
    Editor e;
    e.insertText("One\nTwo");
    selectAll(e);
    rich::ParagraphDialog p(e);
    child<QComboBox>(p, "cbAlignment")->setCurrentIndex(1);
    child<QDoubleSpinBox>(p, "edIndentLeft")->setValue(0.5);
    child<QDoubleSpinBox>(p, "edSpaceAfter")->setValue(6);
    child<QComboBox>(p, "cbLineSpacing")->setCurrentIndex(2);
    p.accept();
    for (QTextBlock b = e.document().textDocument()->begin(); b.isValid(); b = b.next()) {
        EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        // Half an inch is expected to become 36 points, at 72 points per inch; line spacing entry
        // 2 is expected to give the value 200.
        EXPECT_EQ(b.blockFormat().leftMargin(), 36);
        EXPECT_DOUBLE_EQ(rich::formatToPoints(b.blockFormat().bottomMargin()), 6);
        EXPECT_EQ(rich::lineSpacing(b.blockFormat()).value, 200);
    }

    rich::BorderDialog border(e);
    // The box preset sets every side, which the next dialog shows by having its top box ticked.
    child<QPushButton>(border, "btnBox")->click();
    child<QDoubleSpinBox>(border, "edBorderWidth")->setValue(1.5);
    child<QCheckBox>(border, "cbShaded")->setChecked(true);
    child<rich::PaletteBox>(border, "cbShading")->setPaletteIndex(11);
    border.accept();
    const QTextBlockFormat f = e.document().textDocument()->lastBlock().blockFormat();
    EXPECT_EQ(f.intProperty(rich::prop::BorderSides), rich::BorderBox);
    // A width of 1.5 is expected to be stored as 30, twenty units per point.
    EXPECT_EQ(f.intProperty(rich::prop::BorderWidth), 30);
    EXPECT_EQ(f.background().color(), rich::paletteColor(11));

    rich::BorderDialog off(e);
    // This dialog is filled from the paragraphs it opens on, so the sides set above show as
    // ticked.
    EXPECT_TRUE(child<QCheckBox>(off, "cbTop")->isChecked());
    child<QPushButton>(off, "btnNone")->click();
    child<QCheckBox>(off, "cbShaded")->setChecked(false);
    off.accept();
    for (QTextBlock b = e.document().textDocument()->begin(); b.isValid(); b = b.next()) {
        EXPECT_EQ(b.blockFormat().intProperty(rich::prop::BorderSides), 0);
        EXPECT_EQ(b.blockFormat().background().style(), Qt::NoBrush);
    }
}

TEST(DialogTest, AListItemsHangingIndentIsShownAndKeptWhileItsTextStartsAtTheLeftIndent) {
    Editor e;
    e.insertText("Item\twith a tab");
    e.toggleList(QTextListFormat::ListDecimal);
    rich::ParagraphDialog p(e);
    // A numbered item starts with a hanging indent of a quarter inch, which is minus 18 points.
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(p, "edIndentFirst")->value(), -0.25);
    child<QDoubleSpinBox>(p, "edIndentLeft")->setValue(1);
    p.accept();
    const QTextBlock block = e.document().textDocument()->begin();
    ASSERT_NE(block.textList(), nullptr);
    EXPECT_EQ(block.blockFormat().leftMargin(), 72);
    EXPECT_EQ(rich::firstLineIndent(block.blockFormat()), -18);
    // Asking for the document size forces layout, so the line position read next is current.
    e.document().textDocument()->documentLayout()->documentSize();
    // The first line starts at the 72-point left indent and is not pulled back by the hang.
    EXPECT_DOUBLE_EQ(block.layout()->lineAt(0).x(), 72);
    // In RTF twips, 1 inch is 1440 and the quarter-inch hang is -360.
    EXPECT_TRUE(rich::RtfWriter::write(e.document()).contains("\\li1440\\fi-360\\ls1"));
    // Toggling the same list style again takes the item out of the list, and the test expects its
    // hang and tab stops to go with it.
    e.toggleList(QTextListFormat::ListDecimal);
    EXPECT_EQ(block.blockFormat().textIndent(), 0);
    EXPECT_TRUE(rich::tabStops(block.blockFormat()).isEmpty());
}

TEST(DialogTest, PageDialogTurnsThePaperAndSetsMargins) {
    Editor e;
    e.insertText("x");
    rich::PageDialog d(e);
    // The paper starts 8.5 inches wide, and choosing landscape swaps the sides at once.
    EXPECT_EQ(child<QDoubleSpinBox>(d, "edPaperWidth")->value(), 8.5);
    child<QRadioButton>(d, "rbLandscape")->setChecked(true);
    EXPECT_EQ(child<QDoubleSpinBox>(d, "edPaperWidth")->value(), 11);
    child<QDoubleSpinBox>(d, "edMarginLeft")->setValue(0.5);
    child<QDoubleSpinBox>(d, "edMarginTop")->setValue(9.9); // more than the paper allows
    d.accept();
    const rich::PageSetup p = e.document().pageSetup();
    EXPECT_TRUE(p.landscape);
    // At 1440 twips per inch, 11 inches is 15840, 8.5 inches is 12240 and the half-inch left
    // margin is 720.
    EXPECT_EQ(p.paperWidth, 15840);
    EXPECT_EQ(p.paperHeight, 12240);
    EXPECT_EQ(p.marginLeft, 720);
    // The top margin is expected to be cut to (12240 - 720) / 2 = 5760 twips.
    EXPECT_EQ(p.marginTop, (12240 - 720) / 2);
    EXPECT_TRUE(e.isModified());
}

TEST(DialogTest, SymbolDialogTypesTheChosenCharacter) {
    Editor e;
    rich::SymbolDialog d(e);
    auto* table = child<QTableWidget>(d, "tblSymbols");
    // The chart begins at 0x20 with 16 cells per row, so 0xE9 is at row 201 / 16 = 12, column 201
    // % 16 = 9.
    table->setCurrentCell((0xE9 - 0x20) / 16, (0xE9 - 0x20) % 16);
    child<QPushButton>(d, "btnInsert")->click();
    EXPECT_EQ(e.document().plainText(), "\u00e9");
}

TEST(DialogTest, FontDialogKeepsAFontThatIsNotInstalledUnlessAnotherIsChosen) {
    Editor e;
    QTextCharFormat named;
    named.setFontFamilies({QStringLiteral("Nonesuch Roman")});
    e.mergeCurrentCharFormat(named);
    e.insertText("Dear patient");
    selectAll(e);
    {
        rich::FontDialog d(e);
        EXPECT_EQ(child<QFontComboBox>(d, "cbFontName")->currentText(), "Nonesuch Roman");
        child<QCheckBox>(d, "cbBold")->setChecked(true);
        d.accept();
    }
    // Only bold is applied: the family that is not installed survives because the family box was
    // left as it was read.
    EXPECT_EQ(formatAt(e, 2).fontFamilies().toStringList(), QStringList{"Nonesuch Roman"});
    EXPECT_EQ(formatAt(e, 2).fontWeight(), QFont::Bold);
    rich::FontDialog d(e);
    auto* family = child<QFontComboBox>(d, "cbFontName");
    // Choosing a real entry replaces that family with the chosen one.
    family->setCurrentIndex(family->count() - 1);
    const QString chosen = family->currentText();
    d.accept();
    EXPECT_EQ(formatAt(e, 2).fontFamilies().toStringList(), QStringList{chosen});
}

TEST(DialogTest, SymbolChartShowsTheCodePageWholeWithoutScrolling) {
    Editor e;
    rich::SymbolDialog d(e);
    d.show();
    QCoreApplication::processEvents();
    auto* table = child<QTableWidget>(d, "tblSymbols");
    // Rows 0 to 13 cover codes 0x20 to 0xFF, and the last row and column must fit inside the
    // viewport.
    EXPECT_GE(table->viewport()->width(),
              table->columnViewportPosition(15) + table->columnWidth(15));
    EXPECT_GE(table->viewport()->height(), table->rowViewportPosition(13) + table->rowHeight(13));
    const auto at = [&](int code) { return table->item((code - 0x20) / 16, (code - 0x20) % 16); };
    ASSERT_NE(at(0x80), nullptr);
    EXPECT_EQ(at(0x80)->text(), "\u20ac");
    EXPECT_EQ(at(0x81), nullptr); // left undefined by the code page
    // Choosing an empty cell and pressing Insert adds nothing.
    table->setCurrentCell((0x81 - 0x20) / 16, (0x81 - 0x20) % 16);
    child<QPushButton>(d, "btnInsert")->click();
    EXPECT_EQ(e.document().plainText(), "");
    // Code 0x80 is 96 past 0x20, which is row 6, column 0.
    table->setCurrentCell((0x80 - 0x20) / 16, 0);
    child<QPushButton>(d, "btnInsert")->click();
    EXPECT_EQ(e.document().plainText(), "\u20ac");
}

TEST(DialogTest, FindAndReplaceDialogs) {
    Editor e;
    e.insertText("Cat cat CAT dog");
    QTextCursor c = e.textCursor();
    c.setPosition(0);
    e.setTextCursor(c);
    rich::FindDialog find(e, false);
    // The find box takes focus, and a dialog built without replace has no replace box at all.
    EXPECT_EQ(find.focusWidget(), find.findChild<QLineEdit*>("edFindText"));
    EXPECT_EQ(find.findChild<QLineEdit*>("edReplaceText"), nullptr);
    child<QLineEdit>(find, "edFindText")->setText("cat");
    child<QCheckBox>(find, "cbMatchCase")->setChecked(true);
    child<QPushButton>(find, "btnFindNext")->click();
    // With match case on, "Cat" at 0 is skipped and the lowercase match at 4 is selected; the next
    // search finds nothing further and leaves a status message.
    EXPECT_EQ(e.textCursor().selectionStart(), 4);
    child<QPushButton>(find, "btnFindNext")->click();
    EXPECT_FALSE(find.status().isEmpty());

    rich::FindDialog replace(e, true);
    child<QLineEdit>(replace, "edFindText")->setText("cat");
    child<QLineEdit>(replace, "edReplaceText")->setText("bird");
    child<QPushButton>(replace, "btnReplaceAll")->click();
    // The test expects this new dialog to ignore case, so all three spellings are replaced.
    EXPECT_EQ(e.document().plainText(), "bird bird bird dog");
}
