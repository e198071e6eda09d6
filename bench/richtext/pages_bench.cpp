// Printed pages side by side with LibreOffice headless: every RTF file of a folder is laid out
// and printed to PDF by us and by LibreOffice, and the benchmark prints how often the page
// counts agree (equal, off by one, more), the line pitch of ours over LibreOffice's per font
// and size, and the time of each side. Without a folder it writes a varied set: the fixtures
// of the print tests, letters, forms and Word tables in several fonts, sizes and spacings, and
// some of them again as LibreOffice writes them.
//
//   rich_pages_bench [--folder DIR] [--letters N] [--work DIR]
#include "bench/child_run.h"
#include "platform/richtext/document.h"
#include "platform/richtext/page_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "tests/platform/richtext/print_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <climits>
#include <cstdio>

namespace {

// QStandardPaths::findExecutable returns an empty string when soffice is not on the PATH, and main
// stops early in that case.
QString soffice() {
    return QStandardPaths::findExecutable("soffice");
}

// If the file cannot be opened, nothing is written and no error is reported.
void write(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// A letter, form or statement: fonts, sizes, spacing, lists, tables and breaks vary with n.
QByteArray letter(int n) {
    struct Font {
        const char* family;
        const char* name;
    } fonts[] = {{"froman", "Times New Roman"},
                 {"fswiss", "Arial"},
                 {"froman", "Liberation Serif"},
                 {"fswiss", "DejaVu Sans"},
                 {"fmodern", "Courier New"}};
    // The font and the spacing both use n % 5, so each font always gets the same spacing. For n =
    // 7 that is Liberation Serif at fs24 (12 pt) with \sl360\slmult1.
    const Font& font = fonts[n % 5];
    const int size = 18 + 2 * (n % 4); // 9 to 12 points
    const char* spacing[] = {"", "", "\\sl360\\slmult1", "\\sa120", "\\sl-280\\slmult0"};
    QByteArray rtf =
        printfixtures::header("{\\f0\\" + QByteArray(font.family) + " " + font.name + ";}") +
        "\\pard\\qr\\f0\\fs" + QByteArray::number(size) + " Springfield Family Practice\\par";
    const QByteArray body =
        "\\pard" + QByteArray(spacing[n % 5]) + "\\f0\\fs" + QByteArray::number(size) + " ";
    const QByteArray sentence = "We have reviewed the results of your examination and the reports "
                                "of the laboratory, and would like to discuss them with you. ";
    // This gives between 3 and 39 paragraphs. For n = 7 it is 3 + 49 % 37 = 15.
    const int paragraphs = 3 + (n * 7) % 37;
    for (int p = 0; p < paragraphs; ++p) {
        rtf += body + sentence.repeated(1 + (n + p) % 5) + "\\par\n";
        // After the third paragraph, every n divisible by 3 gets a four-item hanging-indent list
        // (\li720\fi-360) with the letter's own spacing.
        if (p == 2 && n % 3 == 0)
            for (int i = 1; i <= 4; ++i)
                rtf += "\\pard\\li720\\fi-360" + QByteArray(spacing[n % 5]) + "\\f0\\fs" +
                       QByteArray::number(size) + " " + QByteArray::number(i) +
                       ".\\tab Take one tablet each morning with water\\par\n";
        // The table only appears when there are at least four paragraphs. When n * 7 % 37 == 0
        // (for example n = 0 or n = 37) there are only three, so no table is added.
        if (p == 3 && n % 2 == 0) {
            // Tables have 2 to 13 rows, all with the same four cell edges.
            const int rows = 2 + n % 12;
            for (int r = 0; r < rows; ++r)
                rtf += printfixtures::wordRow({2232, 4572, 6912, 9252},
                                              {"Date", QStringLiteral("Visit %1").arg(r), "Code",
                                               QStringLiteral("%1.00").arg(40 + r)});
        }
        // A page break is only added when there are at least six paragraphs.
        if (p == 5 && n % 7 == 0)
            rtf += "\\page\n";
        if (p == 8 && n % 11 == 0) // every other one with pages of margins of its own
            rtf += QByteArray("\\sect\\sectd") +
                   (n % 22 == 0 ? "\\margtsxn720\\margbsxn2880" : "") + "\n";
    }
    return rtf + body + "Sincerely,\\par}";
}

// The -env:UserInstallation option gives LibreOffice a profile under work, apart from the user's
// own. Output files keep their input base names in outDir. The call waits with no timeout.
void convert(const QString& format, const QStringList& files, const QString& outDir,
             const QString& work) {
    QProcess p;
    p.start(
        soffice(),
        QStringList{"-env:UserInstallation=" + QUrl::fromLocalFile(work + "/profile").toString(),
                    "--headless", "--norestore", "--convert-to", format, "--outdir", outDir} +
            files);
    p.waitForFinished(-1);
}

// Waits at most 60 s and returns only the standard output. The output is empty when the program is
// missing.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(program), args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// If the output has no "Pages:" line, for example because the PDF does not exist, the empty
// capture converts to 0. So a missing file counts as 0 pages.
int pdfPages(const QString& pdf) {
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(run("pdfinfo", {pdf})).captured(1).toInt();
}

// From "Line0" to the last "LineN" of the first page.
double pitch(const QString& pdf) {
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\"[^>]*>Line(\\d+)</word>"));
    std::map<int, double> tops;
    for (auto it = word.globalMatch(run("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"}));
         it.hasNext();) {
        const auto m = it.next();
        tops[m.captured(2).toInt()] = m.captured(1).toDouble();
    }
    // last is the end of the unbroken run Line1, Line2, … that starts after Line0. Gaps in the
    // numbering cut the run short.
    int last = 0;
    while (tops.count(last + 1))
        ++last;
    // A result of 0 means "no value": fewer than ten steps, or no Line0. For example, Line0 at y =
    // 72 and Line20 at y = 352 give (352 − 72) / 20 = 14 pt.
    return last < 10 || !tops.count(0) ? 0 : (tops[last] - tops[0]) / last;
}

} // namespace

