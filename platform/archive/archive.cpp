#include "platform/archive/archive.h"

#include "platform/archive/archive_events.h"
#include "platform/archive/cipher_stream.h"
#include "platform/archive/classic_cipher.h"
#include "platform/archive/deflate_stream.h"
#include "platform/archive/extract_targets.h"
#include "platform/archive/item_name.h"
#include "platform/archive/volume_reader.h"
#include "platform/archive/worker_pool.h"
#include "platform/archive/zip_error.h"
#include "platform/archive/zip_record.h"
#include "platform/system/ansi_text.h"
#include "platform/system/group_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace zip {

namespace {

constexpr quint32 Max32 = 0xFFFFFFFFu;
constexpr quint16 Max16 = 0xFFFF;
constexpr qint64 EndSize = 22;
constexpr qint64 MaxCommentSize = 0xFFFF;
constexpr qint64 ChunkSize = 256 * 1024;
constexpr quint64 ParallelItemSize = 1024 * 1024; // smaller files are written by the caller
constexpr quint16 FlagEncrypted = 0x0001;
constexpr quint16 FlagDescriptor = 0x0008;
constexpr quint16 FlagStrongEncryption = 0x0040;
constexpr quint16 FlagUtf8 = 0x0800;
constexpr int HostUnix = 3;
constexpr int HostMac = 19;

bool admitted(const Item& item, quint32 allowed) {
    return (item.attributes & (Hidden | System | Directory) & ~allowed) == 0;
}

// What an item needs that we do not read, in words an administrator can look up; empty when
// it is stored or deflated.
QString unsupportedMethod(const Item& item) {
    if (item.flags & FlagStrongEncryption)
        return QStringLiteral("PKWARE strong encryption");
    switch (item.method) {
    case 0:
    case 8:
        return {};
    case 1:
        return QStringLiteral("the compression method Shrink");
    case 2:
    case 3:
    case 4:
    case 5:
        return QStringLiteral("the compression method Reduce");
    case 6:
    case 10:
        return QStringLiteral("the compression method Implode");
    case 9:
        return QStringLiteral("the compression method Deflate64");
    case 12:
        return QStringLiteral("the compression method bzip2");
    case 14:
        return QStringLiteral("the compression method LZMA");
    case 20:
    case 93:
        return QStringLiteral("the compression method Zstandard");
    case 95:
        return QStringLiteral("the compression method XZ");
    case 98:
        return QStringLiteral("the compression method PPMd");
    case 99:
        return QStringLiteral("AES encryption");
    default:
        return QStringLiteral("the compression method %1").arg(item.method);
    }
}

void checkSupported(const Item& item) {
    const QString method = unsupportedMethod(item);
    if (!method.isEmpty())
        throw Error(ErrorCode::Unsupported,
                    QStringLiteral("The item \"%1\" uses %2, which is not supported.")
                        .arg(item.name, method));
}

// DOS date and time (local time) as seconds since the epoch. mktime() and local QDateTime
// consult the zone file on every call; localtime_r() does not.
time_t localSeconds(quint16 dosDate, quint16 dosTime) {
    tm fields{};
    fields.tm_year = 80 + (dosDate >> 9);
    fields.tm_mon = std::max(((dosDate >> 5) & 0x0F) - 1, 0);
    fields.tm_mday = std::max(dosDate & 0x1F, 1);
    fields.tm_hour = (dosTime >> 11) & 0x1F;
    fields.tm_min = (dosTime >> 5) & 0x3F;
    fields.tm_sec = (dosTime & 0x1F) * 2;
    const time_t asUtc = ::timegm(&fields);
    time_t guess = asUtc;
    for (int i = 0; i < 2; ++i) { // the offset at the guess, then at the corrected time
        tm local{};
        ::localtime_r(&guess, &local);
        guess = asUtc - local.tm_gmtoff;
    }
    return guess;
}

// mkdir -p on the file system's bytes.
bool makeFolders(const QByteArray& path) {
    struct stat status {};
    if (::stat(path.constData(), &status) == 0)
        return S_ISDIR(status.st_mode);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !makeFolders(path.left(slash)))
        return false;
    return ::mkdir(path.constData(), 0777) == 0 || errno == EEXIST;
}

// The mode a file comes out with: the one recorded, else read-only or the default (0).
mode_t itemMode(const Item& item) {
    return item.mode ? item.mode : (item.attributes & ReadOnly) ? 0444 : 0;
}

// The process's umask as /proc tells it (asking umask() changes it for every thread); -1 when
// unknown.
int processUmask() {
    static const int mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const int value = line.mid(6).trimmed().toInt(&ok, 8);
                return ok ? value : -1;
            }
        return -1;
    }();
    return mask;
}

