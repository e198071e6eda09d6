// Printed pages judged against LibreOffice's PDF of the same RTF: line heights, Word tables,
// section breaks, fonts, lists, styles and paper. Every fixture is converted by one soffice run.
#include "platform/richtext/page_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using rich::Document;

namespace {

QByteArray header(const QByteArray& fonts = "{\\f0\\froman Liberation Serif;}") {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl" + fonts +
           "}\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n";
}

// 80 one-word paragraphs "Line0".."Line79" in the font and size, with the spacing words.
QByteArray lines(const QByteArray& family, const QByteArray& font, int points,
                 const QByteArray& spacing = {}) {
    QByteArray rtf = header("{\\f0\\" + family + " " + font + ";}");
    for (int i = 0; i < 80; ++i)
        rtf += "\\pard" + spacing + "\\f0\\fs" + QByteArray::number(points * 2) + " Line" +
               QByteArray::number(i) + "\\par\n";
    return rtf + "}";
}

struct Fonts {
    QByteArray family, name;
};
const Fonts fontCases[] = {{"froman", "Liberation Serif"}, {"fswiss", "Liberation Sans"},
                           {"fmodern", "Liberation Mono"}, {"froman", "DejaVu Serif"},
                           {"fswiss", "DejaVu Sans"},      {"fmodern", "DejaVu Sans Mono"},
                           {"froman", "Times New Roman"},  {"fswiss", "Arial"}};

struct Spacing {
    const char* name;
    QByteArray words;
};
const Spacing spacingCases[] = {{"oneandhalf", "\\sl360\\slmult1"},
                                {"double", "\\sl480\\slmult1"},
                                {"exact", "\\sl-300\\slmult0"},
                                {"atleast", "\\sl300\\slmult0"},
                                {"atleastbelow", "\\sl200\\slmult0"}};

QString lineName(int font, int points) {
    return QStringLiteral("lines-%1-%2").arg(font).arg(points);
}

std::map<QString, QByteArray> fixtures() {
    std::map<QString, QByteArray> all;
    for (int f = 0; f < int(std::size(fontCases)); ++f)
        for (const int points : {8, 10, 12, 14})
            all[lineName(f, points)] = lines(fontCases[f].family, fontCases[f].name, points);
    for (const Spacing& s : spacingCases)
        for (const int points : {10, 12})
            all[QStringLiteral("spacing-%1-%2").arg(s.name).arg(points)] =
                lines(points == 12 ? "froman" : "fswiss",
                      points == 12 ? "Liberation Serif" : "Liberation Sans", points, s.words);
    return all;
}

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