int main(int argc, char** argv) {
    // This must be set before QGuiApplication is constructed so that the run needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bench::Options options(argc, argv);
    const QString work = options.work;
    if (soffice().isEmpty()) {
        std::fprintf(stderr, "soffice is not installed\n");
        return 1;
    }
    QString folder = options.text("--folder");
    if (folder.isEmpty()) {
        folder = work + "/set";
        QDir().mkpath(folder);
        for (const auto& [name, rtf] : printfixtures::fixtures())
            write(folder + "/" + name + ".rtf", rtf);
        const int letters = options.number("--letters", 120);
        QStringList again;
        for (int n = 0; n < letters; ++n) {
            const QString path =
                folder + QStringLiteral("/letter-%1.rtf").arg(n, 3, 10, QChar(u'0'));
            write(path, letter(n));
            // Every third letter is sent to LibreOffice to be rewritten, so the default 120
            // letters give 40.
            if (n % 3 == 0)
                again.append(path);
        }
        // The same letters as LibreOffice writes them.
        convert("rtf", again, work + "/lo-written", work);
        // The lo-written- prefix keeps the rewritten letters from overwriting the letters they
        // came from, in the same folder.
        for (const QString& name : QDir(work + "/lo-written").entryList({"*.rtf"}))
            QFile::rename(work + "/lo-written/" + name, folder + "/lo-written-" + name);
    }
    QStringList files;
    // Files are sorted by name. A reused work folder also picks up lo-written files left there by
    // earlier runs.
    for (const QString& name : QDir(folder).entryList({"*.rtf"}, QDir::Files, QDir::Name))
        files.append(folder + "/" + name);
    QDir().mkpath(work + "/ours");

    std::map<QString, int> ours;
    QElapsedTimer timer;
    timer.start();
    // Our time covers loading and printing every file in this one process. LibreOffice's time is a
    // single batch call and includes its startup.
    for (const QString& file : files) {
        rich::Document doc;
        rich::RtfReader::load(file, doc);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(work + "/ours/" + QFileInfo(file).completeBaseName() + ".pdf");
        // The value print returns is used as our page count for the comparison below.
        ours[file] = rich::PageLayout(doc).print(printer, 1, INT_MAX);
    }
    const qint64 ourMs = timer.elapsed();
    timer.restart();
    convert("pdf", files, work + "/lo", work);
    const qint64 loMs = timer.elapsed();

    int equal = 0, offByOne = 0, more = 0;
    for (const QString& file : files) {
        const QString base = QFileInfo(file).completeBaseName();
        const int theirs = pdfPages(work + "/lo/" + base + ".pdf");
        // Any difference of two or more pages counts as "more". Each file that differs is listed
        // with both counts.
        const int diff = std::abs(ours[file] - theirs);
        (diff == 0 ? equal : diff == 1 ? offByOne : more)++;
        if (diff != 0)
            std::printf("  %-40s ours %d, LibreOffice %d\n", qPrintable(base), ours[file], theirs);
    }
    // The floor of 1 keeps the percentage from dividing by zero when the folder has no RTF files.
    const double all = std::max<qsizetype>(1, files.size());
    std::printf("%lld files: page counts equal %d (%.1f%%), off by one %d, more %d\n",
                qint64(files.size()), equal, 100 * equal / all, offByOne, more);

    std::printf("\nline pitch, ours / LibreOffice:\n%-20s", "");
    for (const int points : {8, 10, 12, 14})
        std::printf(" %6d pt", points);
    std::printf("\n");
    // The rows use the line fixtures named by lineName. With a --folder that lacks those fixtures,
    // pitch finds no words and returns 0, so the cell prints "-".
    for (int f = 0; f < int(std::size(printfixtures::fontCases)); ++f) {
        std::printf("%-20s", printfixtures::fontCases[f].name.constData());
        for (const int points : {8, 10, 12, 14}) {
            const QString base = printfixtures::lineName(f, points);
            const double theirs = pitch(work + "/lo/" + base + ".pdf");
            const double mine = pitch(work + "/ours/" + base + ".pdf");
            if (theirs > 0 && mine > 0)
                std::printf(" %9.4f", mine / theirs);
            else
                std::printf(" %9s", "-");
        }
        std::printf("\n");
    }
    // The ratio prints as 0 when LibreOffice took under a millisecond.
    std::printf("\ntime: ours %lld ms, LibreOffice %lld ms, ratio %.2f\n", ourMs, loMs,
                loMs > 0 ? double(ourMs) / loMs : 0.0);
    return 0;
}
