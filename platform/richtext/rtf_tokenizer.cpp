/*
 * Turns RTF bytes into tokens, one per call to next(), reading forward from a single offset into a
 * view of the data; token text is a slice of that view, never a copy. Line breaks between tokens
 * are skipped. Text runs until a brace, backslash or line break, and a control word takes an
 * optional signed number and one delimiting space. takeBinary lets the caller take the raw bytes
 * of \binN, and it must be called right after next() returns that word, before the bytes are read
 * as tokens.
 */
#include "platform/richtext/rtf_tokenizer.h"

#include <array>
#include <limits>

namespace rich {

namespace {
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// Letters past this count are still consumed but cut from the token's text.
constexpr qsizetype maxWordLength = 32;

// The bytes that end a run of text, looked up rather than compared one by one: most of a file
// with pictures is their hexadecimal text.
constexpr auto textEnds = [] {
    // Every entry starts false and only the five ending bytes are set; callers index it as
    // unsigned char, so bytes above 127 stay in range.
    std::array<bool, 256> ends{};
    for (const unsigned char c : {'{', '}', '\\', '\r', '\n'})
        ends[c] = true;
    return ends;
}();
} // namespace

int RtfTokenizer::hexValue(char c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

RtfTokenizer::Token RtfTokenizer::next() {
    Token token;
    // A break right after a backslash is not skipped here: the backslash is read first, and the
    // break becomes a paragraph mark below.
    while (pos_ < data_.size() && (data_[pos_] == '\r' || data_[pos_] == '\n'))
        ++pos_;
    // At the end the token keeps its default type End, which is what callers loop until.
    if (pos_ >= data_.size())
        return token;
    const char c = data_[pos_];
    if (c == '{') {
        ++pos_;
        token.type = Type::GroupStart;
        return token;
    }
    if (c == '}') {
        ++pos_;
        token.type = Type::GroupEnd;
        return token;
    }
    if (c != '\\') {
        const qsizetype start = pos_;
        const char* bytes = data_.data();
        const qsizetype size = data_.size();
        qsizetype at = pos_;
        // A text token never holds a brace, backslash or line break; for example "ab}c" gives the
        // text "ab", then GroupEnd, then "c".
        while (at < size && !textEnds[static_cast<unsigned char>(bytes[at])])
            ++at;
        pos_ = at;
        token.type = Type::Text;
        token.text = data_.sliced(start, pos_ - start);
        return token;
    }
    ++pos_;
    // A backslash as the very last byte becomes a control symbol whose text is the backslash
    // itself.
    if (pos_ >= data_.size()) {
        token.type = Type::ControlSymbol;
        token.text = QByteArrayView("\\");
        return token;
    }
    const char d = data_[pos_];
    if (!isLetter(d)) {
        token.type = Type::ControlSymbol;
        token.text = data_.sliced(pos_, 1);
        ++pos_;
        if (d == '\'') {
            token.hasParameter = true;
            token.parameter = -1;
            // The two bytes are taken only when both are hex digits; otherwise the parameter stays
            // -1 and they are read again as text, as with "\'4g".
            if (pos_ + 1 < data_.size()) {
                const int hi = hexValue(data_[pos_]);
                const int lo = hexValue(data_[pos_ + 1]);
                if (hi >= 0 && lo >= 0) {
                    token.parameter = hi * 16 + lo;
                    pos_ += 2;
                }
            }
        } else if (d == '\r' || d == '\n') {
            // A backslash before a line break is a paragraph mark.
            token.text = QByteArrayView("par");
            token.type = Type::ControlWord;
        }
        return token;
    }
    const qsizetype start = pos_;
    while (pos_ < data_.size() && isLetter(data_[pos_]))
        ++pos_;
    token.type = Type::ControlWord;
    token.text = data_.sliced(start, std::min(pos_ - start, maxWordLength));
    bool negative = false;
    // A minus belongs to the word only before a digit, so in "\li-x" the "-x" is left for the next
    // token.
    if (pos_ < data_.size() && data_[pos_] == '-' && pos_ + 1 < data_.size() &&
        isDigit(data_[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    if (pos_ < data_.size() && isDigit(data_[pos_])) {
        qint64 value = 0;
        while (pos_ < data_.size() && isDigit(data_[pos_])) {
            // Once the value reaches INT_MAX it stops growing while the digits are still consumed,
            // and qint64 holds value * 10 without overflow; the clamp then caps it, so a negative
            // one bottoms out at -INT_MAX.
            if (value < std::numeric_limits<int>::max())
                value = value * 10 + (data_[pos_] - '0');
            ++pos_;
        }
        value = std::min<qint64>(value, std::numeric_limits<int>::max());
        token.hasParameter = true;
        token.parameter = int(negative ? -value : value);
    }
    // One space ends the word and is part of it; a second space is the start of text.
    if (pos_ < data_.size() && data_[pos_] == ' ')
        ++pos_;
    return token;
}

bool RtfTokenizer::takeBinary(qint64 n, QByteArrayView* bytes) {
    // On failure pos_ does not move, so the following next() reads those bytes as tokens.
    if (n < 0 || n > remaining()) {
        *bytes = {};
        return false;
    }
    *bytes = data_.sliced(pos_, n);
    pos_ += n;
    return true;
}

} // namespace rich
