#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace zip {

// Windows file attribute bits, the language of attribute sets and item attributes.
enum Attribute : quint32 {
    ReadOnly = 0x01,
    Hidden = 0x02,
    System = 0x04,
    Directory = 0x10,
    ArchiveBit = 0x20,
    Normal = 0x80,
    Compressed = 0x800,
    NotContentIndexed = 0x2000,
    AnyAttribute = 0xFFFFFFFF,
};

// One entry of an archive as the central directory describes it.
struct Item {
    QString name; // stored path, '/' between folders, no trailing '/'
    // The stored bytes of a name that is not UTF-8 where it should be, flagged as UTF-8 or
    // written on Unix (name then shows them as code page 437): extraction names the file with
    // these bytes, so it comes back as it was, and two such names stay two files.
    QByteArray rawName;
    bool directory = false; // its stored name ends in '/'
    bool link = false;      // a symbolic link entry (never extracted)
    bool nameless = false;  // stored without a name (never extracted)
    bool encrypted = false;
    quint16 dosDate = 0;
    quint16 dosTime = 0;
    quint64 size = 0;           // uncompressed
    quint64 compressedSize = 0; // including an encryption header
    quint32 crc = 0;
    quint32 attributes = 0; // Windows attribute bits
    quint32 mode = 0;       // Unix permission bits when the archive records them, else 0
    quint16 flags = 0;
    quint16 method = 0;
    quint32 disk = 0;   // volume (0 = first) that holds the local header
    quint64 offset = 0; // of the local header within that volume
    int index = 0;      // position in the central directory

    // The path to extract the item to, relative and in the file system's bytes.
    QByteArray fileSystemName() const;
    // The stored DOS date and time as local time.
    QDateTime modified() const;
};

// A local time as DOS date and time (two-second steps; before 1980 becomes 1 January 1980).
void toDosDateTime(const QDateTime& time, quint16& dosDate, quint16& dosTime);
// The same for seconds since the epoch, without consulting the zone file each time.
void toDosDateTime(qint64 secondsSinceEpoch, quint16& dosDate, quint16& dosTime);

} // namespace zip
