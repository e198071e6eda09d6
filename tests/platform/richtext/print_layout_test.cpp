// Printed pages judged against LibreOffice's PDF of the same RTF: line heights, Word tables,
// section breaks, fonts, lists, styles and paper. Every fixture is converted by one soffice run.
#include "platform/richtext/page_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "tests/platform/richtext/print_fixtures.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPrinter>
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextTable>
#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using rich::Document;

namespace {

using namespace printfixtures;

class PrintLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        soffice_ = QStandardPaths::findExecutable("soffice");
        if (soffice_.isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
            return;
        dir_ = std::make_unique<QTemporaryDir>();
        QDir().mkpath(path("in"));
    }

    // Writes the fixtures whose names begin so and has LibreOffice print them, in one run.
    static void prepare(const QString& prefix) {
        QStringList files;
        for (const auto& [name, rtf] : fixtures()) {
            if (!name.startsWith(prefix))
                continue;
            QFile f(path("in/" + name + ".rtf"));
            if (f.open(QIODevice::WriteOnly))
                f.write(rtf);
            files.append(f.fileName());
        }
        QProcess p;
        p.start(soffice_, QStringList{"-env:UserInstallation=" +
                                          QUrl::fromLocalFile(path("profile")).toString(),
                                      "--headless", "--norestore", "--convert-to", "pdf",
                                      "--outdir", path("lo")} +
                              files);
        p.waitForFinished(240000);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        if (!dir_)
            GTEST_SKIP() << "soffice or pdftotext is not installed";
    }

    static QString path(const QString& name) { return dir_->filePath(name); }

