// What a document from another word processor holds beyond what the editor shows is kept
// through a read and a write.
#include "platform/richtext/picture.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/richtext/text_properties.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextTable>
#include <gtest/gtest.h>

using rich::Document;
using rich::RtfReader;
using rich::RtfWriter;

namespace {

QByteArray rtf(const QByteArray& fonts, const QByteArray& body) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}" + fonts + "}" + body +
           "}";
}

QByteArray readWrite(const QByteArray& in) {
    Document doc;
    RtfReader::read(in, doc);
    return RtfWriter::write(doc);
}

// The characters of the first paragraph with a given font family.
QString textIn(const Document& doc, const QString& family) {
    QString out;
    for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontFamilies().toStringList().value(0) == family)
                out += it.fragment().text();
    return out;
}

} // namespace

// A letterhead in the header, a footnote and an annotation: not shown, written back in place,
// in the fonts and colours they had.
TEST(RtfFidelity, HeadersFootersFootnotesAndAnnotationsSurviveAnEdit) {
    const QByteArray in =
        rtf("{\\f1\\fswiss Arial;}", "{\\colortbl;\\red0\\green0\\blue255;}\\titlepg"
                                     "{\\headerf \\pard\\qc\\f1\\cf1 Riverside Practice\\par}"
                                     "{\\header \\pard\\f1 Page header\\par}"
                                     "{\\footer \\pard\\f0 Footer text\\par}"
                                     "\\pard\\f0 Dear Doctor"
                                     "{\\super\\chftn}{\\footnote \\pard\\plain{\\super\\chftn} "
                                     "See the report.}, thank you"
                                     "{\\*\\atnid JS}{\\*\\atnauthor John Smith}\\chatn"
                                     "{\\*\\annotation \\pard\\plain Check the dose\\par}.\\par");
    Document doc;
    RtfReader::read(in, doc);
    EXPECT_EQ(doc.plainText(), "Dear Doctor, thank you.");

    const QByteArray out = RtfWriter::write(doc);
    // Our font table starts with the document's default font: Arial is our \f1 only by chance
    // of order, so the test looks its number up.
    const QRegularExpression arial("\\{\\\\f(\\d+)\\\\fswiss\\\\fcharset0 Arial;\\}");
    const QString text = QString::fromLatin1(out);
    const auto m = arial.match(text);
    ASSERT_TRUE(m.hasMatch()) << out.constData();
    const QByteArray f = "\\f" + m.captured(1).toLatin1();
    EXPECT_TRUE(out.contains("\\titlepg"));
    EXPECT_TRUE(out.contains("{\\headerf \\pard\\qc" + f + " \\cf1 Riverside Practice\\par}"))
        << out.constData();
    EXPECT_TRUE(out.contains("{\\header \\pard" + f + " Page header\\par}"));
    EXPECT_TRUE(out.contains("\\red0\\green0\\blue255;"));
    EXPECT_TRUE(out.contains("{\\footer "));
    // The body follows the header groups, and the notes stand where they were in the text.
    EXPECT_LT(out.indexOf("{\\footer "), out.indexOf("Dear Doctor"));
    const qsizetype note = out.indexOf("{\\footnote ");
    EXPECT_GT(note, out.indexOf("Dear Doctor"));
    EXPECT_LT(note, out.indexOf(", thank you"));
    EXPECT_TRUE(out.contains("See the report.}"));
    EXPECT_TRUE(out.contains("{\\*\\atnid JS}{\\*\\atnauthor John Smith}\\chatn "
                             "{\\*\\annotation \\pard\\plain Check the dose\\par}"));
    EXPECT_LT(out.indexOf("\\chatn"), out.indexOf("\\par", out.indexOf("Check the dose") + 20));

    // A second round writes the same.
    EXPECT_EQ(readWrite(out), out);
    // A merged letter keeps its template's letterhead.
    Document merged;
    merged.appendMerged(doc, {});
    EXPECT_TRUE(RtfWriter::write(merged).contains("Riverside Practice"));
}

// Text before a header's or a note's word is the body's: a save must not keep it a second time.
TEST(RtfFidelity, TextBeforeAKeptGroupsWordIsReadOnce) {
    const QByteArray written = readWrite(rtf("", "{x\\footer f}{y\\footnote n}z\\par"));
    Document again;
    RtfReader::read(written, again);
    EXPECT_EQ(again.plainText().count(u'x'), 1) << written.constData();
    EXPECT_EQ(again.plainText().count(u'y'), 1);
    EXPECT_EQ(RtfWriter::write(again), written);
}

// A form's tick box in Wingdings, then a merge field: the field's instruction is no glyph.
TEST(RtfFidelity, AFieldAfterSymbolFontTextStaysAField) {
    const auto fields = [](const Document& doc) {
        QStringList out;
        for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (const QTextCharFormat f = it.fragment().charFormat();
                    f.hasProperty(rich::prop::FieldName))
                    out.append(f.stringProperty(rich::prop::FieldName));
        return out;
    };
    Document doc;
    RtfReader::read(rtf("{\\f1\\fnil\\fcharset2 Wingdings;}",
                        "\\pard\\f1 \\'a8 {\\field{\\*\\fldinst MERGEFIELD Patient.LastName}"
                        "{\\fldrslt x}}\\par"),
                    doc);
    ASSERT_EQ(fields(doc), QStringList{u"Patient.LastName"_qs});
    Document again;
    RtfReader::read(RtfWriter::write(doc), again);
    EXPECT_EQ(fields(again), QStringList{u"Patient.LastName"_qs});
}

TEST(RtfFidelity, HiddenTextIsKeptUnshownAndWrittenBackHidden) {
    const QByteArray in = rtf("", "\\pard Visible{\\v  secret \\'e9}after\\par");
    Document doc;
    RtfReader::read(in, doc);
    EXPECT_EQ(doc.plainText(), "Visibleafter");
    EXPECT_EQ(doc.wordCount(), 1);
    const QByteArray out = RtfWriter::write(doc);
    EXPECT_TRUE(out.contains("\\v  secret \\'e9}")) << out.constData();
    EXPECT_EQ(readWrite(out), out);
}

TEST(RtfFidelity, HyperlinksKeepTheirTargets) {
    const QByteArray in =
        rtf("", "\\pard See {\\field{\\*\\fldinst {HYPERLINK \"https://example.org/a?b=1\" "
                "\\\\o \"tip\"}}{\\fldrslt {\\ul our portal}}} and "
                "{\\field{\\*\\fldinst HYPERLINK \\\\l \"dose\"}{\\fldrslt the table}}.\\par");
    Document doc;
    RtfReader::read(in, doc);
    EXPECT_EQ(doc.plainText(), "See our portal and the table.");
    QStringList targets;
    for (auto it = doc.textDocument()->begin().begin(); !it.atEnd(); ++it)
        targets.append(it.fragment().charFormat().anchorHref());
    EXPECT_EQ(targets, QStringList({"", "https://example.org/a?b=1", "", "#dose", ""}));
    const QByteArray out = RtfWriter::write(doc);
    EXPECT_TRUE(out.contains("{\\field{\\*\\fldinst HYPERLINK \"https://example.org/a?b=1\"}"
                             "{\\fldrslt "))
        << out.constData();
    EXPECT_TRUE(out.contains("{\\field{\\*\\fldinst HYPERLINK \\\\l \"dose\"}{\\fldrslt "));
    EXPECT_EQ(readWrite(out), out);
}

