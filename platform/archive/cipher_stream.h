#pragma once

#include "platform/archive/classic_cipher.h"
#include "platform/archive/stream.h"

#include <QByteArray>

namespace zip {

// Encrypts what passes through; the encryption header goes out first.
class CipherWriter : public OutStream {
public:
    CipherWriter(OutStream& next, const QByteArray& password, quint8 check);
    void write(const char* data, qint64 size) override;

private:
    OutStream& next_;
    ClassicCipher cipher_;
    QByteArray buffer_;
};

// Decrypts what passes through; the encryption header is read on construction.
class CipherReader : public InStream {
public:
    CipherReader(InStream& source, const QByteArray& password);
    // The check byte the header carried, to compare with the one expected.
    quint8 check() const { return check_; }
    // False when the stream was too short to hold a header.
    bool headerComplete() const { return complete_; }
    qint64 read(char* data, qint64 size) override;

private:
    InStream& source_;
    ClassicCipher cipher_;
    quint8 check_ = 0;
    bool complete_ = false;
};

} // namespace zip
