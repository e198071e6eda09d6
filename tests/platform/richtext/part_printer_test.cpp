/*
 * Checks that PartPrinter, which prints a document in parts, gives the same PDF as PageLayout
 * printing it whole. The poppler tools pdftotext, pdfinfo and pdftoppm run as child processes to
 * compare page counts, text, small grey page images and the count of image objects. The `letters`
 * helper builds six merged letters whose page breaks give places to cut. Other tests check the
 * page count PartPrinter offers, that landscape paper is kept, that some prints are declined with
 * an empty optional, and that `joinPdfs` throws on input it will not join.
 */
#include "platform/richtext/page_layout.h"
#include "platform/richtext/part_printer.h"
#include "platform/richtext/pdf_join.h"
#include "platform/richtext/rich_error.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <gtest/gtest.h>

using rich::Document;
using rich::PageLayout;
using rich::PartPrinter;

namespace {

// Finds the tool on the PATH, waits up to 60 seconds and returns only its standard output;
// standard error is dropped.
QByteArray run(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(tool), args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// With `from` above zero, the `-f`/`-l` options go in front, so only pages `from` to `to` are read
// (one-based, inclusive); "-" sends the text to standard output.
std::string pdfText(const QString& pdf, int from = 0, int to = 0) {
    QStringList args{"-layout", pdf, "-"};
    if (from > 0)
        args = QStringList{"-f", QString::number(from), "-l", QString::number(to)} + args;
    return run("pdftotext", args).toStdString();
}

// Reads the count from pdfinfo's "Pages:" line, skipping its six-character label, and returns -1
// if no such line comes back.
int pdfPages(const QString& pdf) {
    for (const QByteArray& line : run("pdfinfo", {pdf}).split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Each page drawn small in grey levels.
QList<QByteArray> pageImages(const QString& pdf, const QString& dir) {
    // Emptying the folder first keeps pages from an earlier call out of the list.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    // At 30 dpi in grey the files stay small; pdftoppm writes one file per page, named from the
    // "page" prefix.
    run("pdftoppm", {"-r", "30", "-gray", pdf, dir + "/page"});
    QList<QByteArray> images;
    // Files are taken in name order, which the comparisons use as page order; the raw bytes are
    // compared.
    for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
        QFile file(dir + "/" + name);
        file.open(QIODevice::ReadOnly);
        images.append(file.readAll());
    }
    return images;
}

// Sets PDF output to `path` and hands the path back, so a test can set up the printer and keep the
// file name in one statement.
QString newPdf(QPrinter& printer, const QString& path) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return path;
}

// Six letters after one another as a merge makes them, each two pages or more, with spacing
// around the page breaks, one paragraph running over a page and a list running on over a
// page break (which must not be cut at).
void letters(Document& doc) {
    Document one;
    richtest::buildSampleDocument(one);
    QTextCursor end(one.textDocument());
    end.movePosition(QTextCursor::End);
    // A bottom margin on the letter's last paragraph puts spacing before each following page
    // break.
    QTextBlockFormat spaced = end.blockFormat();
    spaced.setBottomMargin(14);
    end.setBlockFormat(spaced);
    for (int i = 0; i < 6; ++i) {
        QTextCursor c(doc.textDocument());
        c.movePosition(QTextCursor::End);
        // The first letter gives the whole document its paper setup.
        if (i == 0) {
            doc.setPageSetup(one.pageSetup());
        } else {
            // Every later letter starts on a new page, and its break paragraph gets a top margin
            // of 9.
            Document::insertPageBreak(c);
            QTextBlockFormat f = c.blockFormat();
            f.setTopMargin(9);
            c.setBlockFormat(f);
        }
        doc.insertDocument(c, one);
        // The third letter gets 120 sentences added at its end, so one paragraph runs over a page.
        if (i == 2)
            for (int s = 0; s < 120; ++s)
                c.insertText("A sentence that goes on to fill the page and the next. ");
    }
    QTextBlock b = doc.textDocument()->begin();
    QTextList* numbered = nullptr;
    int breaks = 0;
    // Finds the first list holding a "Numbered" item, then stops at the second paragraph that
    // starts a page after it.
    for (; b.isValid(); b = b.next()) {
        if (b.textList() && b.text() == "Numbered" && !numbered)
            numbered = b.textList();
        if (numbered && Document::startsPage(b) && ++breaks == 2)
            break;
    }
    // A failed assertion here only returns from `letters`; the calling test goes on with the
    // document as built so far.
    ASSERT_TRUE(numbered && b.isValid());
    numbered->add(b); // the second letter's first paragraph goes on with the first's list
}

} // namespace

TEST(PartPrinterTest, PrintsTheSamePagesAsTheWholeDocument) {
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty() ||
        QStandardPaths::findExecutable("pdftotext").isEmpty() ||
        QStandardPaths::findExecutable("pdfinfo").isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    Document doc;
    letters(doc);
    // Asking for 99 parts, more than there are places to cut, makes the print cut at every place
    // it can.
    const int everyCut = 99; // more parts than places to cut at
    QTemporaryDir dir;
    QPrinter whole(QPrinter::HighResolution);
    const QString wholePdf = newPdf(whole, dir.filePath("whole.pdf"));
    // 999 runs past the last page, so every page is printed; the return value is the count
    // printed.
    const int pages = PageLayout(doc).print(whole, 1, 999);
    ASSERT_GE(pages, 12);
    EXPECT_EQ(pages, doc.pageCount());

    QPrinter parts(QPrinter::HighResolution);
    const QString partsPdf = newPdf(parts, dir.filePath("parts.pdf"));
    // The same page layout as the whole print keeps the two files comparable.
    parts.setPageLayout(whole.pageLayout());
    // With undo off and the modified flag cleared, the check below catches any change that
    // printing makes.
    doc.textDocument()->setUndoRedoEnabled(false);
    doc.textDocument()->setModified(false);
    const std::optional<int> printed = PartPrinter::print(doc, parts, 1, 999, 1, 1, everyCut);
    EXPECT_FALSE(doc.textDocument()->isModified()); // printing changes nothing
    ASSERT_TRUE(printed.has_value());
    EXPECT_EQ(*printed, pages);
    EXPECT_EQ(pdfPages(partsPdf), pages);
    EXPECT_EQ(pdfText(partsPdf), pdfText(wholePdf));
    const QList<QByteArray> expected = pageImages(wholePdf, dir.filePath("whole"));
    const QList<QByteArray> actual = pageImages(partsPdf, dir.filePath("parts"));
    ASSERT_EQ(actual.size(), pages);
    for (int p = 0; p < pages; ++p)
        EXPECT_TRUE(actual[p] == expected[p]) << "page " << p + 1;
    // The pictures are in each letter, but in the file once.
    const auto images = [](const QString& pdf) {
        QFile file(pdf);
        // Counts image objects in the raw file (-1 if it cannot be opened); equal counts show each
        // picture is stored once.
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("/Subtype /Image") : -1;
    };
    EXPECT_EQ(images(partsPdf), images(wholePdf));

    // Copies of a range of pages that begins and ends inside parts.
    QPrinter range(QPrinter::HighResolution);
    const QString rangePdf = newPdf(range, dir.filePath("range.pdf"));
    range.setPageLayout(whole.pageLayout());
    // Pages 4 to 8 are five pages, and two copies make 10; `expected.mid(3, 5)` holds the same
    // pages, counted from zero.
    EXPECT_EQ(PartPrinter::print(doc, range, 4, 8, 2, 1, everyCut), 10); // two copies
    EXPECT_EQ(pdfText(rangePdf), pdfText(wholePdf, 4, 8) + pdfText(wholePdf, 4, 8));
    EXPECT_EQ(pageImages(rangePdf, dir.filePath("range")), expected.mid(3, 5) + expected.mid(3, 5));
    EXPECT_EQ(images(rangePdf), images(wholePdf));
    QPrinter oneByOne(QPrinter::HighResolution);
    const QString oneByOnePdf = newPdf(oneByOne, dir.filePath("one-by-one.pdf"));
    // PageLayout printing two copies by itself must give the same text as the printed range.
    EXPECT_EQ(PageLayout(doc).print(oneByOne, 4, 8, 2), 10);
    EXPECT_EQ(pdfText(oneByOnePdf), pdfText(rangePdf));
}

// The page count a print dialog offers comes from the parts the print then draws.
TEST(PartPrinterTest, CountsThePagesOfTheLayoutItPrints) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    // A separate document keeps the whole layout of `shown` from affecting the parts laid out for
    // `doc`.
    Document shown; // laid out whole, as a window shows it
    letters(shown);
    QTemporaryDir dir;
    QPrinter whole(QPrinter::HighResolution);
    const QString wholePdf = newPdf(whole, dir.filePath("whole.pdf"));
    ASSERT_EQ(PageLayout(shown).print(whole, 1, 999), shown.pageCount());

