// Reading tables: the RTF reader against LibreOffice headless on tables of 500 to 50,000 rows
// of five cells, and on 100,000 cells with no row end. Reading with the layout of the whole
// document (the editor shows the page count at once) should take the same time per cell
// whatever the size. Each side runs as a child process (best of
// three); ours reads the file, LibreOffice converts it to text. LibreOffice's time grows with
// the square of the rows (78 s for 8,000), so it converts tables of up to --libreoffice-rows
// rows (8,000), or none with 0.
//
//   table_bench [--work FOLDER] [--rows-max N] [--libreoffice-rows N]
#include "bench/child_run.h"
#include "platform/richtext/document.h"
#include "platform/richtext/rtf_reader.h"

#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Shape {
    std::string name;
    int rows;
    int cells;
    QByteArray rtf;
};

QByteArray table(int rows, int columns) {
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\r\n";
    QByteArray row = "\\trowd\\trgaph108";
    for (int c = 1; c <= columns; ++c)
        row += "\\cellx" + QByteArray::number(c * 1800);
    row += "\r\n";
    for (int r = 0; r < rows; ++r) {
        rtf += row;
        for (int c = 0; c < columns; ++c)
            rtf += "\\pard\\intbl r" + QByteArray::number(r) + " c" + QByteArray::number(c) +
                   "\\cell ";
        rtf += "\\row\r\n";
    }
    return rtf + "\\pard\\par}";
}

// A broken table: cells and never a row end.
QByteArray cellsWithoutRows(int cells) {
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\r\n"
                     "\\trowd\\cellx1800\\cellx3600\\cellx5400\r\n";
    for (int c = 0; c < cells; ++c)
        rtf += "\\pard\\intbl x\\cell\r\n";
    return rtf + "}";
}

int child(const char* in) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "table_bench";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    rich::Document doc;
    rich::RtfReader::load(QString::fromLocal8Bit(in), doc);
    // The editor shows the page count at once, which lays out the whole document.
    return doc.isEmpty() || doc.pageCount() < 1 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2]);
    const bench::Options options(argc, argv);
    const int rowsMax = options.number("--rows-max", 50000);
    const QString dir = options.work;
    const std::string self = bench::selfPath(argv[0]);
    std::vector<Shape> shapes;
    for (const int rows : {500, 2000, 6000, 8000, 20000, 50000})
        if (rows <= rowsMax)
            shapes.push_back({std::to_string(rows) + " x 5 table", rows, rows * 5, table(rows, 5)});
    shapes.push_back({"100000 cells, no row end", 1, 100000, cellsWithoutRows(100000)});
    const int peerRows = options.number("--libreoffice-rows", 8000);
    const bench::LibreOffice libreOffice(dir);
    std::printf("%-26s %8s %10s %14s %12s %7s\n", "", "cells", "ours", "ms/1000 cells",
                "LibreOffice", "ratio");
    bool warm = false;
    for (const Shape& shape : shapes) {
        const std::string in = (dir + "/table.rtf").toStdString();
        QFile file(QString::fromStdString(in));
        if (!file.open(QIODevice::WriteOnly) || file.write(shape.rtf) != shape.rtf.size())
            return 1;
        file.close();
        if (!warm) {
            libreOffice.warmUp(in);
            warm = true;
        }
        const bench::Run ours = bench::best({self, "--child", in});
        const bench::Run peer = shape.rows <= peerRows ? libreOffice.best("txt", in) : bench::Run{};
        std::printf("%-26s %8d %8.2f s %14.3f %10.2f s %7.2f%s\n", shape.name.c_str(), shape.cells,
                    ours.seconds, ours.seconds * 1000 / (shape.cells / 1000.0), peer.seconds,
                    peer.seconds > 0 ? ours.seconds / peer.seconds : 0.0,
                    ours.ok && (peer.ok || peer.seconds == 0) ? "" : "  (a side failed)");
        std::fflush(stdout);
    }
    return 0;
}
