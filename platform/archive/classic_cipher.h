#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>

namespace zip {

// A password's key bytes are its cp1252 bytes. A character outside that code page would have
// to be replaced, so that other passwords open the archive too: such a password is refused.
bool isUsablePassword(const QString& password);
QString unusablePasswordMessage();
// Throws WrongPassword with unusablePasswordMessage() for a password that is not usable.
QByteArray passwordBytes(const QString& password);

// The PKZIP classic stream cipher: three keys driven by CRC-32, fed the plain bytes.
class ClassicCipher {
public:
    static constexpr int HeaderSize = 12;

    explicit ClassicCipher(const QByteArray& password);

    void encrypt(char* data, qint64 size);
    void decrypt(char* data, qint64 size);

    // A fresh encrypted header: eleven random bytes from the system generator and the check
    // byte last.
    std::array<char, HeaderSize> makeHeader(quint8 check);
    // Decrypts a header read from an archive; returns its check byte.
    quint8 readHeader(std::array<char, HeaderSize> header);

private:
    void update(quint8 plain);
    quint8 streamByte() const;

    quint32 keys_[3];
};

} // namespace zip
