/*
 * Formats and parses numbers with fixed '.' and ',' symbols, independent of the locale.
 * formatFloat reads the picture to find how many integer digits must appear and how many decimals
 * may or must appear. It then takes rounded digits from roundedDigits, trims optional zeros,
 * groups the integer part when the picture has a comma, and wraps the result in the picture's
 * literal text. parseNumber and parseInteger first match the whole trimmed text against a pattern,
 * so trailing text makes them return no value.
 */
#include "platform/system/number_text.h"

#include <QRegularExpression>
#include <climits>
#include <cmath>

namespace sys {
namespace {

bool isPlaceholder(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

// Text outside the placeholders, with quoted parts unquoted.
QString literal(const QString& text) {
    // A quote of either kind opens a span that only the same kind closes, and the quote characters
    // are dropped. Example: '"kg" ' gives 'kg '.
    QString out;
    QChar quote;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

// The decimal digits of value (not negative) rounded half away from zero to decimals places,
// taken from its 15 significant digits: integer part and fraction part.
std::pair<QString, QString> roundedDigits(double value, int decimals) {
    // Scientific notation with 14 decimals gives exactly 15 significant digits, so digits beyond
    // them never affect rounding. Example: 2.675 becomes 2.67500000000000e+00, giving digits
    // '267500000000000' with point 1.
    const QString e = QString::number(value, 'e', 14); // d.dddddddddddddde±x
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(1) + e.mid(2, ePos - 2);
    // point counts the digits before the decimal point. For values below 1 it is zero or negative,
    // and zeros are prepended until it is 0. Example: 0.05 has exponent -2, so point is -1, one
    // '0' is prepended and point becomes 0.
    qsizetype point = e.mid(ePos + 1).toInt() + 1;
    if (point <= 0) {
        digits.prepend(QString(-point, QLatin1Char('0')));
        point = 0;
    }
    if (point > digits.size())
        digits += QString(point - digits.size(), QLatin1Char('0'));
    const qsizetype keep = point + decimals;
    if (keep < digits.size()) {
        // Only the first dropped digit decides rounding, and carries run leftwards. Example: 2.675
        // to 2 decimals keeps '267', sees '5' and gives '268'. 9.995 carries through '999' to
        // '000', prepends '1' and gives '10' and '00'.
        const bool up = digits.at(keep) >= QLatin1Char('5');
        digits.truncate(keep);
        for (qsizetype i = keep - 1; up && i >= -1; --i) {
            if (i < 0) {
                digits.prepend(QLatin1Char('1'));
                ++point;
                break;
            }
            if (digits.at(i) == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
            } else {
                digits[i] = QChar(digits.at(i).unicode() + 1);
                break;
            }
        }
    } else {
        digits += QString(keep - digits.size(), QLatin1Char('0'));
    }
    QString whole = digits.left(point);
    // Leading zeros are removed, so 0.5 gives an empty integer part; formatFloat pads back the
    // zeros the picture demands.
    while (whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    return {whole, digits.mid(point)};
}

QString grouped(const QString& digits) {
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it. Example:
        // '1234567' gives '1,234,567'.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString formatFloat(const QString& picture, double value) {
    if (picture.isEmpty() || !std::isfinite(value))
        return QString::number(value, 'g', 15);
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < picture.size(); ++i) {
        if (isPlaceholder(picture.at(i))) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return literal(picture);
    const QString body = picture.mid(first, last - first + 1);
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? body : body.left(dot);
    const QString fraction = dot < 0 ? QString() : body.mid(dot + 1);

    // Only placeholders from the first '0' on are always shown. In '###,###,###0.00', minWhole is
    // 1, so 0.5 prints as '0.50'.
    const qsizetype firstZero = whole.indexOf(QLatin1Char('0'));
    int minWhole = 0;
    for (qsizetype i = firstZero; firstZero >= 0 && i < whole.size(); ++i)
        minWhole += isPlaceholder(whole.at(i)) ? 1 : 0;
    int maxDecimals = 0;
    int minDecimals = 0;
    for (const QChar c : fraction) {
        if (isPlaceholder(c)) {
            // minDecimals is the position of the last '0' in the fraction, so any '#' before it
            // are always shown too. Example: '0.#0' always shows 2 decimals.
            ++maxDecimals;
            if (c == QLatin1Char('0'))
                minDecimals = maxDecimals;
        }
    }

    auto [intDigits, fracDigits] = roundedDigits(std::fabs(value), maxDecimals);
    // Only zeros beyond minDecimals are trimmed. Example: picture '0.##' and 1.5 give the fraction
    // '50', trimmed to '5'.
    while (fracDigits.size() > minDecimals && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    if (intDigits.size() < minWhole)
        intDigits.prepend(QString(minWhole - intDigits.size(), QLatin1Char('0')));
    // The sign depends on the rounded digits. Example: -0.004 with two decimals prints '0.00'
    // without '-'.
    const bool zero =
        !(intDigits + fracDigits).contains(QRegularExpression(QStringLiteral("[1-9]")));

    QString text = whole.contains(QLatin1Char(',')) ? grouped(intDigits) : intDigits;
    if (!fracDigits.isEmpty())
        text += QLatin1Char('.') + fracDigits;
    // Literal text before the first and after the last placeholder is kept. Characters between
    // placeholders other than ',' and '.' do not appear in the result.
    text = literal(picture.left(first)) + text + literal(picture.mid(last + 1));
    // The '-' also goes in front of any prefix literal.
    if (value < 0 && !zero)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString currencyText(double value) {
    return formatFloat(QStringLiteral("###,###,###0.00"), value);
}

std::optional<double> parseNumber(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    // A matching text can still overflow, as '1e999' does, and is then refused rather than
    // returned as infinity.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> parseInteger(const QString& text) {
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    static const QRegularExpression dec(QStringLiteral("^\\d+$"));
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    // The pattern rejects a second sign, blanks after the prefix and an empty remainder such as
    // '$' or '-'.
    if (!(base == 10 ? dec : hex).match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong magnitude = t.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    const qlonglong value = negative ? -magnitude : magnitude;
    // Positive hex up to 32 bits wraps into the int's bits. Example: '$80000000' gives
    // -2147483648.
    if (base == 16 && !negative && value > INT_MAX && value <= UINT_MAX)
        return static_cast<int>(static_cast<quint32>(value)); // $FFFFFFFF is -1
    // Decimal values outside int range, and negative hex below -2147483648, give no value.
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace sys
