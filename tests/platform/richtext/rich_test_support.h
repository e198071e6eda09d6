#pragma once

#include "platform/richtext/document.h"
#include "platform/richtext/text_properties.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>
#include <memory>

namespace richtest {

// Layout needs fonts, and fonts need a GUI application: one for the whole test program, gone
// before the program's static objects are.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QGuiApplication::instance())
            app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[14] = "richtext-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};
inline const bool guiEnvironment = (::testing::AddGlobalTestEnvironment(new GuiEnvironment), true);

struct WordBox {
    double left = -1, top = -1, bottom = -1;
};

// The boxes of the words on the first page, in points from the page's top left, as poppler
// finds them in the PDF.
inline QHash<QString, WordBox> pdfWords(const QString& pdf) {
    QProcess p;
    p.start(QStandardPaths::findExecutable("pdftotext"), {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re");
    QHash<QString, WordBox> boxes;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        boxes.insert(m.captured(4), {m.captured(1).toDouble(), m.captured(2).toDouble(),
                                     m.captured(3).toDouble()});
    }
    return boxes;
}

inline QTextCharFormat font(const QString& family, double size) {
    QTextCharFormat f;
    f.setFontFamilies({family});
    f.setFontPointSize(size);
    return f;
}

// Letter paper turned sideways.
inline void landscapeLetter(rich::Document& doc) {
    rich::PageSetup setup;
    setup.paperWidth = 15840;
    setup.paperHeight = 12240;
    setup.landscape = true;
    doc.setPageSetup(setup);
}

inline rich::Picture samplePng() {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QPainter(&image).fillRect(4, 4, 8, 8, Qt::blue);
    rich::Picture p;
    QBuffer buffer(&p.data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    p.sourceWidth = 24;
    p.sourceHeight = 16;
    p.goalWidth = 720;
    p.goalHeight = 480;
    return p;
}

// A letter that uses everything the model holds.
inline void buildSampleDocument(rich::Document& doc) {
    doc.variables().set("title", "Letter to Dr. Smith {draft}");
    doc.variables().set("subject", "Follow-up visit");
    doc.variables().set("comment", "[[[3/7/2024 Anna Maria Lopez");
    doc.variables().set("totalpages", "2");
    rich::PageSetup page;
    page.marginLeft = 1800;
    page.marginTop = 1080;
    doc.setPageSetup(page);

    QTextCursor c(doc.textDocument());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setBottomMargin(6);
    c.setBlockFormat(centred);
    QTextCharFormat heading = font("Arial", 16);
    heading.setFontWeight(QFont::Bold);
    c.insertText("Clinic of Caf\u00e9 \u20ac & \u03a9mega", heading);

    QTextBlockFormat body;
    body.setLeftMargin(36);
    body.setTextIndent(-18);
    body.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    body.setTabPositions(
        {QTextOption::Tab(72, QTextOption::LeftTab), QTextOption::Tab(288, QTextOption::RightTab)});
    c.insertBlock(body);
    QTextCharFormat plain = font("Times New Roman", 12);
    c.insertText("Dear ", plain);
    doc.insertMergeField(c, "Patient.First Name");
    c.insertText(" ", plain);
    doc.insertMergeField(c, "Insured #1.Chart Number");
    QTextCharFormat fancy = plain;
    fancy.setFontItalic(true);
    fancy.setFontUnderline(true);
    fancy.setFontStrikeOut(true);
    fancy.setForeground(QColor(128, 0, 0));
    fancy.setBackground(QColor(255, 255, 0));
    c.insertText(", \\braces{}\ttab", fancy);
    QTextCharFormat sup = plain;
    sup.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText("2", sup);
    QTextCharFormat sub = plain;
    sub.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    c.insertText("x", sub);
    c.insertText(QString("line") + QChar(QChar::LineSeparator) + "break \U0001F600", plain);

    QTextBlockFormat boxed;
    boxed.setProperty(rich::prop::BorderSides, rich::BorderBox);
    boxed.setProperty(rich::prop::BorderWidth, 15);
    boxed.setProperty(rich::prop::BorderSpace, 40);
    boxed.setProperty(rich::prop::BorderColor, QColor(0, 0, 128));
    boxed.setBackground(QColor(192, 192, 192));
    boxed.setAlignment(Qt::AlignJustify);
    boxed.setTopMargin(12);
    boxed.setRightMargin(9);
    c.insertBlock(boxed);
    c.insertText("Boxed and shaded paragraph.", font("Courier New", 10));

    QTextBlockFormat item;
    item.setLeftMargin(36);
    c.insertBlock(item);
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    bullets.setIndent(0);
    QTextList* list = c.createList(bullets);
    c.insertText("First point", plain);
    c.insertBlock(item);
    list->add(c.block());
    c.insertText("Second point", plain);
    c.insertBlock(item);
    QTextListFormat numbers;
    numbers.setStyle(QTextListFormat::ListDecimal);
    numbers.setIndent(0);
    c.createList(numbers);
    c.insertText("Numbered", plain);

    QTextBlockFormat newPage;
    newPage.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.insertBlock(newPage);
    c.insertText("Second page ", plain);
    doc.insertPicture(c, samplePng());
    rich::Picture wmf;
    wmf.kind = rich::Picture::Kind::Wmf;
    wmf.data =
        QByteArray::fromHex("0100090000037b7d5c27ff00aabbccddeeff00112233445566778899aabbcc");
    wmf.sourceWidth = 2540;
    wmf.sourceHeight = 1270;
    wmf.goalWidth = 1440;
    wmf.goalHeight = 720;
    doc.insertPicture(c, wmf);

    c.insertBlock(QTextBlockFormat());
    QTextTableFormat tf;
    tf.setBorder(0.5);
    tf.setCellPadding(5.4);
    tf.setCellSpacing(0);
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 144),
                                  QTextLength(QTextLength::FixedLength, 108),
                                  QTextLength(QTextLength::FixedLength, 72)});
    QTextTable* table = c.insertTable(3, 3, tf);
    const char* cells[3][3] = {
        {"Name", "Date", "Amount"}, {"Lopez", "3/7/2024", "12.50"}, {"Total", "", "12.50"}};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) {
            QTextCursor cc = table->cellAt(r, col).firstCursorPosition();
            cc.insertText(cells[r][col], plain);
        }
    table->cellAt(0, 0).firstCursorPosition().insertBlock();
    table->mergeCells(2, 0, 1, 2);
    QTextTableCell shaded = table->cellAt(0, 2);
    QTextCharFormat cf = shaded.format();
    cf.setBackground(QColor(0, 128, 128));
    shaded.setFormat(cf);
    QTextCursor after(doc.textDocument());
    after.movePosition(QTextCursor::End);
    after.insertText("After the table.", plain);
}

