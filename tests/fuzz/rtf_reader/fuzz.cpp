// The RTF reader on arbitrary bytes. Whatever it makes of them must write as RTF that reads
// back to the same bytes, and must lay out into pages.
#include "platform/richtext/document.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// Constructed on first use and never destroyed: a fuzzer ends by exit(), after the per-thread
// data (the font cache) that destroying the application would still reach.
QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "rtf_reader_fuzz";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    (void)offscreen;
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    application();
    rich::Document doc;
    rich::RtfReader::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)),
                          doc);
    doc.pageCount();
    const QByteArray written = rich::RtfWriter::write(doc);
    rich::Document again;
    rich::RtfReader::read(written, again);
    const QByteArray rewritten = rich::RtfWriter::write(again);
    if (rewritten != written) {
        std::fprintf(stderr, "written:\n%s\nread back and written again:\n%s\n",
                     written.constData(), rewritten.constData());
        std::abort();
    }
    return 0;
}
