#include "platform/richtext/page_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/text_properties.h"
#include "tests/platform/richtext/print_fixtures.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <random>

using rich::Document;
using rich::PageLayout;

namespace {

// Three short pages, the last one starting "Third".
void threePages(Document& doc) {
    QTextCursor c(doc.textDocument());
    c.insertText("First page line one");
    c.insertBlock();
    c.insertText("First page line two");
    Document::insertPageBreak(c);
    c.insertText("Second page");
    Document::insertPageBreak(c);
    c.insertText("Third page");
}

QString pdfText(const QString& pdf, int page = 0) {
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    args << "-layout" << pdf << "-";
    QProcess p;
    p.start(QStandardPaths::findExecutable("pdftotext"), args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(PageLayoutTest, PrintsAPageRangeToPdf) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    Document doc;
    threePages(doc);
    PageLayout pages(doc);
    ASSERT_EQ(pages.pageCount(), 3);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("out.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    EXPECT_EQ(pages.print(printer, 2, 9), 2);
    const QString text = pdfText(pdf);
    EXPECT_FALSE(text.contains("First page"));
    EXPECT_EQ(text.count(u'\f'), 2);
    EXPECT_TRUE(pdfText(pdf, 1).contains("Second page"));
    EXPECT_TRUE(pdfText(pdf, 2).contains("Third page"));
}

TEST(PageLayoutTest, LandscapePaperPrintsLandscape) {
    Document doc;
    richtest::landscapeLetter(doc);
    QTextCursor(doc.textDocument()).insertText("wide");
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("wide.pdf"));
    EXPECT_EQ(PageLayout(doc).print(printer, 1, 1), 1);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_NEAR(printer.pageLayout().fullRect(QPageLayout::Point).width(), 792, 1);
}

TEST(PageLayoutTest, CaretPlaceAndGoTo) {
    Document doc;
    threePages(doc);
    PageLayout pages(doc);
    const QTextBlock second = doc.textDocument()->begin().next();
    const rich::CaretPlace onSecondLine = pages.caretPlace(second.position() + 6);
    EXPECT_EQ(onSecondLine.page, 0);
    EXPECT_EQ(onSecondLine.line, 1);
    EXPECT_EQ(pages.documentLine(second.position() + 6), 1);
    EXPECT_EQ(onSecondLine.column, 6);
    const int third = pages.positionOfPage(2);
    EXPECT_EQ(doc.textDocument()->findBlock(third).text(), "Third page");
    const rich::CaretPlace onThird = pages.caretPlace(third + 3);
    EXPECT_EQ(onThird.page, 2);
    EXPECT_EQ(onThird.line, 0);
    EXPECT_EQ(pages.documentLine(third + 3), 3);
    EXPECT_EQ(pages.positionOfLine(2), doc.textDocument()->findBlockByNumber(2).position());
    EXPECT_EQ(pages.positionOfPage(99), pages.positionOfLine(99));
}

TEST(PageLayoutTest, ParagraphBordersAreDrawnOnTheirOwnPage) {
    Document doc;
    threePages(doc);
    // A bordered paragraph among plain ones, on the second page; its lines stay over its
    // shading, which reaches out to them.
    QTextCursor c(doc.textDocument()->findBlock(0).next().next());
    QTextBlockFormat f = c.blockFormat();
    f.setProperty(rich::prop::BorderSides, rich::BorderTop | rich::BorderBottom);
    f.setProperty(rich::prop::BorderWidth, 40);
    f.setProperty(rich::prop::BorderSpace, 80);
    f.setBackground(QColor(200, 200, 200));
    f.setTopMargin(rich::pointsToFormat(12));
    f.setBottomMargin(rich::pointsToFormat(12));
    c.setBlockFormat(f);
    ASSERT_TRUE(c.block().text().startsWith("Second"));
    PageLayout pages(doc);
    const QRectF rect = pages.pageRect();
    // The paragraph's text on its page, where the lines must keep clear of it.
    const QTextLayout* text = c.block().layout();
    const double top = doc.textDocument()->documentLayout()->blockBoundingRect(c.block()).top() +
                       text->lineAt(0).y() - rect.height();
    const double bottom = top + text->lineAt(text->lineCount() - 1).y() - text->lineAt(0).y() +
                          text->lineAt(text->lineCount() - 1).height();
    const auto dark = [&](int page) {
        QImage image(rect.size().toSize(), QImage::Format_RGB32);
        QPainter painter(&image);
        pages.paintPage(painter, page);
        painter.end();
        // A border line runs across the text column, beyond any text.
        int lines = 0;
        for (int y = 0; y < image.height(); ++y) {
            int black = 0;
            for (int x = 0; x < image.width(); ++x)
                black += qGray(image.pixel(x, y)) < 128;
            if (black > image.width() / 2) {
                ++lines;
                EXPECT_TRUE(y < top || y > bottom) << y << " between " << top << " and " << bottom;
            }
        }
        return lines;
    };
    EXPECT_EQ(dark(0), 0);
    EXPECT_GE(dark(1), 2);
    EXPECT_EQ(dark(2), 0);
}

// A selection shows on every line of a page, also on the first one where the paragraph of the
// page before ends.
TEST(PageLayoutTest, SelectionsShowOnAPagesFirstLine) {
    Document doc;
    QTextCursor c(doc.textDocument());
    for (int i = 0; i < 55; ++i) {
        c.insertText(QStringLiteral("Line %1").arg(i), richtest::font("Arial", 10));
        c.insertBlock();
    }
    // Two lines: the page's last and the next page's first.
    c.insertText(QString("words ").repeated(20), richtest::font("Arial", 10));
    c.insertBlock();
    c.insertText("After", richtest::font("Arial", 10));
    PageLayout pages(doc);
    ASSERT_EQ(pages.pageCount(), 2);
    ASSERT_EQ(pages.caretPlace(c.block().previous().position() + 110).page, 1);
    QTextCursor all(doc.textDocument());
    all.select(QTextCursor::Document);
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = all;
    selection.format.setBackground(Qt::blue);
    selection.format.setForeground(Qt::white);
    QImage image(pages.pageRect().size().toSize(), QImage::Format_RGB32);
    QPainter painter(&image);
    pages.paintPage(painter, 1, -1, {selection});
    painter.end();
    // The rows of the page's text that are highlighted.
    QList<int> blue;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 72; x < 200; ++x)
            if (image.pixelColor(x, y) == Qt::blue) {
                blue.append(y);
                break;
            }
    ASSERT_FALSE(blue.isEmpty());
    EXPECT_LE(blue.first(), 74);
    EXPECT_GE(blue.last(), 90);
}

// A list's labels are numbered when drawn, so they follow edits: an item taken out renumbers
// those after it, and a level's text shows the number above it as it is now.
TEST(PageLayoutTest, ListLabelsFollowTheItemsAsEdited) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    Document doc;
    rich::RtfReader::read(printfixtures::fixtures()["lists"], doc);
    // Takes out whole paragraphs, with the mark before them, so the others keep their format.
    for (const QString item : {"Bravo", "Delta"}) {
        QTextBlock b = doc.textDocument()->find(item).block();
        ASSERT_TRUE(b.isValid());
        QTextCursor c(doc.textDocument());
        c.setPosition(b.previous().position() + b.previous().length() - 1);
        c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    ASSERT_EQ(PageLayout(doc).print(printer, 1, 1), 1);
    QStringList lines = pdfText(dir.filePath("out.pdf")).split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.simplified();
    lines.removeAll(QString());
    EXPECT_EQ(lines.mid(0, 5), QStringList({"3. Alpha", "3.b) Charlie", "3.c) Echo",
                                            QString::fromUtf8("\u2022 Foxtrot"), "Plain"}));
}

// A label wider than its hanging indent pushes its item's first line to the next stop, and
// back when an edit makes it narrow again; an item that does not hang has its label at its
// first-line indent and its text at the stop after it.
TEST(PageLayoutTest, ListTextStartsAfterItsLabelAsEdited) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    Document doc;
    QTextDocument* text = doc.textDocument();
    QTextCursor c(text);
    auto item = [&](double left, double first) {
        QTextBlockFormat f;
        f.setLeftMargin(left);
        rich::setFirstLineIndent(f, first);
        rich::setTabStops(f, {});
        return f;
    };
    c.setBlockFormat(item(36, -12));
    c.insertText("Item1", richtest::font("Liberation Serif", 12));
    QTextListFormat decimal;
    decimal.setStyle(QTextListFormat::ListDecimal);
    decimal.setIndent(0);
    c.createList(decimal);
    for (int i = 2; i <= 10; ++i) {
        c.insertBlock();
        c.insertText(QStringLiteral("Item%1").arg(i));
    }
    c.insertBlock(item(0, 0));
    c.insertText("Flush");
    QTextListFormat alpha = decimal;
    alpha.setStyle(QTextListFormat::ListLowerAlpha);
    c.createList(alpha);
    auto firstLineX = [&](const QString& word) {
        const QTextBlock b = text->find(word).block();
        text->documentLayout()->blockBoundingRect(b);
        return b.layout()->lineAt(0).x();
    };
    EXPECT_DOUBLE_EQ(firstLineX("Item9"), 36);
    EXPECT_DOUBLE_EQ(firstLineX("Item10"), 72); // "10." runs past 36 from 24
    EXPECT_DOUBLE_EQ(firstLineX("Flush"), 36);

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    ASSERT_EQ(PageLayout(doc).print(printer, 1, 1), 1);
    const auto words = richtest::pdfWords(dir.filePath("out.pdf"));
    EXPECT_NEAR(words.value("10.").left, 72 + 24, 0.5);
    EXPECT_NEAR(words.value("Item10").left, 72 + 72, 0.5);
    EXPECT_NEAR(words.value("a.").left, 72, 0.5);
    EXPECT_NEAR(words.value("Flush").left, 72 + 36, 0.5);