// Lists as Word writes them: levels lettered and in roman numbers, numbers of the levels above
// before a level's own, a closing parenthesis and a bullet in the Symbol font.
inline QByteArray wordLists() {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}{\\f1\\ftech\\fcharset2 "
           "Symbol;}}"
           "{\\*\\listtable{\\list\\listtemplateid1"
           "{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"
           "\\fi-360\\li720}"
           "{\\listlevel\\levelnfc2\\levelstartat1{\\leveltext\\'02\\'01.;}{\\levelnumbers\\'01;}"
           "\\fi-360\\li1440}\\listid10}"
           "{\\list\\listtemplateid2"
           "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"
           "\\fi-360\\li360}"
           "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'04\\'00.\\'01.;}{\\levelnumbers\\'"
           "01\\'03;}"
           "\\fi-432\\li792}"
           "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'06\\'00.\\'01.\\'02.;}"
           "{\\levelnumbers\\'01\\'03\\'05;}\\fi-504\\li1224}"
           "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'08\\'00.\\'01.\\'02.\\'03.;}"
           "{\\levelnumbers\\'01\\'03\\'05\\'07;}\\fi-648\\li1728}\\listid20}"
           "{\\list\\listtemplateid3{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00);}"
           "{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid30}"
           "{\\list\\listtemplateid4{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\u-"
           "3913 ?;}"
           "{\\levelnumbers;}\\f1\\fi-360\\li720}\\listid40}}"
           "{\\*\\listoverridetable{\\listoverride\\listid10\\listoverridecount0\\ls1}"
           "{\\listoverride\\listid20\\listoverridecount0\\ls2}"
           "{\\listoverride\\listid30\\listoverridecount0\\ls3}"
           "{\\listoverride\\listid40\\listoverridecount0\\ls0}}\n"
           "\\pard\\ls1\\ilvl0\\fi-360\\li720 Alpha\\par"
           "\\pard\\ls1\\ilvl1\\fi-360\\li1440 One\\par"
           "\\pard\\ls1\\ilvl1\\fi-360\\li1440 Two\\par"
           "\\pard\\ls1\\ilvl0\\fi-360\\li720 Beta\\par"
           "\\pard\\ls1\\ilvl1\\fi-360\\li1440 Three\\par\n"
           "\\pard\\ls2\\ilvl0\\fi-360\\li360 A\\par\\pard\\ls2\\ilvl0\\fi-360\\li360 B\\par"
           "\\pard\\ls2\\ilvl1\\fi-432\\li792 B1\\par"
           "\\pard\\ls2\\ilvl2\\fi-504\\li1224 B11\\par"
           "\\pard\\ls2\\ilvl2\\fi-504\\li1224 B12\\par"
           "\\pard\\ls2\\ilvl3\\fi-648\\li1728 B121\\par\n"
           "\\pard\\ls3\\fi-360\\li720 First\\par\\pard\\ls3\\fi-360\\li720 Second\\par\n"
           "\\pard\\ls0\\fi-360\\li720 Dot\\par}";
}

