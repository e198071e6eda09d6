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
    // Unix (host 3 or 19) that are valid UTF-8, which is what Unix tools store there. '\'
    // counts as a separator; the result uses '/'.
    static QString decode(QByteArrayView raw, quint16 flags, QByteArrayView extra, int host);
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
