/*
 * Wraps a stream with the classic cipher: CipherWriter sends the encrypted twelve-byte header
 * before any data and encrypts each write, while CipherReader takes the header in its constructor
 * and decrypts each read in place.
 */
#include "platform/archive/cipher_stream.h"

#include <algorithm>

namespace zip {

CipherWriter::CipherWriter(OutStream& next, const QByteArray& password, quint8 check)
    : next_(next), cipher_(password) {
    const auto header = cipher_.makeHeader(check);
    next_.write(header.data(), header.size());
}

void CipherWriter::write(const char* data, qint64 size) {
    constexpr qint64 Chunk = 64 * 1024;
    while (size > 0) {
        // Encrypting a copy in chunks of at most 64 KiB leaves the caller's const data untouched
        // and bounds the buffer.
        const qint64 n = std::min(size, Chunk);
        buffer_.resize(n);
        std::copy(data, data + n, buffer_.data());
        cipher_.encrypt(buffer_.data(), n);
        next_.write(buffer_.constData(), n);
        data += n;
        size -= n;
    }
}

CipherReader::CipherReader(InStream& source, const QByteArray& password)
    : source_(source), cipher_(password) {
    std::array<char, ClassicCipher::HeaderSize> header{};
    complete_ = source_.read(header.data(), header.size()) == ClassicCipher::HeaderSize;
    check_ = cipher_.readHeader(header);
}

qint64 CipherReader::read(char* data, qint64 size) {
    const qint64 n = source_.read(data, size);
    cipher_.decrypt(data, n);
    return n;
}

} // namespace zip