// A letter from another word processor with two floating pictures: a logo
// behind the text, placed on the page, with properties the editor does not use; and a picture
// in front of the text, above its paragraph.
inline QByteArray floatingPictures() {
    const QByteArray pict = "{\\pict\\pngblip\\picw24\\pich16\\picwgoal600\\pichgoal300 " +
                            samplePng().data.toHex() + "}";
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}"
           "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n"
           "\\pard\\f0\\fs24 Riverside Practice\\par\\pard\\f0\\fs24 Dear Doctor, "
           "{\\shp{\\*\\shpinst\\shpleft7200\\shptop1080\\shpright8640\\shpbottom1800\\shpfhdr0"
           "\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz0"
           "\\shplid1025{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fFlipH}{\\sv 0}}"
           "{\\sp{\\sn posrelh}{\\sv 1}}{\\sp{\\sn posrelv}{\\sv 1}}"
           "{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\sp{\\sn wzDescription}{\\sv Practice logo}}"
           "{\\sp{\\sn pib}{\\sv " +
           pict +
           "}}}{\\shprslt{\\*\\do\\dobxpage\\dobypage\\dodhgt8192\\dprect\\dpx7200\\dpy1080"
           "\\dpxsize1440\\dpysize720}}}thank you for your letter.\\par"
           "\\pard\\f0\\fs24 Results {\\shp{\\*\\shpinst\\shpleft2880\\shptop-360\\shpright3600"
           "\\shpbottom0\\shpbxcolumn\\shpbypara\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz1\\shplid1026"
           "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv " +
           pict + "}}}{\\shprslt\\f0 Picture}}follow.\\par\\pard\\f0\\fs24 Yours sincerely\\par}";
}

// Objects embedded as Word writes them: an equation whose result is a QuickDraw picture, and a
// chart whose result is a picture for readers that know shapes and a metafile for the others.
inline QByteArray wordEquation() {
    return "{\\object\\objemb{\\*\\objclass Equation.3}\\objw1840\\objh400{\\*\\objdata \n"
           "01050000020000000b0000004571756174696f6e2e33000000000000000000000c0000\n"
           "d0cf11e0a1b11ae1000000000000000000000000}{\\result {\\pict\\macpict\\picw92\\pich20"
           "\\picwgoal1840\\pichgoal400 \n0a2b00000000001400\n5c00ff}}}";
}
inline QByteArray wordChart() {
    return "{\\object\\objemb{\\*\\objclass MSGraph.Chart.8}\\objw2880\\objh1440{\\*\\objdata "
           "0105000002000000}{\\result {\\*\\shppict{\\pict\\pngblip\\picw2\\pich2\\picwgoal2880"
           "\\pichgoal1440 " +
           samplePng().data.toHex() + "}}{\\nonshppict{\\pict\\wmetafile8\\picw2\\pich2 0100}}}}";
}

