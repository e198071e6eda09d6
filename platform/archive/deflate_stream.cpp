/*
 * Inflates raw deflate data, with no zlib or gzip wrapper (hence the negative window bits), pulled
 * from a source stream in 256 KiB reads.
 */
#include "platform/archive/deflate_stream.h"

#include "platform/archive/zip_error.h"

#include <QString>
#include <algorithm>
#include <limits>
#include <zlib.h>

namespace zip {

namespace {

constexpr qint64 BufferSize = 256 * 1024;

uInt chunk(qint64 size) {
    // Caps the output of one inflate call below what zlib's uInt counter holds; a larger request
    // is served over several loop turns.
    return static_cast<uInt>(std::min<qint64>(size, std::numeric_limits<uInt>::max() / 2));
}

} // namespace

struct InflateReader::State {
    z_stream z{};
};

InflateReader::InflateReader(InStream& source, const QString& itemName)
    : state_(std::make_unique<State>()), source_(source), itemName_(itemName),
      in_(BufferSize, Qt::Uninitialized) {
    if (inflateInit2(&state_->z, -MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
}

InflateReader::~InflateReader() {
    inflateEnd(&state_->z);
}

qint64 InflateReader::read(char* data, qint64 size) {
    z_stream& z = state_->z;
    qint64 done = 0;
    while (done < size && !ended_) {
        if (z.avail_in == 0) {
            const qint64 n = source_.read(in_.data(), in_.size());
            // The source ran out before the final block, so the data is cut short.
            if (n == 0)
                throw Error::of(ErrorCode::CrcError, itemName_);
            z.next_in = reinterpret_cast<Bytef*>(in_.data());
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = reinterpret_cast<Bytef*>(data + done);
        z.avail_out = chunk(size - done);
        const uInt before = z.avail_out;
        const int result = inflate(&z, Z_NO_FLUSH);
        done += before - z.avail_out;
        if (result == Z_STREAM_END)
            ended_ = true;
        else if (result != Z_OK && result != Z_BUF_ERROR)
            throw Error::of(ErrorCode::CrcError, itemName_);
    }
    return done;
}

} // namespace zip
