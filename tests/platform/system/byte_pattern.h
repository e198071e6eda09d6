#pragma once

#include <QByteArray>

// Bytes of every value in an order that shows shifts and truncation.
inline QByteArray bytePattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}
