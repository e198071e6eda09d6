#pragma once

#include <QtGlobal>

namespace zip {

// The layers of an archive are small streams stacked on each other: volume files at the
// bottom, then classic encryption, then deflate.
class OutStream {
public:
    virtual ~OutStream() = default;
    virtual void write(const char* data, qint64 size) = 0;
};

class InStream {
public:
    virtual ~InStream() = default;
    // Fills data with up to size bytes; fewer only at the end of the stream.
    virtual qint64 read(char* data, qint64 size) = 0;
};

} // namespace zip
