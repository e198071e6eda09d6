/*
 * Checks the rich-text Document model: case-insensitive variables, merge fields and how they are
 * filled, page counts, the colour palette and word counts. It also checks the work the document
 * does after edits, such as line heights set when a batch of appends ends and list labels updated
 * only where an edit can reach. Each incremental result is compared with a reference built the
 * slow way. Single appends serve as the reference for batches, and richtest::expectLaidOut holds
 * each list edit to a whole-document pass, so the two paths must agree exactly.
 */
#include "platform/richtext/color_table.h"
#include "platform/richtext/document.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

using rich::Document;

namespace {
class DocumentModel : public ::testing::Test {};
} // namespace

TEST_F(DocumentModel, VariablesIgnoreCaseAndKeepCreationOrder) {
    Document doc;
    doc.variables().set("Title", "one");
    doc.variables().set("comment", "c");
    // The name matches "Title" whatever its case, so this replaces that variable's value and type
    // while the variable keeps its first spelling and its place; the Integer type is expected to
    // read back as 3.
    doc.variables().set("TITLE", "two", int(rich::VariableType::Integer));
    ASSERT_EQ(doc.variables().list().size(), 2);
    EXPECT_EQ(doc.variables().list()[0].name, "Title");
    EXPECT_EQ(doc.variables().value("title"), "two");
    EXPECT_EQ(doc.variables().type("title"), 3);
    EXPECT_FALSE(doc.variables().contains("totalpages"));
    // A name that is not set reads as an empty value.
    EXPECT_EQ(doc.variables().value("totalpages"), "");
}

TEST_F(DocumentModel, MergeFieldsShowTheirNameAndMergeInOrder) {
    Document doc;
    QTextCursor c(doc.textDocument());
    c.insertText("To ");
    doc.insertMergeField(c, "Insured #1.Chart Number");
    doc.insertMergeField(c, "Insured #1.Chart Number");
    c.insertText(" end");
    // Each field shows as its name in brackets, with spaces turned into underscores.
    EXPECT_EQ(doc.plainText(), "To [Insured_#1.Chart_Number][Insured_#1.Chart_Number] end");
    ASSERT_EQ(doc.mergeFields().size(), 2);
    EXPECT_EQ(doc.mergeFields()[0].name, "Insured #1.Chart Number");

    int calls = 0;
    // The callback runs once per field in document order, giving Ins1 and then Ins2, and merge
    // returns how many fields it filled.
    EXPECT_EQ(
        doc.merge([&](const QString& name) { return name.left(3) + QString::number(++calls); }), 2);
    EXPECT_EQ(doc.plainText(), "To Ins1Ins2 end");
    EXPECT_TRUE(doc.mergeFields().isEmpty());
}

TEST_F(DocumentModel, PageBreaksAndLongTextMakePages) {
    Document doc;
    QTextCursor c(doc.textDocument());
    c.insertText("one");
    // Each page break adds a page, and the 80 empty paragraphs then overflow onto at least one
    // more.
    EXPECT_EQ(doc.pageCount(), 1);
    Document::insertPageBreak(c);
    c.insertText("two");
    Document::insertPageBreak(c);
    c.insertText("three");
    EXPECT_EQ(doc.pageCount(), 3);
    for (int i = 0; i < 80; ++i)
        c.insertBlock();
    EXPECT_GE(doc.pageCount(), 4);
    const int pages = doc.pageCount();
    // A second, identical document must reach the same count, so the count depends only on the
    // content.
    Document again;
    QTextCursor d(again.textDocument());
    d.insertText("one");
    Document::insertPageBreak(d);
    d.insertText("two");
    Document::insertPageBreak(d);
    d.insertText("three");
    for (int i = 0; i < 80; ++i)
        d.insertBlock();
    EXPECT_EQ(again.pageCount(), pages);
}

