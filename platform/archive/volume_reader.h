#pragma once

#include "platform/archive/stream.h"

#include <QFile>
#include <QString>
#include <memory>
#include <vector>

namespace zip {

class ArchiveEvents;

// The bottom of the reading stack: the volumes of an archive seen as one run of bytes. It
// opens the last volume (the archive's own name) first, since only its end records tell how
// many volumes there are.
class VolumeReader {
public:
    VolumeReader(const QString& archivePath, ArchiveEvents& events);
    ~VolumeReader();

    qint64 lastVolumeSize() const { return sizes_.back(); }
    // Finds the earlier volumes of a set of count volumes, asking for each missing one.
    void setVolumeCount(quint32 count);
    quint32 volumeCount() const { return static_cast<quint32>(sizes_.size()); }
    quint64 totalSize() const;

    // Reads from volume disk at offset, going on into the following volumes; fewer bytes only
    // at the end of the last volume. A disk or offset outside the set reads nothing.
    qint64 readAt(quint32 disk, quint64 offset, char* data, qint64 size);
    QByteArray readAt(quint32 disk, quint64 offset, qint64 size);

    // The size bytes from volume disk at offset, as a stream.
    std::unique_ptr<InStream> range(quint32 disk, quint64 offset, quint64 size);

private:
    QFile& open(quint32 volume);

    QString path_;
    ArchiveEvents& events_;
    std::vector<QString> files_;
    std::vector<qint64> sizes_;
    QFile file_;
    quint32 fileVolume_ = 0;
};

} // namespace zip