    // Our PDF of a fixture (its pages counted), and LibreOffice's.
    static QString ours(const QString& name, int* pages = nullptr) {
        Document doc;
        rich::RtfReader::load(path("in/" + name + ".rtf"), doc);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path(name + ".pdf"));
        const int printed = rich::PageLayout(doc).print(printer, 1, INT_MAX);
        if (pages)
            *pages = printed;
        return path(name + ".pdf");
    }
    static QString theirs(const QString& name) { return path("lo/" + name + ".pdf"); }

    static int pdfPages(const QString& pdf) {
        QProcess p;
        p.start(QStandardPaths::findExecutable("pdfinfo"), {pdf});
        p.waitForFinished(60000);
        static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
        return pages.match(QString::fromUtf8(p.readAllStandardOutput())).captured(1).toInt();
    }

    // The distance from one "LineN" to the next on the first page.
    static double pitch(const QString& pdf) {
        const auto words = richtest::pdfWords(pdf);
        int last = 0;
        while (words.contains(QStringLiteral("Line%1").arg(last + 1)))
            ++last;
        if (last < 10)
            return 0;
        return (words[QStringLiteral("Line%1").arg(last)].top - words["Line0"].top) / last;
    }

    // Every word of LibreOffice's first page stands where it does on ours; both have as many
    // pages.
    static void expectSamePages(const QString& name, double tolerance = 1) {
        int pages = 0;
        const auto ourWords = richtest::pdfWords(ours(name, &pages));
        const auto loWords = richtest::pdfWords(theirs(name));
        ASSERT_FALSE(loWords.isEmpty());
        for (auto it = loWords.begin(); it != loWords.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            ASSERT_TRUE(ourWords.contains(it.key()));
            EXPECT_NEAR(ourWords[it.key()].left, it->left, tolerance);
            EXPECT_NEAR(ourWords[it.key()].top, it->top, tolerance);
        }
        EXPECT_EQ(pages, pdfPages(theirs(name)));
    }

    // Each page's words, with where they begin.
    static QList<QList<std::pair<QString, QPointF>>> pageWords(const QString& pdf) {
        QList<QList<std::pair<QString, QPointF>>> pages;
        for (int page = 1; page <= pdfPages(pdf); ++page) {
            QProcess p;
            p.start(QStandardPaths::findExecutable("pdftotext"),
                    {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
            p.waitForFinished(60000);
            static const QRegularExpression word(
                QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
            QList<std::pair<QString, QPointF>> words;
            for (auto it = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
                 it.hasNext();) {
                const auto m = it.next();
                words.append(
                    {m.captured(3), QPointF(m.captured(1).toDouble(), m.captured(2).toDouble())});
            }
            pages.append(words);
        }
        return pages;
    }

    // Every page of ours has the words of LibreOffice's page, in its order and at its place.
    static void expectSameWordsOnEveryPage(const QString& name, int pages) {
        const auto loPages = pageWords(theirs(name));
        const auto ourPages = pageWords(ours(name));
        ASSERT_EQ(loPages.size(), pages);
        ASSERT_EQ(ourPages.size(), loPages.size());
        for (qsizetype page = 0; page < loPages.size(); ++page) {
            ASSERT_EQ(ourPages[page].size(), loPages[page].size()) << page;
            for (qsizetype w = 0; w < loPages[page].size(); ++w) {
                EXPECT_EQ(ourPages[page][w].first, loPages[page][w].first);
                EXPECT_NEAR(ourPages[page][w].second.x(), loPages[page][w].second.x(), 1);
                EXPECT_NEAR(ourPages[page][w].second.y(), loPages[page][w].second.y(), 1);
            }
        }
    }

    static QString pageSize(const QString& pdf) {
        QProcess p;
        p.start(QStandardPaths::findExecutable("pdfinfo"), {pdf});
        p.waitForFinished(60000);
        static const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"));
        const auto m = size.match(QString::fromUtf8(p.readAllStandardOutput()));
        return QStringLiteral("%1 x %2")
            .arg(qRound(m.captured(1).toDouble()))
            .arg(qRound(m.captured(2).toDouble()));
    }

    static QImage firstPage(const QString& pdf, int dpi) {
        QProcess p;
        p.start(QStandardPaths::findExecutable("pdftoppm"),
                {"-r", QString::number(dpi), "-f", "1", "-l", "1", "-png", pdf, path("page")});
        p.waitForFinished(60000);
        const QImage page(path("page-1.png"));
        QFile::remove(path("page-1.png"));
        return page;
    }

    // The box of the red pixels of the first page, in points.
    static QRectF redBox(const QString& pdf) {
        const QImage page = firstPage(pdf, 72);
        QRect box;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    box |= QRect(x, y, 1, 1);
            }
        return box;
    }

    // The share of dark pixels between two words of a line, in the band of their text, with
    // the words where a PDF has them (LibreOffice's leaders are text that joins them).
    static double inkBetween(const QString& pdf, const QString& wordsPdf, const QString& before,
                             const QString& after) {
        const auto words = richtest::pdfWords(wordsPdf);
        const QImage page = firstPage(pdf, 144);
        const richtest::WordBox a = words.value(before), b = words.value(after);
        const QFontMetricsF fm(QFont("Liberation Serif", 12));
        const int x0 = qRound((a.left + fm.horizontalAdvance(before) + 2) * 2);
        const int x1 = qRound((b.left - 2) * 2);
        int dark = 0, all = 0;
        for (int y = qRound(a.top * 2); y <= qRound(a.bottom * 2) + 2; ++y)
            for (int x = x0; x < x1; ++x, ++all)
                dark += qGray(page.pixel(x, y)) < 128;
        return all > 0 ? double(dark) / all : -1;
    }

    static QString soffice_;
    static std::unique_ptr<QTemporaryDir> dir_;
};

QString PrintLayout::soffice_;
std::unique_ptr<QTemporaryDir> PrintLayout::dir_;

} // namespace

TEST_F(PrintLayout, SingleLinesAreAsHighAsLibreOfficeSetsThem) {
    prepare("lines-");
    for (int f = 0; f < int(std::size(fontCases)); ++f)
        for (const int points : {8, 10, 12, 14}) {
            const QString name = lineName(f, points);
            SCOPED_TRACE(name.toStdString() + " " + fontCases[f].name.toStdString());
            const double expected = pitch(theirs(name));
            ASSERT_GT(expected, 0);
            EXPECT_NEAR(pitch(ours(name)) / expected, 1, 0.005);
        }
}

