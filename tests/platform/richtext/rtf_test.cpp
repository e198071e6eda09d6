/*
 * Checks the RTF reader and writer against the rich Document model. A sample document written,
 * read and written again must give the same bytes and the same text, variables, page setup, merge
 * fields, lists, pictures and tables. Hand-written RTF in other writers' styles must give the
 * expected text and formats, with code pages taken from the document and from each font. Malformed
 * and randomly mutated input must still give a document that writes and rereads to the same bytes.
 * Plain-text import and the fitting of table widths and cell padding are checked here as well.
 */
#include "platform/richtext/charset_decoder.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/richtext/text_properties.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <algorithm>
#include <gtest/gtest.h>

using rich::Document;
using rich::RtfReader;
using rich::RtfWriter;

namespace {

// Empty fixture, so every test below shares the Rtf suite name.
class Rtf : public ::testing::Test {};

// Walks only the direct contents of the root frame and returns the first table in document order,
// or nullptr when there is none; a table nested inside another frame is not found.
QTextTable* firstTable(const Document& doc) {
    for (auto it = doc.textDocument()->rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* t = qobject_cast<QTextTable*>(it.currentFrame()))
            return t;
    return nullptr;
}

// Wraps a body in a minimal header that declares font 0, so \f0 and the default font resolve; the
// last brace closes the outer group.
QByteArray rtf(const QByteArray& body) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}" + body + "}";
}

} // namespace

// The first write must be a fixed point: rereading it and writing again gives identical bytes, and
// the model checks that follow catch losses that identical bytes could hide.
TEST_F(Rtf, WriteReadWriteIsByteStableAndKeepsTheModel) {
    Document first;
    richtest::buildSampleDocument(first);
    const QByteArray written = RtfWriter::write(first);
    Document second;
    RtfReader::read(written, second);
    EXPECT_EQ(RtfWriter::write(second), written);

    EXPECT_EQ(second.plainText(), first.plainText());
    EXPECT_EQ(second.variables(), first.variables());
    EXPECT_EQ(second.pageSetup(), first.pageSetup());
    ASSERT_EQ(second.mergeFields().size(), 2);
    EXPECT_EQ(second.mergeFields()[1].name, "Insured #1.Chart Number");
    EXPECT_EQ(second.wordCount(), first.wordCount());

    // Several blocks share one QTextList, so each list is counted once by its pointer.
    int pageBreaks = 0, lists = 0, pictures = 0;
    QSet<QTextList*> seen;
    for (QTextBlock b = second.textDocument()->begin(); b.isValid(); b = b.next()) {
        // startsPage gives a bool, which adds 0 or 1.
        pageBreaks += Document::startsPage(b);
        if (b.textList() && !seen.contains(b.textList())) {
            seen.insert(b.textList());
            ++lists;
        }
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const rich::Picture* p =
                    second.picture(it.fragment().charFormat().toImageFormat().name());
                ASSERT_NE(p, nullptr);
                ++pictures;
                // The WMF picture must come back with exactly its 31 bytes of data.
                if (p->kind == rich::Picture::Kind::Wmf) {
                    EXPECT_EQ(p->data.size(), 31);
                }
            }
    }
    EXPECT_EQ(pageBreaks, 1);
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(pictures, 2);
    QTextTable* table = firstTable(second);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 3);
    // The merged cell in the last row must still span two columns after the round trip.
    EXPECT_EQ(table->cellAt(2, 0).columnSpan(), 2);
    EXPECT_EQ(table->cellAt(0, 2).format().background().color(), QColor(0, 128, 128));
}