    Document doc;
    letters(doc);
    PartPrinter parts(doc, 1, 99);
    ASSERT_TRUE(parts.canCut());
    EXPECT_EQ(parts.pageCount(), shown.pageCount());
    EXPECT_EQ(parts.pageCount(), shown.pageCount()); // asked again, not laid out again
    QPrinter printer(QPrinter::HighResolution);
    const QString pdf = newPdf(printer, dir.filePath("parts.pdf"));
    printer.setPageLayout(whole.pageLayout());
    // Handing the parts to PageLayout::print draws pages 4 to 8 from them, five pages in all.
    EXPECT_EQ(PageLayout(doc).print(printer, 4, 8, 1, &parts), 5);
    EXPECT_EQ(pdfText(pdf), pdfText(wholePdf, 4, 8));
    // Once the parts have been drawn, printing them again gives no result.
    EXPECT_FALSE(parts.print(printer, 1, 999).has_value()) << "the parts are drawn once";
}

TEST(PartPrinterTest, PartsKeepTheLandscapePaper) {
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    Document doc;
    richtest::landscapeLetter(doc);
    QTextCursor c(doc.textDocument());
    for (int page = 1; page <= 4; ++page) {
        if (page > 1)
            Document::insertPageBreak(c);
        c.insertText(QString("Landscape page %1").arg(page));
    }
    QTemporaryDir dir;
    QPrinter whole(QPrinter::HighResolution);
    const QString wholePdf = newPdf(whole, dir.filePath("whole.pdf"));
    ASSERT_EQ(PageLayout(doc).print(whole, 1, 99), 4);
    QPrinter parts(QPrinter::HighResolution);
    const QString partsPdf = newPdf(parts, dir.filePath("parts.pdf"));
    parts.setPageLayout(whole.pageLayout());
    ASSERT_EQ(PartPrinter::print(doc, parts, 1, 99, 1, 1, 4), 4);
    const auto info = [](const QString& pdf) {
        QByteArrayList lines = run("pdfinfo", {pdf}).split('\n');
        lines.removeIf([](const QByteArray& line) {
            return !line.startsWith("Pages:") && !line.startsWith("Page size:");
        });
        return lines.join('\n').toStdString();
    };
    EXPECT_EQ(info(partsPdf), info(wholePdf));
    // 792 by 612 points is letter paper turned to landscape.
    EXPECT_NE(info(partsPdf).find("792 x 612"), std::string::npos);
    EXPECT_EQ(pdfText(partsPdf), pdfText(wholePdf));
}

