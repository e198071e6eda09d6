#pragma once

#include "platform/archive/archive.h"
#include "platform/archive/classic_cipher.h"

#include <QFile>
#include <array>

// Whether a password gets past the check byte of an encrypted item, as readers test it (against
// the CRC's top byte or the time's): a wrong one does about one time in 128, and then only the
// item's data read through tells that it is wrong.
inline bool passesCheckByte(const QString& archivePath, const zip::Item& item,
                            const QString& password) {
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(qint64(item.offset) + 26))
        return false;
    const QByteArray sizes = file.read(4);
    const int nameSize = quint8(sizes[0]) | quint8(sizes[1]) << 8;
    const int extraSize = quint8(sizes[2]) | quint8(sizes[3]) << 8;
    file.seek(qint64(item.offset) + 30 + nameSize + extraSize);
    std::array<char, zip::ClassicCipher::HeaderSize> header{};
    if (file.read(header.data(), header.size()) != header.size())
        return false;
    const quint8 check = zip::ClassicCipher(password.toLatin1()).readHeader(header);
    return check == quint8(item.crc >> 24) || check == quint8(item.dosTime >> 8);
}

// The first of "wrong0", "wrong1", ... that gets past the item's check byte (passing) or that
// the check turns away; empty if none does.
inline QString wrongPassword(const QString& archivePath, const zip::Item& item, bool passing) {
    for (int i = 0; i < 100000; ++i) {
        const QString candidate = QStringLiteral("wrong%1").arg(i);
        if (passesCheckByte(archivePath, item, candidate) == passing)
            return candidate;
    }
    return {};
}