// The header must appear as one contiguous run that starts a line and comes before the first
// \pard. The author set here must replace the sample's value, and the braces in the title must be
// written escaped.
TEST_F(Rtf, HeaderGroupsStartLinesAndPrecedeTheBody) {
    Document doc;
    richtest::buildSampleDocument(doc);
    doc.variables().set("author", "Someone Else");
    const QByteArray out = RtfWriter::write(doc);
    const QByteArray header = "\r\n{\\title Letter to Dr. Smith \\{draft\\}}\r\n"
                              "{\\subject Follow-up visit}\r\n"
                              "{\\info\r\n{\\*\\author Someone Else}\r\n}\r\n"
                              "{\\*\\userprops \r\n{\\comment [[[3/7/2024 Anna Maria Lopez}\r\n"
                              "{\\propname totalpages}\\proptype30{\\staticval 2}\r\n}\r\n";
    const qsizetype at = out.indexOf(header);
    ASSERT_GE(at, 0) << out.left(600).toStdString();
    EXPECT_LT(at, out.indexOf("\\pard"));
    // A merge field is written with its name quoted in the instruction, and with the bracketed
    // name, spaces turned to underscores, as its shown result.
    EXPECT_TRUE(out.contains("{\\field{\\*\\fldinst MERGEFIELD \"Insured #1.Chart Number\"}"
                             "{\\fldrslt [Insured_#1.Chart_Number]}}"));
    // A page break opens the paragraph, and character formatting is reset to font 0 at \fs24
    // before the text.
    EXPECT_TRUE(out.contains("\r\n\\pard\\page\\plain\\f0\\fs24 Second page"));
}