// Drawing shapes without a picture as Word writes them: a text box whose fallback for older
// readers is a framed paragraph of its text, and a line whose fallback is an old drawing object
// (shown as nothing); and as LibreOffice writes them: a text box with no fallback, and a line
// in a field's result.
inline QByteArray wordDrawings() {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}{\\f1\\fswiss "
           "Liberation Sans;}}\n"
           "\\pard\\f0 Dear Doctor,\\par\n"
           "\\pard\\f0 Before the box.{\\shp{\\*\\shpinst\\shpleft1440\\shptop200\\shpright4320"
           "\\shpbottom1000\\shpfhdr0\\shpbxcolumn\\shpbxignore\\shpbypara\\shpbyignore\\shpwr2"
           "\\shpwrk0\\shpfblwtxt0\\shpz0\\shplid1026{\\sp{\\sn shapeType}{\\sv 202}}"
           "{\\sp{\\sn fLine}{\\sv 1}}{\\shptxt \\pard\\plain\\f1 Boxed words here\\par}}"
           "{\\shprslt{\\pard\\pvpara\\phcol\\posx1440\\posy200\\absw2880\\absh800\\f1 Boxed "
           "words here\\par}}}After the box.\\par\n"
           "\\pard\\f0 A line:{\\shp{\\*\\shpinst\\shpleft0\\shptop100\\shpright5000"
           "\\shpbottom100\\shpbxcolumn\\shpbypara\\shpwr3\\shpz1\\shplid1027"
           "{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn fLine}{\\sv 1}}}{\\shprslt{\\*\\do"
           "\\dobxcolumn\\dobypara\\dodhgt8193\\dpline\\dpptx0\\dppty0\\dpptx5000\\dppty0\\dpx0"
           "\\dpy100\\dpxsize5000\\dpysize0\\dplinew15}}} below.\\par\n"
           "\\pard\\f0 Kind regards\\par}";
}
inline QByteArray libreOfficeDrawings() {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\n"
           "\\pard\\plain\\f0{\\shp{\\*\\shpinst\\shpwr2\\shpwrk0\\shpbypara\\shpbyignore"
           "\\shptop114\\shpbottom1248\\shpbxcolumn\\shpbxignore\\shpleft3118\\shpright6520\\shpz0"
           "{\\sp{\\sn shapeType}{\\sv 202}}{\\sp{\\sn posrelv}{\\sv 2}}{\\sp{\\sn posv}{\\sv 1}}"
           "{\\sp{\\sn lineColor}{\\sv 0}}{\\sp{\\sn lineWidth}{\\sv 635}}"
           "{\\shptxt\\ql{\\loch\nBoxed words here}\n\\par \\pard}}}\nBefore the box.\\par\n"
           "\\pard\\plain\\f0{\\field{\\*\\fldinst SHAPE }{\\fldrslt{\\shp{\\*\\shpinst\\shpleft567"
           "\\shptop283\\shpright5101\\shpbottom283\\shpbxignore\\shpbyignore\\shpz1"
           "{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn posrelh}{\\sv 3}}"
           "{\\sp{\\sn lineColor}{\\sv 10773812}}{\\sp{\\sn wzName}{\\sv Line1}}}}}}Line "
           "follows.\\par\n\\pard\\plain\\f0 After all.\\par}";
}