// Wingdings keeps its glyphs' code points (a tick, a box), in Word's Unicode form as well as
// as bytes, and is written back as a symbol font; Symbol keeps its own characters.
TEST(RtfFidelity, SymbolFontsOtherThanSymbolKeepTheirCodePoints) {
    const QByteArray in = rtf("{\\f1\\fnil\\fcharset2 Wingdings;}{\\f2\\ftech\\fcharset2 Symbol;}",
                              "\\pard{\\f1 \\'fc\\'6f}{\\f1\\u-3844\\'fc} {\\f2 \\'61\\'b3}\\par");
    Document doc;
    RtfReader::read(in, doc);
    EXPECT_EQ(textIn(doc, "Wingdings"), u"\uF0FC\uF06F\uF0FC"_qs);
    EXPECT_EQ(textIn(doc, "Symbol"), u"\u03B1\u2265"_qs);
    const QByteArray out = RtfWriter::write(doc);
    EXPECT_TRUE(out.contains("\\fcharset2 Wingdings;")) << out.constData();
    EXPECT_TRUE(out.contains(" \\'fco\\'fc")) << out.constData();
    Document again;
    RtfReader::read(out, again);
    EXPECT_EQ(textIn(again, "Wingdings"), u"\uF0FC\uF06F\uF0FC"_qs);
    EXPECT_EQ(textIn(again, "Symbol"), u"\u03B1\u2265"_qs);
    EXPECT_EQ(RtfWriter::write(again), out);
}

TEST(RtfFidelity, NestedTableFallbackIsNotReadAsText) {
    const auto table = [](const QByteArray& fallback) {
        Document doc;
        RtfReader::read(rtf("", "\\trowd\\cellx4000\\pard\\intbl Outer\\par"
                                "\\pard\\intbl\\itap2 Inner\\nestcell{\\*\\nesttableprops"
                                "\\trowd\\cellx2000\\nestrow}" +
                                    fallback + "\\pard\\intbl\\itap1 \\cell\\row\\pard After\\par"),
                        doc);
        return doc.plainText();
    };
    EXPECT_EQ(table("{\\nonesttables\\par Inner\\par}"), table(""));
}

// Whatever shape a writer gives a nested table, all its words are read, in the outer cell, and
// kept through a save; the outer table keeps its own cells.
TEST(RtfFidelity, NoWordOfANestedTableIsLost) {
    const QByteArray shapes[] = {
        // Word: the cells in the text, the row's properties on their own.
        "\\pard\\intbl\\itap2 Anna Berg\\nestcell\\pard\\intbl\\itap2 Carl Dorn\\nestcell"
        "\\pard\\intbl\\itap2 Eva Falk\\nestcell{\\*\\nesttableprops\\trowd\\cellx3000"
        "\\cellx6000\\cellx9000\\nestrow}{\\nonesttables\\par}",
        // The cells among the row's properties.
        "{\\*\\nesttableprops\\trowd\\cellx3000\\cellx6000\\cellx9000\n\\pard\\intbl\\itap2 Anna "
        "Berg\\nestcell\\pard\\intbl\\itap2 Carl Dorn\\nestcell\\pard\\intbl\\itap2 Eva Falk"
        "\\nestcell\\nestrow}{\\nonesttables\\par}",
        // There with plain cell and row ends, and no paragraph format of their own.
        "{\\*\\nesttableprops\\trowd\\clvmgf\\cellx3000\\cellx6000\\cellx9000\\pard Anna Berg"
        "\\cell Carl Dorn\\cell Eva Falk\\cell\\row}",
        // A table nested in the nested one.
        "\\pard\\intbl\\itap2 Anna Berg\\nestcell\\pard\\intbl\\itap3 Carl Dorn\\nestcell"
        "{\\*\\nesttableprops\\trowd\\cellx2000\\nestrow}\\pard\\intbl\\itap2 Eva Falk\\nestcell"
        "{\\*\\nesttableprops\\trowd\\cellx3000\\cellx6000\\nestrow}",
    };
    for (const QByteArray& nested : shapes) {
        SCOPED_TRACE(nested.toStdString());
        const QByteArray in = rtf("", "\\pard Before\\par\\trowd\\cellx4000\\cellx9000"
                                      "\\pard\\intbl Signed:\\par" +
                                          nested +
                                          "\\pard\\intbl\\itap1\\cell Date\\cell\\row"
                                          "\\pard After\\par");
        const auto words = [](const Document& doc) {
            return doc.plainText().simplified().toStdString();
        };
        Document doc, again;
        RtfReader::read(in, doc);
        EXPECT_EQ(words(doc), "Before Signed: Anna Berg Carl Dorn Eva Falk Date After");
        const QTextTable* table = nullptr;
        for (auto it = doc.textDocument()->rootFrame()->begin(); !it.atEnd() && !table; ++it)
            table = qobject_cast<QTextTable*>(it.currentFrame());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->columns(), 2);
        EXPECT_EQ(table->rows(), 1);
        const QByteArray out = RtfWriter::write(doc);
        RtfReader::read(out, again);
        EXPECT_EQ(words(again), words(doc));
        EXPECT_EQ(RtfWriter::write(again), out);
    }
}

// Past the reader's depth the groups are read flat: their words count, and what they set ends
// with them.
TEST(RtfFidelity, GroupsNestedPastTheDepthLimitKeepTheirWords) {
    const int depth = RtfReader::maxDepth + 300;
    const QByteArray in = rtf(
        "", "\\pard " + QByteArray("{").repeated(depth) + "deep {\\b bold}{\\*\\unknown x} words" +
                QByteArray("}").repeated(depth) + QByteArray("{").repeated(depth) + "\\i " +
                QByteArray("}").repeated(depth) + " after\\par");
    Document doc;
    RtfReader::read(in, doc);
    EXPECT_EQ(doc.plainText(), "deep bold words after");
    const QTextBlock b = doc.textDocument()->begin();
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        EXPECT_EQ(f.fontWeight() == QFont::Bold, it.fragment().text() == "bold")
            << it.fragment().text().toStdString();
        EXPECT_FALSE(f.fontItalic());
    }
}

// A raised paragraph mark would carry into the next paragraph in some readers.
TEST(RtfFidelity, NoRaisingStandsBeforeAParagraphMark) {
    const QByteArray out =
        readWrite(rtf("", "\\pard x\\super 2\\par\\pard\\nosupersub y\\sub 3\\par"));
    EXPECT_FALSE(
        QString::fromLatin1(out).contains(QRegularExpression("\\\\(super|sub)[^}]*\\\\par")))
        << out.constData();
    EXPECT_TRUE(out.contains("{\\plain\\f0\\fs24\\super 2}"));
}

