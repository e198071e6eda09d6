#include "platform/richtext/page_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QPrinter>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <climits>

namespace {

QByteArray pngHex() {
    const rich::Picture p = richtest::samplePng();
    return p.data.toHex();
}

// 1-inch page margins, a 0.5-inch indent, tab stops with and without indents (a hanging one
// for a numbered item), hanging indents without a stop (a list item among them) and a default
// stop after an indent off the half-inch grid, 2-inch table columns, a 1-inch picture and 0.5
// inch of space before a paragraph.
QByteArray measuredLetter() {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\paperw12240\\paperh15840"
           "\\margl1440\\margr1440\\margt1440\\margb1440\n"
           "{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid1}}"
           "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\n"
           "\\pard Plain\\par\n"
           "\\pard\\li720 Indented\\par\n"
           "\\pard\\tx1440\\tab Tabbed\\par\n"
           "\\pard\\li720\\fi360\\tx1440\\tab Firstline\\par\n"
           "\\pard\\li720\\fi-360\\tx720 1.\\tab Item\\par\n"
           "\\pard\\li1080\\fi-720 2.\\tab Hanging\\par\n"
           "\\pard\\li1080\\fi-360\\ls1{\\listtext 1.\\tab}Listed\\par\n"
           "\\pard\\li1080 Off\\tab Grid\\par\n"
           "\\trowd\\trgaph0\\cellx2880\\cellx5760\\pard\\intbl Left\\cell Right\\cell\\row\n"
           "\\pard{\\pict\\pngblip\\picw24\\pich16\\picwgoal1440\\pichgoal1440 " +
           pngHex() +
           "}Next\\par\n"
           "\\pard\\sb720 Spaced\\par}";
}

} // namespace

TEST(LayoutUnitsTest, LengthsPrintAtTheirSizeInPoints) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    rich::Document doc;
    rich::RtfReader::read(measuredLetter(), doc);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("letter.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_EQ(rich::PageLayout(doc).print(printer, 1, INT_MAX), 1);
    const QHash<QString, richtest::WordBox> words = richtest::pdfWords(pdf);
    const struct {
        const char* word;
        double left;
    } cases[] = {
        {"Plain", 72},      // the page margin
        {"Indented", 108},  // and the indent
        {"Tabbed", 144},    // at the tab stop
        {"Firstline", 144}, // tab stops count from the page margin, not from the indents
        {"Item", 108},      {"Hanging", 126}, // a hanging indent is a tab stop
        {"Listed", 126},                      // and a list item's text begins there
        {"Grid", 144},                        // default stops count from the page margin
        {"Left", 72},       {"Right", 216},   // one 2-inch column further
        {"Next", 144},                        // after the 1-inch picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_TRUE(words.contains(c.word));
        EXPECT_NEAR(words[c.word].left, c.left, 1);
    }
    EXPECT_NEAR(words["Plain"].top, 72, 3);
    // The picture stands on the base line: its line is an inch and a descent high.
    EXPECT_NEAR(words["Next"].bottom - words["Left"].bottom, 72, 4);
    EXPECT_NEAR(words["Spaced"].top - words["Next"].bottom, 36, 3);
}

TEST(LayoutUnitsTest, LengthsMeanTheirSizeOnAnyScreenAndRoundTrip) {
    // The factor follows the screen Qt sizes format lengths for.
    EXPECT_DOUBLE_EQ(rich::formatScale() * 72,
                     std::round(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
    rich::Document doc;
    rich::RtfReader::read(measuredLetter(), doc);
    doc.textDocument()->documentLayout()->documentSize();
    // Lines are as wide as the page between its margins, so pages break the same everywhere.
    const QTextLayout* first = doc.textDocument()->begin().layout();
    ASSERT_GT(first->lineCount(), 0);
    EXPECT_DOUBLE_EQ(first->lineAt(0).width(), 468);
    for (const int twips : {1, 15, 719, 720, 1440, 2880, 31680})
        EXPECT_EQ(rich::formatToTwips(rich::twipsToFormat(twips)), twips);
    const QByteArray written = rich::RtfWriter::write(doc);
    for (const char* kept :
         {"\\margl1440", "\\li720", "\\tx1440", "\\li720\\fi-360\\tx720", "\\cellx2880\\cellx5760",
          "\\picwgoal1440\\pichgoal1440", "\\sb720", "\\pard\\li1080\\fi-720\\plain",
          "\\pard\\li1080\\fi-360\\ls1\\ilvl0\\plain"})
        EXPECT_TRUE(written.contains(kept)) << kept;
    // The stops the layout adds are not saved.
    EXPECT_EQ(written.count("\\tx"), 3);
    rich::Document again;
    rich::RtfReader::read(written, again);
    EXPECT_EQ(rich::RtfWriter::write(again), written);
}