constexpr mode_t CreatedMode = 0666; // less the umask

// A file written beside its target under a temporary name and renamed over the target only
// by commit(); otherwise removed, leaving the target as it was. Where there is no target yet
// and inPlace allows, the file is written under the target's own name (a rename less per
// file), and removed just the same when it is not committed. A failure names shown (the item),
// else the target.
class TemporaryOutput {
public:
    TemporaryOutput(const QByteArray& folder, const QByteArray& target, bool inPlace = false,
                    const QString& shown = {})
        : target_(target), shown_(shown.isEmpty() ? QFile::decodeName(target) : shown) {
        if (inPlace) {
            fd_ = ::open(target_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, CreatedMode);
            if (fd_ >= 0) {
                temp_ = target_;
                return;
            }
            if (errno != EEXIST)
                fail();
        }
        static std::atomic<unsigned> counter{0};
        static const QByteArray process = QByteArray::number(::getpid()) + '-';
        const QByteArray stem =
            folder + "/." + target.mid(target.lastIndexOf('/') + 1) + '.' + process;
        do {
            temp_ = stem + QByteArray::number(counter++) + ".tmp";
            fd_ = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, CreatedMode);
        } while (fd_ < 0 && errno == EEXIST);
        if (fd_ < 0)
            fail();
    }
    ~TemporaryOutput() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!committed_)
            ::unlink(temp_.constData());
    }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    void write(const char* data, qint64 size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail();
            data += n;
            size -= n;
        }
    }

    // mode: the permission bits to give the file, or 0 to keep those it was made with.
    void commit(time_t modified, mode_t mode) {
        const timespec when{modified, 0};
        const timespec times[2] = {when, when};
        ::futimens(fd_, times);
        // Most files want the mode they were made with: a change costs a write of the inode.
        const int mask = processUmask();
        if (mode && (mask < 0 || mode != (CreatedMode & ~mode_t(mask))))
            ::fchmod(fd_, mode);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 ||
            (temp_ != target_ && std::rename(temp_.constData(), target_.constData()) != 0))
            fail();
        committed_ = true;
    }

private:
    // A full disk says so, rather than naming a file the user never asked for.
    [[noreturn]] void fail() {
        const bool full = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
        throw Error::of(full ? ErrorCode::DiskFull : ErrorCode::CannotCreate, shown_);
    }

    QByteArray target_;
    QString shown_;
    QByteArray temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// What the end record, or the Zip64 end record standing in for it, says of the directory.
struct DirectoryPlace {
    quint32 thisDisk = 0; // the last volume
    quint32 directoryDisk = 0;
    quint64 count = 0;
    quint64 size = 0;
    quint64 offset = 0;
};

// Where a record lies, for an administrator with a hex viewer: its offset, and its volume
// when there is more than one.
QString placeOf(quint64 offset, quint32 disk, quint32 volumes) {
    return volumes > 1 ? QStringLiteral("offset %1 of volume %2").arg(offset).arg(quint64(disk) + 1)
                       : QStringLiteral("offset %1").arg(offset);
}

