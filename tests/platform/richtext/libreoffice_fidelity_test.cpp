// LibreOffice as the judge of what we keep from other word processors' files: it reads the
// file as it came and as we write it again, and must find the same parts in both.
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using rich::Document;

namespace {

// Builds a whole RTF file: the font table always starts with f0 as Liberation Serif, and the fonts
// string goes inside the table's braces, so it must hold complete {\\fN ...;} entries. For
// example, rtf("", "\\pard x\\par") gives "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation
// Serif;}}\\pard x\\par}".
QByteArray rtf(const QByteArray& fonts, const QByteArray& body) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}" + fonts + "}" + body +
           "}";
}

// The fixtures, each a small file as another word processor writes it.
const std::map<QString, QByteArray>& fixtures() {
    // Built once, on the first call. Each key becomes the file names "<key>-theirs.rtf" and
    // "<key>-ours.rtf" in SetUpTestSuite, and the tests find the converted output by the same key,
    // so a key and the tests that use it must agree.
    static const std::map<QString, QByteArray> files = {
        {"letterhead",
         rtf("{\\f1\\fswiss Liberation Sans;}",
             "{\\colortbl;\\red0\\green0\\blue255;}\\titlepg"
             "{\\headerf \\pard\\qc\\f1\\cf1 Riverside Practice\\par}"
             "{\\header \\pard\\f1 Continuation\\par}{\\footer \\pard\\f0 Footer text\\par}"
             "\\pard\\f0 Dear Doctor,\\par\\pard\\page Second page\\par")},
        {"notes", rtf("", "\\pard Dear Doctor{\\super\\chftn}{\\footnote \\pard\\plain"
                          "{\\super\\chftn} See the report.}, thank you"
                          "{\\footnote\\ftnalt \\pard\\plain{\\super\\chftn} An endnote.}"
                          "{\\*\\atnid JS}{\\*\\atnauthor John Smith}\\chatn"
                          "{\\*\\annotation \\pard\\plain Check the dose\\par}.\\par")},
        {"hidden", rtf("", "\\pard Visible {\\v secret words }after\\par")},
        {"links",
         rtf("", "\\pard See {\\field{\\*\\fldinst HYPERLINK \"https://example.org/a?b=1\"}"
                 "{\\fldrslt our portal}} now.\\par")},
        // Symbol's own characters stand in for its glyphs, where LibreOffice keeps the glyphs.
        {"symbols", rtf("{\\f1\\fnil\\fcharset2 Wingdings;}",
                        "\\pard Done {\\f1 \\'fc} open {\\f1\\u-3985\\'6f}\\par")},
        // A Mac writer's UTF-8 text in a font of the Japanese character set.
        {"utf8", rtf("{\\f1\\fnil\\fcharset128\\cpg65001 Hiragino Mincho ProN;}",
                     "\\pard Name: {\\f1 \\'e4\\'b8\\'ad\\'e5\\'9c\\'8b}\\par")},
        // A signatures table nested in a cell, its cells among the row's properties.
        {"nested",
         rtf("", "\\pard Before\\par\\trowd\\cellx4000\\cellx9000\\pard\\intbl Signed:\\par"
                 "{\\*\\nesttableprops\\trowd\\cellx3000\\cellx6000\\cellx9000\n"
                 "\\pard\\intbl\\itap2 Anna Berg\\nestcell\\pard\\intbl\\itap2 Carl Dorn\\nestcell"
                 "\\pard\\intbl\\itap2 Eva Falk\\nestcell\\nestrow}{\\nonesttables\\par}"
                 "\\pard\\intbl\\itap1\\cell Date\\cell\\row\\pard After\\par")},
        {"wide-row",
         [] {
             // One row of 70 cells, each 150 twips wide, with right edges at 150, 300, ..., 10500
             // twips.
             QByteArray row = "\\trowd";
             for (int i = 1; i <= 70; ++i)
                 row += "\\cellx" + QByteArray::number(i * 150);
             // One paragraph per cell, "w0" to "w69", each closed by its \\cell.
             for (int i = 0; i < 70; ++i)
                 row += "\\pard\\intbl w" + QByteArray::number(i) + "\\cell";
             // With "Before" and "After" around the row, LibreOffice finds 1 + 70 + 1 = 72
             // paragraphs, the count that KeepsARowOfSeventyCells asserts.
             return rtf("", "\\pard Before\\par" + row + "\\row\\pard After\\par");
         }()},
        // Sections with headers and footers of their own.
        {"sections",
         rtf("", "\\sectd{\\header \\pard\\plain One header\\par}{\\footer \\pard\\plain One "
                 "footer\\par}\\pard\\plain First section\\par"
                 "\\sect\\sectd{\\header \\pard\\plain Two header\\par}{\\footer \\pard\\plain Two "
                 "footer\\par}\\pard\\plain Second section\\par"
                 "\\sect\\sectd\\titlepg{\\headerf \\pard\\plain Three first\\par}"
                 "\\pard\\plain Third section\\par")},
        // LibreOffice refuses a file with a QuickDraw picture: the chart alone.
        {"objects", rtf("", "\\pard Results " + richtest::wordChart() + " end.\\par")},
        {"lists", richtest::wordLists()},
        {"raised", rtf("", "\\pard x\\super 2\\par\\pard\\nosupersub y\\sub 3\\par\\pard z\\par")},
        {"floating", richtest::floatingPictures()},
        {"drawings", richtest::wordDrawings()},
        {"drawings-lo", richtest::libreOfficeDrawings()},
    };
    return files;
}