// A second save writes what the first wrote, also for rows of vertically merged cells whose
// empty paragraphs are centred.
TEST(RtfFidelity, ReadThenWriteIsIdempotent) {
    const QByteArray in =
        rtf("", "\\trowd\\clvmgf\\cellx2000\\cellx4000\\cellx6000"
                "\\pard\\intbl\\qc "
                "A\\par\\pard\\intbl\\qc\\cell\\pard\\intbl\\qc\\cell\\pard\\intbl\\qr B\\cell\\row"
                "\\trowd\\clvmrg\\cellx2000\\cellx4000\\cellx6000"
                "\\pard\\intbl\\qc\\cell\\pard\\intbl\\qc\\cell\\pard\\intbl\\qc\\cell\\row"
                "\\trowd\\clvmrg\\cellx2000\\clvmgf\\cellx4000\\cellx6000"
                "\\pard\\intbl\\qc\\cell\\pard\\intbl\\qc "
                "C\\cell\\pard\\intbl\\qc\\par\\pard\\intbl\\qc\\cell\\row"
                "\\trowd\\clvmgf\\cellx2000\\clvmrg\\cellx4000\\cellx6000"
                "\\pard\\intbl\\qc\\cell\\pard\\intbl\\qc\\cell\\pard\\intbl\\qc\\cell\\row"
                "\\pard\\par");
    const QByteArray first = readWrite(in);
    const QByteArray second = readWrite(first);
    EXPECT_EQ(second.toStdString(), first.toStdString());
    EXPECT_EQ(readWrite(second).toStdString(), second.toStdString());
}

// Old Mac files: each font's text in its own code page where it can be decoded, else in the
// document's.
TEST(RtfFidelity, MacCodePagesReadPerFont) {
    Document doc;
    RtfReader::read(
        "{\\rtf1\\mac\\deff0{\\fonttbl{\\f0\\fnil Geneva;}{\\f1\\fnil\\fcharset78 Osaka;}"
        "{\\f2\\fnil\\fcharset85 Greek;}{\\f3\\fnil\\fcharset89 Cyrillic;}"
        "{\\f4\\fnil\\fcharset84 Arabic;}}\\f0 caf\\'8e {\\f1 \\'82\\'a0}{\\f2 \\'a1}"
        "{\\f3 \\'c0}{\\f4 \\'8e}\\par}",
        doc);
    EXPECT_EQ(doc.plainText(), u"café \u3042\u0393\u0458é"_qs);
    RtfReader::read(
        "{\\rtf1\\ansi\\ansicpg10001\\deff0{\\fonttbl{\\f0\\fnil Osaka;}}\\'82\\'a0\\par}", doc);
    EXPECT_EQ(doc.plainText(), u"\u3042"_qs);
}

// A Mac writer's UTF-8 text in a font of the Japanese character set reads as written, and
// again after a save.
TEST(RtfFidelity, Utf8TextInAJapaneseFontSurvivesASave) {
    const QByteArray in = rtf("{\\f1\\fnil\\fcharset128\\cpg65001 Hiragino Mincho ProN;}",
                              "\\pard Name: {\\f1 \\'e4\\'b8\\'ad\\'e5\\'9c\\'8b}\\par");
    Document doc;
    RtfReader::read(in, doc);
    EXPECT_EQ(doc.plainText().toStdString(), "Name: \u4e2d\u570b");
    const QByteArray out = RtfWriter::write(doc);
    Document again;
    RtfReader::read(out, again);
    EXPECT_EQ(again.plainText().toStdString(), "Name: \u4e2d\u570b") << out.constData();
    EXPECT_EQ(RtfWriter::write(again), out);
}

namespace {

// What a paragraph's format shows: alignment, indents, borders, list.
std::string paragraphFormat(const QTextBlock& b) {
    const QTextBlockFormat f = b.blockFormat();
    return QString("align %1 left %2 right %3 first %4 borders %5 list %6")
        .arg(int(f.alignment()))
        .arg(f.leftMargin())
        .arg(f.rightMargin())
        .arg(f.textIndent())
        .arg(f.intProperty(rich::prop::BorderSides))
        .arg(b.textList() ? b.textList()->format().style() : 0)
        .toStdString();
}

} // namespace

// TextEdit ends a file's last paragraph without a paragraph mark: it has the format in force
// where the text ends, as if it had one, also after a save.
TEST(RtfFidelity, ALastParagraphWithoutAParagraphEndKeepsItsFormat) {
    const QByteArray lists =
        "{\\*\\listtable{\\list\\listtemplateid1\\listhybrid{\\listlevel\\levelnfc23\\levelnfcn23"
        "\\leveljc0\\levelfollow0\\levelstartat1{\\*\\levelmarker \\{disc\\}}{\\leveltext"
        "\\leveltemplateid1\\'01\\uc0\\u8226 ;}{\\levelnumbers;}\\fi-360\\li720\\lin720 }"
        "{\\listname ;}\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1"
        "\\listoverridecount0\\ls1}}";
    const QByteArray lasts[] = {
        "\\pard\\qr Last",
        "\\pard\\li720\\ri360\\fi-200 Last",
        "\\pard\\box\\brdrs\\brdrw10\\brsp40 Last",
        "\\pard\\tx220\\tx720\\li720\\fi-720\\ls1\\ilvl0 {\\listtext\t\\uc0\\u8226 \t}Last",
        "\\pard\\qc {\\b Last}",
    };
    for (const QByteArray& last : lasts) {
        SCOPED_TRACE(last.toStdString());
        const QByteArray body = lists + "\\pard\\f0\\fs24 First\\\n" + last;
        Document ended, doc, again;
        RtfReader::read(rtf("", body + "\\par"), ended);
        const std::string expected = paragraphFormat(ended.textDocument()->lastBlock());
        RtfReader::read(rtf("", body), doc);
        EXPECT_EQ(doc.textDocument()->blockCount(), 2);
        EXPECT_EQ(paragraphFormat(doc.textDocument()->lastBlock()), expected);
        const QByteArray out = RtfWriter::write(doc);
        RtfReader::read(out, again);
        EXPECT_EQ(again.plainText(), doc.plainText());
        EXPECT_EQ(paragraphFormat(again.textDocument()->lastBlock()), expected) << out.constData();
        EXPECT_EQ(RtfWriter::write(again), out);
    }
}

// Each level of a list keeps its number format, the numbers of the levels above and the text
// around them, and a level's numbers start again after an item of a level above.
TEST(RtfFidelity, ListLevelsKeepTheirLabels) {
    const QStringList expected = {"a.",   "i.",     "ii.",    "b.",       "i.", "1.", "2.",
                                  "2.1.", "2.1.1.", "2.1.2.", "2.1.2.1.", "1)", "2)", u"\u2022"_qs};
    const auto labels = [](const Document& doc) {
        QStringList out;
        for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next())
            if (!b.textList())
                out.append(u"-"_qs);
            else if (b.textList()->format().style() == QTextListFormat::ListDisc)
                out.append(u"\u2022"_qs);
            else
                out.append(b.textList()->itemText(b));
        return out;
    };
    Document doc;
    RtfReader::read(richtest::wordLists(), doc);
    EXPECT_EQ(labels(doc), expected);
    const QByteArray out = RtfWriter::write(doc);
    EXPECT_TRUE(out.contains(
        "{\\leveltext\\'08\\'00.\\'01.\\'02.\\'03.;}{\\levelnumbers\\'01\\'03\\'05\\'07;}"))
        << out.constData();
    EXPECT_TRUE(out.contains("\\ls1\\ilvl1"));
    Document again;
    RtfReader::read(out, again);
    EXPECT_EQ(labels(again), expected);
    EXPECT_EQ(RtfWriter::write(again), out);
}