    // The first item out: the last one is "9." and fits again; undo brings "10." back.
    QTextCursor first(text->find("Item1").block());
    first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    first.removeSelectedText();
    EXPECT_DOUBLE_EQ(firstLineX("Item10"), 36);
    text->undo();
    EXPECT_DOUBLE_EQ(firstLineX("Item10"), 72);
    // Out of its list, a paragraph starts at its own indent again.
    const QTextBlock flush = text->find("Flush").block();
    flush.textList()->remove(flush);
    EXPECT_DOUBLE_EQ(firstLineX("Flush"), 0);
    EXPECT_DOUBLE_EQ(rich::firstLineIndent(text->find("Flush").block().blockFormat()), 0);
}

// On pages cut from one column (a section with margins of its own), a table row that does not
// fit goes to the next page whole, and a row taller than a page is cut between its lines.
TEST(PageLayoutTest, TableRowsOnSectionPagesMoveWholeOrBreakBetweenLines) {
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\f0\\fs24 "
                     "First\\par\\sect\\sectd\\margtsxn720\\margbsxn4320 ";
    for (int i = 0; i < 38; ++i)
        rtf += "Mid" + QByteArray::number(i) + "\\par ";
    const QByteArray row = "\\trowd\\cellx4000\\cellx8000\\pard\\intbl ";
    rtf += row + "Pair one\\line two\\cell Single\\cell\\row ";
    rtf += row + "Tall";
    for (int i = 0; i < 60; ++i)
        rtf += "\\line t" + QByteArray::number(i);
    rtf += "\\cell Short\\cell\\row\\pard After\\par}";
    Document doc;
    rich::RtfReader::read(rtf, doc);
    ASSERT_TRUE(doc.cutsOwnPages());
    QTextDocument* text = doc.textDocument();
    auto pageOf = [&](const QString& found) {
        const QTextBlock b = text->find(found).block();
        return doc.pageAt(text->documentLayout()->blockBoundingRect(b).top() +
                          b.layout()->lineAt(0).y() + 1);
    };
    EXPECT_EQ(pageOf("Mid37"), 1);
    EXPECT_EQ(pageOf("Pair"), 2);
    EXPECT_EQ(pageOf("Single"), 2);
    EXPECT_EQ(pageOf("Tall"), 2);
    EXPECT_EQ(doc.pageCount(), 4);
    // No page begins inside a line of the tall cell.
    const QTextBlock tall = text->find("Tall").block();
    const double top = text->documentLayout()->blockBoundingRect(tall).top();
    for (int i = 0; i < tall.layout()->lineCount(); ++i) {
        const QTextLine line = tall.layout()->lineAt(i);
        EXPECT_EQ(doc.pageAt(top + line.y() + 1), doc.pageAt(top + line.y() + line.height() - 1))
            << i;
    }
}

