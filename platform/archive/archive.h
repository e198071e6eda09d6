#pragma once

#include "platform/archive/item.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace zip {

class ArchiveEvents;
class VolumeReader;

struct ExtractOptions {
    bool usePaths = true; // false puts every file straight into the folder, by its file name
    int threads = 0;      // that inflate files at once; 0: one per processor, at most 8
};

// Reads a zip archive: one file or a split set (NAME.z01, NAME.z02, ..., the archive's own
// name last), stored or deflated items, classic encryption, every Zip64 form, a
// self-extractor's stub in front. Opening reads the central directory as Info-ZIP does: its
// entries, not the end record's count, say what the archive holds. Items are decrypted,
// inflated and checked against their CRC as they are read, and nothing decrypted is written
// anywhere but the file being extracted.
class Archive {
public:
    // Throws NotAZip, Damaged, CannotOpen or VolumeMissing.
    explicit Archive(const QString& path, ArchiveEvents* events = nullptr);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    QString path() const { return path_; }
    QByteArray comment() const { return comment_; }
    const std::vector<Item>& items() const { return items_; }
    int volumeCount() const;

    // The password for encrypted items; its cp1252 bytes are used.
    void setPassword(const QString& password);

    // Items whose name matches mask (see ItemName::matches) and whose hidden, system and folder
    // bits lie within attributes, in the archive's order.
    bool findFirst(const QString& mask, Item& item, quint32 attributes = AnyAttribute);
    bool findNext(Item& item);

    // Whether password opens the item: full decryption, inflation and CRC check. An item
    // that is not encrypted passes.
    bool testPassword(const Item& item, const QString& password);
    // Reads the item through and checks it; throws CrcError, WrongPassword, Unsupported ...
    void test(const Item& item);
    // Tests every item; the first failure throws.
    void testAll();
    // The item's content (for small items).
    QByteArray read(const Item& item);

    // Extracts one file item to targetPath: written under a temporary name beside it, checked
    // against its CRC, then renamed over any existing file.
    void extract(const Item& item, const QString& targetPath);
    // Extracts every item into folder. Names that would leave the folder (UnsafeName), items
    // that would land on one path (NameClash, see ExtractTargets) and methods we do not read
    // (Unsupported) are refused before anything is written; two files that the folder's file
    // system makes one are refused (NameClash) once written. Link entries are never made:
    // skippedLinks() names them; nor are items stored without a name. A failed file goes to
    // the file-failure event, named by its item; ignored ones are listed by skippedItems().
    void extractAll(const QString& folder, const ExtractOptions& options = {});
    QStringList skippedItems() const { return skipped_; }
    QStringList skippedLinks() const { return links_; }

private:
    using Sink = std::function<void(const char*, qint64)>;
    void readCentralDirectory();
    // The entries of the directory read from disk at offset.
    void parseCentralDirectory(const QByteArray& directory, quint64 prefix, quint32 disk,
                               quint64 offset);
    // Streams the item's plain bytes to sink, checking size and CRC; asks for a password
    // through the events when the current one does not open it.
    void pump(const Item& item, const Sink& sink, bool progress);
    void pumpWith(const Item& item, const QByteArray& password, const Sink& sink, bool progress);
    // A failure names shown.
    void extractFile(const Item& item, const QByteArray& targetPath, const QString& shown,
                     bool progress);
    // Tells the events how far the item (size bytes of it) and the whole (done) are; true
    // cancels.
    bool reportProgress(const Item& item, quint64 size, quint64 done);

    QString path_;
    std::unique_ptr<ArchiveEvents> ownEvents_;
    ArchiveEvents* events_;
    std::unique_ptr<VolumeReader> volumes_;
    QByteArray comment_;
    std::vector<Item> items_;
    QByteArray password_;
    QStringList skipped_;
    QStringList links_;
    QByteArray madeFolder_; // the folder extraction last made sure of
    QString findMask_;
    quint32 findAttributes_ = AnyAttribute;
    size_t findNext_ = 0;
    quint64 total_ = 0; // for overall progress
    quint64 done_ = 0;
};

} // namespace zip
