/*
 * Writes a zip archive, split into volumes when a volume size is set, from walked folders, single
 * files, named folders and in-memory data. Each entry goes out as a local header whose sizes point
 * to a Zip64 extra, then its data, stored or deflated in pieces by the PieceDeflater workers, then
 * a data descriptor holding CRC and sizes, so nothing already written is revisited. Entries wait
 * in pending_ in the order they were added, and writeOldestPiece writes the front one as the
 * deflater's queue fills, so output keeps that order while workers run ahead. Finished entries
 * collect in entries_. close() drains pending_, writes the central directory and the Zip64 end,
 * locator and end records, then commits the volumes; any entry added after it throws.
 */
#include "platform/archive/archive_writer.h"

#include "platform/archive/archive_events.h"
#include "platform/archive/cipher_stream.h"
#include "platform/archive/item_name.h"
#include "platform/archive/piece_deflater.h"
#include "platform/archive/volume_writer.h"
#include "platform/archive/zip_error.h"
#include "platform/archive/zip_record.h"
#include "platform/system/ansi_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace zip {

namespace {

// Written in every local and central header, since each entry carries a Zip64 extra field.
constexpr quint16 VersionNeeded = 45;            // Zip64
constexpr quint16 VersionMadeBy = (3 << 8) | 45; // Unix, so links and modes have a meaning
constexpr quint16 FlagEncrypted = 0x0001;
constexpr quint16 FlagMaximum = 0x0002;
constexpr quint16 FlagDescriptor = 0x0008;
constexpr quint16 FlagUtf8 = 0x0800;
// Written in the 32-bit size and offset fields so that readers take the values from the Zip64
// extra instead.
constexpr quint32 Max32 = 0xFFFFFFFFu;
constexpr quint16 Max16 = 0xFFFF;

// A file read through its descriptor: one read for a small file, no buffering of our own.
class FileStream : public InStream {
public:
    // Takes ownership of fd: the destructor closes it, so the caller must not close it as well.
    FileStream(int fd, const QString& path) : fd_(fd), path_(path) {}
    ~FileStream() override { ::close(fd_); }
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Loops until size bytes are read or the file ends, retrying reads a signal interrupted; the
    // short count at the end tells readPiece that this is the last piece. Once ended, later calls
    // return 0 without reading again.
    qint64 read(char* data, qint64 size) override {
        qint64 done = 0;
        while (done < size && !ended_) {
            const ssize_t n = ::read(fd_, data + done, static_cast<size_t>(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw Error::of(ErrorCode::CannotOpen, path_);
            done += n;
            // A regular file gives less than asked only at its end.
            ended_ = n == 0 || done < size;
        }
        return done;
    }

private:
    int fd_;
    QString path_;
    bool ended_ = false;
};

// Derives attribute bits from Unix status. For example, "a/.cfg" with mode 0444 gives ArchiveBit,
// Hidden (its last path part starts with a dot) and ReadOnly (the owner cannot write).
quint32 attributesOf(const QByteArray& name, const struct stat& status) {
    quint32 attributes = S_ISDIR(status.st_mode) ? Directory : ArchiveBit;
    if (name.mid(name.lastIndexOf('/') + 1).startsWith('.'))
        attributes |= Hidden;
    if (!(status.st_mode & S_IWUSR))
        attributes |= ReadOnly;
    return attributes;
}

// The Unix mode in the high half, so that a restore gives each file and folder its own again.
quint32 externalAttributes(const QByteArray& name, const struct stat& status) {
    // A regular file with mode 0644 gives 0x81A4 in the upper 16 bits, with the attribute bits in
    // the lower ones.
    return (static_cast<quint32>(status.st_mode & (S_IFMT | 07777)) << 16) |
           attributesOf(name, status);
}

// A stored name as the user reads it; bytes that are not UTF-8 show as replacement marks.
QString displayName(const QByteArray& name) {
    return QString::fromUtf8(name);
}

// The names in folder, sorted by their bytes; false when it cannot be read.
bool listFolder(const QByteArray& folder, std::vector<QByteArray>& names) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    // readdir returns null both at the end and on failure; errno is cleared first so that the two
    // can be told apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    // Sorting makes the archive's order independent of the order the directory lists its names in.
    std::sort(names.begin(), names.end());
    return complete;
}

// A piece of an entry's data; last: it ends the data.
QByteArray readPiece(InStream& source, bool& last) {
    QByteArray piece(PieceDeflater::PieceSize, Qt::Uninitialized);
    // A negative count from the source is treated as nothing read.
    const qint64 n = std::max<qint64>(0, source.read(piece.data(), piece.size()));
    last = n < piece.size(); // sources fill the buffer until their end
    piece.truncate(n);
    return piece;
}

// Refuses an entry only for a Hidden, System or Directory bit that allowed lacks; other bits never
// matter. For example, a hidden file against allowed = Directory is refused.
bool admitted(quint32 attributes, quint32 allowed) {
    return (attributes & (Hidden | System | Directory) & ~allowed) == 0;
}

bool matchesAny(const QString& name, const QStringList& masks) {
    for (const QString& mask : masks)
        if (ItemName::matches(name, mask))
            return true;
    return false;
}

} // namespace

// Everything the central directory needs about one entry, filled in as the entry is written and
// kept in entries_ until close.
struct ArchiveWriter::Entry {
    QByteArray name;
    quint16 flags = 0;
    quint16 method = 0;
    quint16 dosDate = 0;
    quint16 dosTime = 0;
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
    // Volume and offset of the local header, taken just before the header is written.
    VolumePosition position;
    quint32 externalAttributes = 0;