// Word's lists beyond the list table's own levels: old-style numbers with their text around
// them, the bullet and start a list override gives a level, and a level without a number. Each
// item shows the same label and stays in its list at its indent after a save.
TEST(RtfFidelity, ListOverridesOldStyleNumbersAndUnnumberedLevelsSurviveASave) {
    const QByteArray in = rtf(
        "{\\f3\\froman\\fcharset2 Symbol;}",
        "{\\*\\listtable"
        "{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc23\\leveljc0\\levelfollow0"
        "\\levelstartat1{\\leveltext\\'01*;}{\\levelnumbers;}\\fi-360\\li720}\\listid10}"
        "{\\list\\listtemplateid2\\listsimple{\\listlevel\\levelnfc0\\leveljc0\\levelfollow0"
        "\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid11}"
        "{\\list\\listtemplateid3{\\listlevel\\levelnfc0\\leveljc0\\levelfollow0\\levelstartat1"
        "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}{\\listlevel\\levelnfc255"
        "\\leveljc0\\levelfollow0\\levelstartat1{\\leveltext\\'00;}{\\levelnumbers;}\\li1440}"
        "\\listid12}}"
        "{\\*\\listoverridetable{\\listoverride\\listid10\\listoverridecount1{\\lfolevel"
        "\\listoverrideformat{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\leveljcn0"
        "\\levelfollow0\\levelstartat1{\\leveltext\\leveltemplateid67698689\\'01\\u-3913 ?;}"
        "{\\levelnumbers;}\\f3\\fbias0 \\fi-360\\li720\\lin720 }}\\ls1}"
        "{\\listoverride\\listid11\\listoverridecount1{\\lfolevel\\listoverridestartat"
        "\\levelstartat5}\\ls2}{\\listoverride\\listid12\\listoverridecount0\\ls3}}"
        "\\pard{\\pntext\\f0 1)\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent360\\pnstart1\\pndec"
        "{\\pntxta )}}\\fi-360\\li720 One\\par"
        "\\pard{\\pntext\\f0 2)\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent360\\pnstart1\\pndec"
        "{\\pntxta )}}\\fi-360\\li720 Two\\par"
        "\\pard\\ls1\\fi-360\\li720 {\\listtext\\f3 \\'b7\\tab}Bulleted\\par"
        "\\pard\\ls2\\fi-360\\li720 {\\listtext 5.\\tab}Fifth\\par"
        "\\pard\\ls3\\fi-360\\li720 {\\listtext 1.\\tab}Numbered\\par"
        "\\pard\\ls3\\ilvl1\\li1440 Unnumbered\\par");
    const auto items = [](const Document& doc) {
        QStringList out;
        rich::ListNumbers numbers;
        for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next())
            out.append(QString("%1 [%2] at %3")
                           .arg(b.text(), b.textList() ? numbers.label(b) : u"none"_qs)
                           .arg(b.blockFormat().leftMargin()));
        return out.join(u'\n').toStdString();
    };
    const std::string expected = "One [1)] at 36\nTwo [2)] at 36\nBulleted [\u2022] at 36\n"
                                 "Fifth [5.] at 36\nNumbered [1.] at 36\nUnnumbered [] at 72";
    Document doc;
    RtfReader::read(in, doc);
    EXPECT_EQ(items(doc), expected);
    const QTextList* bullets = doc.textDocument()->findBlockByNumber(2).textList();
    ASSERT_NE(bullets, nullptr);
    EXPECT_EQ(bullets->format().stringProperty(rich::prop::ListBulletFont), "Symbol");
    const QByteArray out = RtfWriter::write(doc);
    EXPECT_TRUE(out.contains("{\\leveltext\\'02\\'00);}")) << out.constData();
    EXPECT_TRUE(out.contains("{\\leveltext\\'01\\u-3913?;}")) << out.constData();
    Document again;
    RtfReader::read(out, again);
    EXPECT_EQ(items(again), expected) << out.constData();
    EXPECT_EQ(RtfWriter::write(again), out);
}

// Right-aligned roman numbers followed by a space stay so after a save.
TEST(RtfFidelity, ListLabelAlignmentAndFollowSurviveASave) {
    const QByteArray in =
        rtf("", "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc2\\leveljc2"
                "\\levelfollow1\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"
                "\\fi-360\\li720}\\listid7}}{\\*\\listoverridetable{\\listoverride\\listid7"
                "\\listoverridecount0\\ls1}}\\pard\\ls1\\li720\\fi-360 One\\par}");
    const QByteArray out = readWrite(in);
    EXPECT_TRUE(out.contains("\\leveljc2\\levelfollow1\\levelstartat1")) << out.constData();
    Document again;
    RtfReader::read(out, again);
    const QTextList* list = again.textDocument()->begin().textList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->format().intProperty(rich::prop::ListLabelAlign), 2);
    EXPECT_EQ(list->format().intProperty(rich::prop::ListLabelFollow), 1);
}

namespace {

// The document's paragraphs, each row of a table as "|cell|cell|", a line each.
QString outline(const Document& doc) {
    QStringList out;
    for (auto it = doc.textDocument()->rootFrame()->begin(); !it.atEnd(); ++it) {
        const auto* table = qobject_cast<QTextTable*>(it.currentFrame());
        if (!table) {
            out.append(it.currentBlock().text());
            continue;
        }
        for (int r = 0; r < table->rows(); ++r) {
            QString row = u"|"_qs;
            for (int c = 0; c < table->columns(); ++c) {
                QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
                cell.setPosition(table->cellAt(r, c).lastPosition(), QTextCursor::KeepAnchor);
                row += cell.selectedText() + u'|';
            }
            out.append(row);
        }
    }
    return out.join(u'\n');
}

} // namespace

