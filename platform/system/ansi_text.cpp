/*
 * Converts between cp1252 bytes and QString with one UTF-16 unit per byte. Bytes outside
 * 0x80..0x9F become the same code point, and bytes in that range go through a 32-entry table.
 * Encoding reverses this and searches the table only for code points outside both direct ranges.
 */
#include "platform/system/ansi_text.h"

#include <array>

namespace sys {
namespace {

// 0x80..0x9F; the undefined bytes keep their C1 code point.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t decode(unsigned char b) {
    return (b >= 0x80 && b <= 0x9F) ? kHigh[b - 0x80] : char16_t(b);
}

} // namespace

QString fromAnsi(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(decode(static_cast<unsigned char>(bytes[i])));
    return out;
}

QString fromAnsi(char byte) {
    return QString(QChar(decode(static_cast<unsigned char>(byte))));
}

int ansiByte(QChar c) {
    const char16_t u = c.unicode();
    // For example, U+00E9 returns 0xE9 without searching the table.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return 0x80 + i;
    return -1;
}

QByteArray toAnsi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int b = ansiByte(c);
        // Exactly one byte is written per QChar, so the output length equals the input length.
        out.append(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

} // namespace sys