TEST_F(Rtf, EscapesValues) {
    const struct {
        QString text;
        QByteArray rtf;
    } cases[] = {
        {"a\\b", "a\\\\b"},
        {"{x}", "\\{x\\}"},
        {"Caf\u00e9 \u20ac", "Caf\\'e9 \\'80"},
        {"\u03a9", "\\u937?"},
        {"\U0001F600", "\\u-10179?\\u-8704?"},
        {"a\tb", "a\\'09b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RtfWriter::escape(c.text), c.rtf);
        Document doc;
        doc.variables().set("title", c.text);
        Document back;
        RtfReader::read(RtfWriter::write(doc), back);
        EXPECT_EQ(back.variables().value("TITLE"), c.text);
    }
}

TEST_F(Rtf, ReadsRtfOfOtherWriters) {
    const struct {
        QByteArray rtf;
        QString text;
    } cases[] = {
        // WordPad: \'hh in cp1252, \uN with its substitute, escaped symbols.
        {rtf("\\pard Caf\\'e9 \\u8364\\'80 \\{x\\}\\par"), "Caf\u00e9 \u20ac {x}"},
        {rtf("\\uc2 \\u937 XYz\\par"), "\u03a9z"},
        // Unknown ignorable destinations and skipped ones disappear, known words stay.
        {rtf("{\\*\\unknownthing hidden}{\\header head}a{\\*\\bkmkstart b}b\\par"), "ab"},
        {rtf("{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}} of 9\\par"), "7 of 9"},
        {rtf("{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec}item\\par"), "item"},
        {rtf("a\\line b\\tab c\\emdash\\par"), QString("a\nb\tc\u2014")},
        {rtf("one\\par two\\par"), "one\ntwo"},
    };
    for (const auto& c : cases) {
        Document doc;
        RtfReader::read(c.rtf, doc);
        EXPECT_EQ(doc.plainText(), c.text) << c.rtf.toStdString();
    }
}

// Each font in this table either names a charset, gives a \cpg, gives both in either order, or
// gives none.
TEST_F(Rtf, DecodesTheCodePagesOfTheDocumentAndItsFonts) {
    QByteArray fonts = "{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset0 Times;}"
                       "{\\f2\\fcharset161 Greek;}{\\f3\\fcharset128 Mincho;}"
                       "{\\f4\\cpg1250 Central;}{\\f5\\fcharset2 Symbol;}"
                       "{\\f6\\fcharset130 Gulim;}{\\f7\\fcharset0 Symbol;}"
                       "{\\f8\\fcharset128\\cpg65001 Hiragino;}"
                       "{\\f9\\cpg65001\\fcharset128 Osaka;}";
    struct Case {
        QByteArray codePage, body;
        QString text;
    };
    QList<Case> cases = {
        // The document's code page for fonts without a charset of their own.
        {"\\ansicpg1251", "\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\'e0",
         u"\u041f\u0440\u0438\u0432\u0435\u0442 \u0430"_qs},
        {"\\ansicpg1251", "\\f1 caf\\'e9", u"caf\u00e9"_qs},
        {"", "\\f2 \\'e1\\'e2", u"\u03b1\u03b2"_qs},
        // A double-byte character given as two symbols, and raw bytes.
        {"\\ansicpg1252", "\\f3 \\'82\\'a0x", u"\u3042x"_qs},
        {"", "\\f4 \\'9a", u"\u0161"_qs},
        // The Symbol font's bytes, and its private-use characters as LibreOffice writes them.
        {"", "\\f5 a\\'62\\'b3\\'d6\\'e9\\'80", u"\u03b1\u03b2\u2265\u221a\u23a1\uf080"_qs},
        {"", "\\f5 \\u61549?\\f0 \\u61549?", u"\u03bc\uf06d"_qs},
        {"", "\\f7 \\u61549?\\'61", u"\u03bca"_qs},
        // Johab: Hangul syllables (a trail byte may be a plain letter), a lone letter, symbols
        // and hanja.
        {"", "\\f6 \\'d0\\'65\\'88a\\'8a\\'82 \\'88\\'41", u"\ud55c\uac00\uad6d \u3131"_qs},
        {"", "\\f6 \\'d9\\'31\\'da\\'51\\'e0\\'31x", u"\u3000\uff21\u4f3dx"_qs},
        {"\\ansicpg1251", "\\f0 \\u8364\\'88 \\'88", u"\u20ac \u20ac"_qs},
        {"\\ansicpg1251", "\\f0 \\'c0\\'c1", u"\u0410\u0411"_qs},
        // UTF-8, as the font's code page whatever its character set, or the document's.
        {"", "\\f8 \\'e4\\'b8\\'ad\\'e5\\'9c\\'8b", u"\u4e2d\u570b"_qs},
        {"", "\\f9 \\'e4\\'b8\\'ad\\'e5\\'9c\\'8b", u"\u4e2d\u570b"_qs},
        {"\\ansicpg65001", "\\f0 caf\\'c3\\'a9", u"caf\u00e9"_qs},
        // A code page we cannot decode falls back to cp1252.
        {"\\ansicpg99999", "\\f0 \\'e9", u"\u00e9"_qs},
    };
    // Every font charset, each in its own code page rather than the document's.
    for (const richtest::FontCharset& c : richtest::fontCharsets()) {
        // Each charset from the shared table becomes a font entry, and its case uses code page 850
        // for the document, so falling back to the document's page would show up.
        fonts += c.fontEntry();
        cases.append({"\\ansicpg850", c.run(), c.text});
    }
    // The font table is closed only after every charset font has been added.
    fonts += '}';
    for (const auto& c : cases) {
        Document doc;
        // Each case gets its own document code page, the full font table, its body and a closing
        // \par.
        RtfReader::read("{\\rtf1\\ansi" + c.codePage + "\\deff0" + fonts + c.body + "\\par}", doc);
        EXPECT_EQ(doc.plainText(), c.text) << c.body.toStdString();
    }
    // The charsets the reader knows are those of the table, each with its code page.
    for (int charset = 0; charset < 256; ++charset) {
        const auto row = std::find_if(
            richtest::fontCharsets().begin(), richtest::fontCharsets().end(),
            [charset](const richtest::FontCharset& c) { return c.charset == charset; });
        EXPECT_EQ(rich::CharsetDecoder::charsetCodePage(charset),
                  row == richtest::fontCharsets().end() ? 0 : row->codePage)
            << "\\fcharset" << charset;
    }
}

// The first paragraph names style 1 but gives only an indent, font and size. It stays
// left-aligned, not bold, with 360 twips = 18 pt and \fs20 = 10 pt. The second gets centring, 720
// twips = 36 pt and bold only because it repeats them. The third names no style, so Normal's
// justification, spacing and size are not applied. The fourth names a table style and an unknown
// one, so it gets defaults as well.
TEST_F(Rtf, AParagraphHasItsOwnWordsAndARunItsCharacterStyle) {
    Document doc;
    RtfReader::read("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
                    "{\\colortbl;\\red255\\green0\\blue0;}"
                    "{\\stylesheet{\\qj\\sa120\\f1\\fs28\\snext0 Normal;}"
                    "{\\s1\\sbasedon0\\qc\\fi720\\b\\fs32\\sb240 heading 1;}"
                    "{\\*\\cs10\\additive\\ul\\cf1\\f1 Emphasis;}"
                    "{\\*\\ts11\\tsrowd\\qj Table;}}"
                    "\\pard\\plain\\s1\\li360\\f0\\fs20 Title\\par"
                    "\\pard\\plain\\s1\\qc\\fi720\\b\\fs32 Repeated\\par"
                    "\\pard\\plain Body {\\cs10 word} end\\par"
                    "\\pard\\plain\\s11\\s99 Unknown\\par}",
                    doc);
    ASSERT_EQ(doc.plainText(), "Title\nRepeated\nBody word end\nUnknown");
    // The style's indent, spacing and characters are not laid over what the paragraph says,
    // nor Normal's over a paragraph that names no style.
    const struct {
        Qt::Alignment align;
        double left, first, before, after, size;
        bool bold;
    } expected[] = {
        {Qt::AlignLeft, 18, 0, 0, 0, 10, false},
        {Qt::AlignHCenter, 0, 36, 0, 0, 16, true},
        {Qt::AlignLeft, 0, 0, 0, 0, 12, false},
        {Qt::AlignLeft, 0, 0, 0, 0, 12, false},
    };
    QTextBlock b = doc.textDocument()->begin();
    for (const auto& e : expected) {
        SCOPED_TRACE(b.text().toStdString());
        const QTextCharFormat f = b.begin().fragment().charFormat();
        EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, e.align);
        EXPECT_DOUBLE_EQ(b.blockFormat().leftMargin(), e.left);
        EXPECT_DOUBLE_EQ(rich::firstLineIndent(b.blockFormat()), e.first);
        EXPECT_DOUBLE_EQ(rich::formatToPoints(b.blockFormat().topMargin()), e.before);
        EXPECT_DOUBLE_EQ(rich::formatToPoints(b.blockFormat().bottomMargin()), e.after);
        EXPECT_DOUBLE_EQ(f.fontPointSize(), e.size);
        EXPECT_EQ(f.fontWeight() == QFont::Bold, e.bold);
        b = b.next();
    }
    // In the third paragraph only the fragment inside the \cs10 group may carry the character
    // style's underline, red (colour 1) and Courier New.
    b = doc.textDocument()->begin().next().next();
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        const bool word = it.fragment().text() == "word";
        EXPECT_EQ(f.fontUnderline(), word) << it.fragment().text().toStdString();
        EXPECT_EQ(f.foreground().color() == QColor(255, 0, 0), word);
        EXPECT_EQ(f.fontFamilies().toStringList().value(0) == "Courier New", word);
    }
}