// A row that runs past the widest table (63 cells, or as wide as its definition gives it)
// without a row end is no row: its cells go on as lines of text of the row's own cells, a tab
// between two, every word in its place; the rows before it and after its row end stay tables.
// Every tenth word is bold, and stays so.
TEST(RtfFidelity, CellsWithoutARowEndGoOnAsLinesOfText) {
    const QByteArray row = "\\trowd\\cellx1800\\cellx3600\n";
    const auto cells = [](int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i) {
            const QByteArray word = "w" + QByteArray::number(i);
            out += "\\pard\\intbl " + (i % 10 == 0 ? "{\\b " + word + "}" : word) + "\\cell\n";
        }
        return out;
    };
    const auto boldWords = [](const Document& doc) {
        QStringList out;
        for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().fontWeight() == QFont::Bold)
                    out.append(it.fragment().text().remove(u'\t'));
        return out.join(u' ').toStdString();
    };
    const auto lines = [](int count) {
        QStringList out;
        for (int i = 0; i < count; i += 2)
            out.append(i + 1 < count ? u"w%1\tw%2"_qs.arg(i).arg(i + 1) : u"w%1"_qs.arg(i));
        return out;
    };
    const auto wide = [](int count) {
        QString out = u"|"_qs;
        for (int i = 0; i < count; ++i)
            out += u"w%1|"_qs.arg(i);
        return out;
    };
    QByteArray wideRow = "\\trowd";
    for (int i = 1; i <= 70; ++i)
        wideRow += "\\cellx" + QByteArray::number(i * 150);
    const struct {
        const char* name;
        QByteArray body;
        QStringList outline;
    } cases[] = {
        {"no row end at all", row + cells(131) + "\\pard after\\par",
         lines(131) + QStringList{"after"}},
        {"at the end of the file", "\\pard before\\par" + row + cells(64),
         QStringList{"before"} + lines(64)},
        {"between rows",
         row + "\\pard\\intbl a\\cell b\\cell\\row\n" + cells(100) + "\\row\n" + row +
             "\\pard\\intbl c\\cell d\\cell\\row\n\\pard after\\par",
         QStringList{"", "|a|b|"} + lines(100) + QStringList{"|c|d|", "after"}},
        // As wide as a table can be, and ended: a row.
        {"63 cells and a row end", row + cells(63) + "\\row\n\\pard after\\par",
         QStringList{"", wide(63), "after"}},
        // Wider, as its definition gives it, and ended: a row too.
        {"70 cells defined and a row end",
         wideRow + cells(70) + "\\row\n" + wideRow + cells(70) + "\\row\n\\pard after\\par",
         QStringList{"", wide(70), wide(70), "after"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        RtfReader::read(rtf("", c.body), doc);
        EXPECT_EQ(outline(doc).toStdString(), c.outline.join(u'\n').toStdString());
        QStringList bold;
        for (const QString& line : c.outline)
            for (const QString& word : line.split(QRegularExpression(u"[\t|]"_qs)))
                if (word.size() > 1 && word.mid(1).toInt() % 10 == 0 && word.startsWith(u'w'))
                    bold.append(word);
        EXPECT_EQ(boldWords(doc), bold.join(u' ').toStdString());
        const QByteArray written = RtfWriter::write(doc);
        Document again;
        RtfReader::read(written, again);
        EXPECT_EQ(outline(again).toStdString(), c.outline.join(u'\n').toStdString());
        EXPECT_EQ(RtfWriter::write(again), written);
    }
}

namespace {

// The pictures of a document, each with what the layout reads of its place: its box, what it
// is measured from, whether it lies behind the text; and its size.
QStringList placements(const Document& doc) {
    QStringList out;
    for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QRectF box = f.property(rich::prop::FloatBox).toRectF();
            out.append(QStringLiteral("%1,%2 %3x%4 from %5 behind %6 size %7x%8")
                           .arg(box.x())
                           .arg(box.y())
                           .arg(box.width())
                           .arg(box.height())
                           .arg(f.intProperty(rich::prop::FloatFrom))
                           .arg(f.boolProperty(rich::prop::FloatBehind))
                           .arg(rich::formatToTwips(f.toImageFormat().width()))
                           .arg(rich::formatToTwips(f.toImageFormat().height())));
        }
    return out;
}

} // namespace

// A letterhead logo placed by its author stays where it was, behind the text, with every
// property of its shape; a picture in front of the text stays there too.
TEST(RtfFidelity, FloatingPicturesAreWrittenBackFloating) {
    const QByteArray in = richtest::floatingPictures();
    Document doc;
    RtfReader::read(in, doc);
    const QStringList read = placements(doc);
    ASSERT_EQ(read, QStringList({"7200,1080 1440x720 from 3 behind 1 size 1440x720",
                                 "2880,-360 720x360 from 0 behind 0 size 720x360"}));

    const QByteArray out = RtfWriter::write(doc);
    EXPECT_EQ(out.count("{\\pict"), 2) << out.constData();
    EXPECT_TRUE(out.contains("{\\shp{\\*\\shpinst\\shpleft7200\\shptop1080\\shpright8640"
                             "\\shpbottom1800{\\sp{\\sn pib}{\\sv {\\pict\\pngblip"))
        << out.constData();
    EXPECT_TRUE(out.contains("}}}\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage"
                             "\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz0\\shplid1025"
                             "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fFlipH}{\\sv 0}}"
                             "{\\sp{\\sn posrelh}{\\sv 1}}{\\sp{\\sn posrelv}{\\sv 1}}"
                             "{\\sp{\\sn fBehindDocument}{\\sv 1}}"
                             "{\\sp{\\sn wzDescription}{\\sv Practice logo}}}"
                             "{\\shprslt{\\*\\do\\dobxpage\\dobypage\\dodhgt8192\\dprect"
                             "\\dpx7200\\dpy1080\\dpxsize1440\\dpysize720}}}thank you"))
        << out.constData();
    EXPECT_TRUE(out.contains("Results {\\shp{\\*\\shpinst\\shpleft2880\\shptop-360\\shpright3600"
                             "\\shpbottom0{\\sp{\\sn pib}"));
    EXPECT_TRUE(out.contains("}}}\\shpbxcolumn\\shpbypara\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz1"
                             "\\shplid1026{\\sp{\\sn shapeType}{\\sv 75}}}{\\shprslt"));
    // Its font named by its number in our table.
    EXPECT_TRUE(out.contains("{\\shprslt\\f1 Picture}}follow.")) << out.constData();

    Document again;
    RtfReader::read(out, again);
    EXPECT_EQ(placements(again), read);
    EXPECT_EQ(again.plainText(), doc.plainText());
    EXPECT_EQ(RtfWriter::write(again), out);
}

// LibreOffice says behind the text only with the shape's property; a shape the text wraps
// around, which the editor shows in its line, is written back as that shape in its new size.
TEST(RtfFidelity, ShapesKeepTheirPlaceAndWrapWhateverTheEditorShows) {
    const QByteArray pict = "{\\pict\\pngblip\\picw1\\pich1\\picwgoal600\\pichgoal300 " +
                            richtest::samplePng().data.toHex() + "}";
    const QByteArray in =
        rtf("", "\\pard A {\\shp{\\*\\shpinst\\shpwr3\\shpbypara\\shpbyignore\\shptop360"
                "\\shpbottom1080\\shpbxcolumn\\shpbxignore\\shpleft2880\\shpright4320"
                "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fBehindDocument}{\\sv 1}}"
                "{\\sp{\\sn pib}{\\sv " +
                    pict +
                    "}}}} B {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright1440\\shpbottom720"
                    "\\shpwr2\\shpwrk3{\\sp{\\sn fillBlip}{\\sv {\\pict\\pngblip\\picw7\\pich7 "
                    "00}}}{\\sp{\\sn pib}{\\sv " +
                    pict + "}}{\\sp{\\sn dxWrapDistLeft}{\\sv 114300}}}}\\par");
    Document doc;
    RtfReader::read(in, doc);
    EXPECT_EQ(placements(doc), QStringList({"2880,360 1440x720 from 0 behind 1 size 1440x720",
                                            "0,0 0x0 from 0 behind 0 size 1440x720"}));
    // The wrapped picture made larger in the editor.
    const int wrapped =
        int(doc.textDocument()->toPlainText().lastIndexOf(QChar::ObjectReplacementCharacter));
    QTextCursor c(doc.textDocument());
    c.setPosition(wrapped);
    c.setPosition(wrapped + 1, QTextCursor::KeepAnchor);
    QTextImageFormat larger;
    larger.setWidth(rich::twipsToFormat(2880));
    larger.setHeight(rich::twipsToFormat(1440));
    c.mergeCharFormat(larger);
    const QByteArray out = RtfWriter::write(doc);
    // Its box words stay where they were too.
    EXPECT_TRUE(out.contains("{\\shp{\\*\\shpinst\\shpleft2880\\shptop360\\shpright4320"
                             "\\shpbottom1080{\\sp{\\sn pib}{\\sv {\\pict"))
        << out.constData();
    EXPECT_TRUE(out.contains("}}}\\shpwr3\\shpbypara\\shpbyignore\\shptop360 "
                             "\\shpbottom1080 \\shpbxcolumn\\shpbxignore\\shpleft2880 "
                             "\\shpright4320 {\\sp{\\sn shapeType}{\\sv 75}}"
                             "{\\sp{\\sn fBehindDocument}{\\sv 1}}}}"));
    // Its picture is the shape's own, not the fill's.
    EXPECT_TRUE(out.contains("{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2880"
                             "\\shpbottom1440{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picw1\\pich1"));
    EXPECT_TRUE(out.contains("}}}\\shpwr2\\shpwrk3{\\sp{\\sn fillBlip}{\\sv "
                             "{\\pict\\pngblip\\picw7\\pich7 00}}}{\\sp{\\sn dxWrapDistLeft}"
                             "{\\sv 114300}}}}\\par"));
    EXPECT_EQ(readWrite(out), out);
}