TEST_F(PrintLayout, SpacedLinesAreAsHighAsLibreOfficeSetsThem) {
    prepare("spacing-");
    for (const Spacing& s : spacingCases)
        for (const int points : {10, 12}) {
            const QString name = QStringLiteral("spacing-%1-%2").arg(s.name).arg(points);
            SCOPED_TRACE(name.toStdString());
            int pages = 0;
            const QString pdf = ours(name, &pages);
            EXPECT_NEAR(pitch(pdf) / pitch(theirs(name)), 1, 0.005);
            EXPECT_EQ(pages, pdfPages(theirs(name)));
        }
}

// Without LibreOffice: what it sets, measured once.
TEST(LineHeight, IsTheFontsAscentDescentAndGap) {
    struct Case {
        const char* family;
        double points, height;
    } cases[] = {{"Liberation Serif", 12, 13.8}, {"Liberation Sans", 10, 11.5},
                 {"Liberation Mono", 12, 13.6},  {"DejaVu Sans", 12, 14.0},
                 {"Times New Roman", 12, 13.8},  {"Arial", 10, 11.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        QFont font(c.family);
        font.setPointSizeF(c.points);
        EXPECT_NEAR(rich::singleLineHeight(font), c.height, c.height * 0.005);
    }
    // A page of 10-point Arial holds 56 lines between 1-inch margins, as in LibreOffice.
    Document doc;
    QTextCursor cursor(doc.textDocument());
    for (int i = 0; i < 57; ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(QStringLiteral("Line"), richtest::font("Arial", 10));
    }
    EXPECT_EQ(doc.pageCount(), 2);
    cursor.deletePreviousChar();
    cursor.deletePreviousChar();
    cursor.deletePreviousChar();
    cursor.deletePreviousChar();
    cursor.deletePreviousChar();
    EXPECT_EQ(doc.pageCount(), 1);
}

// Times, Helvetica and Courier print in the URW fonts where Debian has them: from their OpenType
// copies, whose tables give the line height, as in LibreOffice.
TEST(LineHeight, FontsWithATypeOneCopyPrintFromTheirOpenTypeCopy) {
    if (!QFontDatabase::families().filter(QStringLiteral("Nimbus Roman")).size())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    Document doc;
    rich::RtfReader::read("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss "
                          "Helvetica;}{\\f2\\fmodern Courier;}}\\f0\\fs24 a\\f1 b\\f2 c\\par}",
                          doc);
    for (auto it = doc.textDocument()->begin().begin(); !it.atEnd(); ++it) {
        const QFont font = it.fragment().charFormat().font();
        SCOPED_TRACE(QFontInfo(font).family().toStdString());
        EXPECT_FALSE(QRawFont::fromFont(font).fontTable("OS/2").isEmpty());
        EXPECT_NEAR(rich::singleLineHeight(font), 14.4, 0.01);
    }
}

TEST_F(PrintLayout, WordTablesLieWhereLibreOfficeLaysThemOut) {
    prepare("table-");
    for (const char* name : {"table-grid", "table-mixed", "table-rule", "table-empty-lines",
                             "table-cell-space", "table-centred", "table-right", "table-heights",
                             "table-lines", "table-double", "table-exact"}) {
        SCOPED_TRACE(name);
        expectSamePages(name);
    }
    // Rows of a fraction of a point over whole points, a page of them and the next.
    expectSameWordsOnEveryPage("table-plain", 2);
}

// Cells' dotted, dashed and double lines are drawn as such, as LibreOffice draws them.
TEST_F(PrintLayout, CellLinesAreDrawnInTheirStyleAsInLibreOffice) {
    prepare("table-lines");
    const QString ourPdf = ours("table-lines");
    const auto words = richtest::pdfWords(ourPdf);
    // Solid, broken (dots, dashes) or double, from the dark pixels at 144 dpi between a word's
    // bottom and the top of the word below it. (Qt draws no double line thinner than 3 points.)
    auto kind = [&](const QString& pdf, const QString& word, const QString& below) {
        const QImage page = firstPage(pdf, 144);
        const int x0 = qRound(words[word].left * 2), x1 = x0 + 120;
        QList<int> rows; // dark rows, with their share of dark pixels
        double widest = 0;
        for (int y = qRound(words[word].bottom * 2) + 1; y < qRound(words[below].top * 2); ++y) {
            int dark = 0;
            for (int x = x0; x < x1; ++x)
                dark += qGray(page.pixel(x, y)) < 160;
            if (dark > 0) {
                rows.append(y);
                widest = std::max(widest, double(dark) / (x1 - x0));
            }
        }
        if (rows.isEmpty())
            return QStringLiteral("none");
        if (widest < 0.9)
            return QStringLiteral("broken");
        return rows.last() - rows.first() + 1 > rows.size() ? QStringLiteral("double")
                                                            : QStringLiteral("solid");
    };
    const std::tuple<const char*, const char*, const char*> cells[] = {{"Dots", "Ua", "broken"},
                                                                       {"Dashes", "Ub", "broken"},
                                                                       {"Solid", "Uc", "solid"},
                                                                       {"Double", "Ud", "double"}};
    for (const auto& [word, below, expected] : cells) {
        SCOPED_TRACE(word);
        ASSERT_EQ(kind(theirs("table-lines"), word, below).toStdString(), expected);
        EXPECT_EQ(kind(ourPdf, word, below).toStdString(), expected);
    }
}

// A row of an exact height cuts off the text that does not fit: none of it shows in the row below.
TEST_F(PrintLayout, RowsOfAnExactHeightCutTheirTextOffAsInLibreOffice) {
    prepare("table-exact");
    const QString ourPdf = ours("table-exact");
    const auto words = richtest::pdfWords(ourPdf);
    auto ink = [&](const QString& pdf) {
        const QImage page = firstPage(pdf, 144);
        const richtest::WordBox below = words["N"];
        int dark = 0;
        for (int y = qRound(below.top * 2); y < qRound(below.bottom * 2); ++y)
            for (int x = qRound((below.left + 12) * 2); x < qRound((below.left + 50) * 2); ++x)
                dark += qGray(page.pixel(x, y)) < 160;
        return dark;
    };
    ASSERT_EQ(ink(theirs("table-exact")), 0);
    EXPECT_EQ(ink(ourPdf), 0);
}

TEST(WordTable, RowsKeepTheirCellsAndCellsTheirBorders) {
    std::map<QString, QByteArray> all;
    addTables(all);
    auto table = [](const Document& doc) {
        for (auto it = doc.textDocument()->rootFrame()->begin(); !it.atEnd(); ++it)
            if (auto* t = qobject_cast<QTextTable*>(it.currentFrame()))
                return t;
        return static_cast<QTextTable*>(nullptr);
    };
    auto border = [](const QTextTableCell& cell, QTextFormat::Property side) {
        return rich::formatToPoints(cell.format().doubleProperty(side));
    };

    Document grid;
    rich::RtfReader::read(all["table-grid"], grid);
    QTextTable* t = table(grid);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->columns(), 4);
    for (const auto side : {QTextFormat::TableCellTopBorder, QTextFormat::TableCellLeftBorder,
                            QTextFormat::TableCellBottomBorder, QTextFormat::TableCellRightBorder})
        EXPECT_DOUBLE_EQ(border(t->cellAt(3, 2), side), 0.5);
    const QTextTableCellFormat cell = t->cellAt(0, 0).format().toTableCellFormat();
    EXPECT_DOUBLE_EQ(rich::formatToPoints(cell.leftPadding()), 5.4);
    EXPECT_DOUBLE_EQ(cell.topPadding(), 0);

    Document mixed;
    rich::RtfReader::read(all["table-mixed"], mixed);
    t = table(mixed);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->columns(), 5); // the total row's edge splits the second column
    EXPECT_EQ(t->cellAt(0, 0).columnSpan(), 5);
    EXPECT_EQ(t->cellAt(1, 1).columnSpan(), 2);
    EXPECT_EQ(t->cellAt(1, 1).firstCursorPosition().block().text(), "R0B");
    EXPECT_EQ(t->cellAt(4, 0).columnSpan(), 2);
    EXPECT_EQ(t->cellAt(4, 2).columnSpan(), 3);
    EXPECT_EQ(t->cellAt(4, 2).firstCursorPosition().block().text(), "TotalValue");

    Document rule;
    rich::RtfReader::read(all["table-rule"], rule);
    t = table(rule);
    ASSERT_NE(t, nullptr);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(border(t->cellAt(r, c), QTextFormat::TableCellBottomBorder) > 0,
                      r == 0 && c == 1)
                << r << "," << c;
    EXPECT_EQ(t->format().border(), 0);

    // Centred rows stay centred in our file.
    Document centred;
    rich::RtfReader::read(all["table-centred"], centred);
    const QByteArray ours = rich::RtfWriter::write(centred);
    EXPECT_TRUE(ours.contains("\\trqc"));
    Document again;
    rich::RtfReader::read(ours, again);
    ASSERT_NE(table(again), nullptr);
    EXPECT_DOUBLE_EQ(table(again)->format().leftMargin(), table(centred)->format().leftMargin());
    EXPECT_GT(rich::formatToPoints(table(again)->format().leftMargin()), 150);

    // So do dotted and dashed lines.
    Document lines;
    rich::RtfReader::read(all["table-lines"], lines);
    const QByteArray written = rich::RtfWriter::write(lines);
    EXPECT_TRUE(written.contains("\\clbrdrb\\brdrdot\\brdrw30"));
    EXPECT_TRUE(written.contains("\\clbrdrb\\brdrdash\\brdrw30"));
    EXPECT_TRUE(written.contains("\\clbrdrb\\brdrs\\brdrw30"));
    EXPECT_TRUE(written.contains("\\clbrdrb\\brdrdb\\brdrw30"));
    Document doubled;
    rich::RtfReader::read(all["table-double"], doubled);
    const QByteArray both = rich::RtfWriter::write(doubled);
    for (const char* side : {"t", "l", "b", "r"})
        EXPECT_TRUE(both.contains(QByteArray("\\clbrdr") + side + "\\brdrdb\\brdrw10")) << side;

    // And rows of a height of their own.
    Document heights;
    rich::RtfReader::read(all["table-heights"], heights);
    const QByteArray rows = rich::RtfWriter::write(heights);
    EXPECT_TRUE(rows.contains("\\trrh400"));
    EXPECT_TRUE(rows.contains("\\trrh-300"));
    EXPECT_EQ(rows.count("\\trrh"), 3);
}

