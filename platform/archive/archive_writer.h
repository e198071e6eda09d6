#pragma once

#include "platform/archive/item.h"
#include "platform/archive/piece_deflater.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace zip {

class ArchiveEvents;
class CipherWriter;
class InStream;
class VolumeWriter;

struct WriteOptions {
    QString password;       // empty: no encryption; else PKZIP classic with its cp1252 bytes
    int level = 9;          // deflate level
    quint64 volumeSize = 0; // bytes per volume of a split set (at least 64 KiB); 0: one file
    int threads = 0;        // deflating threads; 0: one per processor (same bytes either way)
};

// Which files of a folder addFiles takes.
struct FileSelection {
    QStringList masks{QStringLiteral("*.*")}; // on file names
    QStringList excludeMasks;                 // on file names, checked after masks
    QStringList excludeFolderMasks;           // on folder names: neither taken nor walked
    bool recurse = true;
    // Windows attribute bits a file or folder may carry: one with the hidden, system or
    // folder bit outside this set is left out (folders are still walked when recursing).
    quint32 attributes = AnyAttribute;
};

// Writes a new zip archive: every file deflated (level 9 by default), or stored where deflate
// does not shrink it, with a Zip64 extra field, UTF-8 names, optional classic encryption,
// optional split volumes. Nothing replaces an existing archive of the same name before close()
// has written the whole archive; an archive abandoned by an error or a cancel leaves no file
// behind.
class ArchiveWriter {
public:
    ArchiveWriter(const QString& path, const WriteOptions& options = {},
                  ArchiveEvents* events = nullptr);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Stored byte for byte; at most 65535 bytes.
    void setComment(const QByteArray& comment);

    // Adds the selected files of baseFolder, named relative to it, with their Unix modes; a
    // name that is not UTF-8 is stored as its bytes. Links are never followed: they, folders
    // that cannot be read and anything but files and folders are left out and listed by
    // skippedFiles(). A file that cannot be read goes to the file-failure event; ignored ones
    // are listed too.
    void addFiles(const QString& baseFolder, const FileSelection& selection = {});
    void addFile(const QString& filePath, const QString& itemName);
    void addDirectory(const QString& itemName, const QDateTime& modified);
    void addData(const QString& itemName, const QByteArray& data,
                 const QDateTime& modified = QDateTime::currentDateTime());

    // What was left out, each as its name and the reason in brackets.
    QStringList skippedFiles() const { return skipped_; }
    // Writes the central directory and the end records, then puts the archive in place.
    void close();
    int volumeCount() const;

private:
    struct Entry;
    // An entry not written out yet: a folder, a file whose pieces are being deflated (written
    // out piece by piece, in order) or one stored as it is read in its turn.
    struct Pending;
    // The file open for reading, with its status, or -1 when the user chose to leave it out.
    int openToRead(const QByteArray& nativePath, const QString& itemName, struct stat& status);
    void addPlanned(const QByteArray& nativePath, const QByteArray& storedName);
    void addSmall(const QByteArray& nativePath, const QByteArray& storedName, quint64 size);
    void addFolder(const QByteArray& storedName, const struct stat& status);
    void writeEntry(Entry& entry, std::unique_ptr<InStream> source, const QString& itemName,
                    quint64 expectedSize);
    void prepare(Entry& entry) const;
    Pending& beginDeflated(Entry& entry, const QString& itemName, quint64 expectedSize);
    void writeLocalHeader(Entry& entry);
    void writeOldestPiece();
    void writeHere(Pending& p);
    void writeInTurn(Pending& p, InStream& source, QByteArray piece, bool last, bool store);
    void writePiece(Pending& p, const PieceDeflater::Result& piece);
    void writeCentralDirectory();

    QString path_;
    WriteOptions options_;
    QByteArray password_;
    QByteArray comment_;
    std::unique_ptr<ArchiveEvents> ownEvents_;
    ArchiveEvents* events_;
    std::unique_ptr<VolumeWriter> volumes_;
    std::vector<Entry> entries_;
    std::deque<Pending> pending_;
    std::unique_ptr<PieceDeflater> deflater_; // after pending_: its workers stop first
    // Entries stored as they are read, waiting for their turn; each holds its first piece.
    static constexpr int DeferredLimit = 8;
    int deferred_ = 0;
    QStringList skipped_;
    quint64 planned_ = 0; // bytes the current add will read
    quint64 done_ = 0;
    bool closed_ = false;
};

} // namespace zip
