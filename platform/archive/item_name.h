#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zip {

// Item names between their stored bytes and the names the program works with.
class ItemName {
public:
    // Stored bytes of a name we write: UTF-8 (flag bit 11 goes with it).
    static QByteArray encode(const QString& name);
    // The name of a stored item: UTF-8 when flag bit 11 is set, else the Unicode path extra
    // field when it matches the stored bytes, else code page 437 -- but for names written on
    // Unix (host 3 or 19) that are valid UTF-8, which is what Unix tools store there. Bytes
    // that are not the UTF-8 they are flagged as show as code page 437 too (the file is named
    // with the bytes themselves). '\' is a separator only where backslashSeparates() says so.
    static QString decode(QByteArrayView raw, quint16 flags, QByteArrayView extra, int host);
    // Whether '\' separates folders in a name stored by host: only in names written on MS-DOS
    // (host 0) that hold no '/', as Info-ZIP reads them. Elsewhere it is a character of the
    // name, which a Unix file name may hold.
    static bool backslashSeparates(QByteArrayView raw, int host);
    static QString fromCp437(QByteArrayView raw);
    static bool isUtf8(QByteArrayView raw);
    // A name that would leave the folder it is extracted into: absolute, with a drive, with a
    // ".." part, or holding a NUL.
    static bool isUnsafe(const QString& name);
    // Case-insensitive wildcard match ('*' any run, '?' one character). A mask ending in ".*"
    // also matches names without an extension, so "*.*" matches every name.
    static bool matches(const QString& name, const QString& mask);
};

} // namespace zip
