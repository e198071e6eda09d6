#pragma once

#include <QString>
#include <optional>

namespace sys {

// Numbers as text with "." as decimal point and "," as thousands separator, never the locale.

// A picture of the kind "###,###,###0.00": '0' a digit always shown, '#' a digit shown when it
// counts, a ',' among the integer places groups the digits by three, '.' the decimal point; other
// characters are kept as written. Values are rounded half away from zero on their decimal
// digits; a negative value gets "-" in front unless it rounds to zero. Empty picture: the
// shortest text of the value.
QString formatFloat(const QString& picture, double value);
// The money picture "###,###,###0.00": -1234.5 gives "-1,234.50".
QString currencyText(double value);

// Optional sign, digits with an optional "." part, an optional exponent; blanks around it ignored.
std::optional<double> parseNumber(const QString& text);
// Optional sign and decimal digits, or hexadecimal after "$" or "0x"; blanks around it ignored.
std::optional<int> parseInteger(const QString& text);

} // namespace sys