// \deff1 makes the Symbol font the default, so the bare "a" outside any group decodes as α, while
// the "a" in f2 stays a. Font 3's \'c0, in text and in its own name, decodes in charset 204, so
// the family reads as "Аrial".
TEST_F(Rtf, TheDefaultFontsCharsetAppliesAndItsNameStaysReadable) {
    Document doc;
    RtfReader::read("{\\rtf1\\ansi\\deff1{\\fonttbl{\\f1\\fcharset2 Symbol;}{\\f2 Arial;}"
                    "{\\f3\\fcharset204 \\'c0rial;}}{\\f2 a}a{\\f3 \\'c0}\\par}",
                    doc);
    EXPECT_EQ(doc.plainText(), u"a\u03b1\u0410"_qs);
    // The fragments are "a" in Arial, then α, then the Cyrillic letter in font 3, so the iterator
    // steps twice to reach the third.
    QTextBlock::iterator it = doc.textDocument()->begin().begin();
    EXPECT_EQ(it.fragment().charFormat().fontFamilies().toStringList().value(0), "Arial");
    ++it;
    ++it;
    EXPECT_EQ(it.fragment().charFormat().fontFamilies().toStringList().value(0), u"\u0410rial"_qs);
}

// The first instruction sits in an extra group with spaces and a \* MERGEFORMAT switch, yet only
// the bare name is kept. Its result, «Last», is the shown text. The empty result of the second
// field is shown as its bracketed name with underscores.
TEST_F(Rtf, ReadsMergeFieldsQuotedOrNotAndInfoGroups) {
    Document doc;
    RtfReader::read(rtf("{\\info{\\title T}{\\author Ann}{\\*\\company Clinic}{\\creatim\\yr2024}}"
                        "{\\field{\\*\\fldinst { MERGEFIELD Patient.Last_Name \\\\* MERGEFORMAT }}"
                        "{\\fldrslt {\\b \\'abLast\\'bb}}} and "
                        "{\\field{\\*\\fldinst MERGEFIELD \"Case.Case Number\"}{\\fldrslt }}\\par"),
                    doc);
    ASSERT_EQ(doc.mergeFields().size(), 2);
    EXPECT_EQ(doc.mergeFields()[0].name, "Patient.Last_Name");
    EXPECT_EQ(doc.mergeFields()[1].name, "Case.Case Number");
    EXPECT_EQ(doc.plainText(), "\u00abLast\u00bb and [Case.Case_Number]");
    EXPECT_EQ(doc.variables().value("title"), "T");
    EXPECT_EQ(doc.variables().value("author"), "Ann");
    EXPECT_EQ(doc.variables().value("company"), "Clinic");
    // The info group is written with author and company, each as a \* destination. A name that was
    // read unquoted is written quoted.
    const QByteArray out = RtfWriter::write(doc);
    EXPECT_TRUE(out.contains("{\\info\r\n{\\*\\author Ann}\r\n{\\*\\company Clinic}\r\n}\r\n"));
    EXPECT_TRUE(out.contains("MERGEFIELD \"Patient.Last_Name\""));
}