// The Zip64 end record that a locator right before the end record points at, read into place.
// False when there is no locator, or when locator or record do not fit the archive and its end
// record (problem then says how): the bytes of an entry's name or comment can look like them.
bool readZip64End(VolumeReader& volumes, quint64 endPosition, DirectoryPlace& place,
                  quint64& directoryEnd, QString& problem) {
    if (endPosition < 20)
        return false;
    const quint64 locatorAt = endPosition - 20;
    const QByteArray locatorBytes = volumes.readAt(0, locatorAt, 20);
    RecordReader locator(locatorBytes);
    if (locator.u32() != sig::Zip64Locator)
        return false;
    const quint32 recordDisk = locator.u32();
    quint64 recordAt = locator.u64();
    const quint32 disks = locator.u32();
    if (disks == 0 || disks > Max16 || recordDisk >= disks ||
        (place.thisDisk != Max16 && place.thisDisk != disks - 1)) {
        problem = QStringLiteral("The Zip64 end record locator at offset %1 does not fit the "
                                 "archive: it counts %2 volumes and puts the Zip64 end record on "
                                 "volume %3.")
                      .arg(locatorAt)
                      .arg(disks)
                      .arg(quint64(recordDisk) + 1);
        return false;
    }
    if (volumes.volumeCount() != disks)
        volumes.setVolumeCount(disks);
    QByteArray bytes = volumes.readAt(recordDisk, recordAt, 56);
    // Behind a self-extractor's stub the offset is short by the stub's size; the record then
    // lies right before the locator.
    if (disks == 1 && !bytes.startsWith("PK\x06\x06") && locatorAt >= 56) {
        recordAt = locatorAt - 56;
        bytes = volumes.readAt(0, recordAt, 56);
    }
    RecordReader record(bytes);
    const bool found = record.u32() == sig::Zip64End;
    const quint64 recordSize = record.u64(); // after this field
    record.u16();
    record.u16();
    DirectoryPlace values;
    values.thisDisk = record.u32();
    values.directoryDisk = record.u32();
    record.u64();
    values.count = record.u64();
    values.size = record.u64();
    values.offset = record.u64();
    const bool beforeLocator =
        recordDisk != disks - 1 || (recordAt <= locatorAt && recordSize <= locatorAt - recordAt &&
                                    locatorAt - recordAt - recordSize >= 12);
    if (!found || !record.ok() || recordSize < 44 || !beforeLocator) {
        problem = QStringLiteral("There is no Zip64 end record at %1, where the locator at offset "
                                 "%2 points.")
                      .arg(placeOf(recordAt, recordDisk, disks))
                      .arg(locatorAt);
        return false;
    }
    // Where the end record holds a value of its own, the Zip64 one is the same.
    const auto agrees = [](quint64 own, quint64 allOnes, quint64 value) {
        return own == allOnes || own == value;
    };
    if (values.thisDisk != disks - 1 || values.directoryDisk > values.thisDisk ||
        !agrees(place.directoryDisk, Max16, values.directoryDisk) ||
        !agrees(place.size, Max32, values.size) || !agrees(place.offset, Max32, values.offset)) {
        problem = QStringLiteral("The Zip64 end record at %1 does not agree with the end record "
                                 "at offset %2.")
                      .arg(placeOf(recordAt, recordDisk, disks))
                      .arg(endPosition);
        return false;
    }
    place = values;
    directoryEnd = recordAt;
    return true;
}

} // namespace

Archive::Archive(const QString& path, ArchiveEvents* events)
    : path_(path), ownEvents_(events ? nullptr : std::make_unique<ArchiveEvents>()),
      events_(events ? events : ownEvents_.get()),
      volumes_(std::make_unique<VolumeReader>(path, *events_)) {
    readCentralDirectory();
}

Archive::~Archive() = default;

int Archive::volumeCount() const {
    return static_cast<int>(volumes_->volumeCount());
}

void Archive::setPassword(const QString& password) {
    password_ = passwordBytes(password);
}