TEST_F(DocumentModel, PaletteFollowsTheWindowsOrder) {
    EXPECT_EQ(rich::paletteColor(0), QColor(0, 0, 0));
    EXPECT_EQ(rich::paletteColor(7), QColor(128, 128, 128));
    EXPECT_EQ(rich::paletteColor(8), QColor(192, 192, 192));
    EXPECT_EQ(rich::paletteColor(12), QColor(0, 0, 255));
    EXPECT_EQ(rich::paletteColor(15), QColor(255, 255, 255));
    // Index 16 is expected to give black again, the same as index 0.
    EXPECT_EQ(rich::paletteColor(16), QColor(0, 0, 0));
    for (int i = 0; i < rich::paletteSize; ++i)
        EXPECT_EQ(rich::paletteIndex(rich::paletteColor(i)), i);
    EXPECT_EQ(rich::paletteIndex(QColor(1, 2, 3)), -1);
}

TEST_F(DocumentModel, WordsAreRunsBetweenBlanksAndParagraphEnds) {
    // A no-break space and a line separator split words, the object replacement character does
    // not, and punctuation stays inside its word.
    const struct {
        QString text;
        int words;
    } cases[] = {
        {"", 0},
        {"   ", 0},
        {"  one  two ", 2},
        {"one\ttwo\nthree", 3},
        {QString("one") + QChar(0x00A0) + "two", 2},
        {QString("one") + QChar(0x2028) + "two", 2},
        {QString("pic") + QChar(0xFFFC) + "ture", 1},
        {"[Insured_#1.Chart_Number], hello!", 2},
    };
    for (const auto& c : cases) {
        Document doc;
        QTextCursor(doc.textDocument()).insertText(c.text);
        EXPECT_EQ(doc.wordCount(), c.words) << c.text.toStdString();
    }
    // Paragraphs and table cells end words too.
    Document doc;
    QTextCursor cursor(doc.textDocument());
    cursor.insertText("end");
    cursor.insertBlock();
    cursor.insertText("start");
    QTextTable* table = cursor.insertTable(1, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText("a");
    table->cellAt(0, 1).firstCursorPosition().insertText("b");
    // The four words are end, start, a and b: the table ends "start" even though no blank follows
    // it.
    EXPECT_EQ(doc.wordCount(), 4);
}

// A batch of appends sets line heights once, when it ends: each paragraph has the height that
// appending one by one gives it, also where a merged value takes away the largest text of its
// line.
TEST_F(DocumentModel, ABatchOfAppendsEndsWithTheLineHeightsOfSingleAppends) {
    // The template's first paragraph holds a 24-point field followed by 10-point text, so that
    // field sets the line's height.
    Document templ;
    QTextCursor c(templ.textDocument());
    QTextCharFormat big;
    big.setFontPointSize(24);
    QTextCharFormat small;
    small.setFontPointSize(10);
    c.setCharFormat(big);
    templ.insertMergeField(c, "Patient.First Name");
    c.insertText(" text", small);
    c.insertBlock();
    templ.insertMergeField(c, "Patient.Last Name");
    // Each row fills both fields; an empty first value removes the 24-point text from its line.
    const QList<QStringList> values = {{"", "Smith"}, {"Ann", ""}, {"", ""}};
    const auto append = [&](Document& out) {
        for (const QStringList& v : values) {
            // Records are separated by page breaks, with none before the first.
            if (!out.isEmpty()) {
                QTextCursor end(out.textDocument());
                end.movePosition(QTextCursor::End);
                Document::insertPageBreak(end);
            }
            out.appendMerged(templ, v);
        }
    };
    Document single, batched;
    append(single);
    {
        // The Batch lasts until the closing brace, where the line heights of everything appended
        // are set.
        const Document::Batch batch(batched);
        append(batched);
    }
    ASSERT_EQ(batched.plainText(), single.plainText());
    ASSERT_EQ(batched.textDocument()->blockCount(), single.textDocument()->blockCount());
    // The block formats carry the line heights, so they must match block by block.
    for (QTextBlock a = single.textDocument()->begin(), b = batched.textDocument()->begin();
         a.isValid(); a = a.next(), b = b.next())
        EXPECT_EQ(b.blockFormat(), a.blockFormat()) << a.blockNumber();
    // The first line lost its 24-point field: it is lower than the template's.
    EXPECT_LT(single.textDocument()->begin().blockFormat().lineHeight(),
              templ.textDocument()->begin().blockFormat().lineHeight());
}

namespace {

// Takes a copy of every paragraph format, so that an undo can be checked against it.
QList<QTextBlockFormat> blockFormats(const Document& doc) {
    QList<QTextBlockFormat> formats;
    for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next())
        formats.append(b.blockFormat());
    return formats;
}

// Format of a list item: a 36-point left margin, an 18-point hang and no tab stops.
QTextBlockFormat itemFormat() {
    QTextBlockFormat f;
    f.setLeftMargin(36);
    rich::setFirstLineIndent(f, -18);
    rich::setTabStops(f, {});
    return f;
}

// Levels of one list read from RTF: "1." above "1.a)".
QTextListFormat rtfLevel(int level) {
    QTextListFormat f;
    f.setStyle(QTextListFormat::ListDecimal);
    // Both levels carry the same group, 7, and only the level number tells them apart.
    f.setProperty(rich::prop::ListGroup, 7);
    f.setProperty(rich::prop::ListLevel, level);
    f.setProperty(rich::prop::ListNumberFormat, level ? 4 : 0);
    // QChar(0) and QChar(1) stand where the numbers of levels 0 and 1 go.
    f.setProperty(rich::prop::ListLevelText, level
                                                 ? QStringLiteral("%1.%2)").arg(QChar(0), QChar(1))
                                                 : QStringLiteral("%1.").arg(QChar(0)));
    if (level)
        f.setProperty(rich::prop::ListLabelFollow, 1);
    return f;
}

QTextCursor at(const Document& doc, const QString& text, int offset = 0) {
    QTextCursor c = doc.textDocument()->find(text);
    EXPECT_FALSE(c.isNull()) << text.toStdString();
    // The cursor collapses to the match's start plus offset; for example, offset 2 on "A9" puts it
    // after that text.
    c.setPosition(c.selectionStart() + offset);
    return c;
}

} // namespace