// Each font keeps its family class, pitch, PANOSE number and alternative name, so a font the
// system lacks falls back to the same family after a save; a font the editor chose is
// described by its own family.
TEST(RtfFidelity, FontTableKeepsEachFontsFamily) {
    Document doc;
    RtfReader::read(richtest::fontFamilies(), doc);
    auto fallbacks = [](const Document& d) {
        QStringList out;
        for (auto it = d.textDocument()->begin().begin(); !it.atEnd(); ++it)
            out.append(it.fragment().charFormat().fontFamilies().toStringList().join(u'/'));
        return out;
    };
    const QStringList read = fallbacks(doc);
    ASSERT_EQ(read.value(0), "Bookish Old Style/Liberation Serif");
    ASSERT_EQ(read.value(1), "Plainface Grotesk/Liberation Sans");
    ASSERT_EQ(read.value(2), "Typewriterly/Liberation Mono");

    const QByteArray out = RtfWriter::write(doc);
    for (const char* entry :
         {"\\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304} Bookish Old Style"
          "{\\*\\falt Times New Roman};}",
          "\\fswiss\\fcharset0\\fprq2 Plainface Grotesk;}",
          "\\fmodern\\fcharset0\\fprq1 Typewriterly;}",
          "\\fscript\\fcharset0\\fprq2 Flourish Hand;}", "\\fdecor\\fcharset0 Marquee;}",
          "\\fnil\\fcharset0 Nameless;}", "\\fbidi\\fcharset0\\fprq2 Scrollwork;}",
          "\\fswiss\\fcharset204\\fprq2 Arial Cyr{\\*\\falt "
          "\\u1040?\\u1088?\\u1080?\\u1072?\\u1083?};}"})
        EXPECT_TRUE(out.contains(entry)) << entry << "\n" << out.constData();
    Document again;
    RtfReader::read(out, again);
    EXPECT_EQ(fallbacks(again), read);
    EXPECT_EQ(RtfWriter::write(again), out);

    Document chosen;
    QTextCursor c(chosen.textDocument());
    for (const char* family :
         {"Liberation Serif", "Liberation Sans", "Liberation Mono", "No Such Font Here"})
        c.insertText(family, richtest::font(family, 12));
    const QByteArray written = RtfWriter::write(chosen);
    for (const char* entry :
         {"\\froman\\fcharset0 Times New Roman;}", "\\froman\\fcharset0 Liberation Serif;}",
          "\\fswiss\\fcharset0 Liberation Sans;}", "\\fmodern\\fcharset0 Liberation Mono;}",
          "\\fnil\\fcharset0 No Such Font Here;}"})
        EXPECT_TRUE(written.contains(entry)) << entry << "\n" << written.constData();
}

// A shape result word standing in the text, not opening a group of its own, hides nothing.
TEST(RtfFidelity, AStrayShapeResultWordKeepsTheTextAfterIt) {
    const QByteArray in =
        rtf("", "\\pard A {\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv " +
                    QByteArray("{\\pict\\pngblip\\picw1\\pich1 ") +
                    richtest::samplePng().data.toHex() + "}}}}} B\\shprslt  C\\par");
    Document doc;
    RtfReader::read(in, doc);
    EXPECT_EQ(doc.plainText(), "A  B C");
    const QByteArray out = RtfWriter::write(doc);
    EXPECT_EQ(readWrite(out), out);
}

// Sections whose pages have margins of their own keep them through a save: a page break with
// the new margins, a continuous section with the document's again.
TEST(RtfFidelity, SectionsWithTheirOwnPageMarginsSurviveASave) {
    QByteArray body = "\\margt1440\\margb1440 First\\par\\sect\\sectd\\margtsxn720\\margbsxn4320 ";
    for (int i = 0; i < 50; ++i)
        body += "Mid" + QByteArray::number(i) + "\\par ";
    body += "\\sect\\sectd\\sbknone Last\\par\\page After\\par";
    Document first, second;
    RtfReader::read(rtf("", body), first);
    const QByteArray written = RtfWriter::write(first);
    EXPECT_EQ(written.count("\\sect\\sectd"), 2);
    EXPECT_TRUE(written.contains("\\sect\\sectd\\margtsxn720\\margbsxn4320"));
    EXPECT_TRUE(written.contains("\\sect\\sectd\\sbknone\\pard"));
    EXPECT_EQ(written.count("\\page"), 1);
    RtfReader::read(written, second);
    ASSERT_EQ(second.pageCount(), first.pageCount());
    ASSERT_EQ(first.pageCount(), 4);
    for (int page = 0; page < first.pageCount(); ++page) {
        SCOPED_TRACE(page);
        EXPECT_NEAR(second.pageSlice(page).top, first.pageSlice(page).top, 0.01);
        EXPECT_NEAR(second.pageSlice(page).marginTop, first.pageSlice(page).marginTop, 0.01);
    }
    EXPECT_EQ(first.pageSlice(1).marginTop, 36);
    EXPECT_EQ(first.pageSlice(3).marginTop, 72);
}

// Each section's own headers and footers are written back with it, and the sections after it
// without headers of their own still show them.
TEST(RtfFidelity, EachSectionKeepsItsOwnHeadersAndFooters) {
    const QByteArray in =
        rtf("", "\\sectd{\\header \\pard\\plain One header\\par}{\\footer \\pard\\plain One "
                "footer\\par}\\pard\\plain First section\\par"
                "\\sect\\sectd{\\header \\pard\\plain Two header\\par}{\\footer \\pard\\plain Two "
                "footer\\par}\\pard\\plain Second section\\par"
                "\\sect\\sectd\\sbknone\\titlepg{\\headerf \\pard\\plain Three first\\par}"
                "\\pard\\plain Third section\\par"
                "\\sect\\sectd\\pard\\plain Fourth section\\par");
    Document doc, again;
    RtfReader::read(in, doc);
    EXPECT_EQ(doc.plainText().toStdString(),
              "First section\nSecond section\nThird section\nFourth section");
    const QByteArray out = RtfWriter::write(doc);
    const auto at = [&](const char* words) { return out.indexOf(words); };
    for (const char* words :
         {"One header", "One footer", "Two header", "Two footer", "Three first", "\\titlepg"})
        EXPECT_EQ(out.count(words), 1) << words << '\n' << out.constData();
    EXPECT_LT(at("One footer"), at("First section"));
    EXPECT_LT(at("First section"), at("Two header"));
    EXPECT_LT(at("Two footer"), at("Second section"));
    EXPECT_LT(at("Second section"), at("\\sbknone\r\n\\titlepg"));
    EXPECT_LT(at("Three first"), at("Third section"));
    EXPECT_EQ(out.count("\\sect\\sectd"), 2) << out.constData();
    RtfReader::read(out, again);
    EXPECT_EQ(again.plainText(), doc.plainText());
    EXPECT_EQ(again.pageCount(), doc.pageCount());
    EXPECT_EQ(RtfWriter::write(again), out);
}