void Archive::readCentralDirectory() {
    // The end record sits in the last bytes of the last volume, followed only by the comment.
    const qint64 fileSize = volumes_->lastVolumeSize();
    const qint64 tailSize = std::min(fileSize, EndSize + MaxCommentSize);
    const quint64 tailStart = static_cast<quint64>(fileSize - tailSize);
    const QByteArray tail = volumes_->readAt(0, tailStart, tailSize);
    // The record whose comment ends the file; else the last one found, whatever follows it or
    // however long its comment claims to be (the comment is then what bytes remain).
    qint64 at = -1;
    qint64 fallback = -1;
    for (qint64 i = tail.size() - EndSize; i >= 0; --i) {
        if (tail[i] != 'P' || tail[i + 1] != 'K' || tail[i + 2] != 5 || tail[i + 3] != 6)
            continue;
        RecordReader r(QByteArrayView(tail).sliced(i + 20, 2));
        if (i + EndSize + r.u16() == tail.size()) {
            at = i;
            break;
        }
        if (fallback < 0)
            fallback = i;
    }
    if (at < 0)
        at = fallback;
    if (at < 0)
        throw Error::of(ErrorCode::NotAZip, path_);

    RecordReader end(QByteArrayView(tail).sliced(at));
    end.u32();
    DirectoryPlace place;
    place.thisDisk = end.u16();
    place.directoryDisk = end.u16();
    end.u16();
    place.count = end.u16();
    place.size = end.u32();
    place.offset = end.u32();
    const qint64 commentSize = end.u16();
    comment_ = end.bytes(std::min(commentSize, end.remaining())).toByteArray();

    const quint64 endPosition = tailStart + static_cast<quint64>(at);
    quint64 directoryEnd = endPosition; // where the directory really ends, in the last volume
    // A value of all ones leaves it to the Zip64 end record.
    const bool needsZip64 = place.thisDisk == Max16 || place.directoryDisk == Max16 ||
                            place.size == Max32 || place.offset == Max32;
    QString zip64Problem;
    const bool zip64 = readZip64End(*volumes_, endPosition, place, directoryEnd, zip64Problem);
    if (!zip64 && needsZip64)
        throw Error::damaged(
            path_, zip64Problem.isEmpty()
                       ? QStringLiteral("The end record at offset %1 leaves its values to a Zip64 "
                                        "end record, and there is none.")
                             .arg(endPosition)
                       : zip64Problem);
    const QString endRecord = zip64
                                  ? QStringLiteral("The Zip64 end record")
                                  : QStringLiteral("The end record at offset %1").arg(endPosition);
    const quint32 volumes = place.thisDisk + 1; // at most 65,535 either way
    if (volumes_->volumeCount() != volumes)
        volumes_->setVolumeCount(volumes);
    // One volume holds everything, whatever the end record says (as every zip tool reads it).
    if (volumes == 1)
        place.directoryDisk = 0;
    if (place.directoryDisk >= volumes)
        throw Error::damaged(path_, QStringLiteral("%1 places the central directory on volume %2 "
                                                   "of %3.")
                                        .arg(endRecord)
                                        .arg(place.directoryDisk + 1)
                                        .arg(volumes));
    if (place.size > volumes_->totalSize())
        throw Error::damaged(path_, QStringLiteral("%1 gives the central directory %2 bytes, more "
                                                   "than the archive holds.")
                                        .arg(endRecord)
                                        .arg(place.size));

    // Bytes before the first entry that the offsets do not count (a self-extractor's stub):
    // the directory is found where it ends, and every offset moves by the difference.
    quint64 prefix = 0;
    if (volumes == 1 && place.size > 0 && place.size <= directoryEnd &&
        place.offset < directoryEnd - place.size) {
        const quint64 found = directoryEnd - place.size;
        if (volumes_->readAt(0, found, 4).startsWith("PK\x01\x02")) {
            prefix = found - place.offset;
            place.offset = found;
        }
    }
    const QByteArray directory =
        volumes_->readAt(place.directoryDisk, place.offset, static_cast<qint64>(place.size));
    if (static_cast<quint64>(directory.size()) != place.size)
        throw Error::damaged(path_, QStringLiteral("The central directory at %1 should hold %2 "
                                                   "bytes; the archive ends after %3 of them.")
                                        .arg(placeOf(place.offset, place.directoryDisk, volumes))
                                        .arg(place.size)
                                        .arg(directory.size()));
    parseCentralDirectory(directory, prefix, place.directoryDisk, place.offset);
    // The end record's count wraps past 65,535 and is often wrong; the entries found say how
    // many there are. A Zip64 count has no such excuse, and entries that vanished do not count
    // as none.
    if (zip64 ? items_.size() != place.count : items_.empty() && place.count != 0)
        throw Error::damaged(path_, QStringLiteral("%1 counts %2 entries; the central directory "
                                                   "holds %3.")
                                        .arg(endRecord)
                                        .arg(place.count)
                                        .arg(items_.size()));
}