// Quotes and a backslash inside a field name must survive write and read, and the second write
// must equal the first.
TEST_F(Rtf, MergeFieldNamesKeepQuotesAndBackslashes) {
    Document doc;
    QTextCursor c(doc.textDocument());
    doc.insertMergeField(c, "Custom.Say \"hi\" \\ bye");
    const QByteArray out = RtfWriter::write(doc);
    Document back;
    RtfReader::read(out, back);
    ASSERT_EQ(back.mergeFields().size(), 1);
    EXPECT_EQ(back.mergeFields()[0].name, "Custom.Say \"hi\" \\ bye");
    EXPECT_EQ(RtfWriter::write(back), out);
}

// The CRLF before \par is not text, so the first paragraph ends at the comma. \margl1080 is kept
// as 1080 twips. \b and \b0 split "Dear " from the bold "Sir", and \fs20 gives 10 pt.
TEST_F(Rtf, ReadsTheLegacyConvertersOutput) {
    Document doc;
    RtfReader::read(
        QByteArray("{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss MS Sans Serif;}"
                   "{\\f1\\froman Times New Roman;}{\\f2\\fmodern\\fprq1 Courier New;}}"
                   "{\\colortbl\\red0\\green0\\blue0;}\r\n\\deflang1033"
                   "{\\info{\\subject Old letter}{\\author JQP}"
                   "{\\creatim\\yr1985\\mo3\\dy7\\hr0\\min0}"
                   "{\\revtim\\yr1985\\mo3\\dy7\\hr0\\min0}}\r\n\\margl1080"
                   "\\pard\\tx720\\tx2160\\plain\\f2\\fs20 Dear \\b Sir\\b0 ,\r\n\\par x"
                   "\\super 2\\nosupersub \\par }"),
        doc);
    EXPECT_EQ(doc.plainText(), "Dear Sir,\nx2");
    EXPECT_EQ(doc.variables().value("subject"), "Old letter");
    EXPECT_EQ(doc.variables().value("author"), "JQP");
    EXPECT_EQ(doc.pageSetup().marginLeft, 1080);
    const QTextBlock first = doc.textDocument()->begin();
    EXPECT_EQ(first.blockFormat().tabPositions().size(), 2);
    auto it = first.begin();
    EXPECT_EQ(it.fragment().charFormat().fontFamilies().toStringList().value(0), "Courier New");
    EXPECT_EQ(it.fragment().charFormat().fontPointSize(), 10);
    ++it;
    EXPECT_EQ(it.fragment().text(), "Sir");
    EXPECT_EQ(it.fragment().charFormat().fontWeight(), QFont::Bold);
}