// A picture as LibreOffice places it: what it is anchored to, its box in points, how the text
// flows past it (in front of or behind, "run-through"), and what its place is measured from.
struct Frame {
    // The draw:frame's text:anchor-type, e.g. "as-char" for a picture set in the line, which the
    // floating test rules out.
    QString anchor;
    // svg:x, svg:y, svg:width and svg:height, each turned into points by points().
    QRectF box;
    // wrap and through are copied from the frame's graphic style. from joins style:horizontal-rel
    // and style:vertical-rel with a slash, e.g. "page/page".
    QString wrap, through, from;
};

// What LibreOffice shows of a document, part by part.
struct Parts {
    // Paragraph texts, grouped by where they stood: the body, master styles (headers and footers),
    // note bodies and annotations. links holds each text:a href in document order.
    QStringList paragraphs, headers, notes, annotations, links;
    QList<Frame> frames;
    QStringList shapes; // text boxes and drawn shapes, by element
};

// A length as ODF writes it, in points.
double points(QStringView length) {
    // The suffixes are tried in order. For example, "1.5in" gives 1.5 × 72 = 108 and "2.54cm"
    // gives 72.
    static const std::pair<const char*, double> units[] = {
        {"in", 72}, {"cm", 72 / 2.54}, {"mm", 72 / 25.4}, {"pt", 1}};
    for (const auto& [unit, scale] : units)
        if (length.endsWith(QLatin1String(unit)))
            return length.chopped(qsizetype(std::strlen(unit))).toDouble() * scale;
    return length.toDouble();
}

