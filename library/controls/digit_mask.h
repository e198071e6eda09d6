#pragma once

#include <QString>

// Live formats of telephone and social-security numbers: the field keeps only the digits the
// user typed and shows them with their punctuation as they grow.
enum class DigitMask { Phone, SSN };

int MaxDigits(DigitMask mask);
// Phone: up to 3 digits plain, 4-7 as 999-9999, 8-10 as (999)999-9999.
// SSN: 1-2 plain, 3-5 as 999- and 999-99, 6-9 as 999-99-9999.
QString FormatDigits(DigitMask mask, const QString& digits);

// One key applied to a masked text: a digit replaces the selection or goes in at the caret,
// Backspace and Delete remove a selection or the digit next to the caret (punctuation between
// goes with it). The caret ends after the edited digit.
struct MaskedEdit {
    QString text;
    int caret = 0;
};
enum class MaskKey { Digit, Backspace, Delete };
// Returns false (and changes nothing) when the key is refused: a digit beyond the maximum.
bool ApplyMaskKey(DigitMask mask, MaskedEdit& edit, int selStart, int selLength, MaskKey key,
                  QChar digit = QChar());
