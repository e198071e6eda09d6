/*
 * Encodes and decodes the fixed-width little-endian fields of zip records. RecordWriter appends
 * each value low byte first to a growing buffer, building each wider field from two narrower ones.
 * RecordReader walks a view with a position; once a read would pass the end, it clears ok and
 * jumps to the end, so every later read yields zero or an empty view. findExtraField uses the
 * reader to scan the id, size and data triples of an extra field.
 */
#include "platform/archive/zip_record.h"

namespace zip {

RecordWriter& RecordWriter::u16(quint16 v) {
    data_.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
    return *this;
}

RecordWriter& RecordWriter::u32(quint32 v) {
    // Low half first: 0x12345678 becomes u16 0x5678 then u16 0x1234, which gives the bytes 78 56
    // 34 12.
    return u16(static_cast<quint16>(v & 0xFFFF)).u16(static_cast<quint16>(v >> 16));
}

RecordWriter& RecordWriter::u64(quint64 v) {
    return u32(static_cast<quint32>(v & 0xFFFFFFFFu)).u32(static_cast<quint32>(v >> 32));
}

RecordWriter& RecordWriter::bytes(QByteArrayView v) {
    data_.append(v);
    return *this;
}

quint64 RecordReader::take(int size) {
    if (remaining() < size) {
        ok_ = false;
        pos_ = data_.size();
        return 0;
    }
    quint64 v = 0;
    // Shifts in from the last byte down to the first, so the bytes 34 12 give 0x1234.
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<quint8>(data_[pos_ + i]);
    pos_ += size;
    return v;
}

quint16 RecordReader::u16() {
    return static_cast<quint16>(take(2));
}
quint32 RecordReader::u32() {
    return static_cast<quint32>(take(4));
}
quint64 RecordReader::u64() {
    return take(8);
}

QByteArrayView RecordReader::bytes(qint64 size) {
    if (size < 0 || remaining() < size) {
        ok_ = false;
        pos_ = data_.size();
        return {};
    }
    const QByteArrayView v = data_.sliced(pos_, size);
    pos_ += size;
    return v;
}

void RecordReader::skip(qint64 size) {
    bytes(size);
}

QByteArrayView findExtraField(QByteArrayView extra, quint16 id, bool* found) {
    RecordReader r(extra);
    while (r.remaining() >= 4) {
        const quint16 fieldId = r.u16();
        const quint16 size = r.u16();
        // A size that runs past the end clears ok and stops the scan, so a cut-off field is never
        // returned.
        const QByteArrayView data = r.bytes(size);
        if (!r.ok())
            break;
        if (fieldId == id) {
            if (found)
                *found = true;
            return data;
        }
    }
    if (found)
        *found = false;
    return {};
}

} // namespace zip
