/*
 * Implements the PKZIP classic cipher and the password rules that feed it: a password is refused
 * unless every character has a cp1252 byte, and those bytes seed three keys. Each byte is masked
 * with a stream byte drawn from the third key, then the plain byte advances all three keys, so
 * encrypt and decrypt must see the same bytes in the same order from the same key state.
 */
#include "platform/archive/classic_cipher.h"

#include "platform/archive/zip_error.h"
#include "platform/system/ansi_text.h"

#include <QRandomGenerator>
#include <zlib.h>

namespace zip {

namespace {

const z_crc_t* const CrcTable = get_crc_table();

// One step of the CRC-32 register, as the key schedule needs it (no pre/post inversion).
inline quint32 crcByte(quint32 crc, quint8 byte) {
    return CrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

} // namespace

bool isUsablePassword(const QString& password) {
    for (const QChar c : password)
        if (sys::ansiByte(c) < 0)
            return false;
    return true;
}

QString unusablePasswordMessage() {
    return QStringLiteral("The password holds characters that a backup password cannot hold. "
                          "Use only letters, digits and signs of the Western European "
                          "character set (Windows-1252).");
}

QByteArray passwordBytes(const QString& password) {
    if (!isUsablePassword(password))
        throw Error(ErrorCode::WrongPassword, unusablePasswordMessage());
    return sys::toAnsi(password);
}

ClassicCipher::ClassicCipher(const QByteArray& password)
    : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
    for (char c : password)
        update(static_cast<quint8>(c));
}

void ClassicCipher::update(quint8 plain) {
    keys_[0] = crcByte(keys_[0], plain);
    // The low byte of key 0 enters key 1, which steps as a 32-bit linear congruential generator
    // wrapping by unsigned overflow; its top byte then feeds key 2.
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = crcByte(keys_[2], static_cast<quint8>(keys_[1] >> 24));
}

quint8 ClassicCipher::streamByte() const {
    // t is below 65536 and has bit 1 set, so t times t with bit 0 flipped stays under 2^32; the
    // second byte of that product is the mask.
    const quint32 t = (keys_[2] & 0xFFFF) | 2;
    return static_cast<quint8>((t * (t ^ 1)) >> 8);
}

void ClassicCipher::encrypt(char* data, qint64 size) {
    for (qint64 i = 0; i < size; ++i) {
        const quint8 plain = static_cast<quint8>(data[i]);
        data[i] = static_cast<char>(plain ^ streamByte());
        // The keys advance on the plain byte, which is why decrypt recovers the plain byte before
        // calling update.
        update(plain);
    }
}

void ClassicCipher::decrypt(char* data, qint64 size) {
    for (qint64 i = 0; i < size; ++i) {
        const quint8 plain = static_cast<quint8>(data[i]) ^ streamByte();
        data[i] = static_cast<char>(plain);
        update(plain);
    }
}

std::array<char, ClassicCipher::HeaderSize> ClassicCipher::makeHeader(quint8 check) {
    std::array<char, HeaderSize> header{};
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < HeaderSize - 1; ++i)
        header[i] = static_cast<char>(random->bounded(256));
    header[HeaderSize - 1] = static_cast<char>(check);
    // The header is encrypted with the key state the data then continues from, so the data must
    // follow it directly.
    encrypt(header.data(), HeaderSize);
    return header;
}

quint8 ClassicCipher::readHeader(std::array<char, HeaderSize> header) {
    decrypt(header.data(), HeaderSize);
    return static_cast<quint8>(header[HeaderSize - 1]);
}

} // namespace zip