void Archive::parseCentralDirectory(const QByteArray& directory, quint64 prefix, quint32 disk,
                                    quint64 offset) {
    // The directory is read to its stated size: it holds whole entries and nothing else.
    RecordReader r(directory);
    items_.reserve(static_cast<size_t>(directory.size() / 46));
    // Named only when something is wrong with it.
    const auto entryAt = [&](qint64 start) {
        return QStringLiteral("entry %1 of the central directory (at %2)")
            .arg(items_.size() + 1)
            .arg(placeOf(offset + quint64(start), disk, volumes_->volumeCount()));
    };
    while (r.remaining() > 0) {
        const qint64 start = r.position();
        if (r.u32() != sig::CentralHeader)
            throw Error::damaged(path_, QStringLiteral("There is no %1.").arg(entryAt(start)));
        Item item;
        const quint16 madeBy = r.u16();
        r.u16(); // version needed
        item.flags = r.u16();
        item.method = r.u16();
        item.dosTime = r.u16();
        item.dosDate = r.u16();
        item.crc = r.u32();
        item.compressedSize = r.u32();
        item.size = r.u32();
        const quint16 nameSize = r.u16();
        const quint16 extraSize = r.u16();
        const quint16 commentSize = r.u16();
        item.disk = r.u16();
        r.u16(); // internal attributes
        const quint32 external = r.u32();
        item.offset = r.u32();
        const QByteArrayView rawName = r.bytes(nameSize);
        const QByteArrayView extra = r.bytes(extraSize);
        r.skip(commentSize);
        if (!r.ok())
            throw Error::damaged(
                path_, QStringLiteral("The %1 runs past the directory's end.").arg(entryAt(start)));

        // Zip64 values stand in for the fields that hold all ones, in this order.
        bool found = false;
        RecordReader zip64(findExtraField(extra, sig::Zip64Extra, &found));
        if (found) {
            if (item.size == Max32)
                item.size = zip64.u64();
            if (item.compressedSize == Max32)
                item.compressedSize = zip64.u64();
            if (item.offset == Max32)
                item.offset = zip64.u64();
            if (item.disk == Max16)
                item.disk = zip64.u32();
            if (!zip64.ok())
                throw Error::damaged(path_, QStringLiteral("The %1 has a Zip64 extra field too "
                                                           "short for its values.")
                                                .arg(entryAt(start)));
        }
        item.offset += prefix;

        const int host = madeBy >> 8;
        QString name = ItemName::decode(rawName, item.flags, extra, host);
        // A folder is a name ending in '/', whatever its attributes say (as Info-ZIP and
        // Python read it): an entry with a folder bit and data is a file.
        item.directory = name.endsWith(u'/');
        while (name.endsWith(u'/'))
            name.chop(1);
        item.name = name;
        item.nameless = rawName.isEmpty();
        if (((item.flags & FlagUtf8) || host == HostUnix || host == HostMac) &&
            !ItemName::isUtf8(rawName)) {
            QByteArray bytes = rawName.toByteArray();
            if (ItemName::backslashSeparates(rawName, host))
                bytes.replace('\\', '/');
            while (bytes.endsWith('/'))
                bytes.chop(1);
            if (name == ItemName::fromCp437(bytes)) // not from a Unicode path field
                item.rawName = bytes;
        }
        item.encrypted = item.flags & FlagEncrypted;
        if (host == HostUnix || host == HostMac) {
            const quint32 mode = external >> 16;
            item.attributes = external & 0xFF;
            if ((mode & S_IFMT) == S_IFLNK)
                item.link = true;
            if (mode != 0 && !(mode & S_IWUSR))
                item.attributes |= ReadOnly;
            item.mode = mode & 0777; // never set-user or set-group bits from an archive
        } else {
            item.attributes = external & 0xFFFF;
        }
        if (item.directory)
            item.attributes |= Directory;
        else
            item.attributes &= ~quint32(Directory);
        item.index = static_cast<int>(items_.size());
        items_.push_back(std::move(item));
    }
}

bool Archive::findFirst(const QString& mask, Item& item, quint32 attributes) {
    findMask_ = mask;
    findAttributes_ = attributes;
    findNext_ = 0;
    return findNext(item);
}

bool Archive::findNext(Item& item) {
    while (findNext_ < items_.size()) {
        const Item& candidate = items_[findNext_++];
        if (admitted(candidate, findAttributes_) && ItemName::matches(candidate.name, findMask_)) {
            item = candidate;
            return true;
        }
    }
    return false;
}

namespace {

// Streams the item's plain bytes from volumes to sink, checking size and CRC; after each chunk
// chunkDone hears how much of the item is out, and true from it cancels.
void pumpItem(VolumeReader& volumes, const QString& archivePath, const Item& item,
              const QByteArray& password, const std::function<void(const char*, qint64)>& sink,
              const std::function<bool(quint64)>& chunkDone) {
    checkSupported(item);
    const QByteArray localBytes = volumes.readAt(item.disk, item.offset, 30);
    RecordReader local(localBytes);
    const bool found = local.u32() == sig::LocalHeader;
    local.skip(22);
    const quint64 headerSize = 30 + local.u16() + local.u16();
    if (!found || !local.ok())
        throw Error::damaged(
            archivePath,
            QStringLiteral("The local header of \"%1\" is not at %2, where its "
                           "directory entry places it.")
                .arg(item.name, placeOf(item.offset, item.disk, volumes.volumeCount())));

    const auto raw = volumes.range(item.disk, item.offset + headerSize, item.compressedSize);
    InStream* stream = raw.get();
    std::unique_ptr<CipherReader> cipher;
    if (item.encrypted) {
        if (password.isEmpty())
            throw Error::of(ErrorCode::WrongPassword, item.name);
        cipher = std::make_unique<CipherReader>(*raw, password);
        if (!cipher->headerComplete())
            throw Error::of(ErrorCode::CrcError, item.name);
        // Writers that put sizes in a descriptor check against the time, others the CRC.
        const auto timeCheck = static_cast<quint8>(item.dosTime >> 8);
        const auto crcCheck = static_cast<quint8>(item.crc >> 24);
        const bool timeFirst = item.flags & FlagDescriptor;
        if (cipher->check() != (timeFirst ? timeCheck : crcCheck) &&
            cipher->check() != (timeFirst ? crcCheck : timeCheck))
            throw Error::of(ErrorCode::WrongPassword, item.name);
        stream = cipher.get();
    }
    std::unique_ptr<InflateReader> inflater;
    if (item.method == 8) {
        inflater = std::make_unique<InflateReader>(*stream, item.name);
        stream = inflater.get();
    }

    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    uLong crc = crc32(0, nullptr, 0);
    quint64 size = 0;
    for (;;) {
        const qint64 n = stream->read(buffer.data(), buffer.size());
        if (n <= 0)
            break;
        size += static_cast<quint64>(n);
        if (size > item.size) // never more than the directory promised
            throw Error::of(ErrorCode::CrcError, item.name);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.constData()), static_cast<uInt>(n));
        sink(buffer.constData(), n);
        if (chunkDone && chunkDone(size))
            throw Error::of(ErrorCode::Cancelled);
    }
    if (size != item.size || static_cast<quint32>(crc) != item.crc)
        throw Error::of(ErrorCode::CrcError, item.name);
}

