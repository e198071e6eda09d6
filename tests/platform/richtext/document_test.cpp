#include "platform/richtext/color_table.h"
#include "platform/richtext/document.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QTextBlock>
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
    doc.variables().set("TITLE", "two", int(rich::VariableType::Integer));
    ASSERT_EQ(doc.variables().list().size(), 2);
    EXPECT_EQ(doc.variables().list()[0].name, "Title");
    EXPECT_EQ(doc.variables().value("title"), "two");
    EXPECT_EQ(doc.variables().type("title"), 3);
    EXPECT_FALSE(doc.variables().contains("totalpages"));
    EXPECT_EQ(doc.variables().value("totalpages"), "");
}

TEST_F(DocumentModel, MergeFieldsShowTheirNameAndMergeInOrder) {
    Document doc;
    QTextCursor c(doc.textDocument());
    c.insertText("To ");
    doc.insertMergeField(c, "Insured #1.Chart Number");
    doc.insertMergeField(c, "Insured #1.Chart Number");
    c.insertText(" end");
    EXPECT_EQ(doc.plainText(), "To [Insured_#1.Chart_Number][Insured_#1.Chart_Number] end");
    ASSERT_EQ(doc.mergeFields().size(), 2);
    EXPECT_EQ(doc.mergeFields()[0].name, "Insured #1.Chart Number");

    int calls = 0;
    EXPECT_EQ(
        doc.merge([&](const QString& name) { return name.left(3) + QString::number(++calls); }), 2);
    EXPECT_EQ(doc.plainText(), "To Ins1Ins2 end");
    EXPECT_TRUE(doc.mergeFields().isEmpty());
}

TEST_F(DocumentModel, PageBreaksAndLongTextMakePages) {
    Document doc;
    QTextCursor c(doc.textDocument());
    c.insertText("one");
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
    EXPECT_EQ(rich::paletteColor(16), QColor(0, 0, 0));
    for (int i = 0; i < rich::paletteSize; ++i)
        EXPECT_EQ(rich::paletteIndex(rich::paletteColor(i)), i);
    EXPECT_EQ(rich::paletteIndex(QColor(1, 2, 3)), -1);
}

TEST_F(DocumentModel, WordsAreRunsBetweenBlanksAndParagraphEnds) {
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
    EXPECT_EQ(doc.wordCount(), 4);
}

// A batch of appends sets line heights once, when it ends: each paragraph has the height that
// appending one by one gives it, also where a merged value takes away the largest text of its
// line.
TEST_F(DocumentModel, ABatchOfAppendsEndsWithTheLineHeightsOfSingleAppends) {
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
    const QList<QStringList> values = {{"", "Smith"}, {"Ann", ""}, {"", ""}};
    const auto append = [&](Document& out) {
        for (const QStringList& v : values) {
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
        const Document::Batch batch(batched);
        append(batched);
    }
    ASSERT_EQ(batched.plainText(), single.plainText());
    ASSERT_EQ(batched.textDocument()->blockCount(), single.textDocument()->blockCount());
    for (QTextBlock a = single.textDocument()->begin(), b = batched.textDocument()->begin();
         a.isValid(); a = a.next(), b = b.next())
        EXPECT_EQ(b.blockFormat(), a.blockFormat()) << a.blockNumber();
    // The first line lost its 24-point field: it is lower than the template's.
    EXPECT_LT(single.textDocument()->begin().blockFormat().lineHeight(),
              templ.textDocument()->begin().blockFormat().lineHeight());
}