// Edits of every kind on pages cut from one column keep each line whole on one page and inside
// that page's margins (unless it begins the page), and the pages in order.
TEST(PageLayoutTest, EditsKeepSectionPagesWholeAndInsideTheirMargins) {
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}{\\f1\\fswiss "
                     "Liberation Sans;}}\\f0\\fs24 First\\par\\sect\\sectd\\margtsxn720"
                     "\\margbsxn4320 ";
    for (int i = 0; i < 40; ++i)
        rtf += "\\pard\\sb" + QByteArray::number(i % 3 * 120) + "\\f" + QByteArray::number(i % 2) +
               "\\fs" + QByteArray::number(18 + i % 4 * 6) + " Para" + QByteArray::number(i) +
               QByteArray(" and more words").repeated(i % 9) + "\\par ";
    for (int r = 0; r < 5; ++r)
        rtf += "\\trowd\\cellx4000\\cellx8000\\pard\\intbl Cell" + QByteArray::number(r) +
               "\\line two\\cell Right\\cell\\row ";
    rtf += "\\pard\\sect\\sectd\\sbknone Going on\\par\\sect\\sectd\\margtsxn2880\\margbsxn720 ";
    for (int i = 0; i < 30; ++i)
        rtf += "Late" + QByteArray::number(i) + "\\par ";
    Document doc;
    rich::RtfReader::read(rtf + "}", doc);
    ASSERT_TRUE(doc.cutsOwnPages());
    QTextDocument* text = doc.textDocument();
    const double paper = rich::twipsToPoints(doc.pageSetup().paperHeight);
    auto check = [&](int step) {
        SCOPED_TRACE(step);
        for (int p = 1; p < doc.pageCount(); ++p) {
            EXPECT_DOUBLE_EQ(doc.pageSlice(p - 1).bottom, doc.pageSlice(p).top);
            EXPECT_GE(doc.pageSlice(p).top, doc.pageSlice(p - 1).top);
        }
        for (QTextBlock b = text->begin(); b.isValid(); b = b.next()) {
            const QTextLayout* l = b.layout();
            if (QTextCursor(b).currentTable() || !l || b.length() == 1)
                continue;
            const double top = text->documentLayout()->blockBoundingRect(b).top();
            for (int i = 0; i < l->lineCount(); ++i) {
                const QTextLine line = l->lineAt(i);
                const double y = top + line.y(), bottom = y + line.height();
                const int page = doc.pageAt(y + 1);
                ASSERT_EQ(page, doc.pageAt(bottom - 1)) << b.text().toStdString() << " " << i;
                const rich::PageSlice s = doc.pageSlice(page);
                if (y > s.top + 1) {
                    ASSERT_LE(bottom + s.shift, paper - s.marginBottom + 1)
                        << b.text().toStdString() << " " << i;
                }
                ASSERT_GE(y + s.shift, s.marginTop - 1) << b.text().toStdString() << " " << i;
            }
        }
    };
    check(-1);
    std::mt19937 random(25);
    for (int step = 0; step < 120; ++step) {
        QTextCursor c(text);
        const int end = text->characterCount() - 1;
        c.setPosition(int(random() % unsigned(end + 1)));
        switch (random() % 5) {
        case 0:
            c.insertText(QString("typed words ").repeated(int(random() % 12)));
            break;
        case 1:
            c.insertBlock();
            break;
        case 2:
            c.setPosition(std::min(end, c.position() + int(random() % 120)),
                          QTextCursor::KeepAnchor);
            c.removeSelectedText();
            break;
        case 3:
            Document::insertPageBreak(c);
            break;
        default:
            text->undo();
        }
        check(step);
        if (HasFatalFailure())
            return;
    }
}
