/*
 * Turns stored name bytes into QStrings and names into UTF-8, checks names for paths that would
 * leave the extraction folder, and matches names against wildcard masks. decode() falls back on
 * isUtf8() and fromCp437(), then applies the backslash rule last, to whichever text it chose,
 * judging it on the raw bytes.
 */
#include "platform/archive/item_name.h"

#include "platform/archive/zip_record.h"

#include <QStringDecoder>
#include <QStringList>
#include <zlib.h>

namespace zip {

namespace {

// Code page 437, bytes 0x80 to 0xFF.
constexpr char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr quint16 Utf8Flag = 0x0800;

// Case folding is per QChar. On a mismatch after a '*', the star takes one more name character and
// matching resumes: for "abcd" against "a*d" the star takes nothing, then "b", then "bc", and the
// final 'd' matches.
bool wildcard(QStringView name, QStringView mask) {
    // Iterative match with one backtrack point for the last '*'.
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() &&
            (mask[m] == u'?' || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end of the mask match the empty rest of the name, so "ab" matches "ab**".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

} // namespace

QByteArray ItemName::encode(const QString& name) {
    return name.toUtf8();
}

bool ItemName::isUtf8(QByteArrayView raw) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(raw);
    return !decoder.hasError();
}

QString ItemName::fromCp437(QByteArrayView raw) {
    QString out;
    out.reserve(raw.size());
    // Each byte becomes one QChar, so the name keeps the byte count: ASCII maps to itself, and
    // bytes from 0x80 come from the table.
    for (char c : raw) {
        const auto b = static_cast<quint8>(c);
        out.append(b < 0x80 ? QChar(b) : QChar(Cp437High[b - 0x80]));
    }
    return out;
}

QString ItemName::decode(QByteArrayView raw, quint16 flags, QByteArrayView extra, int host) {
    QString name;
    bool found = false;
    const QByteArrayView unicode = findExtraField(extra, sig::UnicodePathExtra, &found);
    if (flags & Utf8Flag) {
        name = isUtf8(raw) ? QString::fromUtf8(raw) : fromCp437(raw);
    } else if (found && unicode.size() >= 5 && unicode[0] == 1) {
        RecordReader r(unicode.sliced(1));
        const quint32 crc = r.u32();
        const auto actual = static_cast<quint32>(
            crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())));
        name = crc == actual ? QString::fromUtf8(unicode.sliced(5)) : fromCp437(raw);
    } else if ((host == 3 || host == 19) && isUtf8(raw)) {
        name = QString::fromUtf8(raw);
    } else {
        name = fromCp437(raw);
    }
    if (backslashSeparates(raw, host))
        name.replace(u'\\', u'/');
    return name;
}

bool ItemName::backslashSeparates(QByteArrayView raw, int host) {
    return host == 0 && !raw.contains('/');
}

bool ItemName::isUnsafe(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(QChar(0)))
        return true;
    // A letter followed by ':' counts as a drive, as in "C:/x".
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter())
        return true;
    // Only whole '/'-separated parts equal to ".." count, so "a..b" and "..." pass.
    const QStringList parts = name.split(u'/');
    return parts.contains(QStringLiteral(".."));
}

bool ItemName::matches(const QString& name, const QString& mask) {
    if (wildcard(name, mask))
        return true;
    // For "*.*", "README" fails the first match, but it has no '.', so it is tried against "*" and
    // matches.
    return mask.endsWith(QStringLiteral(".*")) && !name.contains(u'.') &&
           wildcard(name, QStringView(mask).chopped(2));
}

} // namespace zip