// Each edit lays out only the list items it can have changed, yet leaves every item as a pass
// over the whole document would; undo takes the labels back with the edit.
TEST_F(DocumentModel, ListLabelsAfterEachEditAreThoseOfAPassOverTheWholeDocument) {
    Document doc;
    QTextCursor c(doc.textDocument());
    c.insertText("Before");
    // Opens a list on a new item paragraph and fills items name1 to nameN. It then ends with a
    // plain paragraph for the text that follows.
    const auto list = [&](const QString& name, int items, QTextListFormat::Style style) {
        c.insertBlock(itemFormat());
        QTextListFormat format;
        format.setStyle(style);
        c.createList(format);
        for (int i = 1; i <= items; ++i) {
            if (i > 1)
                c.insertBlock();
            c.insertText(name + QString::number(i));
        }
        c.insertBlock(QTextBlockFormat());
    };
    list("A", 9, QTextListFormat::ListDecimal);
    c.insertText("Between");
    list("B", 3, QTextListFormat::ListDisc);
    c.insertText("Middle");
    c.insertBlock(itemFormat());
    QTextList* levels[2] = {c.createList(rtfLevel(0)), nullptr};
    for (int i = 1; i <= 9; ++i) {
        if (i > 1)
            c.insertBlock();
        // Items 1, 4 and 7 are at level 0 and the rest at level 1, so G1, G2 and G3 read 1., 1.a)
        // and 1.b), and G4 starts 2. Each level's list is created on its first item, and later
        // items are added to it.
        const int level = i % 3 != 1;
        if (!levels[level])
            levels[level] = c.createList(rtfLevel(level));
        else
            levels[level]->add(c.block());
        c.insertText(QStringLiteral("G%1").arg(i));
    }
    c.insertBlock(QTextBlockFormat());
    list("C", 4, QTextListFormat::ListUpperRoman);
    c.insertText("End");
    richtest::expectLaidOut(doc, "made");

    at(doc, "Between").insertText("x");
    richtest::expectLaidOut(doc, "typing in a paragraph");
    at(doc, "A5").insertText("big ", richtest::font("Times New Roman", 20));
    richtest::expectLaidOut(doc, "typing at the start of an item");
    // Offset 2 is the end of A9, so this Enter makes a new last item.
    at(doc, "A9", 2).insertBlock();
    richtest::expectLaidOut(doc, "Enter at the end of a list");

    const QList<QTextBlockFormat> before = blockFormats(doc);
    const QString text = doc.plainText();
    at(doc, "A3", 2).insertBlock();
    richtest::expectLaidOut(doc, "Enter inside a list");
    // Undo must bring back the text and every block format, labels included.
    doc.textDocument()->undo();
    EXPECT_EQ(doc.plainText(), text);
    EXPECT_TRUE(blockFormats(doc) == before) << "undo of the Enter";
    doc.textDocument()->redo();
    at(doc, "A3", 2).insertText("new");
    richtest::expectLaidOut(doc, "typing in the new item");

    QTextCursor across = at(doc, "A8", 1);
    // Selects from inside A8 to inside B2, so the remaining items of the two lists are joined.
    across.setPosition(at(doc, "B2", 1).position(), QTextCursor::KeepAnchor);
    across.removeSelectedText();
    richtest::expectLaidOut(doc, "deleting items across lists");
    // The numbered items that stay all lie after what is deleted.
    across = at(doc, "Middle", 3);
    // Deletes from inside "Middle" into G4, which takes away the first level-0 items.
    across.setPosition(at(doc, "G4", 1).position(), QTextCursor::KeepAnchor);
    across.removeSelectedText();
    richtest::expectLaidOut(doc, "deleting from a paragraph into a list");

    doc.textDocument()->undo();
    richtest::expectLaidOut(doc, "undo");
    doc.textDocument()->redo();
    richtest::expectLaidOut(doc, "redo");
    // Two undos go back past both deletions before typing resumes.
    doc.textDocument()->undo();
    doc.textDocument()->undo();
    at(doc, "G6").insertText("z");
    richtest::expectLaidOut(doc, "typing after an undo");

    QTextList* roman = at(doc, "C1").block().textList();
    QTextListFormat style = roman->format();
    style.setStyle(QTextListFormat::ListDecimal);
    style.setNumberSuffix(QStringLiteral(")"));
    roman->setFormat(style);
    richtest::expectLaidOut(doc, "changing a list's style");
    QTextList* top = at(doc, "G7").block().textList();
    QTextListFormat level = top->format();
    level.setProperty(rich::prop::ListNumberFormat, 1);
    top->setFormat(level);
    richtest::expectLaidOut(doc, "changing a level of an RTF list");
    // The last item's "III.b)" becomes "IV.b)", after what Qt counts as edited.
    at(doc, "G1", 2).insertBlock();
    richtest::expectLaidOut(doc, "Enter at the top level of an RTF list");
    doc.textDocument()->undo();
    at(doc, "G1", 2).insertBlock();
    richtest::expectLaidOut(doc, "the same Enter after its undo");

    QTextCursor copied = at(doc, "G2");
    copied.setPosition(at(doc, "G7", 2).position(), QTextCursor::KeepAnchor);
    // Copies G2 through the end of G7 into a separate Document, so the same items can be pasted
    // twice.
    const std::unique_ptr<Document> items = doc.extract(copied);
    QTextCursor paste = at(doc, "C2", 2);
    paste.insertBlock();
    doc.insertDocument(paste, *items);
    richtest::expectLaidOut(doc, "pasting items of an RTF list into another list");
    paste = at(doc, "End", 3);
    paste.insertBlock();
    doc.insertDocument(paste, *items);
    richtest::expectLaidOut(doc, "pasting items after the lists");

    QTextBlock out = at(doc, "A2").block();
    out.textList()->remove(out);
    richtest::expectLaidOut(doc, "taking an item out of its list");

    {
        const Document::Batch batch(doc);
        // An empty value list is passed for the merge; the labels must still be right when the
        // batch ends and on the next edit.
        doc.appendMerged(*items, {});
    }
    richtest::expectLaidOut(doc, "a batch");
    at(doc, "G1").insertBlock();
    richtest::expectLaidOut(doc, "Enter after a batch");

    // Changing the default font must not leave labels that differ from a full pass.
    doc.textDocument()->setDefaultFont(QFont(QStringLiteral("Times New Roman"), 16));
    at(doc, "Between").insertText("w");
    richtest::expectLaidOut(doc, "typing after the default font changed");
    // After clear, a new list must be laid out from scratch.
    doc.clear();
    c = QTextCursor(doc.textDocument());
    list("D", 10, QTextListFormat::ListLowerAlpha);
    richtest::expectLaidOut(doc, "a list in the cleared document");
}
