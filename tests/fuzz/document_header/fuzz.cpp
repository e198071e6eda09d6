// The document header scan on arbitrary bytes: it ends, and raises nothing.
#include "editor/documents/document_header.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    ReadDocumentHeader(buffer);
    return 0;
}