// Reads a flat ODF document in one pass with a stream reader. Each paragraph's text is collected
// while it is open and is filed, when it closes, under the part it began in.
Parts parse(const QByteArray& xml) {
    Parts parts;
    QXmlStreamReader r(xml);
    // where is a stack of parts. It starts at Body, gets a part pushed at office:master-styles,
    // text:note-body and office:annotation, and loses it at the matching end tag.
    enum Where { Body, Master, Note, Annotation };
    QList<Where> where = {Body};
    // open and openWhere are parallel stacks. A note's paragraph opens while the body paragraph
    // that cites it is still open, so text goes only to the innermost one, and each paragraph is
    // filed under the part it began in.
    QStringList open; // paragraphs being read, innermost last
    QList<Where> openWhere;
    // Graphic styles by name, filled from style:graphic-properties under the style:style last
    // started (its name is kept in style). A draw:frame later copies its style's entry.
    QHash<QString, Frame> frameStyles;
    QString style;
    while (!r.atEnd()) {
        r.readNext();
        const QString name = r.qualifiedName().toString();
        // The note citations, the creator and date, and the initials are read whole with
        // readElementText, so their text never reaches an open paragraph. This is why a note's
        // text begins with the blank that followed its citation.
        if (r.isStartElement()) {
            if (name == "office:master-styles")
                where.append(Master);
            else if (name == "text:note-body")
                where.append(Note);
            else if (name == "office:annotation")
                where.append(Annotation);
            else if (name == "text:note-citation" || name == "dc:creator" || name == "dc:date" ||
                     name == "meta:creator-initials")
                r.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (name == "text:a")
                parts.links.append(r.attributes().value("xlink:href").toString());
            else if (name == "style:style")
                style = r.attributes().value("style:name").toString();
            else if (name == "style:graphic-properties") {
                const auto a = r.attributes();
                // The anchor and box are left empty here; each frame fills them from its own
                // attributes.
                frameStyles[style] = {{},
                                      {},
                                      a.value("style:wrap").toString(),
                                      a.value("style:run-through").toString(),
                                      a.value("style:horizontal-rel").toString() + u'/' +
                                          a.value("style:vertical-rel").toString()};
            } else if (name == "draw:frame") {
                const auto a = r.attributes();
                // A frame whose style had no graphic properties gets a default Frame, with empty
                // wrap, through and from.
                Frame frame = frameStyles.value(a.value("draw:style-name").toString());
                frame.anchor = a.value("text:anchor-type").toString();
                frame.box = QRectF(points(a.value("svg:x")), points(a.value("svg:y")),
                                   points(a.value("svg:width")), points(a.value("svg:height")));
                parts.frames.append(frame);
            } else if (name == "draw:text-box" || name == "draw:line" ||
                       name == "draw:custom-shape" || name == "draw:rect") {
                // Shapes are recorded only by element name, in document order.
                parts.shapes.append(name);
            } else if (name == "text:p" || name == "text:h") {
                // A paragraph or heading opens with empty text, and the part it lies in is
                // recorded now.
                open.append(QString());
                openWhere.append(where.last());
            } else if (name == "text:s" && !open.isEmpty())
                open.last() += u' ';
            else if (name == "text:tab" && !open.isEmpty())
                open.last() += u'\t';
        } else if (r.isCharacters() && !open.isEmpty()) {
            // Text outside any paragraph is dropped. text:s and text:tab above each add a single
            // blank or tab.
            open.last() += r.text();
        } else if (r.isEndElement()) {
            if (name == "office:master-styles" || name == "text:note-body" ||
                name == "office:annotation")
                where.removeLast();
            else if ((name == "text:p" || name == "text:h") && !open.isEmpty()) {
                // The paragraph's text is filed under the part that was recorded when it opened,
                // not the part that is current now.
                const QString text = open.takeLast();
                switch (openWhere.takeLast()) {
                case Body:
                    parts.paragraphs.append(text);
                    break;
                case Master:
                    // Empty header and footer paragraphs are dropped, so blank lines in a header
                    // don't count.
                    if (!text.isEmpty())
                        parts.headers.append(text);
                    break;
                case Note:
                    parts.notes.append(text);
                    break;
                case Annotation:
                    parts.annotations.append(text);
                    break;
                }
            }
        }
    }
    // Sorting and removing duplicates make the header comparison ignore order and repetition, e.g.
    // a header that appears in several page styles counts once.
    parts.headers.sort();
    parts.headers.removeDuplicates();
    return parts;
}

// The conversions run once for the whole suite, in SetUpTestSuite. The tests only parse their
// outputs, so they share soffice_ and dir_ and never convert anything themselves.
class LibreOfficeFidelity : public ::testing::Test {
protected:
    // If soffice is not found, dir_ stays null and setup returns early. Each test's SetUp then
    // skips, so no test touches dir_.
    static void SetUpTestSuite() {
        soffice_ = QStandardPaths::findExecutable("soffice");
        if (soffice_.isEmpty())
            return;
        dir_ = std::make_unique<QTemporaryDir>();
        QStringList files;
        // For each fixture, the bytes as they came and our rewrite of them (read into a Document,
        // then written again) are saved side by side.
        for (const auto& [name, bytes] : fixtures()) {
            Document doc;
            rich::RtfReader::read(bytes, doc);
            const QByteArray ours = rich::RtfWriter::write(doc);
            for (const auto& [kind, data] : {std::pair("theirs", bytes), std::pair("ours", ours)}) {
                const QString file = dir_->filePath(name + '-' + kind + ".rtf");
                QFile f(file);
                // A failed open still lists the file. Its missing output then shows up as a failed
                // open in parts().
                if (f.open(QIODevice::WriteOnly))
                    f.write(data);
                files.append(file);
            }
        }
        // A single conversion call for every file, writing out/<name>-<kind>.fodt.
        convert("fodt", files);
        // Its text shows the list labels.
        convert("txt:Text (encoded):UTF8",
                {dir_->filePath("lists-theirs.rtf"), dir_->filePath("lists-ours.rtf")});
    }

