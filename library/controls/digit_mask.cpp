/*
 * Edits a phone or SSN field as a string of digits. ApplyMaskKey counts the digits before the
 * caret and the selection, changes the digits for one key, formats them again with FormatDigits,
 * and puts the caret back after the same count of digits, so punctuation can move as the text
 * grows.
 */
#include "library/controls/digit_mask.h"

int MaxDigits(DigitMask mask) {
    return mask == DigitMask::Phone ? 10 : 9;
}

QString FormatDigits(DigitMask mask, const QString& d) {
    const int n = d.size();
    if (mask == DigitMask::Phone) {
        if (n <= 3)
            return d;
        if (n <= 7)
            return d.left(3) + u'-' + d.mid(3);
        // Example: 1234567890 gives (123)456-7890, and 12345678 gives (123)456-78.
        return u'(' + d.left(3) + u')' + d.mid(3, 3) + u'-' + d.mid(6);
    }
    if (n <= 2)
        return d;
    if (n <= 5)
        return d.left(3) + u'-' + d.mid(3);
    return d.left(3) + u'-' + d.mid(3, 2) + u'-' + d.mid(5);
}

namespace {

// How many digits stand before a position of a masked text.
int digitsBefore(const QString& text, int pos) {
    int n = 0;
    for (int i = 0; i < pos && i < text.size(); ++i)
        if (text[i].isDigit())
            ++n;
    return n;
}

// The position just after the n-th digit of a formatted text (0: the start).
int positionAfterDigit(const QString& text, int n) {
    if (n <= 0)
        return 0;
    for (int i = 0, seen = 0; i < text.size(); ++i)
        if (text[i].isDigit() && ++seen == n)
            return i + 1;
    return text.size();
}

QString digitsOf(const QString& text) {
    QString d;
    for (QChar c : text)
        if (c.isDigit())
            d += c;
    return d;
}

} // namespace

bool ApplyMaskKey(DigitMask mask, MaskedEdit& edit, int selStart, int selLength, MaskKey key,
                  QChar digit) {
    QString digits = digitsOf(edit.text);
    // This is a count of digits, not characters: in 123-45 with the caret at 5 it is 4.
    int at = digitsBefore(edit.text, edit.caret);
    if (selLength > 0) {
        const int from = digitsBefore(edit.text, selStart);
        const int to = digitsBefore(edit.text, selStart + selLength);
        digits.remove(from, to - from);
        at = from;
    } else if (key == MaskKey::Backspace) {
        if (at == 0)
            return true;
        digits.remove(--at, 1);
    } else if (key == MaskKey::Delete) {
        if (at >= digits.size())
            return true;
        digits.remove(at, 1);
    }
    if (key == MaskKey::Digit) {
        // The maximum is checked after a selection is taken out, so typing over a selected digit
        // of a full field is allowed; a refusal returns before edit is touched.
        if (digits.size() >= MaxDigits(mask))
            return false;
        digits.insert(at++, digit);
    }
    edit.text = FormatDigits(mask, digits);
    edit.caret = positionAfterDigit(edit.text, at);
    return true;
}
