/*
 * Implements the PC1 stream cipher over the cp1252 bytes of the text and writes each output byte
 * as two letters, high nibble first. A fresh Pc1 is made per call. For every byte, assemble
 * derives a 16-bit word from the 16-byte key through eight rounds, and the plain byte is then
 * folded into every key byte, so each output depends on all earlier plaintext. Enciphering and
 * deciphering therefore stay in step only when they walk the same bytes in the same order from the
 * same key. RandomPassword is independent and draws from the system generator.
 */
#include "library/util/pc1_cipher.h"

#include "platform/system/ansi_text.h"
#include "platform/system/error.h"

#include <QRandomGenerator>
#include <array>
#include <cstdint>

namespace {

// One call's cipher state; every call starts afresh, so equal input gives equal output.
class Pc1 {
public:
    // A key shorter than 16 bytes leaves the remaining key bytes zero. usable has already rejected
    // keys of more than 16 characters.
    explicit Pc1(const QByteArray& keyText) {
        for (int n = 0; n < 16 && n < keyText.size(); ++n)
            key_[n] = static_cast<uint8_t>(keyText[n]);
    }

    uint8_t encipher(uint8_t c) {
        // The key is mixed with the plain byte, the same byte that decipher recovers before
        // mixing, so both sides keep identical key states.
        const uint16_t word = assemble();
        mixKey(c);
        return c ^ mask(word);
    }

    uint8_t decipher(uint8_t c) {
        const uint16_t word = assemble();
        // Unmask first, then mix: the key must absorb the plain byte, not the enciphered one.
        c ^= mask(word);
        mixKey(c);
        return c;
    }

private:
    static uint8_t mask(uint16_t word) { return static_cast<uint8_t>((word >> 8) ^ (word & 0xFF)); }

    void mixKey(uint8_t c) {
        for (uint8_t& k : key_)
            k ^= c;
    }

    // One mixing step on w_[i_] that carries x1a2_ and si_ into the next step. It advances i_,
    // which assemble resets after its eight calls.
    uint16_t round() {
        uint16_t dx = x1a2_ + i_;
        uint16_t ax = w_[i_];
        uint16_t cx = 0x015A;
        const uint16_t bx = 0x4E35;
        std::swap(ax, si_);
        std::swap(ax, dx);
        if (ax != 0)
            ax = static_cast<uint16_t>(ax * bx);
        std::swap(ax, cx);
        if (ax != 0) {
            ax = static_cast<uint16_t>(ax * si_);
            cx = static_cast<uint16_t>(ax + cx);
        }
        std::swap(ax, si_);
        ax = static_cast<uint16_t>(ax * bx);
        dx = static_cast<uint16_t>(cx + dx);
        ax = static_cast<uint16_t>(ax + 1);
        x1a2_ = dx;
        w_[i_] = ax;
        ++i_;
        return ax ^ dx;
    }

    uint16_t assemble() {
        // Each w_ entry chains the previous one with the next two key bytes, so w_ is rebuilt from
        // the current key for every byte.
        w_[0] = static_cast<uint16_t>(key_[0] * 256 + key_[1]);
        uint16_t inter = round();
        for (int n = 1; n < 8; ++n) {
            w_[n] = w_[n - 1] ^ static_cast<uint16_t>(key_[2 * n] * 256 + key_[2 * n + 1]);
            inter ^= round();
        }
        // i_ returns to 0 so the next byte's rounds start at w_[0] again. x1a2_ and si_ carry over
        // between bytes.
        i_ = 0;
        return inter;
    }

    std::array<uint8_t, 16> key_{};
    std::array<uint16_t, 8> w_{};
    uint16_t x1a2_ = 0;
    uint16_t si_ = 0;
    uint16_t i_ = 0;
};

// Empty input gives empty output; an empty key leaves the output as it was.
bool usable(const QString& input, const QString& key, QString& out) {
    if (key.isEmpty())
        return false;
    if (input.isEmpty()) {
        out.clear();
        return false;
    }
    if (key.size() > 16)
        throw sys::Error(QStringLiteral("Key must be <=16 characters"));
    return true;
}

} // namespace

void PC1Encipher(const QString& plain, const QString& key, QString& out) {
    if (!usable(plain, key, out))
        return;
    Pc1 pc1(sys::toAnsi(key));
    QString letters;
    const QByteArray bytes = sys::toAnsi(plain);
    letters.reserve(bytes.size() * 2);
    for (char b : bytes) {
        const uint8_t c = pc1.encipher(static_cast<uint8_t>(b));
        // Example: output byte 0x3C becomes "d" (a+3) followed by "m" (a+12).
        letters += QChar(u'a' + (c >> 4));
        letters += QChar(u'a' + (c & 15));
    }
    out = letters;
}

void PC1Decipher(const QString& enciphered, const QString& key, QString& out) {
    if (!usable(enciphered, key, out))
        return;
    Pc1 pc1(sys::toAnsi(key));
    QByteArray bytes;
    bytes.reserve(enciphered.size() / 2);
    // Letters are taken in pairs, so an odd final letter is dropped.
    for (qsizetype n = 0; n + 1 < enciphered.size(); n += 2) {
        const int high = enciphered[n].unicode() - u'a';
        const int low = enciphered[n + 1].unicode() - u'a';
        bytes.append(static_cast<char>(pc1.decipher(static_cast<uint8_t>(high * 16 + low))));
    }
    out = sys::fromAnsi(bytes);
}

void RandomPassword(QString& out) {
    QRandomGenerator* random = QRandomGenerator::system();
    // bounded(12) gives 0 to 11, so the length runs from 8 to 19.
    const int length = 8 + static_cast<int>(random->bounded(12));
    QString password;
    for (int n = 0; n < length; ++n) {
        // Each character picks one of three classes with equal chance. bounded(n) excludes n, so
        // the ranges are 0-8, A-Y and a-y.
        switch (random->bounded(3)) {
        case 0:
            password += QChar(u'0' + random->bounded(9));
            break;
        case 1:
            password += QChar(u'A' + random->bounded(25));
            break;
        default:
            password += QChar(u'a' + random->bounded(25));
            break;
        }
    }
    out = password;
}