// \pnlvlblt starts a bulleted list. The second paragraph has no \pard, so it keeps the list and
// the same QTextList. The \pard before "centre" ends the list. \li720 gives 36 pt, \fs28 gives 14
// pt, and \sl360\slmult1 gives 360 / 240 = 150 percent line spacing.
TEST_F(Rtf, ReadsWordPadListsAndFormatting) {
    Document doc;
    RtfReader::read(
        rtf("{\\colortbl ;\\red255\\green0\\blue0;}\\paperw15840\\paperh12240\\landscape"
            "{\\pntext\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'B7}}\\fi-360\\li720 "
            "\\cf1\\b\\fs28 red\\par"
            "{\\pntext\\'B7\\tab}\\b0 next\\par\\pard\\qc\\sl360\\slmult1 centre\\par"),
        doc);
    const QTextBlock first = doc.textDocument()->begin();
    ASSERT_NE(first.textList(), nullptr);
    EXPECT_EQ(first.textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(first.next().textList(), first.textList());
    EXPECT_EQ(first.blockFormat().leftMargin(), 36);
    const QTextCharFormat f = first.begin().fragment().charFormat();
    EXPECT_EQ(f.fontWeight(), QFont::Bold);
    EXPECT_EQ(f.fontPointSize(), 14);
    EXPECT_EQ(f.foreground().color(), QColor(Qt::red));
    const QTextBlock third = first.next().next();
    EXPECT_EQ(third.textList(), nullptr);
    EXPECT_EQ(third.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(rich::lineSpacing(third.blockFormat()).value, 150);
    EXPECT_TRUE(doc.pageSetup().landscape);
    EXPECT_EQ(doc.pageSetup().paperWidth, 15840);
}

TEST_F(Rtf, MalformedInputGivesADocumentNotACrash) {
    const QByteArray cases[] = {
        "",
        "{",
        "}}}}{{",
        "plain words",
        "{\\rtf1 " + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}'),
        "{\\rtf1 a\\bin999999 abc}",
        "{\\rtf1 {\\pict\\pngblip\\bin5 ab}}",
        "{\\rtf1 {\\pict\\pngblip\\picw99999999\\pich-5 89504e47zz}}",
        "{\\rtf1 \\u-99999999999 x\\uc999999 y\\'zz\\'",
        "{\\rtf1 \\trowd\\cellx-5\\intbl a\\cell\\row\\trowd\\cellx99999999\\clvmrg\\cellx1"
        "\\intbl b\\cell\\cell\\cell\\cell\\row\\clmgf\\clmrg\\intbl c\\cell}",
        "{\\rtf1 \\paperw0\\paperh-1\\margl999999 \\page\\page\\sect text}",
        "{\\rtf1 {\\field{\\*\\fldinst INCLUDETEXT \"/etc/passwd\"}{\\fldrslt safe}}}",
        "{\\rtf1 {\\*\\listtable{\\list{\\listlevel\\levelnfc23}\\listid7}}\\ls7\\ilvl99 x\\par}",
        // A list item in a cell whose table is built again around it.
        "{{\\pn\\b{}}{\\pard\\f\\cellx\\cell\\row\\trowd\\g\\cellx200}\\cell\\par",
    };
    // Any input must give at least one page and output that rereads to identical bytes.
    for (const QByteArray& input : cases) {
        Document doc;
        RtfReader::read(input, doc);
        EXPECT_GE(doc.pageCount(), 1);
        const QByteArray out = RtfWriter::write(doc);
        Document again;
        RtfReader::read(out, again);
        EXPECT_EQ(RtfWriter::write(again), out) << input.left(80).toStdString();
    }
    // cases[11] is the INCLUDETEXT field: its instruction is not followed, and the text is only
    // the field's shown result.
    Document followed;
    RtfReader::read(cases[11], followed);
    EXPECT_EQ(followed.plainText(), "safe");
}

TEST_F(Rtf, MutatedDocumentsNeverCrashTheReader) {
    Document doc;
    richtest::buildSampleDocument(doc);
    const QByteArray good = RtfWriter::write(doc);
    // A fixed seed gives every run the same 150 mutated inputs.
    QRandomGenerator random(20240307);
    // The alphabet holds characters that RTF treats specially, so replaced bytes tend to break
    // control words, hex escapes and groups.
    const char alphabet[] = "{}\\'0123456789abu-*\r\n ";
    for (int round = 0; round < 150; ++round) {
        QByteArray bad = good;
        for (int edits = 0; edits < 8; ++edits) {
            const int at = random.bounded(int(bad.size()));
            switch (random.bounded(3)) {
            case 0:
                // sizeof counts the terminating NUL, so subtracting 1 keeps it from being picked.
                bad[at] = alphabet[random.bounded(int(sizeof alphabet) - 1)];
                break;
            case 1:
                // This removes between 0 and 39 bytes starting at the chosen position.
                bad.remove(at, random.bounded(40));
                break;
            default:
                // This inserts a copy of up to 59 bytes taken from elsewhere in the same text,
                // which duplicates whole groups and control words.
                bad.insert(at, bad.mid(random.bounded(int(bad.size())), random.bounded(60)));
            }
        }
        Document out;
        RtfReader::read(bad, out);
        // The output is discarded: the round only requires that reading and writing return.
        RtfWriter::write(out);
    }
}

// CRLF, LF and CR each end one paragraph, and the bytes decode as cp1252. The trailing CRLF leaves
// an empty fifth block, hence the final "\n".
TEST_F(Rtf, PlainTextEndsParagraphsAtCrLfLfOrCr) {
    Document doc;
    rich::readPlainText(QByteArray("one\r\ntwo\nthree\rfour caf\xe9 \x80\r\n"), doc);
    EXPECT_EQ(doc.textDocument()->blockCount(), 5);
    EXPECT_EQ(doc.plainText(), "one\ntwo\nthree\nfour caf\u00e9 \u20ac\n");
}

TEST_F(Rtf, EachTableKeepsItsOwnRowsWhateverTheTableBeforeHad) {
    QByteArray body;
    // Builds one complete row of two cells, with edges at 2000 and 4000 twips.
    const auto row = [](const char* a, const char* b) {
        return QByteArray("\\trowd\\cellx2000\\cellx4000\\pard\\intbl ") + a + "\\cell " + b +
               "\\cell\\row\n";
    };
    body += row("a", "b") + row("c", "d") + row("e", "f") + "\\pard one\\par\n";
    // An empty last cell keeps its paragraph's own format when the rows left over go.
    body += row("g", "\\qc ") + "\\pard two\\par\n";
    // The last row has no \row, and the \pard before "end" must still close it as the second row
    // of the third table.
    body += row("i", "j") + "\\trowd\\cellx2000\\cellx4000\\pard\\intbl k\\cell l\\pard end\\par";
    Document doc;
    RtfReader::read(rtf(body), doc);
    QList<QTextTable*> tables;
    QList<int> rows;
    for (auto it = doc.textDocument()->rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* t = qobject_cast<QTextTable*>(it.currentFrame())) {
            tables.append(t);
            rows.append(t->rows());
        }
    // Three tables of 3, 1 and 2 rows: a table's row count must not leak into the next.
    ASSERT_EQ(rows, QList<int>({3, 1, 2}));
    EXPECT_EQ(tables[1]->cellAt(0, 1).firstCursorPosition().blockFormat().alignment(),
              Qt::AlignHCenter);
}

// The text column is 12240 - 2 × 1440 = 9360 twips.
TEST_F(Rtf, ATableThatWouldRunOffThePaperIsFittedToTheTextColumn) {
    const struct {
        const char* cells;
        const char* text;
        QList<int> widths; // twips
    } cases[] = {
        // As LibreOffice writes a table of 80 percent: three columns of 12 inches and more.
        {"\\cellx17827\\cellx35452\\cellx52427", "a\\cell b\\cell c\\cell", {3182, 3146, 3030}},
        // Into the right margin, but on the paper: as the file says.
        {"\\cellx5400\\cellx10800", "a\\cell b\\cell", {5400, 5400}},
        // A cell beyond those given takes an equal share of the text column when saved.
        {"\\cellx5400\\cellx10800", "a\\cell b\\cell c\\cell", {3631, 3631, 2097}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells);
        Document doc;
        RtfReader::read(rtf(QByteArray("\\paperw12240\\margl1440\\margr1440\\trowd\\trgaph0") +
                            c.cells + "\\pard\\intbl " + c.text + "\\row\\pard end\\par"),
                        doc);
        QTextTable* table = firstTable(doc);
        ASSERT_NE(table, nullptr);
        QList<int> widths;
        for (const QTextLength& w : table->format().columnWidthConstraints())
            widths.append(rich::formatToTwips(w.rawValue()));
        EXPECT_EQ(widths, c.widths);
        // The fitted widths must also write and reread to identical bytes.
        const QByteArray written = RtfWriter::write(doc);
        Document again;
        RtfReader::read(written, again);
        EXPECT_EQ(RtfWriter::write(again), written);
    }
}

// With \trpaddfl3 or \clpadfl3 the padding is in twips, and a cell's value wins over the row's.
// Once a \trgaph is given, the gap becomes the padding. A cell padding without its unit flag is
// ignored, which leaves 108.
TEST_F(Rtf, ACellPaddingWithoutAGapIsTheCellsPaddingLeftAndRight) {
    const struct {
        const char* row;
        int padding; // twips
    } cases[] = {
        // LibreOffice: the row's and each cell's padding in twips, no gap.
        {"\\trpaddfl3\\trpaddl0\\clpadfl3\\clpadl60\\cellx2000", 60},
        {"\\trpaddfl3\\trpaddl45\\cellx2000", 45},
        {"\\trgaph108\\clpadfl3\\clpadl60\\cellx2000", 108},
        {"\\clpadl60\\cellx2000", 108}, // in no unit we know
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        Document doc;
        RtfReader::read(rtf(QByteArray("\\trowd") + c.row + "\\pard\\intbl a\\cell\\row"), doc);
        QTextTable* table = firstTable(doc);
        ASSERT_NE(table, nullptr);
        const QTextTableCellFormat cell = table->cellAt(0, 0).format().toTableCellFormat();
        EXPECT_EQ(rich::formatToTwips(cell.leftPadding()), c.padding);
        EXPECT_EQ(rich::formatToTwips(cell.rightPadding()), c.padding);
        EXPECT_EQ(cell.topPadding(), 0);
        // The bottom padding only gives the row its share of a point (see fitRowHeights).
        EXPECT_LT(std::abs(rich::formatToPoints(cell.bottomPadding())), 1);
    }
}

// The spaces between the groups are their own fragments with mixed case, so four capitalisation
// values are expected in order.
TEST_F(Rtf, SmallAndAllCapitalsAreShownAndSaved) {
    Document doc;
    RtfReader::read(rtf("\\pard{\\scaps Small} {\\caps all} plain\\par"), doc);
    EXPECT_EQ(doc.plainText(), "Small all plain");
    QList<QFont::Capitalization> caps;
    for (auto it = doc.textDocument()->begin().begin(); !it.atEnd(); ++it)
        caps.append(it.fragment().charFormat().fontCapitalization());
    EXPECT_EQ(caps, QList<QFont::Capitalization>({QFont::SmallCaps, QFont::MixedCase,
                                                  QFont::AllUppercase, QFont::MixedCase}));
    const QByteArray written = RtfWriter::write(doc);
    EXPECT_TRUE(written.contains("\\scaps Small")) << written.toStdString();
    EXPECT_TRUE(written.contains("\\caps all")) << written.toStdString();
    Document again;
    RtfReader::read(written, again);
    EXPECT_EQ(RtfWriter::write(again), written);
}
