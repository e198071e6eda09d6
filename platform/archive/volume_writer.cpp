#include "platform/archive/volume_writer.h"

#include "platform/archive/archive_events.h"
#include "platform/archive/zip_error.h"
#include "platform/system/group_files.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip {

namespace {

// Where the file system cannot keep a volume nameless until it is complete, a writer that was
// killed leaves it under its temporary name: those of archives of the same kind that no
// running writer holds are removed, or they would stay for ever.
void removeAbandonedVolumes(const QString& archivePath) {
    const QFileInfo archive(archivePath);
    const QString suffix = archive.suffix();
    const QString pattern =
        (suffix.isEmpty() ? archive.fileName() : QStringLiteral("*.") + suffix) +
        QStringLiteral(".??????.tmp");
    const QDir folder = archive.absoluteDir();
    for (const QString& name : folder.entryList({pattern}, QDir::Files | QDir::Hidden)) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

QString volumeFileName(const QString& archivePath, int number, int count) {
    if (number >= count)
        return archivePath;
    const QFileInfo info(archivePath);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? archivePath : archivePath.chopped(suffix.size() + 1);
    return stem + QStringLiteral(".z%1").arg(number, 2, 10, QLatin1Char('0'));
}

VolumeWriter::VolumeWriter(const QString& archivePath, quint64 volumeSize, ArchiveEvents& events)
    : path_(archivePath), volumeSize_(volumeSize ? std::max(volumeSize, MinimumVolumeSize) : 0),
      events_(events) {
    removeAbandonedVolumes(path_);
    openVolume();
}

VolumeWriter::~VolumeWriter() = default; // temporary files not committed remove themselves

void VolumeWriter::openVolume() {
    auto file = std::make_unique<QTemporaryFile>(path_ + QStringLiteral(".XXXXXX.tmp"));
    pending_.reserve(BufferSize);
    if (!file->open())
        throw Error::of(ErrorCode::CannotCreate, path_);
    ::flock(file->handle(), LOCK_EX | LOCK_NB); // marks it as being written
    sys::setGroupFileMode(file->handle());      // not only its maker's, as a temporary file is
    volumes_.push_back(std::move(file));
    current_ = 0;
    handedOver_ = 0;
    writtenBack_ = 0;
}

void VolumeWriter::closeVolume() {
    flush();
    QTemporaryFile& file = *volumes_.back();
    if (::fsync(file.handle()) != 0 && errno != EINVAL)
        throw Error::of(ErrorCode::CannotCreate, path_);
    file.close();
}

void VolumeWriter::write(const char* data, qint64 size) {
    while (size > 0) {
        if (volumeSize_ && current_ >= volumeSize_) {
            closeVolume();
            openVolume();
        }
        qint64 n = size;
        if (volumeSize_)
            n = std::min<qint64>(n, static_cast<qint64>(volumeSize_ - current_));
        // Small records gather in the buffer; whole buffers' worth go straight out.
        if (pending_.isEmpty() && n >= BufferSize) {
            writeOut(data, n);
        } else {
            n = std::min<qint64>(n, BufferSize - pending_.size());
            pending_.append(data, n);
            if (pending_.size() == BufferSize)
                flush();
        }
        data += n;
        size -= n;
        current_ += static_cast<quint64>(n);
        written_ += static_cast<quint64>(n);
    }
}

void VolumeWriter::flush() {
    writeOut(pending_.constData(), pending_.size());
    pending_.clear();
}

void VolumeWriter::writeOut(const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(volumes_.back()->handle(), data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // EFBIG: the medium's largest file size, which more room would not change either.
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
                if (events_.diskFull(volumeCount()))
                    throw Error::of(ErrorCode::DiskFull, path_);
                continue;
            }
            throw Error::of(ErrorCode::CannotCreate, path_);
        }
        data += written;
        size -= written;
        handedOver_ += static_cast<quint64>(written);
    }
    // What the volume has so far goes to the disk while the rest is made, so that the fsync
    // before it is put in place finds little left to write. Only a hint: fsync reports errors.
    if (handedOver_ - writtenBack_ >= WriteBackStep) {
        ::sync_file_range(volumes_.back()->handle(), static_cast<off64_t>(writtenBack_),
                          static_cast<off64_t>(handedOver_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
        writtenBack_ = handedOver_;
    }
}

void VolumeWriter::keepTogether(qint64 size) {
    if (volumeSize_ && current_ > 0 && current_ + static_cast<quint64>(size) > volumeSize_) {
        closeVolume();
        openVolume();
    }
}

VolumePosition VolumeWriter::position() const {
    return {static_cast<quint32>(volumes_.size() - 1), current_};
}

void VolumeWriter::overwriteStart(const QByteArray& bytes) {
    flush();
    if (volumes_.size() != 1 ||
        ::pwrite(volumes_.front()->handle(), bytes.constData(), bytes.size(), 0) != bytes.size())
        throw Error::of(ErrorCode::CannotCreate, path_);
}

void VolumeWriter::commit() {
    closeVolume();
    const int count = volumeCount();
    for (int i = 0; i < count; ++i) {
        const QString target = volumeFileName(path_, i + 1, count);
        if (std::rename(QFile::encodeName(volumes_[i]->fileName()).constData(),
                        QFile::encodeName(target).constData()) != 0)
            throw Error::of(ErrorCode::CannotCreate, target);
        volumes_[i]->setAutoRemove(false);
    }
    // Volumes of an older, longer set of the same name belong to no archive now.
    for (int number = std::max(count, 1);; ++number) {
        const QString stale = volumeFileName(path_, number, number + 1);
        if (!QFileInfo(stale).isFile() || !QFile::remove(stale))
            break;
    }
}

} // namespace zip
