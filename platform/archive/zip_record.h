#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace zip {

// Signatures and extra-field ids of the records an archive is made of.
namespace sig {
constexpr quint32 LocalHeader = 0x04034b50;
constexpr quint32 CentralHeader = 0x02014b50;
constexpr quint32 End = 0x06054b50;
constexpr quint32 Zip64End = 0x06064b50;
constexpr quint32 Zip64Locator = 0x07064b50;
constexpr quint32 DataDescriptor = 0x08074b50;
constexpr quint32 SplitMarker = 0x08074b50;       // first bytes of a split set
constexpr quint32 SingleSplitMarker = 0x30304b50; // a split set that needed one volume
constexpr quint16 Zip64Extra = 0x0001;
constexpr quint16 UnicodePathExtra = 0x7075;
} // namespace sig

// Little-endian fields appended to a record.
class RecordWriter {
public:
    RecordWriter& u16(quint16 v);
    RecordWriter& u32(quint32 v);
    RecordWriter& u64(quint64 v);
    RecordWriter& bytes(QByteArrayView v);
    const QByteArray& data() const { return data_; }

private:
    QByteArray data_;
};

// Little-endian fields read from a record; reading past its end yields zeros and clears ok().
class RecordReader {
public:
    explicit RecordReader(QByteArrayView data) : data_(data) {}
    quint16 u16();
    quint32 u32();
    quint64 u64();
    QByteArrayView bytes(qint64 size);
    void skip(qint64 size);
    qint64 position() const { return pos_; }
    qint64 remaining() const { return data_.size() - pos_; }
    bool ok() const { return ok_; }

private:
    quint64 take(int size);

    QByteArrayView data_;
    qint64 pos_ = 0;
    bool ok_ = true;
};

// The data of the extra field with the given id, or an empty view when there is none.
QByteArrayView findExtraField(QByteArrayView extra, quint16 id, bool* found = nullptr);

} // namespace zip
