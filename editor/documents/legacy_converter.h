#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Documents of the editor's 3.x format (".cwd", ".cwb"): 1024-byte blocks of text lines with a
// line directory at each block's end, converted to RTF.

// As stored, each up to its first NUL.
struct LegacyHeader {
    QByteArray Title;  // 40 bytes
    QByteArray Date;   // 8 bytes, m/d/yy
    QByteArray Author; // 3 bytes
};

struct LegacyConversion {
    LegacyHeader Header;
    QByteArray Rtf;
};

// Converts the bytes of a legacy document. Throws sys::Error when they are not one (shorter than
// a block, or a first block whose line directory does not fit) or when the year is not a number.
LegacyConversion ConvertLegacyBytes(const QByteArray& source);

// Converts the legacy file at path; nothing for a file named exactly "GRAPH.CWD". Throws
// sys::Error when the file is missing (path + " doesn't exist."), unreadable or not a legacy
// document.
std::optional<LegacyConversion> ConvertLegacyDocument(const QString& path);