// A worker's own handle on the archive.
struct Reader {
    explicit Reader(const QString& path) : volumes(path, quiet) {}
    ArchiveEvents quiet; // one volume: nothing to ask
    VolumeReader volumes;
};

// A file item inflated and checked on a worker thread, into memory or into a temporary file
// beside its target; the caller's thread reports it and commits it in the archive's order. A
// job that fails leaves nothing behind: the caller does its item again on its own thread,
// where the events are.
struct Job : WorkerPool<Reader>::Task {
    QString archivePath;
    const Item* item = nullptr;
    QByteArray folder; // the file system's bytes
    QByteArray target;
    QByteArray password;
    std::atomic<quint64> produced{0};
    bool inMemory = false; // a small file comes back as data, for the caller to write
    QByteArray data;
    std::unique_ptr<TemporaryOutput> output;
    bool failed = false;

    void run(std::unique_ptr<Reader>& reader, const std::atomic<bool>& stop) override {
        try {
            if (!reader)
                reader = std::make_unique<Reader>(archivePath);
            std::unique_ptr<TemporaryOutput> file;
            if (inMemory)
                data.reserve(static_cast<qsizetype>(item->size));
            else
                file = std::make_unique<TemporaryOutput>(folder, target);
            pumpItem(
                reader->volumes, archivePath, *item, password,
                [&](const char* bytes, qint64 n) {
                    if (file)
                        file->write(bytes, n);
                    else
                        data.append(bytes, n);
                },
                [&](quint64 size) {
                    produced.store(size, std::memory_order_relaxed);
                    return stop.load(std::memory_order_relaxed);
                });
            output = std::move(file);
        } catch (...) {
            failed = true;
        }
    }
};

} // namespace

void Archive::pumpWith(const Item& item, const QByteArray& password, const Sink& sink,
                       bool progress) {
    std::function<bool(quint64)> chunkDone;
    if (progress)
        chunkDone = [&, last = quint64(0)](quint64 size) mutable {
            done_ += size - last;
            last = size;
            return reportProgress(item, size, done_);
        };
    pumpItem(*volumes_, path_, item, password, sink, chunkDone);
}

bool Archive::reportProgress(const Item& item, quint64 size, quint64 done) {
    const double percent = item.size ? 100.0 * size / item.size : 100.0;
    const double overall = total_ ? 100.0 * std::min(done, total_) / total_ : 100.0;
    return events_->fileProgress(item.name, percent) || events_->overallProgress(overall);
}

void Archive::pump(const Item& item, const Sink& sink, bool progress) {
    if (!item.encrypted)
        return pumpWith(item, {}, sink, progress);
    QByteArray password = password_;
    for (;;) {
        if (!password.isEmpty()) {
            try {
                pumpWith(item, password, sink, progress);
                password_ = password;
                return;
            } catch (const Error& e) {
                if (e.code() != ErrorCode::WrongPassword)
                    throw;
            }
        }
        QString answer = sys::fromAnsi(password);
        if (!events_->password(item.name, answer))
            throw Error::of(ErrorCode::WrongPassword, item.name);
        const QByteArray next = passwordBytes(answer);
        if (next == password) // the same answer again would ask without end
            throw Error::of(ErrorCode::WrongPassword, item.name);
        password = next;
    }
}

bool Archive::testPassword(const Item& item, const QString& password) {
    if (!item.encrypted)
        return true;
    try {
        pumpWith(
            item, passwordBytes(password), [](const char*, qint64) {}, false);
        return true;
    } catch (const Error& e) {
        if (e.code() == ErrorCode::WrongPassword || e.code() == ErrorCode::CrcError)
            return false;
        throw;
    }
}

void Archive::test(const Item& item) {
    pump(
        item, [](const char*, qint64) {}, false);
}

void Archive::testAll() {
    total_ = 0;
    done_ = 0;
    for (const Item& item : items_)
        total_ += item.size;
    for (const Item& item : items_)
        pump(
            item, [](const char*, qint64) {}, true);
}