// A picture floating after a form's tick box (Wingdings): the shape's property names are no
// glyphs, and a table among its properties, kept and written back with them, is not the
// document's.
TEST(RtfFidelity, AShapesPropertiesLeaveTheDocumentsFontsAndColoursAlone) {
    const QByteArray in = rtf("{\\f1\\fnil\\fcharset2 Wingdings;}",
                              "{\\colortbl;\\red0\\green0\\blue255;}"
                              "\\pard\\f1 \\'a8 {\\shp{\\*\\shpinst\\shpleft7200\\shptop1080"
                              "\\shpright8640\\shpbottom1800{\\sp{\\sn pib}{\\sv "
                              "{\\pict\\pngblip\\picw1\\pich1 " +
                                  richtest::samplePng().data.toHex() +
                                  "}}}\\shpwr3\\shpfblwtxt1{\\sp{\\sn x}{\\sv "
                                  "{\\colortbl;\\red255\\green0\\blue0;}}}}}"
                                  "\\f0\\cf1 blue\\par");
    Document doc;
    RtfReader::read(in, doc);
    EXPECT_EQ(placements(doc), QStringList{"7200,1080 1440x720 from 0 behind 1 size 1440x720"});
    QTextCursor c(doc.textDocument());
    c.movePosition(QTextCursor::EndOfBlock);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 0, 255));
    const QByteArray out = RtfWriter::write(doc);
    EXPECT_EQ(readWrite(out), out);
}

// The document's properties and a list's label stand in no font: a Cyrillic or a symbol
// default font leaves them as they were, through a save too.
TEST(RtfFidelity, PropertiesAndListLabelsReadTheSameWhateverTheDefaultFont) {
    for (const QByteArray charset : {"\\fcharset204", "\\fcharset2"}) {
        SCOPED_TRACE(charset.constData());
        const QByteArray in =
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman" + charset +
            " Times New Roman;}}{\\*\\listtable{\\list{\\listlevel\\levelnfc23"
            "{\\leveltext\\'01\\'95;}\\fi-360\\li720}\\listid1}}{\\*\\listoverridetable"
            "{\\listoverride\\listid1\\ls1}}{\\title Caf\\'e9}{\\*\\userprops {\\propname "
            "Doctor}\\proptype30{\\staticval Mu\\'f1oz}}\\pard\\ls1 item\\par}";
        Document doc;
        RtfReader::read(in, doc);
        Document again;
        RtfReader::read(RtfWriter::write(doc), again);
        for (const Document* d : {&doc, &again}) {
            EXPECT_EQ(d->variables().value(u"title"_qs), u"Caf\u00e9"_qs);
            EXPECT_EQ(d->variables().value(u"Doctor"_qs), u"Mu\u00f1oz"_qs);
            const QTextList* list = d->textDocument()->begin().textList();
            ASSERT_TRUE(list);
            EXPECT_EQ(list->format().stringProperty(rich::prop::ListLevelText), u"\u2022"_qs);
        }
    }
}

// A logo that links to the practice's site: the shape stands in the link's shown text.
TEST(RtfFidelity, AFloatingPictureInALinkKeepsItsPlaceThroughASave) {
    const QByteArray in =
        rtf("", "\\pard {\\field{\\*\\fldinst HYPERLINK \"http://example.org\"}{\\fldrslt "
                "{\\shp{\\*\\shpinst\\shpleft7200\\shptop1080\\shpright8640\\shpbottom1800"
                "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picw1\\pich1 " +
                    richtest::samplePng().data.toHex() + "}}}\\shpwr3\\shpfblwtxt1}}}}\\par");
    Document doc;
    RtfReader::read(in, doc);
    const QStringList read = placements(doc);
    ASSERT_EQ(read, QStringList{"7200,1080 1440x720 from 0 behind 1 size 1440x720"});
    Document again;
    RtfReader::read(RtfWriter::write(doc), again);
    EXPECT_EQ(placements(again), read);
}

namespace {

// The file without its groups that begin with the word, as a reader that skips them reads it:
// one that knows shapes skips their fallback (\shprslt), one that does not skips the shape
// (\shpinst).
QByteArray withoutGroups(const QByteArray& in, const QByteArray& word) {
    QByteArray out;
    for (qsizetype i = 0; i < in.size();) {
        const qsizetype at = in.indexOf("{\\" + word, i);
        const qsizetype starred = in.indexOf("{\\*\\" + word, i);
        const qsizetype from = at < 0 ? starred : starred < 0 ? at : std::min(at, starred);
        if (from < 0) {
            out += in.mid(i);
            break;
        }
        out += in.mid(i, from - i);
        int depth = 0;
        qsizetype j = from;
        for (; j < in.size(); ++j) {
            if (in[j] == '\\')
                ++j;
            else if (in[j] == '{')
                ++depth;
            else if (in[j] == '}' && --depth == 0)
                break;
        }
        i = j + 1;
    }
    return out;
}

// The positions of the marks around what the editor shows of each shape without a picture.
QList<int> drawingMarks(const Document& doc, int property) {
    QList<int> marks;
    for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().objectType() == rich::KeptObject &&
                it.fragment().charFormat().hasProperty(property))
                marks.append(it.fragment().position());
    return marks;
}

} // namespace