// Rows made whole points high after a read leave the text after the table laid out to its end.
TEST(WordTable, TextAfterATableIsLaidOutToItsEnd) {
    QByteArray after;
    for (int i = 0; i < 300; ++i)
        after += "\\pard\\f0\\fs20 Line " + QByteArray::number(i) + "\\par\n";
    Document doc;
    rich::RtfReader::read(
        wordTable(wordRow({2232, 4572}, {"A", "B"}, false) + after).replace("After", "Last"), doc);
    QTextDocument* text = doc.textDocument();
    ASSERT_EQ(text->lastBlock().text(), "Last");
    EXPECT_GT(text->documentLayout()->blockBoundingRect(text->lastBlock()).height(), 10);
    EXPECT_EQ(doc.pageCount(), 6);
}

// Rows whose cells surely hold a line each get their heights as the file is read, with nothing
// laid out (a batch of letters to save or print in parts need never lay out the whole); a cell
// whose line may wrap or that holds a tab is measured in the laid-out text.
TEST(WordTable, RowsOfALineGetTheirHeightsWithoutALayout) {
    const struct {
        const char* cell;
        QList<int> edges;
        bool laidOut;
    } cases[] = {
        {"Amount", {2232, 4572}, false},
        {"a few words that run past the edge of a narrow cell", {700, 4572}, true},
        {"Date\\tab Amount", {2232, 4572}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        // Pages of text first: Qt lays out the start of a document as soon as it has a page.
        QByteArray rows;
        for (int i = 0; i < 300; ++i)
            rows += "\\pard\\f0\\fs20 Line " + QByteArray::number(i) + "\\par\n";
        for (int r = 0; r < 3; ++r)
            rows += wordRow(c.edges, {c.cell, "B"}, r == 0);
        Document doc;
        rich::RtfReader::read(wordTable(rows), doc);
        QTextDocument* text = doc.textDocument();
        const auto* table = qobject_cast<QTextTable*>(text->rootFrame()->childFrames().value(0));
        ASSERT_TRUE(table);
        ASSERT_EQ(table->rows(), 3);
        // (A cursor in the cell would lay the text out up to it.)
        const QTextBlock last = text->findBlock(table->cellAt(2, 1).firstPosition());
        EXPECT_EQ(last.layout()->lineCount() > 0, c.laidOut);
        auto paddings = [&] {
            QList<double> all;
            for (int r = 0; r < table->rows(); ++r)
                for (int col = 0; col < table->columns(); ++col)
                    all.append(table->cellAt(r, col).format().toTableCellFormat().bottomPadding());
            return all;
        };
        const QList<double> read = paddings();
        rich::fitRowHeights(*text, 0, text->characterCount());
        EXPECT_EQ(paddings(), read);
    }
}

// The empty paragraph after a row keeps its line when it gets words and when they go again.
TEST(WordTable, EmptyParagraphAfterARowKeepsItsLineAsEdited) {
    std::map<QString, QByteArray> all;
    addTables(all);
    Document doc;
    rich::RtfReader::read(all["table-empty-lines"], doc);
    QTextDocument* text = doc.textDocument();
    const QTextBlock after = text->lastBlock();
    ASSERT_EQ(after.text(), "After");
    const QTextBlock empty = after.previous();
    ASSERT_EQ(empty.length(), 1);
    auto top = [&](const QTextBlock& b) {
        return text->documentLayout()->blockBoundingRect(b).top();
    };
    const double line = rich::singleLineHeight(QFont("Arial", 10));
    QTextTable* table = QTextCursor(empty.previous()).currentTable();
    ASSERT_NE(table, nullptr);
    const double rowsEnd = text->documentLayout()->frameBoundingRect(table).bottom() -
                           rich::formatToPoints(table->format().bottomMargin());
    EXPECT_NEAR(top(after) - rowsEnd, line, 0.5);
    const double before = top(after);
    QTextCursor cursor(empty);
    cursor.insertText("x");
    EXPECT_NEAR(top(after), before, 0.5);
    cursor.deletePreviousChar();
    EXPECT_NEAR(top(after), before, 0.5);
}

TEST_F(PrintLayout, SectionsBreakPagesAndKeepTheirMarginsAsInLibreOffice) {
    prepare("section-");
    for (const auto& [name, pages] : {std::pair{"section-breaks", 3},
                                      {"section-margins", 3},
                                      {"section-pages", 4},
                                      {"section-across", 4}}) {
        SCOPED_TRACE(name);
        expectSameWordsOnEveryPage(name, pages);
    }
    // The document keeps its paper where a later section has its own.
    Document doc;
    rich::RtfReader::load(path("in/section-paper.rtf"), doc);
    EXPECT_FALSE(doc.pageSetup().landscape);
    EXPECT_EQ(doc.pageSetup().paperWidth, 12240);
    int pages = 0;
    EXPECT_EQ(pageSize(ours("section-paper", &pages)), "612 x 792");
    EXPECT_EQ(pages, pdfPages(theirs("section-paper")));
}

TEST_F(PrintLayout, SpaceBeforeParagraphsAtTheTopOfAPageIsKeptAsInLibreOffice) {
    prepare("space-");
    expectSameWordsOnEveryPage("space-first", 3);
}

TEST_F(PrintLayout, PaperNearAStandardSizeIsKeptAsWritten) {
    prepare("paper-");
    EXPECT_EQ(pageSize(theirs("paper-near-a4")), "598 x 842");
    EXPECT_EQ(pageSize(ours("paper-near-a4")), pageSize(theirs("paper-near-a4")));
    expectSamePages("paper-near-a4");
}

TEST_F(PrintLayout, ParagraphsHaveTheirOwnWordsNotTheirStylesAsInLibreOffice) {
    prepare("style-");
    expectSamePages("style-own-words");
}

TEST_F(PrintLayout, CharsetSuffixedFontsPrintInTheirBaseFontAsInLibreOffice) {
    prepare("fonts-");
    for (const char* name : {"fonts-suffix", "fonts-suffix-sans"}) {
        SCOPED_TRACE(name);
        expectSamePages(name);
    }
}

TEST(FontFallback, MissingFontsFallBackByNameThenFamily) {
    Document doc;
    rich::RtfReader::read("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman CYR;}"
                          "{\\f1\\froman Bookish Old Style;}{\\f2\\fswiss Plainface Grotesk;}"
                          "{\\f3\\fmodern Typewriterly;}{\\f4\\fswiss Arial CE;}{\\f5 Liberation "
                          "Mono;}{\\f6\\froman Courier New;}}\\f0 a\\f1 b\\f2 c\\f3 d\\f4 e\\f5 "
                          "f\\f6 g\\par}",
                          doc);
    QStringList printed, named;
    for (auto it = doc.textDocument()->begin().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        printed.append(QFontInfo(f.font()).family());
        named.append(f.fontFamilies().toStringList().value(0));
    }
    EXPECT_EQ(printed, QStringList({"Liberation Serif", "Liberation Serif", "Liberation Sans",
                                    "Liberation Mono", "Liberation Sans", "Liberation Mono",
                                    "Liberation Mono"}));
    // A font the system stands in for keeps its stand-in whatever family the file claims (as
    // LibreOffice writes Courier New). The letter keeps the names its author chose.
    EXPECT_EQ(named, QStringList({"Times New Roman CYR", "Bookish Old Style", "Plainface Grotesk",
                                  "Typewriterly", "Arial CE", "Liberation Mono", "Courier New"}));
}

TEST_F(PrintLayout, FloatingPicturesLieWhereLibreOfficePlacesThem) {
    prepare("float-");
    const QRectF theirs = redBox(this->theirs("float-front"));
    ASSERT_FALSE(theirs.isEmpty());
    const QRectF ours = redBox(this->ours("float-front"));
    EXPECT_NEAR(ours.left(), theirs.left(), 2);
    EXPECT_NEAR(ours.top(), theirs.top(), 2);
    EXPECT_NEAR(ours.width(), theirs.width(), 2);
    EXPECT_NEAR(ours.height(), theirs.height(), 2);
    // The text does not make room for it, and what older readers show is left out.
    expectSamePages("float-front");
    const auto words = richtest::pdfWords(this->ours("float-front"));
    EXPECT_FALSE(words.contains("Result"));
    // One the layout cannot wrap text around stands in its line, in its size.
    const QRectF wrapped = redBox(this->ours("float-wrapped"));
    EXPECT_NEAR(wrapped.width(), 72, 2);
    EXPECT_NEAR(wrapped.height(), 36, 2);
}

TEST_F(PrintLayout, TabLeadersAreDrawnWhereLibreOfficeDrawsThem) {
    prepare("leaders");
    const std::pair<const char*, const char*> tabs[] = {
        {"Consultation", "45.00"}, {"Bloods", "12.50"}, {"Signed", "Date"}, {"Plain", "tab"}};
    const QString ourPdf = ours("leaders");
    for (const auto& [before, after] : tabs) {
        SCOPED_TRACE(before);
        const double theirInk = inkBetween(theirs("leaders"), ourPdf, before, after);
        const double ourInk = inkBetween(ourPdf, ourPdf, before, after);
        ASSERT_GE(theirInk, 0);
        ASSERT_GE(ourInk, 0);
        EXPECT_EQ(ourInk > 0.01, theirInk > 0.01) << ourInk << " " << theirInk;
    }
}

TEST_F(PrintLayout, ListLabelsStandWhereLibreOfficePutsThem) {
    prepare("lists");
    for (const char* name : {"lists", "lists-wide", "lists-aligned"}) {
        SCOPED_TRACE(name);
        expectSamePages(name);
    }
}