QByteArray Archive::read(const Item& item) {
    QByteArray data;
    pump(
        item, [&data](const char* bytes, qint64 n) { data.append(bytes, n); }, false);
    return data;
}

void Archive::extract(const Item& item, const QString& targetPath) {
    if (item.link || ItemName::isUnsafe(item.name))
        throw Error::of(ErrorCode::UnsafeName, item.name);
    if (item.directory) {
        if (!QDir().mkpath(targetPath))
            throw Error::of(ErrorCode::CannotCreate, targetPath);
        return;
    }
    madeFolder_.clear();
    extractFile(item, QFile::encodeName(QFileInfo(targetPath).absoluteFilePath()), targetPath,
                false);
}

void Archive::extractFile(const Item& item, const QByteArray& targetPath, const QString& shown,
                          bool progress) {
    const QByteArray folder = targetPath.left(targetPath.lastIndexOf('/'));
    if (folder != madeFolder_) {
        if (!makeFolders(folder))
            throw Error::of(ErrorCode::CannotCreate, shown);
        madeFolder_ = folder;
    }
    TemporaryOutput output(folder, targetPath, true, shown);
    pump(
        item, [&](const char* data, qint64 n) { output.write(data, n); }, progress);
    output.commit(localSeconds(item.dosDate, item.dosTime), itemMode(item));
}