// A text box or a drawn line is written back as the file gave it, and its text is there once
// for a reader that knows shapes and once for one that does not, as in the file; the editor
// shows what it showed before of it.
TEST(RtfFidelity, DrawingShapesSurviveASaveWithTheirTextOnceForEveryReader) {
    const struct {
        const char* name;
        QByteArray file;
        QString shown;
    } cases[] = {
        {"word", richtest::wordDrawings(),
         "Dear Doctor,\nBefore the box.\uFFFCBoxed words here\n\uFFFCAfter the box.\n"
         "A line:\uFFFC\uFFFC below.\nKind regards"},
        {"libreoffice", richtest::libreOfficeDrawings(),
         "\uFFFC\uFFFCBefore the box.\n\uFFFC\uFFFCLine follows.\nAfter all."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        RtfReader::read(c.file, doc);
        EXPECT_EQ(doc.textDocument()->toPlainText(), c.shown);
        const QByteArray out = RtfWriter::write(doc);
        EXPECT_TRUE(out.contains("{\\sp{\\sn shapeType}{\\sv 202}}")) << out.constData();
        EXPECT_TRUE(out.contains("{\\sp{\\sn shapeType}{\\sv 20}}")) << out.constData();
        for (const QByteArray skipped : {"shprslt", "shpinst"})
            EXPECT_EQ(withoutGroups(out, skipped).count("Boxed words here"),
                      withoutGroups(c.file, skipped).count("Boxed words here"))
                << skipped.constData() << '\n'
                << out.constData();
        EXPECT_EQ(readWrite(out), out);
    }
    // The line's old drawing object, which the editor does not show, as it was.
    const QByteArray out = readWrite(richtest::wordDrawings());
    EXPECT_TRUE(out.contains("{\\sv 1}}}{\\shprslt{\\*\\do\\dobxcolumn\\dobypara\\dodhgt8193"
                             "\\dpline\\dpptx0\\dppty0\\dpptx5000\\dppty0\\dpx0\\dpy100"
                             "\\dpxsize5000\\dpysize0\\dplinew15}}}\\plain"))
        << out.constData();
    // The box's text in our font numbers, its fallback's paragraph inside the fallback.
    EXPECT_TRUE(out.contains("{\\shptxt \\pard\\plain\\f2 Boxed words here\\par}}{\\shprslt "))
        << out.constData();
    EXPECT_EQ(withoutGroups(out, "shprslt").count("\\par\r\n"), 4) << out.constData();
}

// The shape is written as it was read; what the editor shows of it is its fallback, edited or
// not. Deleting the shape's first mark deletes the shape and keeps its text; deleting its last
// leaves the shape without a fallback and its text as the document's own.
TEST(RtfFidelity, EditsOfADrawingsShownTextRewriteItsFallback) {
    Document doc;
    RtfReader::read(richtest::wordDrawings(), doc);
    QTextCursor found = doc.textDocument()->find("Boxed");
    ASSERT_FALSE(found.isNull());
    found.insertText("Framed");
    // Typed right after the shape's first mark, in that mark's format.
    QTextCursor typed(doc.textDocument());
    typed.setPosition(drawingMarks(doc, rich::prop::ShapeRtf).value(0) + 1);
    typed.insertText("Note: ");
    QByteArray out = RtfWriter::write(doc);
    EXPECT_TRUE(out.contains("{\\shprslt \\plain\\f1\\fs24 Note: \\plain\\f2\\fs24 Framed words "
                             "here\\par"))
        << out.constData();
    EXPECT_EQ(withoutGroups(out, "shpinst").count("Boxed"), 0);
    EXPECT_EQ(withoutGroups(out, "shprslt").count("Boxed words here"), 1);
    EXPECT_EQ(withoutGroups(out, "shprslt").count("Framed"), 0);

    for (const int mark : {int(rich::prop::ShapeRtf), int(rich::prop::ShapeResult)}) {
        SCOPED_TRACE(mark);
        Document edited;
        RtfReader::read(richtest::wordDrawings(), edited);
        const QList<int> marks = drawingMarks(edited, mark);
        ASSERT_EQ(marks.size(), 2);
        QTextCursor c(edited.textDocument());
        c.setPosition(marks[0]);
        c.deleteChar();
        out = RtfWriter::write(edited);
        EXPECT_EQ(out.count("{\\sv 202}"), mark == rich::prop::ShapeRtf ? 0 : 1);
        EXPECT_EQ(out.count("{\\sv 20}"), 1);
        EXPECT_EQ(out.count("{\\shprslt"), 1) << out.constData();
        EXPECT_EQ(withoutGroups(out, "shpinst").count("Boxed words here"), 1) << out.constData();
        // Where the shape is gone or has no fallback, its text is the document's own.
        EXPECT_EQ(withoutGroups(out, "shprslt").count("Boxed words here"),
                  mark == rich::prop::ShapeRtf ? 1 : 2);
        EXPECT_EQ(readWrite(out), out);
    }
}

// WordArt: the editor shows the picture the file gives older readers, and writes it back as
// that, behind the shape's own words.
TEST(RtfFidelity, WordArtKeepsItsWordsAndShowsItsPicture) {
    const QByteArray in =
        rtf("", "\\pard News: {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2880\\shpbottom720"
                "\\shpwr3{\\sp{\\sn shapeType}{\\sv 136}}{\\sp{\\sn gtextUNICODE}{\\sv Practice "
                "News}}}{\\shprslt{\\*\\shppict{\\pict\\pngblip\\picw24\\pich16\\picwgoal2880"
                "\\pichgoal720 " +
                    richtest::samplePng().data.toHex() +
                    "}}{\\nonshppict{\\pict\\wmetafile8 0100}}}} today\\par");
    Document doc;
    RtfReader::read(in, doc);
    EXPECT_EQ(doc.textDocument()->toPlainText(), "News: \uFFFC\uFFFC\uFFFC today");
    const QByteArray out = RtfWriter::write(doc);
    EXPECT_EQ(out.count("{\\sv 136}"), 1) << out.constData();
    EXPECT_EQ(out.count("{\\pict"), 1);
    EXPECT_TRUE(out.contains("{\\sv Practice News}}}{\\shprslt {\\pict\\pngblip"))
        << out.constData();
    EXPECT_EQ(withoutGroups(out, "shprslt").count("{\\pict"), 0);
    EXPECT_EQ(readWrite(out), out);
}

// Word's equations and charts: each object is written back whole, its data, class, size and
// result, and shows its result's picture, also a QuickDraw one (as a framed placeholder). A
// QuickDraw picture of its own is kept too.
TEST(RtfFidelity, EmbeddedObjectsAndQuickDrawPicturesSurviveASave) {
    const QByteArray equation = richtest::wordEquation(), chart = richtest::wordChart();
    const QByteArray pict = "{\\pict\\macpict\\picw40\\pich20\\picwgoal800\\pichgoal400 "
                            "0a2b00000000001400280011}";
    const QByteArray in =
        rtf("", "\\pard Dose " + equation + " and " + chart + " then " + pict + " end.\\par");
    Document doc;
    RtfReader::read(in, doc);
    QList<QTextImageFormat> pictures;
    for (auto it = doc.textDocument()->begin().begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            pictures.append(it.fragment().charFormat().toImageFormat());
    ASSERT_EQ(pictures.size(), 3);
    EXPECT_EQ(pictures[0].property(rich::prop::ObjectRtf).toByteArray(), equation);
    EXPECT_EQ(pictures[1].property(rich::prop::ObjectRtf).toByteArray(), chart);
    EXPECT_FALSE(pictures[2].hasProperty(rich::prop::ObjectRtf));
    const rich::Picture* shown = doc.picture(pictures[0].name());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->kind, rich::Picture::Kind::Macpict);
    const QImage image = rich::pictureImage(*shown);
    EXPECT_EQ(image.size(), QSize(1840 / 15, 400 / 15)); // the placeholder, at its size

    const QByteArray out = RtfWriter::write(doc);
    EXPECT_TRUE(out.contains(equation)) << out.constData();
    EXPECT_TRUE(out.contains(chart));
    EXPECT_TRUE(out.contains("{\\pict\\macpict\\picw40\\pich20\\picwgoal800\\pichgoal400\r\n"
                             "0a2b00000000001400280011}"));
    Document again;
    RtfReader::read(out, again);
    EXPECT_EQ(again.plainText(), doc.plainText());
    EXPECT_EQ(RtfWriter::write(again), out);
}