TEST(PartPrinterTest, LeavesOtherPrintsToTheUsualWay) {
    Document doc;
    letters(doc);
    QTemporaryDir dir;
    QPrinter short_(QPrinter::HighResolution);
    newPdf(short_, dir.filePath("short.pdf"));
    // Called without the copy arguments, the print is declined; the check at the end shows no file
    // was written.
    EXPECT_FALSE(PartPrinter::print(doc, short_, 1, 99).has_value()); // too short to cut
    QPrinter pdfA(QPrinter::HighResolution);
    newPdf(pdfA, dir.filePath("a.pdf"));
    // A printer set to PDF/A-1b is declined.
    pdfA.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    EXPECT_FALSE(PartPrinter::print(doc, pdfA, 1, 99, 1, 1).has_value());
    Document plain;
    // 2000 characters with no page break leave nowhere to cut.
    QTextCursor(plain.textDocument()).insertText(QString(2000, u'x'));
    QPrinter noBreaks(QPrinter::HighResolution);
    newPdf(noBreaks, dir.filePath("plain.pdf"));
    EXPECT_FALSE(PartPrinter::print(plain, noBreaks, 1, 99, 1, 1).has_value());
    EXPECT_FALSE(QFile::exists(dir.filePath("short.pdf")));
}

TEST(PartPrinterTest, JoinRefusesWhatQtDidNotWrite) {
    // An empty list, a bare header and a small hand-written file with an xref table and trailer
    // all throw rich::Error.
    EXPECT_THROW(rich::joinPdfs({}), rich::Error);
    EXPECT_THROW(rich::joinPdfs({"%PDF-1.4\nnot really\n"}), rich::Error);
    EXPECT_THROW(rich::joinPdfs({"%PDF-1.4\n1 0 obj\n<<>>\nendobj\nxref\n0 2\n0000000000 65535 f \n"
                                 "0000000009 00000 n \ntrailer\n<< /Size 2 >>\nstartxref\n34\n"
                                 "%%EOF\n"}),
                 rich::Error);
}
