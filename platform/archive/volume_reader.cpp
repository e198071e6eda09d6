/*
 * Reads an archive's bytes by volume number and offset, across the files of a split archive. The
 * constructor opens the archive path as the only volume; setVolumeCount() then puts the numbered
 * volume files before it and asks the events object for any that are missing. readAt() walks the
 * list of sizes from volume to volume and reads through open(), which keeps one file open at a
 * time. range() wraps readAt() in a buffered stream limited to a byte count.
 */
#include "platform/archive/volume_reader.h"

#include "platform/archive/archive_events.h"
#include "platform/archive/volume_writer.h"
#include "platform/archive/zip_error.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace zip {

namespace {

// Reads ahead in blocks, so the small reads at the start of an item (an encryption header)
// cost no call of their own.
class RangeStream : public InStream {
public:
    RangeStream(VolumeReader& volumes, quint32 disk, quint64 offset, quint64 size)
        : volumes_(volumes), disk_(disk), offset_(offset), left_(size) {}

    // Serves reads from a buffer refilled one block at a time; once the buffer is used up, a
    // request of at least BlockSize goes straight into data instead. A 12-byte read at the start
    // fetches 64 KiB, and the next small reads come from memory.
    qint64 read(char* data, qint64 size) override {
        qint64 done = 0;
        while (done < size) {
            if (pos_ == buffer_.size()) {
                if (left_ == 0)
                    break;
                if (size - done >= BlockSize) { // large reads go straight through
                    const qint64 n = fetch(data + done, size - done);
                    if (n == 0)
                        break;
                    done += n;
                    continue;
                }
                buffer_.resize(BlockSize);
                buffer_.resize(fetch(buffer_.data(), BlockSize));
                pos_ = 0;
                if (buffer_.isEmpty())
                    break;
            }
            const qint64 n = std::min(size - done, buffer_.size() - pos_);
            std::copy_n(buffer_.constData() + pos_, n, data + done);
            pos_ += n;
            done += n;
        }
        return done;
    }

private:
    static constexpr qint64 BlockSize = 64 * 1024;

    // Never asks for more than left_. A short result from readAt() ends the range, so later reads
    // return 0 rather than go on past where the volumes stopped.
    qint64 fetch(char* data, qint64 size) {
        const qint64 want = static_cast<qint64>(std::min<quint64>(left_, size));
        const qint64 n = volumes_.readAt(disk_, offset_, data, want);
        offset_ += n;
        left_ -= n;
        if (n < want)
            left_ = 0; // the volume ends early: the caller finds the data short
        return n;
    }

    VolumeReader& volumes_;
    quint32 disk_;
    quint64 offset_;
    quint64 left_;
    QByteArray buffer_;
    qint64 pos_ = 0;
};

} // namespace

VolumeReader::VolumeReader(const QString& archivePath, ArchiveEvents& events)
    : path_(archivePath), events_(events) {
    const QFileInfo info(archivePath);
    if (!info.isFile())
        throw Error::of(ErrorCode::CannotOpen, archivePath);
    files_ = {archivePath};
    sizes_ = {info.size()};
    fileVolume_ = 0;
    file_.setFileName(archivePath);
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error::of(ErrorCode::CannotOpen, archivePath);
}

VolumeReader::~VolumeReader() = default;

// For count 3, volumes 0 and 1 are the files that volumeFileName() names for numbers 1 and 2, and
// volume 2 is the archive path itself, keeping the size measured at construction. A missing file
// is asked for until it exists; a true answer from volumeRequest() ends the loop with
// VolumeMissing.
void VolumeReader::setVolumeCount(quint32 count) {
    if (count <= 1)
        return;
    const int total = static_cast<int>(count);
    std::vector<QString> files;
    std::vector<qint64> sizes;
    for (int number = 1; number < total; ++number) {
        const QString name = volumeFileName(path_, number, total);
        const auto kind =
            number == 1 ? ArchiveEvents::VolumeKind::First : ArchiveEvents::VolumeKind::Middle;
        while (!QFileInfo(name).isFile()) {
            if (events_.volumeRequest(kind, number, QFileInfo(name).fileName()))
                throw Error::of(ErrorCode::VolumeMissing, QFileInfo(name).fileName());
        }
        files.push_back(name);
        sizes.push_back(QFileInfo(name).size());
    }
    files.push_back(path_);
    sizes.push_back(sizes_.back());
    files_ = std::move(files);
    sizes_ = std::move(sizes);
    file_.close();
    // Set to count, fileVolume_ matches no volume, so the next open() opens a file afresh.
    fileVolume_ = count; // none open
}

quint64 VolumeReader::totalSize() const {
    quint64 total = 0;
    for (qint64 size : sizes_)
        total += static_cast<quint64>(size);
    return total;
}

QFile& VolumeReader::open(quint32 volume) {
    // A read on the same volume reuses the open file; a change of volume closes it first.
    if (fileVolume_ != volume || !file_.isOpen()) {
        file_.close();
        file_.setFileName(files_[volume]);
        while (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            // Volumes are reported numbered from 1, and the final file counts as Last even when it
            // is the only one.
            const auto kind = volume + 1 == files_.size() ? ArchiveEvents::VolumeKind::Last
                              : volume == 0               ? ArchiveEvents::VolumeKind::First
                                                          : ArchiveEvents::VolumeKind::Middle;
            const QString name = QFileInfo(files_[volume]).fileName();
            if (events_.volumeRequest(kind, static_cast<int>(volume) + 1, name))
                throw Error::of(ErrorCode::VolumeMissing, name);
        }
        fileVolume_ = volume;
    }
    return file_;
}

qint64 VolumeReader::readAt(quint32 disk, quint64 offset, char* data, qint64 size) {
    qint64 done = 0;
    // An offset past the end of a volume moves on to the next one: with a 100-byte volume 0, disk
    // 0 at offset 130 reads disk 1 at offset 30. A read that reaches a volume's end goes on at
    // offset 0 of the next, so one call can span volumes. It returns short only when the volumes
    // run out or a file ends early.
    while (done < size && disk < sizes_.size()) {
        const auto volumeSize = static_cast<quint64>(sizes_[disk]);
        if (offset >= volumeSize) {
            offset -= volumeSize;
            ++disk;
            continue;
        }
        QFile& file = open(disk);
        const qint64 want =
            static_cast<qint64>(std::min<quint64>(volumeSize - offset, size - done));
        const ssize_t n = ::pread(file.handle(), data + done, static_cast<size_t>(want),
                                  static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error::of(ErrorCode::CannotOpen, file.fileName());
        }
        if (n == 0)
            break; // the file shrank under us
        done += n;
        offset += static_cast<quint64>(n);
    }
    return done;
}

QByteArray VolumeReader::readAt(quint32 disk, quint64 offset, qint64 size) {
    // The array is cut to what was read, so a short result shows that the data ran out.
    QByteArray data(size, Qt::Uninitialized);
    data.resize(readAt(disk, offset, data.data(), size));
    return data;
}

std::unique_ptr<InStream> VolumeReader::range(quint32 disk, quint64 offset, quint64 size) {
    return std::make_unique<RangeStream>(*this, disk, offset, size);
}

} // namespace zip