void Archive::extractAll(const QString& folder, const ExtractOptions& options) {
    const QByteArray base = QFile::encodeName(QDir(folder).absolutePath());
    const auto relativeOf = [&](const Item& item) {
        const QByteArray relative = item.fileSystemName();
        return options.usePaths ? relative : relative.mid(relative.lastIndexOf('/') + 1);
    };
    // Refusals come before anything is written, and name the item.
    ExtractTargets targets;
    for (const Item& item : items_) {
        if (item.nameless)
            continue; // never made: nothing would name it
        if (ItemName::isUnsafe(item.name))
            throw Error::of(ErrorCode::UnsafeName, item.name);
        if (item.link)
            continue;
        if (!item.directory) // nothing of theirs is read
            checkSupported(item);
        if (options.usePaths || !item.directory)
            targets.add(item, relativeOf(item));
    }
    skipped_.clear();
    links_.clear();
    madeFolder_.clear();
    std::vector<std::pair<QByteArray, mode_t>> folderModes;
    total_ = 0;
    done_ = 0;
    for (const Item& item : items_)
        total_ += item.link || item.nameless ? 0 : item.size;
    // A link already in the target folder must not carry files out of it.
    QSet<QByteArray> safeFolders; // checked to be no links
    QByteArray safeParent; // of the last item: most items share their folder with the one before
    const auto throughLink = [&](const QByteArray& relative) {
        const QByteArray parent = relative.left(std::max<qsizetype>(relative.lastIndexOf('/'), 0));
        if (!safeParent.isNull() && parent == safeParent)
            return false;
        QByteArray walked = base;
        const QList<QByteArray> parts = relative.split('/');
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            if (parts[i].isEmpty())
                continue;
            walked += '/' + parts[i];
            if (safeFolders.contains(walked))
                continue;
            struct stat status {};
            if (::lstat(walked.constData(), &status) == 0 && S_ISLNK(status.st_mode))
                return true;
            safeFolders.insert(walked);
        }
        safeParent = parent.isNull() ? QByteArray("") : parent;
        return false;
    };

    // Files are inflated and checked on worker threads ahead of their turn. This thread writes
    // the small ones from memory, in order: making many files at once in one folder only makes
    // them wait on each other in the file system. Large ones go to files on the workers. The items
    // of a split set are read here alone, as its volumes may need asking for.
    const int threads =
        options.threads > 0 ? options.threads : std::min(QThread::idealThreadCount(), 8);
    std::unique_ptr<WorkerPool<Reader>> pool;
    if (threads > 1 && volumes_->volumeCount() == 1 && items_.size() > 1)
        pool = std::make_unique<WorkerPool<Reader>>(threads);
    std::deque<std::shared_ptr<Job>> ahead;
    // Bounds on what waits: files under way or made, and the data of small ones.
    const int largeWindow = threads + 2;
    const size_t window = static_cast<size_t>(threads) * 16;
    constexpr quint64 MemoryWindow = 32 * 1024 * 1024;
    int largeAhead = 0;
    quint64 memoryAhead = 0;
    size_t next = 0;        // the next item to give the pool
    bool blocked = false;   // a link on the way: nothing after it goes ahead
    QByteArray madeForJobs; // the folder made last for a job
    const auto fill = [&](size_t from) {
        next = std::max(next, from);
        // Topped up in batches once half of what may wait is taken: a hand-over wakes the workers.
        if (!pool || blocked ||
            (!ahead.empty() && (ahead.size() > window / 2 || memoryAhead > MemoryWindow / 2)))
            return;
        std::vector<std::shared_ptr<WorkerPool<Reader>::Task>> batch;
        for (; !blocked && ahead.size() < window && next < items_.size(); ++next) {
            const Item& item = items_[next];
            if (item.link || item.nameless || item.directory)
                continue;
            const bool inMemory = item.size < ParallelItemSize;
            if (inMemory ? memoryAhead + item.size > MemoryWindow : largeAhead >= largeWindow)
                break;
            const QByteArray relative = relativeOf(item);
            if (throughLink(relative)) {
                blocked = true;
                break;
            }
            auto job = std::make_shared<Job>();
            job->archivePath = path_;
            job->item = &item;
            job->target = base + '/' + relative;
            job->folder = job->target.left(job->target.lastIndexOf('/'));
            job->password = password_;
            job->inMemory = inMemory;
            if (job->folder != madeForJobs) {
                if (!makeFolders(job->folder)) // this thread does it, and says why
                    continue;
                madeForJobs = job->folder;
            }
            if (inMemory)
                memoryAhead += item.size;
            else
                ++largeAhead;
            ahead.push_back(job);
            batch.push_back(std::move(job));
        }
        pool->submit(batch);
    };

    // Waits for the job, reporting its progress, and commits its file; false when it failed
    // (nothing of it is left).
    const auto take = [&](Job& job) {
        const Item& item = *job.item;
        if (job.inMemory)
            memoryAhead -= item.size;
        else
            --largeAhead;
        quint64 reported = 0;
        while (!pool->wait(job, std::chrono::milliseconds(50))) {
            const quint64 produced = job.produced.load(std::memory_order_relaxed);
            if (produced != reported) {
                reported = produced;
                if (reportProgress(item, produced, done_ + produced))
                    throw Error::of(ErrorCode::Cancelled);
            }
        }
        if (job.failed)
            return false;
        // Reported before it is committed, so that a cancel leaves it out as it always did.
        if (reportProgress(item, item.size, done_ + item.size))
            throw Error::of(ErrorCode::Cancelled);
        try {
            const time_t modified = localSeconds(item.dosDate, item.dosTime);
            const mode_t mode = itemMode(item);
            if (job.inMemory) {
                TemporaryOutput output(job.folder, job.target, true);
                output.write(job.data.constData(), job.data.size());
                output.commit(modified, mode);
            } else {
                job.output->commit(modified, mode);
            }
        } catch (const Error&) {
            return false;
        }
        done_ += item.size;
        return true;
    };

    for (size_t index = 0; index < items_.size(); ++index) {
        const Item& item = items_[index];
        if (item.link) { // never made, so never followed
            links_.append(item.name);
            continue;
        }
        if (item.nameless)
            continue;
        const QByteArray relative = relativeOf(item);
        const QByteArray target = base + '/' + relative;
        if (throughLink(relative))
            throw Error::of(ErrorCode::UnsafeName, item.name);
        if (item.directory) {
            if (options.usePaths && !makeFolders(target))
                throw Error::of(ErrorCode::CannotCreate, item.name + u'/');
            if (options.usePaths && item.mode)
                folderModes.emplace_back(target, item.mode);
            continue;
        }
        fill(index);
        if (!ahead.empty() && ahead.front()->item == &item) {
            const std::shared_ptr<Job> job = std::move(ahead.front());
            ahead.pop_front();
            if (take(*job))
                continue;
            // Done again here, where a failure is heard and answered; what went ahead waits.
            pool->drain();
            ahead.clear();
            largeAhead = 0;
            memoryAhead = 0;
            next = index + 1;
        }
        for (;;) {
            const quint64 doneBefore = done_;
            try {
                extractFile(item, target, item.name, true);
                break;
            } catch (const Error& e) {
                if (e.code() == ErrorCode::Cancelled)
                    throw;
                const auto action = events_->fileFailure(item.name, e.message());
                if (action == ArchiveEvents::FailureAction::Abort)
                    throw;
                done_ = doneBefore;
                if (action == ArchiveEvents::FailureAction::Ignore) {
                    skipped_.append(item.name);
                    done_ += item.size;
                    break;
                }
            }
        }
    }
    targets.verify(base);
    // Last, and the deepest first: a folder without write permission still got its files.
    for (auto folder = folderModes.rbegin(); folder != folderModes.rend(); ++folder)
        sys::setFolderMode(folder->first, folder->second);
    events_->overallProgress(100.0);
}

} // namespace zip
