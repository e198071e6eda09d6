#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace rich {

// Splits RTF bytes into groups, control words, control symbols and text. Line breaks in the
// file are dropped; anything malformed still gives tokens, never an error.
class RtfTokenizer {
public:
    enum class Type { GroupStart, GroupEnd, ControlWord, ControlSymbol, Text, End };
    struct Token {
        Type type = Type::End;
        // The control word's letters (at most 32), the symbol's character or the text bytes.
        QByteArrayView text;
        bool hasParameter = false;
        // The word's number, clamped to the int range; for \'hh the byte (-1 when not hex).
        int parameter = 0;
    };

    explicit RtfTokenizer(QByteArrayView data) : data_(data) {}
    Token next();
    qsizetype remaining() const { return data_.size() - pos_; }
    // The offset of the next byte to read.
    qsizetype position() const { return pos_; }
    QByteArrayView data() const { return data_; }
    // The n raw bytes after \binN; empty and false when fewer are left (or n is negative).
    bool takeBinary(qint64 n, QByteArrayView* bytes);
    // The value of a hexadecimal digit, or -1.
    static int hexValue(char c);

private:
    QByteArrayView data_;
    qsizetype pos_ = 0;
};

} // namespace rich