    // A file's date and Unix mode; returns its size.
    quint64 describe(const struct stat& status) {
        toDosDateTime(status.st_mtime, dosDate, dosTime);
        externalAttributes = zip::externalAttributes(name, status);
        return static_cast<quint64>(status.st_size);
    }
};

// Entries go out in the order they were added, folders (no pieces) among the files.
struct ArchiveWriter::Pending {
    Entry entry;
    QString itemName;
    QByteArray nativePath; // of a small file that the workers read
    // Of an entry that does not shrink: stored as it is read, in its turn.
    std::unique_ptr<InStream> source;
    QByteArray head; // its first piece, read to choose
    bool headIsLast = false;
    // The size the file had when listed or opened; it only scales the per-file percent and does
    // not limit the data.
    quint64 expectedSize = 0;
    int pieces = 0;        // given to the deflater
    int written = 0;       // written out
    bool complete = false; // its last piece is among the pieces
    quint64 before = 0;    // bytes written before its data
    // Running CRC of the plain data, combined piece by piece.
    uLong crc = 0;
    // Made only for an encrypted entry, at its first written piece, writing through to the
    // volumes.
    std::unique_ptr<CipherWriter> cipher;
};

ArchiveWriter::ArchiveWriter(const QString& path, const WriteOptions& options,
                             ArchiveEvents* events)
    : path_(QFileInfo(path).absoluteFilePath()), options_(options),
      password_(passwordBytes(options.password)),
      ownEvents_(events ? nullptr : std::make_unique<ArchiveEvents>()),
      events_(events ? events : ownEvents_.get()),
      volumes_(std::make_unique<VolumeWriter>(path_, options.volumeSize, *events_)) {
    // A split archive starts its first volume with the split marker signature.
    if (options_.volumeSize > 0) {
        const QByteArray marker = RecordWriter().u32(sig::SplitMarker).data();
        volumes_->write(marker.constData(), marker.size());
    }
}

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::setComment(const QByteArray& comment) {
    // The end record stores the comment length in 16 bits, so 65535 bytes is the most it can hold.
    if (comment.size() > Max16)
        throw Error(ErrorCode::CannotCreate, QStringLiteral("The archive comment is too long."));
    comment_ = comment;
}

int ArchiveWriter::volumeCount() const {
    return volumes_->volumeCount();
}

// Walks baseFolder first, building the whole plan and the total size, then adds the planned
// entries in order, with planned_ holding the total while they are added as the base for overall
// progress.
void ArchiveWriter::addFiles(const QString& baseFolder, const FileSelection& selection) {
    struct Planned {
        QByteArray path; // native
        QByteArray name; // stored bytes, relative to the base folder
        struct stat status;
    };
    std::vector<Planned> plan;
    quint64 total = 0;
    const QByteArray self = QFile::encodeName(path_);
    const auto leaveOut = [this](const QByteArray& name, const char* why) {
        skipped_.append(QStringLiteral("%1 (%2)").arg(displayName(name), QLatin1String(why)));
    };
    // Raw bytes throughout: a name that is not UTF-8 is still a file of the practice.
    std::function<void(const QByteArray&, const QByteArray&)> walk = [&](const QByteArray& folder,
                                                                         const QByteArray& prefix) {
        std::vector<QByteArray> names;
        // Only an unreadable base folder is fatal; a subfolder that cannot be read is noted in
        // skipped_ and left out.
        if (!listFolder(folder, names)) {
            if (prefix.isEmpty())
                throw Error::of(ErrorCode::CannotOpen, baseFolder);
            leaveOut(prefix, "a folder that cannot be read");
            return;
        }
        // Subfolders are gathered and walked after this folder's files, so a folder's files come
        // before its subfolders in the archive.
        std::vector<Planned> folders;
        for (const QByteArray& fileName : names) {
            Planned entry{folder + '/' + fileName, prefix + fileName, {}};
            const QString shown = displayName(fileName);
            // The masks are matched against the file's own name, not its path relative to the base
            // folder.
            const bool selected =
                matchesAny(shown, selection.masks) && !matchesAny(shown, selection.excludeMasks);
            // lstat, so a link is seen as a link and never followed; only a selected name that
            // fails here is reported.
            if (::lstat(entry.path.constData(), &entry.status) != 0) {
                if (selected)
                    leaveOut(entry.name, "cannot be read");
                continue;
            }
            const quint32 attributes = attributesOf(fileName, entry.status);
            // Folders are recursed into whatever the file masks say; only recurse and
            // excludeFolderMasks decide.
            if (S_ISDIR(entry.status.st_mode)) {
                if (selection.recurse && !matchesAny(shown, selection.excludeFolderMasks))
                    folders.push_back(std::move(entry));
            } else if (!selected || !admitted(attributes, selection.attributes)) {
                // Unselected or attribute-refused files are dropped without a note; only selected
                // ones are reported as skipped.
                continue;
            } else if (S_ISLNK(entry.status.st_mode)) {
                leaveOut(entry.name, "a link, not followed");
            } else if (!S_ISREG(entry.status.st_mode)) {
                leaveOut(entry.name, "not a regular file");
            } else if (entry.path != self &&
                       !(entry.path.startsWith(self + '.') && entry.path.endsWith(".tmp"))) {
                // Never the archive being written, nor its volumes under way.
                total += static_cast<quint64>(entry.status.st_size);
                // total counts only files that will be stored, as the base for overall progress.
                plan.push_back(std::move(entry));
            }
        }
        // A folder gets its own entry only if its attributes are admitted, but it is walked either
        // way, so its files can be stored without it.
        for (Planned& entry : folders) {
            const QByteArray name = entry.name;
            const QByteArray path = entry.path;
            if (admitted(attributesOf(name, entry.status), selection.attributes))
                plan.push_back(std::move(entry));
            walk(path, name + '/');
        }
    };
    const QString root = QDir(baseFolder).absolutePath();
    if (!QFileInfo(root).isDir())
        throw Error::of(ErrorCode::CannotOpen, baseFolder);
    walk(QFile::encodeName(root), QByteArray());
    planned_ = total;
    done_ = 0;
    // Folders get a bare entry, files under WholeFileLimit go whole to the workers, and larger
    // ones are streamed from this thread.
    for (const Planned& p : plan) {
        if (S_ISDIR(p.status.st_mode))
            addFolder(p.name, p.status);
        else if (p.status.st_size < PieceDeflater::WholeFileLimit)
            addSmall(p.path, p.name, static_cast<quint64>(p.status.st_size));
        else
            addPlanned(p.path, p.name);
    }
    planned_ = 0;
}

// The overall base is this one file's size as seen now; the data then goes through addPlanned.
void ArchiveWriter::addFile(const QString& filePath, const QString& itemName) {
    planned_ = static_cast<quint64>(QFileInfo(filePath).size());
    done_ = 0;
    addPlanned(QFile::encodeName(filePath), ItemName::encode(itemName));
    planned_ = 0;
}

// Retries after EINTR and whenever fileFailure answers Retry; Ignore records the item in skipped_
// and returns -1, Abort throws. On success, status comes from openListedFile for the file just
// opened.
int ArchiveWriter::openToRead(const QByteArray& nativePath, const QString& itemName,
                              struct stat& status) {
    int fd = -1;
    while ((fd = openListedFile(nativePath, status)) < 0) {
        if (errno == EINTR)
            continue;
        const QString filePath = QFile::decodeName(nativePath);
        const QString message = Error::of(ErrorCode::CannotOpen, filePath).message();
        const auto action = events_->fileFailure(itemName, message);
        if (action == ArchiveEvents::FailureAction::Ignore) {
            skipped_.append(itemName + QStringLiteral(" (cannot be read)"));
            return -1;
        }
        if (action == ArchiveEvents::FailureAction::Abort)
            throw Error::of(ErrorCode::CannotOpen, filePath);
    }
    return fd;
}

// A file that cannot be opened and is ignored adds no entry; its date, mode and size come from the
// status of the opened file.
void ArchiveWriter::addPlanned(const QByteArray& nativePath, const QByteArray& storedName) {
    const QString itemName = displayName(storedName);
    struct stat status {};
    const int fd = openToRead(nativePath, itemName, status);
    if (fd < 0)
        return;
    auto source = std::make_unique<FileStream>(fd, QFile::decodeName(nativePath));
    Entry entry;
    entry.name = storedName;
    const quint64 size = entry.describe(status);
    writeEntry(entry, std::move(source), itemName, size);
}

// Opened, read and deflated on the workers; the entry's details come from the file they read.
void ArchiveWriter::addSmall(const QByteArray& nativePath, const QByteArray& storedName,
                             quint64 size) {
    Entry entry;
    entry.name = storedName;
    Pending& added = beginDeflated(entry, displayName(storedName), size);
    added.nativePath = nativePath;
    deflater_->submitFile(nativePath, static_cast<qint64>(size));
    // A whole file counts as a single piece, already complete, so the entry ends when that one
    // result is written.
    added.pieces = 1;
    added.complete = true;
    // Writing the oldest pending piece whenever the deflater is full limits how much waits in
    // memory and keeps output in order.
    while (deflater_->full())
        writeOldestPiece();
}

// A folder entry never goes through beginDeflated: method 0, size 0, no descriptor flag, only its
// header is written.
void ArchiveWriter::addFolder(const QByteArray& storedName, const struct stat& status) {
    Entry entry;
    entry.name = storedName + '/';
    toDosDateTime(status.st_mtime, entry.dosDate, entry.dosTime);
    entry.externalAttributes = externalAttributes(storedName, status);
    writeEntry(entry, nullptr, displayName(storedName), 0);
}

void ArchiveWriter::addDirectory(const QString& itemName, const QDateTime& modified) {
    Entry entry;
    entry.name = ItemName::encode(itemName) + '/';
    toDosDateTime(modified, entry.dosDate, entry.dosTime);
    // Mode 040755, a directory readable by everyone, together with the folder bit.
    entry.externalAttributes = (040755u << 16) | Directory;
    writeEntry(entry, nullptr, itemName, 0);
}

void ArchiveWriter::addData(const QString& itemName, const QByteArray& data,
                            const QDateTime& modified) {
    Entry entry;
    entry.name = ItemName::encode(itemName);
    toDosDateTime(modified, entry.dosDate, entry.dosTime);
    // Mode 0100644, a regular file readable by everyone, together with the archive bit.
    entry.externalAttributes = (0100644u << 16) | ArchiveBit;
    planned_ = static_cast<quint64>(data.size());
    done_ = 0;
    writeEntry(entry, std::make_unique<BytesInStream>(data), itemName,
               static_cast<quint64>(data.size()));
    planned_ = 0;
}

void ArchiveWriter::writeEntry(Entry& entry, std::unique_ptr<InStream> source,
                               const QString& itemName, quint64 expectedSize) {
    // A null source means a folder: nothing to deflate, but it still waits in pending_ behind
    // earlier entries.
    if (!source) {
        prepare(entry);
        Pending& added = pending_.emplace_back();
        added.entry = entry;
        added.itemName = itemName;
        added.complete = true;
        if (pending_.size() == 1) // nothing before it to wait for
            writeOldestPiece();
        return;
    }
    Pending& added = beginDeflated(entry, itemName, expectedSize);
    // Read on this thread, in order; the pieces are deflated by the workers meanwhile.
    QByteArray dictionary;
    for (bool last = false; !last;) {
        QByteArray piece = readPiece(*source, last);
        // Only the first piece decides: an entry whose first piece does not shrink is stored
        // whole, otherwise every piece is deflated.
        if (added.pieces == 0 && !deflater_->worthDeflating(piece)) {
            // Stored, it is read when its turn comes: read ahead, it would fill the room
            // that keeps the workers busy on what follows it.
            added.head = std::move(piece);
            added.headIsLast = last;
            added.source = std::move(source);
            added.complete = true;
            // deferred_ counts stored entries still holding an open source; past DeferredLimit the
            // front is written until the count falls back.
            ++deferred_;
            while (deferred_ > DeferredLimit || deflater_->full())
                writeOldestPiece();
            return;
        }
        // The last DictionarySize bytes of each piece prime the next piece's deflation so it can
        // refer back to earlier data; after the last piece none is needed.
        QByteArray next = last ? QByteArray() : piece.right(PieceDeflater::DictionarySize);
        deflater_->submit(std::move(piece), std::move(dictionary), last);
        ++added.pieces;
        added.complete = last;
        dictionary = std::move(next);
        while (deflater_->full())
            writeOldestPiece();
    }
}

// Each entry passes through here, so adding anything after close throws.
void ArchiveWriter::prepare(Entry& entry) const {
    if (closed_)
        throw Error(ErrorCode::CannotCreate, QStringLiteral("The archive is already closed."));
    // Names that are not UTF-8 go as they are, without the flag, and come back byte for byte.
    entry.flags = ItemName::isUtf8(entry.name) ? FlagUtf8 : 0;
}

ArchiveWriter::Pending& ArchiveWriter::beginDeflated(Entry& entry, const QString& itemName,
                                                     quint64 expectedSize) {
    prepare(entry);
    // Sizes and CRC follow the data in a descriptor, so the stack never seeks back.
    entry.flags |= FlagDescriptor | FlagMaximum;
    // Method 8 (deflate) for now; writePiece switches to 0 if the first result comes back stored.
    entry.method = 8;
    if (!password_.isEmpty())
        entry.flags |= FlagEncrypted;
    // The deflater and its workers are made at the first entry that has data.
    if (!deflater_)
        deflater_ = std::make_unique<PieceDeflater>(options_.level, options_.threads);
    Pending& added = pending_.emplace_back();
    added.entry = entry;
    added.itemName = itemName;
    added.expectedSize = expectedSize;
    return added;
}

// CRC is written as 0 and both 32-bit sizes as Max32, followed by a Zip64 extra of two zero 64-bit
// sizes (4 + 16 = 20 bytes); the real values follow in the data descriptor.
void ArchiveWriter::writeLocalHeader(Entry& entry) {
    RecordWriter local;
    local.u32(sig::LocalHeader)
        .u16(VersionNeeded)
        .u16(entry.flags)
        .u16(entry.method)
        .u16(entry.dosTime)
        .u16(entry.dosDate)
        .u32(0)
        .u32(Max32)
        .u32(Max32)
        .u16(static_cast<quint16>(entry.name.size()))
        .u16(20)
        .bytes(entry.name)
        .u16(sig::Zip64Extra)
        .u16(16)
        .u64(0)
        .u64(0);
    // The position is taken after keepTogether, so it is where the header is actually written.
    volumes_->keepTogether(local.data().size());
    entry.position = volumes_->position();
    volumes_->write(local.data().constData(), local.data().size());
}

// Moves the front of pending_ on by one step: a deferred stored entry is written whole, a folder
// gets its header, otherwise the deflater's next result is applied to the front entry.
void ArchiveWriter::writeOldestPiece() {
    Pending& p = pending_.front();
    if (p.source) {
        --deferred_;
        // Moving the source out clears p.source, and the local keeps the stream alive until
        // writeInTurn returns, after p has already been popped.
        const std::unique_ptr<InStream> source = std::move(p.source);
        writeInTurn(p, *source, std::move(p.head), p.headIsLast, true);
        return;
    }
    if (p.pieces == 0) { // a folder
        writeLocalHeader(p.entry);
        if (events_->fileProgress(p.itemName, 100.0))
            throw Error::of(ErrorCode::Cancelled);
        entries_.push_back(p.entry);
        pending_.pop_front();
        return;
    }
    const PieceDeflater::Result piece = deflater_->take();
    // A small file the workers read: its status arrives with the result, and if they could not
    // read it whole it is read again here.
    if (!p.nativePath.isEmpty()) {
        if (!piece.read) {
            writeHere(p);
            return;
        }
        p.expectedSize = p.entry.describe(piece.status);
    }
    writePiece(p, piece);
}

// A small file that the workers could not read whole is read here in its turn, with the
// questions any file gets: since it was listed it may have gone, grown or become a link.
void ArchiveWriter::writeHere(Pending& p) {
    struct stat status {};
    const int fd = openToRead(p.nativePath, p.itemName, status);
    // When ignored, the entry is dropped before anything of it has been written.
    if (fd < 0) {
        pending_.pop_front();
        return;
    }
    FileStream source(fd, QFile::decodeName(p.nativePath));
    p.expectedSize = p.entry.describe(status);
    bool last = false;
    QByteArray piece = readPiece(source, last);
    writeInTurn(p, source, std::move(piece), last, false);
}

// Reads and writes the rest of an entry on this thread, its first piece read already.
void ArchiveWriter::writeInTurn(Pending& p, InStream& source, QByteArray piece, bool last,
                                bool store) {
    // pieces restarts at 0 and counts up along with written, so the entry completes when its last
    // piece is written.
    p.pieces = 0;
    QByteArray dictionary;
    for (;;) {
        // Stored pieces and the last piece need no dictionary for what follows.
        QByteArray next = last || store ? QByteArray() : piece.right(PieceDeflater::DictionarySize);
        ++p.pieces;
        p.complete = last;
        writePiece(p, store
                          ? PieceDeflater::stored(std::move(piece))
                          : deflater_->deflateHere(std::move(piece), std::move(dictionary), last));
        if (last)
            return; // p is written and gone
        dictionary = std::move(next);
        piece = readPiece(source, last);
    }
}

void ArchiveWriter::writePiece(Pending& p, const PieceDeflater::Result& piece) {
    Entry& entry = p.entry;
    // The first result decides the entry's method and writes its header.
    if (p.written == 0) {
        if (piece.stored) { // as zip does with data that does not shrink
            entry.method = 0;
            entry.flags &= ~FlagMaximum;
        }
        writeLocalHeader(entry);
        // Taken after the header, so compressedSize below counts everything written for the data,
        // cipher output included.
        p.before = volumes_->written();
        if (entry.flags & FlagEncrypted) // with a descriptor the check byte comes from the time
            p.cipher = std::make_unique<CipherWriter>(*volumes_, password_,
                                                      static_cast<quint8>(entry.dosTime >> 8));
        // The empty CRC is the starting value that the pieces' CRCs are combined onto.
        p.crc = crc32(0, nullptr, 0);
    }
    OutStream& out = p.cipher ? static_cast<OutStream&>(*p.cipher) : *volumes_;
    out.write(piece.data.constData(), piece.data.size());
    // crc32_combine joins the piece's own CRC using its plain length, so pieces deflated on
    // different threads need no shared CRC state.
    p.crc = crc32_combine(p.crc, piece.crc, piece.inputSize);
    ++p.written;
    entry.size += static_cast<quint64>(piece.inputSize);
    done_ += static_cast<quint64>(piece.inputSize);
    // Both percents are capped at 100, and a zero base shows 100; for example, planned_ of 1000
    // with done_ of 1200, after a file grew, gives 100.
    const double overall = planned_ ? 100.0 * std::min(done_, planned_) / planned_ : 100.0;
    const double percent =
        p.expectedSize ? 100.0 * std::min(entry.size, p.expectedSize) / p.expectedSize : 100.0;
    if (events_->fileProgress(p.itemName, percent) || events_->overallProgress(overall))
        throw Error::of(ErrorCode::Cancelled);
    // Finished only once the last piece has been handed over and every handed piece is written.
    if (!p.complete || p.written < p.pieces)
        return;

    entry.crc = static_cast<quint32>(p.crc);
    entry.compressedSize = volumes_->written() - p.before;
    RecordWriter descriptor;
    // Signature, CRC, then compressed and plain sizes in 64 bits, matching the Zip64 extra in the
    // local header.
    descriptor.u32(sig::DataDescriptor).u32(entry.crc).u64(entry.compressedSize).u64(entry.size);
    volumes_->keepTogether(descriptor.data().size());
    volumes_->write(descriptor.data().constData(), descriptor.data().size());
    if (events_->fileProgress(p.itemName, 100.0))
        throw Error::of(ErrorCode::Cancelled);
    entries_.push_back(entry);
    pending_.pop_front();
}

void ArchiveWriter::writeCentralDirectory() {
    VolumePosition start = volumes_->position();
    std::map<quint32, quint64> recordsOnDisk;
    quint64 size = 0;
    for (const Entry& entry : entries_) {
        // A disk number of 65535 or more does not fit the 16-bit field: Max16 goes there and the
        // number becomes a fourth Zip64 value, growing the extra from 24 to 28 bytes.
        const bool bigDisk = entry.position.disk >= Max16;
        RecordWriter header;
        header.u32(sig::CentralHeader)
            .u16(VersionMadeBy)
            .u16(VersionNeeded)
            .u16(entry.flags)
            .u16(entry.method)
            .u16(entry.dosTime)
            .u16(entry.dosDate)
            .u32(entry.crc)
            .u32(Max32)
            .u32(Max32)
            .u16(static_cast<quint16>(entry.name.size()))
            .u16(bigDisk ? 32 : 28)
            .u16(0)
            .u16(bigDisk ? Max16 : static_cast<quint16>(entry.position.disk))
            .u16(0)
            .u32(entry.externalAttributes)
            .u32(Max32)
            .bytes(entry.name)
            .u16(sig::Zip64Extra)
            .u16(bigDisk ? 28 : 24)
            .u64(entry.size)
            .u64(entry.compressedSize)
            .u64(entry.position.offset);
        if (bigDisk)
            header.u32(entry.position.disk);
        const QByteArray& bytes = header.data();
        volumes_->keepTogether(bytes.size());
        // start is taken again at the first record, after keepTogether, so it marks where the
        // directory really begins.
        if (recordsOnDisk.empty())
            start = volumes_->position();
        // Records are counted per volume for the end record's count on its own disk.
        ++recordsOnDisk[volumes_->position().disk];
        volumes_->write(bytes.constData(), bytes.size());
        size += static_cast<quint64>(bytes.size());
    }

    const quint64 count = entries_.size();
    constexpr qint64 Zip64EndSize = 56;
    constexpr qint64 LocatorSize = 20;
    constexpr qint64 EndSize = 22;
    // The Zip64 end record, locator, end record and comment are kept together on one volume.
    volumes_->keepTogether(Zip64EndSize + LocatorSize + EndSize + comment_.size());
    const VolumePosition endAt = volumes_->position();
    // With no entries the directory is empty and begins where the end records do.
    if (recordsOnDisk.empty())
        start = endAt;
    const quint64 onLastDisk = recordsOnDisk.count(endAt.disk) ? recordsOnDisk[endAt.disk] : 0;

    // The Zip64 end record's size field excludes its signature and the field itself, hence 56 -
    // 12; the locator's volume total is endAt.disk + 1 since volumes count from 0; the end record
    // clamps each field at its maximum.
    RecordWriter tail;
    tail.u32(sig::Zip64End)
        .u64(Zip64EndSize - 12)
        .u16(VersionMadeBy)
        .u16(VersionNeeded)
        .u32(endAt.disk)
        .u32(start.disk)
        .u64(onLastDisk)
        .u64(count)
        .u64(size)
        .u64(start.offset)
        .u32(sig::Zip64Locator)
        .u32(endAt.disk)
        .u64(endAt.offset)
        .u32(endAt.disk + 1)
        .u32(sig::End)
        .u16(static_cast<quint16>(std::min<quint32>(endAt.disk, Max16)))
        .u16(static_cast<quint16>(std::min<quint32>(start.disk, Max16)))
        .u16(static_cast<quint16>(std::min<quint64>(onLastDisk, Max16)))
        .u16(static_cast<quint16>(std::min<quint64>(count, Max16)))
        .u32(static_cast<quint32>(std::min<quint64>(size, Max32)))
        .u32(static_cast<quint32>(std::min<quint64>(start.offset, Max32)))
        .u16(static_cast<quint16>(comment_.size()))
        .bytes(comment_);
    volumes_->write(tail.data().constData(), tail.data().size());
}

// A second call does nothing; otherwise pending_ is drained in order before the directory is
// written and the volumes committed.
void ArchiveWriter::close() {
    if (closed_)
        return;
    while (!pending_.empty())
        writeOldestPiece();
    writeCentralDirectory();
    // A split archive that fit in one volume has its leading marker rewritten as the single-split
    // marker.
    if (options_.volumeSize > 0 && volumes_->volumeCount() == 1)
        volumes_->overwriteStart(RecordWriter().u32(sig::SingleSplitMarker).data());
    volumes_->commit();
    closed_ = true;
}

} // namespace zip
