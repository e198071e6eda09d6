// The rich-text engine side by side with LibreOffice headless on the same RTF: a merged batch
// of letters (1,000 pages by default, each letter with a table and a picture) and a 10-page
// letter. Ours reads and writes the RTF, and reads and prints it to PDF; LibreOffice converts
// it to RTF and to PDF. Each side runs as a child process (best of three), so wall time and
// peak memory are measured the same way.
//
//   rich_bench [--letters N] [--work FOLDER]
#include "bench/child_run.h"
#include "platform/richtext/document.h"
#include "platform/richtext/page_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTextTable>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using bench::best;
using bench::report;

rich::Picture logo() {
    QImage image(160, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(10, 10, 40, 40, QColor(0, 0, 128));
    painter.drawText(60, 35, "Clinic");
    painter.end();
    return rich::pictureFromImage(image);
}

// One letter of about a page: heading with a picture, merge fields, paragraphs and a table.
void letter(rich::Document& doc, int paragraphs) {
    QTextCursor c(doc.textDocument());
    c.movePosition(QTextCursor::End);
    doc.insertPicture(c, logo());
    c.insertText("  Springfield Family Practice");
    c.insertBlock();
    c.insertText("Dear ");
    doc.insertMergeField(c, "Patient.First Name");
    c.insertText(" ");
    doc.insertMergeField(c, "Patient.Last Name");
    c.insertText(",");
    const char* sentence = "Thank you for your visit on the date below. We have reviewed the "
                           "results of your examination and the reports of the laboratory. ";
    for (int p = 0; p < paragraphs; ++p) {
        c.insertBlock();
        for (int s = 0; s < 4; ++s)
            c.insertText(sentence);
    }
    c.insertBlock();
    QTextTableFormat tf;
    tf.setBorder(0.5);
    QTextTable* table = c.insertTable(4, 3, tf);
    const char* cells[] = {"Date", "Service", "Amount"};
    for (int col = 0; col < 3; ++col)
        table->cellAt(0, col).firstCursorPosition().insertText(cells[col]);
    for (int r = 1; r < 4; ++r)
        for (int col = 0; col < 3; ++col)
            table->cellAt(r, col).firstCursorPosition().insertText(
                QString("r%1 c%2 value").arg(r).arg(col));
    c.movePosition(QTextCursor::End);
    c.insertText("Sincerely, the practice");
}

void writeBatch(const QString& path, int letters, int paragraphs) {
    rich::Document one;
    letter(one, paragraphs);
    rich::Document batch;
    batch.variables().set("title", "Merged letters");
    batch.variables().set("subject", "Benchmark");
    batch.variables().set("comment", "[[[3/7/2024 Bench");
    for (int i = 0; i < letters; ++i) {
        QTextCursor end(batch.textDocument());
        end.movePosition(QTextCursor::End);
        if (i > 0)
            rich::Document::insertPageBreak(end);
        batch.insertDocument(end, one);
    }
    batch.variables().set("totalpages", QString::number(batch.pageCount()));
    std::printf("%s: %d pages\n", qPrintable(QFileInfo(path).fileName()), batch.pageCount());
    rich::RtfWriter::save(batch, path);
}

// The child side: read, then write RTF or print PDF.
int child(const char* mode, const char* in, const char* out) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "rich_bench";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    rich::Document doc;
    QElapsedTimer timer;
    timer.start();
    rich::RtfReader::load(QString::fromLocal8Bit(in), doc);
    if (qEnvironmentVariableIsSet("RICH_BENCH_STEPS"))
        std::fprintf(stderr, "read %lld ms\n", timer.restart());
    if (std::strcmp(mode, "rtf") == 0) {
        rich::RtfWriter::save(doc, QString::fromLocal8Bit(out));
    } else {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromLocal8Bit(out));
        rich::PageLayout(doc).print(printer, 1, INT_MAX);
    }
    if (qEnvironmentVariableIsSet("RICH_BENCH_STEPS"))
        std::fprintf(stderr, "%s %lld ms\n", mode, timer.restart());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2], argv[3], argv[4]);
    const bench::Options options(argc, argv);
    const int letters = options.number("--letters", 1000);
    const QString dir = options.work;
    const std::string self = bench::selfPath(argv[0]);
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        writeBatch(dir + "/batch.rtf", letters, 4);
        writeBatch(dir + "/letter.rtf", 1, 60);
    }
    const bench::LibreOffice libreOffice(dir);
    libreOffice.warmUp((dir + "/letter.rtf").toStdString());
    std::printf("%-28s %10s %10s %7s %12s %12s\n", "", "ours", "LibreOffice", "ratio", "ours peak",
                "LO peak");
    for (const char* name : {"batch", "letter"}) {
        const std::string in = (dir + "/" + name + ".rtf").toStdString();
        for (const char* format : {"rtf", "pdf"}) {
            const std::string out = (dir + "/ours." + format).toStdString();
            const bench::Run ours = best({self, "--child", format, in, out});
            const bench::Run peer = libreOffice.best(format, in);
            const std::string what = std::string(name) + " to " + format;
            report(what.c_str(), ours, peer);
        }
    }
    return 0;
}