    // One LibreOffice for all the files, with a profile of its own.
    static void convert(const QString& format, const QStringList& files) {
        QProcess p;
        // -env:UserInstallation expects a URL, so the profile directory goes through
        // QUrl::fromLocalFile.
        p.start(soffice_, QStringList{"-env:UserInstallation=" +
                                          QUrl::fromLocalFile(dir_->filePath("profile")).toString(),
                                      "--headless", "--norestore", "--convert-to", format,
                                      "--outdir", dir_->filePath("out")} +
                              files);
        // Waits up to 240 s. The exit status is not checked: a failed conversion shows up only as
        // a missing output file.
        p.waitForFinished(240000);
    }
    // Deletes the temporary directory, including the profile and all outputs.
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        if (soffice_.isEmpty())
            GTEST_SKIP() << "soffice is not installed";
    }

    // If the .fodt can't be opened, the EXPECT records a failure and parse() gets no data. It then
    // returns empty Parts, so the test's later checks fail instead of crashing.
    static Parts parts(const QString& name, const char* kind) {
        QFile f(dir_->filePath("out/" + name + '-' + kind + ".fodt"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        return parse(f.readAll());
    }

    // The list-label output as lines. Byte-order marks and carriage returns are removed and empty
    // lines are skipped, so the number of blank lines doesn't matter.
    static QStringList textLines(const QString& name) {
        QFile f(dir_->filePath("out/" + name + ".txt"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        QString text = QString::fromUtf8(f.readAll());
        text.remove(QChar(0xFEFF));
        text.remove(u'\r');
        return text.split(u'\n', Qt::SkipEmptyParts);
    }

    static QString soffice_;
    static std::unique_ptr<QTemporaryDir> dir_;
};

QString LibreOfficeFidelity::soffice_;
std::unique_ptr<QTemporaryDir> LibreOfficeFidelity::dir_;

// Compares only the text lists. Frames and shapes are compared by the tests that need them.
void expectSame(const Parts& ours, const Parts& theirs) {
    EXPECT_EQ(ours.paragraphs, theirs.paragraphs);
    EXPECT_EQ(ours.headers, theirs.headers);
    EXPECT_EQ(ours.notes, theirs.notes);
    EXPECT_EQ(ours.annotations, theirs.annotations);
    EXPECT_EQ(ours.links, theirs.links);
}

} // namespace

// The asserts on theirs come first, so that two files with nothing found can't pass as equal.
TEST_F(LibreOfficeFidelity, FindsTheLetterheadHeadersAndFootersInOurFile) {
    const Parts theirs = parts("letterhead", "theirs");
    ASSERT_TRUE(theirs.headers.contains("Riverside Practice"));
    ASSERT_TRUE(theirs.headers.contains("Footer text"));
    expectSame(parts("letterhead", "ours"), theirs);
}

TEST_F(LibreOfficeFidelity, FindsTheFootnotesEndnotesAndAnnotationsInOurFile) {
    const Parts theirs = parts("notes", "theirs");
    // Each note text begins with a blank because its citation was consumed in parse().
    ASSERT_EQ(theirs.notes, QStringList({" See the report.", " An endnote."}));
    ASSERT_EQ(theirs.annotations, QStringList({"Check the dose"}));
    expectSame(parts("notes", "ours"), theirs);
}

TEST_F(LibreOfficeFidelity, FindsTheHiddenTextLinksAndSymbolsInOurFile) {
    // The same check for each fixture; SCOPED_TRACE names the fixture in any failure.
    for (const char* name : {"hidden", "links", "symbols", "utf8"}) {
        SCOPED_TRACE(name);
        const Parts theirs = parts(name, "theirs");
        ASSERT_FALSE(theirs.paragraphs.isEmpty());
        expectSame(parts(name, "ours"), theirs);
    }
    // Besides matching theirs, our file must still carry the hidden words, the link target and the
    // two CJK characters.
    EXPECT_TRUE(parts("hidden", "ours").paragraphs.value(0).contains("secret words"));
    EXPECT_EQ(parts("links", "ours").links, QStringList({"https://example.org/a?b=1"}));
    EXPECT_EQ(parts("utf8", "ours").paragraphs, QStringList({u"Name: \u4e2d\u570b"_qs}));
}

// The pictures of our file lie where those of the file lie, floating as they did: a logo behind
// the text at its place on the page, a picture in front of the text above its paragraph.
TEST_F(LibreOfficeFidelity, PlacesTheFloatingPicturesOfOurFileWhereTheyWere) {
    const Parts theirs = parts("floating", "theirs");
    // The first frame is the logo: behind the text and measured from the page.
    ASSERT_EQ(theirs.frames.size(), 2);
    EXPECT_EQ(theirs.frames[0].through, "background");
    EXPECT_EQ(theirs.frames[0].from, "page/page");
    const Parts ours = parts("floating", "ours");
    ASSERT_EQ(ours.frames.size(), theirs.frames.size());
    // Frames are compared by index, so our file must keep them in the same order.
    for (qsizetype i = 0; i < ours.frames.size(); ++i) {
        SCOPED_TRACE(i);
        const Frame &a = ours.frames[i], &b = theirs.frames[i];
        EXPECT_EQ(a.anchor, b.anchor);
        EXPECT_NE(a.anchor, "as-char");
        EXPECT_EQ(a.wrap, b.wrap);
        EXPECT_EQ(a.through, b.through);
        EXPECT_EQ(a.from, b.from);
        // Positions and sizes may differ by up to 2 points.
        EXPECT_NEAR(a.box.x(), b.box.x(), 2);
        EXPECT_NEAR(a.box.y(), b.box.y(), 2);
        EXPECT_NEAR(a.box.width(), b.box.width(), 2);
        EXPECT_NEAR(a.box.height(), b.box.height(), 2);
    }
    EXPECT_EQ(ours.paragraphs, theirs.paragraphs);
}

TEST_F(LibreOfficeFidelity, FindsEachSectionsHeadersAndFootersInOurFile) {
    const Parts theirs = parts("sections", "theirs");
    ASSERT_TRUE(theirs.headers.contains("Two footer"));
    ASSERT_TRUE(theirs.headers.contains("Three first"));
    expectSame(parts("sections", "ours"), theirs);
}

// A chart is an object with its picture in our file as in theirs.
TEST_F(LibreOfficeFidelity, KeepsTheEmbeddedObjectsOfTheFileInOurs) {
    const Parts theirs = parts("objects", "theirs");
    ASSERT_EQ(theirs.frames.size(), 1);
    const Parts ours = parts("objects", "ours");
    EXPECT_EQ(ours.frames.size(), theirs.frames.size());
    EXPECT_EQ(ours.paragraphs, theirs.paragraphs);
}

// A row of more cells than Word makes is a row of our file too.
TEST_F(LibreOfficeFidelity, KeepsARowOfSeventyCells) {
    const Parts theirs = parts("wide-row", "theirs");
    // Before, 70 cell paragraphs and After.
    ASSERT_EQ(theirs.paragraphs.size(), 72);
    EXPECT_EQ(parts("wide-row", "ours").paragraphs, theirs.paragraphs);
}

// Our file shows every word of a nested table where LibreOffice shows it, if not nested.
TEST_F(LibreOfficeFidelity, KeepsEveryWordOfANestedTable) {
    // Paragraphs are joined with blanks and simplified, so it doesn't matter how the words are
    // split into paragraphs or cells.
    const auto words = [](const Parts& parts) {
        return parts.paragraphs.join(u' ').simplified().toStdString();
    };
    const Parts theirs = parts("nested", "theirs");
    ASSERT_EQ(words(theirs), "Before Signed: Anna Berg Carl Dorn Eva Falk Date After");
    EXPECT_EQ(words(parts("nested", "ours")), words(theirs));
}

TEST_F(LibreOfficeFidelity, KeepsEveryParagraphAfterRaisedText) {
    // Each paragraph after the raised and lowered text must still be there, with the digits kept
    // inline.
    EXPECT_EQ(parts("raised", "ours").paragraphs, QStringList({"x2", "y3", "z"}));
}

TEST_F(LibreOfficeFidelity, ShowsTheListLabelsOfTheFileInOurs) {
    const QStringList theirs = textLines("lists-theirs");
    // At least 14 lines; the eleventh must show the four-level label.
    ASSERT_GE(theirs.size(), 14);
    EXPECT_TRUE(theirs.value(10).trimmed().startsWith("2.1.2.1. B121"))
        << theirs.join(u'|').toStdString();
    EXPECT_EQ(textLines("lists-ours"), theirs);
}

// A text box and a drawn line of a letter are text box and line again in our file, the box's
// text in it once, the text around them where it was.
TEST_F(LibreOfficeFidelity, KeepsTheTextBoxesAndLinesOfTheFileInOurs) {
    for (const char* name : {"drawings", "drawings-lo"}) {
        SCOPED_TRACE(name);
        const Parts theirs = parts(name, "theirs");
        // Shapes in element order: a text box, then a line.
        ASSERT_EQ(theirs.shapes, QStringList({"draw:text-box", "draw:line"}));
        ASSERT_EQ(theirs.paragraphs.filter("Boxed words here").size(), 1);
        const Parts ours = parts(name, "ours");
        EXPECT_EQ(ours.shapes, theirs.shapes);
        EXPECT_EQ(ours.paragraphs, theirs.paragraphs);
    }
}