// A font table as Word writes it, of fonts the system lacks: each family class, with pitch,
// PANOSE number and alternative name.
inline QByteArray fontFamilies() {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset0\\fprq2{\\*\\panose "
           "02020603050405020304}Bookish Old Style{\\*\\falt Times New Roman};}"
           "{\\f1\\fswiss\\fcharset0\\fprq2 Plainface Grotesk;}"
           "{\\f2\\fmodern\\fcharset0\\fprq1 Typewriterly;}"
           "{\\f3\\fscript\\fcharset0\\fprq2 Flourish Hand;}{\\f4\\fdecor\\fcharset0 Marquee;}"
           "{\\f5\\fnil\\fcharset0 Nameless;}{\\f6\\fbidi\\fcharset0\\fprq2 Scrollwork;}"
           "{\\f7\\fswiss\\fcharset204\\fprq2 Arial Cyr{\\*\\falt \\'c0\\'f0\\'e8\\'e0\\'eb};}}\n"
           "\\pard\\f0 Serif \\f1 Sans \\f2 Fixed \\f3 Script \\f4 Decor \\f5 Nil \\f6 Bidi \\f7 "
           "Cyr\\par}";
}

// A font charset of RTF, the Windows code page Word reads it in (Microsoft's table), a byte or
// two and what they read as in that code page. They read otherwise in cp850, which no charset
// uses, so a document in cp850 shows whether the font's code page applied; and, where the code
// pages differ at all, otherwise in the code pages of the other charsets.
struct FontCharset {
    int charset;
    int codePage;
    QByteArray bytes;
    QString text;

    QByteArray font() const { return "\\f" + QByteArray::number(100 + charset); }
    QByteArray fontEntry() const {
        return "{" + font() + "\\fnil\\fcharset" + QByteArray::number(charset) + " Font;}";
    }
    // The bytes as \'hh symbols in the charset's font.
    QByteArray run() const {
        QByteArray out = font() + ' ';
        for (const char c : bytes)
            out += "\\'" + QByteArray(1, c).toHex();
        return out;
    }
};

inline const QList<FontCharset>& fontCharsets() {
    static const QList<FontCharset> all = {
        {0, 1252, "\xd0", u"\u00d0"_qs},
        // A symbol font other than Symbol keeps its glyphs' private-use characters.
        {2, 42, "\x61", u"\uf061"_qs},
        {77, 10000, "\xdb", u"\u20ac"_qs},
        {78, 10001, "\x82\xa0", u"\u3042"_qs},
        {79, 10003, "\xb0\xa1", u"\uac00"_qs},
        {80, 10008, "\xb0\xa1", u"\u554a"_qs},
        {81, 10002, "\xa4\xa4", u"\u4e2d"_qs},
        // Mac Hebrew and Arabic have no converter here: the document's code page applies.
        {83, 10005, "\x80", u"\u00c7"_qs},
        {84, 10004, "\x80", u"\u00c7"_qs},
        {85, 10006, "\x81", u"\u00b9"_qs},
        {86, 10081, "\xda", u"\u011e"_qs},
        {87, 10021, "\xa1", u"\u0e01"_qs},
        {88, 10029, "\x81", u"\u0100"_qs},
        {89, 10007, "\x80", u"\u0410"_qs},
        {128, 932, "\x83\x41", u"\u30a2"_qs},
        // cp949 and GBK beyond the EUC-KR and GB2312 they extend.
        {129, 949, "\x81\x41", u"\uac02"_qs},
        {130, 1361, "\x88\x61", u"\uac00"_qs},
        {134, 936, "\x81\x40", u"\u4e02"_qs},
        {136, 950, "\xa4\x40", u"\u4e00"_qs},
        {161, 1253, "\xa2", u"\u0386"_qs},
        {162, 1254, "\xd0", u"\u011e"_qs},
        {163, 1258, "\xd5", u"\u01a0"_qs},
        {177, 1255, "\xa4", u"\u20aa"_qs},
        {178, 1256, "\x81", u"\u067e"_qs},
        {186, 1257, "\xa8", u"\u00d8"_qs},
        {204, 1251, "\x80", u"\u0402"_qs},
        {222, 874, "\xa1", u"\u0e01"_qs},
        {238, 1250, "\x8c", u"\u015a"_qs},
        {254, 437, "\x9b", u"\u00a2"_qs},
        // OEM: the system's OEM code page, 437 on the practice's (US) Windows.
        {255, 437, "\x9b", u"\u00a2"_qs}};
    return all;
}

// What a pass over the whole document makes of a copy of its text (with lists of its own):
// the block formats, without the lists' object numbers.
inline QList<QTextBlockFormat> laidOutAsAWhole(const rich::Document& doc) {
    const QTextDocument& from = *doc.textDocument();
    QTextDocument copy;
    copy.setDefaultFont(from.defaultFont());
    copy.documentLayout()->setPaintDevice(from.documentLayout()->paintDevice());
    QTextCursor c(&copy);
    QHash<const QTextList*, QTextList*> lists;
    for (QTextBlock b = from.begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        f.clearProperty(QTextFormat::ObjectIndex);
        if (b == from.begin()) {
            c.setBlockFormat(f);
            c.setBlockCharFormat(b.charFormat());
        } else {
            c.insertBlock(f, b.charFormat());
        }
        for (auto it = b.begin(); !it.atEnd(); ++it)
            c.insertText(it.fragment().text(), it.fragment().charFormat());
        if (const QTextList* list = b.textList()) {
            if (QTextList* mine = lists.value(list))
                mine->add(c.block());
            else
                lists.insert(list, c.createList(list->format()));
        }
    }
    rich::layOutListLabels(copy);
    QList<QTextBlockFormat> formats;
    for (QTextBlock b = copy.begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        f.clearProperty(QTextFormat::ObjectIndex);
        formats.append(f);
    }
    return formats;
}

// Each paragraph as that pass leaves it: no edit may leave a list label out of date.
inline void expectLaidOut(const rich::Document& doc, const char* step) {
    const QList<QTextBlockFormat> whole = laidOutAsAWhole(doc);
    int n = 0;
    for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next(), ++n) {
        QTextBlockFormat f = b.blockFormat();
        f.clearProperty(QTextFormat::ObjectIndex);
        EXPECT_TRUE(f == whole.value(n))
            << step << ": paragraph " << n << " \"" << b.text().toStdString() << "\", label width "
            << f.doubleProperty(rich::prop::ListLabelWidth) << " instead of "
            << whole.value(n).doubleProperty(rich::prop::ListLabelWidth);
    }
}

} // namespace richtest
