#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>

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

// Bytes held in memory, read as a stream.
class BytesInStream : public InStream {
public:
    explicit BytesInStream(QByteArray bytes) : bytes_(std::move(bytes)) {}
    qint64 read(char* data, qint64 size) override {
        const qint64 n = std::min<qint64>(size, bytes_.size() - pos_);
        std::copy_n(bytes_.constData() + pos_, n, data);
        pos_ += n;
        return n;
    }

private:
    QByteArray bytes_;
    qint64 pos_ = 0;
};

} // namespace zip
