#pragma once

#include "platform/archive/stream.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>
#include <memory>
#include <vector>

namespace zip {

class ArchiveEvents;

// Where a byte lies in a split set: the volume (0 = first) and the offset within it.
struct VolumePosition {
    quint32 disk = 0;
    quint64 offset = 0;
};

// The file of volume number (1 = first) of a split set of count volumes whose last volume is
// archivePath: NAME.z01, NAME.z02, ... and archivePath itself last.
QString volumeFileName(const QString& archivePath, int number, int count);

// The bottom of the writing stack: one file, or a split set of volumes of a fixed size.
// Volumes are written under temporary names in the archive's folder and renamed into place
// by commit(); until then an existing archive of the same name stays as it was. Temporary
// volumes that a killed writer left beside archives of the same kind go when the next starts.
class VolumeWriter : public OutStream {
public:
    static constexpr quint64 MinimumVolumeSize = 64 * 1024;

    // volumeSize 0 writes one file; otherwise at least MinimumVolumeSize.
    VolumeWriter(const QString& archivePath, quint64 volumeSize, ArchiveEvents& events);
    ~VolumeWriter() override;

    void write(const char* data, qint64 size) override;
    // Starts a new volume unless the next size bytes fit in the current one, so that no record
    // is cut between volumes.
    void keepTogether(qint64 size);
    VolumePosition position() const;
    // Bytes written into all volumes so far.
    quint64 written() const { return written_; }
    int volumeCount() const { return static_cast<int>(volumes_.size()); }
    // Replaces the first bytes of the first volume; only while it is the only one.
    void overwriteStart(const QByteArray& bytes);
    // Flushes, closes and renames every volume into place; removes volumes of an older set of
    // the same name that the new set does not reach.
    void commit();

private:
    static constexpr qint64 BufferSize = 256 * 1024;
    static constexpr quint64 WriteBackStep = 4 * 1024 * 1024;

    void openVolume();
    void closeVolume();
    void flush();
    void writeOut(const char* data, qint64 size);

    QString path_;
    quint64 volumeSize_;
    ArchiveEvents& events_;
    std::vector<std::unique_ptr<QTemporaryFile>> volumes_;
    quint64 current_ = 0; // bytes in the current volume
    quint64 written_ = 0;
    quint64 handedOver_ = 0;  // bytes of the current volume given to the kernel
    quint64 writtenBack_ = 0; // of those, bytes sent on to the disk
    QByteArray pending_;      // written to the current volume by flush()
};

} // namespace zip
