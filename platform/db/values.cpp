/*
 * Converts field values between the forms a caller gives, the single in-memory form per type, the
 * SQLite column form, the server client's form and the text shown to users. normalize validates
 * and converts caller input. toStorage and fromStorage are a matched pair for the SQLite side, and
 * fromServer is a one-way read from the server. asString and fromString give and read the text
 * forms. Strings given to normalize for logical, date and time types go on to fromString, which in
 * turn passes text for the string, blob and numeric types back to normalize. compare orders
 * in-memory values for index keys and ranges.
 */
#include "platform/db/values.h"

#include "platform/db/error.h"
#include "platform/system/ansi_text.h"
#include "platform/system/clock.h"
#include "platform/system/date_text.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace db::values {
namespace {

// Marked [[noreturn]], so the switch cases that call it need no return or break after it.
[[noreturn]] void mismatch(const FieldDef& field, const QString& what) {
    throw DataError(TypeMismatch,
                    QStringLiteral("Field '%1': %2 is not a valid value").arg(field.name, what));
}

// Doubles round half away from zero (2.5 gives 3, -2.5 gives -3), bools give 1 or 0, and anything
// else is trimmed and parsed as a whole decimal number, so "12.0" or "" fails as TypeMismatch.
qint64 toInteger(const FieldDef& field, const QVariant& v) {
    bool ok = false;
    qint64 n = 0;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        // Non-finite values and magnitudes beyond 9.2e18 are rejected before llround is reached.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            mismatch(field, QString::number(d));
        n = static_cast<qint64>(std::llround(d));
        ok = true;
    } else if (v.typeId() == QMetaType::Bool) {
        n = v.toBool() ? 1 : 0;
        ok = true;
    } else {
        n = v.toString().trimmed().toLongLong(&ok);
    }
    if (!ok)
        mismatch(field, QStringLiteral("'%1'").arg(v.toString()));
    // Only ShortInt gets the 16-bit bounds (-32768..32767); Integer and AutoInc share the 32-bit
    // bounds. A value that parses but falls outside them is ValueTooLong, not TypeMismatch.
    const qint64 limit = field.type == FieldType::ShortInt ? 32767 : 2147483647;
    if (n > limit || n < -limit - 1)
        throw DataError(ValueTooLong,
                        QStringLiteral("Field '%1': %2 is out of range").arg(field.name).arg(n));
    return n;
}

// Text is parsed exactly by parseMoney, so "0.1" becomes 1000 with no floating-point error. Any
// other value is an amount scaled by kMoneyScale and rounded: 5 gives 50000, and 1.23456 gives
// 12346 because 12345.6 rounds up.
qint64 toMoney(const FieldDef& field, const QVariant& v) {
    if (v.typeId() == QMetaType::QString) {
        qint64 scaled = 0;
        if (!parseMoney(v.toString(), &scaled))
            mismatch(field, QStringLiteral("'%1'").arg(v.toString()));
        return scaled;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > 9.2e14)
        mismatch(field, v.toString());
    return static_cast<qint64>(std::llround(d * kMoneyScale));
}

// Keeps the date and time digits as given and labels them UTC, so no zone or daylight rule shifts
// them later.
QDateTime naive(const QDate& d, const QTime& t) {
    return QDateTime(d, t, Qt::UTC);
}

} // namespace

// Strips only trailing spaces, not tabs or line breaks, and keeps leading blanks: "ab  " gives
// "ab".
QString rtrimmed(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return text.left(n);
}

// Text whose every character has an ANSI byte comes back unchanged; only otherwise is it sent
// through the code page and back.
QString ansiClean(const QString& text) {
    for (QChar c : text) {
        if (sys::ansiByte(c) < 0)
            return sys::fromAnsi(sys::toAnsi(text));
    }
    return text;
}

// The local wall-clock reading is relabelled UTC, so the stored digits are the local ones.
QDateTime now() {
    const QDateTime local = sys::now();
    return naive(local.date(), local.time());
}

namespace {

// Digits at [from, from + count) of the text, -1 when any is no digit.
int digitsAt(QStringView s, qsizetype from, qsizetype count) {
    // A span running past the end gives -1, like a non-digit; QDate and QTime then come out
    // invalid.
    if (from + count > s.size())
        return -1;
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// The stored forms "yyyy-mm-dd" and "hh:mm[:ss[.zzz]]", read where their digits stand.
QDate isoDate(QStringView s) {
    // The separators must sit at positions 4 and 7. Characters after the tenth are ignored, so the
    // date part of a timestamp text also parses here.
    if (s.size() < 10 || s[4] != u'-' || s[7] != u'-')
        return {};
    return QDate(digitsAt(s, 0, 4), digitsAt(s, 5, 2), digitsAt(s, 8, 2));
}

// "13:05" gives 13:05:00. "13:05:07.250" gives 250 ms. Seconds are read only when a colon stands
// at position 5, and milliseconds only when a dot stands at position 8 of a text of at least 12
// characters.
QTime isoTime(QStringView s) {
    if (s.size() < 5 || s[2] != u':')
        return {};
    const int h = digitsAt(s, 0, 2), m = digitsAt(s, 3, 2);
    const int sec = s.size() >= 8 && s[5] == u':' ? digitsAt(s, 6, 2) : 0;
    const int ms = s.size() >= 12 && s[8] == u'.' ? digitsAt(s, 9, 3) : 0;
    return QTime(h, m, sec, ms);
}

} // namespace

QDate parseDate(const QString& text) {
    // The ISO form is tried first on the trimmed text; other forms go to sys::parseDate, and a
    // failure there yields an invalid QDate.
    const QDate iso = isoDate(QStringView(text).trimmed());
    if (iso.isValid())
        return iso;
    return sys::parseDate(text).value_or(QDate());
}

QString formatDate(const QDate& date) {
    return sys::shortDateText(date);
}

bool parseMoney(const QString& text, qint64* scaled) {
    // The sign and the integer digits are optional, and at most four decimals are allowed. A lone
    // sign, a lone dot, a fifth decimal or more than 14 integer digits fails the checks below.
    static const QRegularExpression re(QStringLiteral("^\\s*([-+]?)(\\d*)(?:\\.(\\d{0,4}))?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()) ||
        m.captured(2).size() > 14)
        return false;
    const qint64 whole = m.captured(2).toLongLong();
    // The decimals are right-padded to four digits. For "-12.5" the whole part is 12 and "5"
    // becomes 5000, so the result is (120000 + 5000) * -1 = -125000. "+.25" gives 2500.
    const qint64 frac = m.captured(3).leftJustified(4, QLatin1Char('0')).toLongLong();
    *scaled = (whole * kMoneyScale + frac) * (m.captured(1) == QLatin1String("-") ? -1 : 1);
    return true;
}

QString formatMoney(qint64 scaled) {
    const bool negative = scaled < 0;
    // The magnitude is taken unsigned, so negating the most negative qint64 cannot overflow.
    const quint64 abs = negative ? quint64(0) - quint64(scaled) : quint64(scaled);
    QString out = QString::number(abs / kMoneyScale);
    QString frac = QStringLiteral("%1").arg(abs % kMoneyScale, 4, 10, QLatin1Char('0'));
    // Trailing zero decimals are dropped and the dot goes with them: -125000 gives "-12.5", and
    // 50000 gives "5".
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (!frac.isEmpty())
        out += QLatin1Char('.') + frac;
    return negative ? QLatin1Char('-') + out : out;
}

QVariant normalize(const FieldDef& field, const QVariant& value) {
    // An invalid or null input gives null for every type, before any type check.
    if (!value.isValid() || value.isNull())
        return {};
    switch (field.type) {
    case FieldType::Char: {
        QString s = ansiClean(value.toString());
        // A size of 0 or less means no cut. The cut happens before the trim, so a space at the cut
        // point is dropped as well.
        if (field.size > 0 && s.size() > field.size)
            s.truncate(field.size);
        return rtrimmed(s);
    }
    case FieldType::Memo:
        return ansiClean(value.toString());
    case FieldType::Integer:
    case FieldType::ShortInt:
    case FieldType::AutoInc:
        return toInteger(field, value);
    case FieldType::Double: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            mismatch(field, QStringLiteral("'%1'").arg(value.toString()));
        return d;
    }
    case FieldType::Money:
        return toMoney(field, value);
    case FieldType::Logical:
        // Logical text such as "Y" or ".F." is read as its word; any other value type goes through
        // QVariant's bool conversion.
        if (value.typeId() == QMetaType::QString)
            return fromString(field, value.toString());
        return value.toBool();
    case FieldType::Date:
        if (value.typeId() == QMetaType::QDate)
            return value.toDate();
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().date();
        return fromString(field, value.toString());
    case FieldType::Time:
        if (value.typeId() == QMetaType::QTime)
            return value.toTime();
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().time();
        return fromString(field, value.toString());
    case FieldType::TimeStamp:
        // A QDateTime keeps its date and time digits but is relabelled UTC, and a QDate alone
        // becomes midnight.
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            return naive(dt.date(), dt.time());
        }
        if (value.typeId() == QMetaType::QDate)
            return naive(value.toDate(), QTime(0, 0));
        return fromString(field, value.toString());
    case FieldType::Blob:
        return value.toByteArray();
    }
    return {};
}

// Logical is stored as an integer 0 or 1, and dates and times as ISO text. Every other type, Money
// included as its scaled integer, is stored as it is held in memory.
QVariant toStorage(FieldType type, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case FieldType::Logical:
        return qlonglong(value.toBool() ? 1 : 0);
    case FieldType::Date:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldType::Time: {
        const QTime t = value.toTime();
        // Milliseconds are written only when nonzero, so a whole-second time stays "HH:mm:ss";
        // isoTime reads both forms.
        return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    }
    case FieldType::TimeStamp:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    default:
        return value;
    }
}

// Money comes from its exact text when the server sends a string that parseMoney accepts.
// Otherwise it is scaled and rounded as a number, so 12.5 gives 125000.
QVariant fromServer(FieldType type, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case FieldType::Char:
    case FieldType::Memo:
        return rtrimmed(value.toString());
    case FieldType::Money: {
        qint64 scaled = 0;
        if (value.typeId() == QMetaType::QString && parseMoney(value.toString(), &scaled))
            return qlonglong(scaled);
        return qlonglong(std::llround(value.toDouble() * double(kMoneyScale)));
    }
    case FieldType::Integer:
    case FieldType::ShortInt:
    case FieldType::AutoInc:
        return value.toLongLong();
    case FieldType::Double:
        return value.toDouble();
    case FieldType::Logical:
        return value.toBool();
    default:
        return value;
    }
}

// Reverses toStorage. Date or time text that cannot be read becomes null here instead of throwing.
QVariant fromStorage(FieldType type, const QVariant& stored) {
    if (!stored.isValid() || stored.isNull())
        return {};
    switch (type) {
    case FieldType::Char:
    case FieldType::Memo:
        return stored.toString();
    case FieldType::Integer:
    case FieldType::ShortInt:
    case FieldType::AutoInc:
    case FieldType::Money:
        return stored.toLongLong();
    case FieldType::Double:
        return stored.toDouble();
    case FieldType::Logical:
        return stored.toLongLong() != 0;
    case FieldType::Date: {
        // parseDate is used, so a stored "m/d/yyyy" text is also accepted besides ISO.
        const QDate d = parseDate(stored.toString());
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::Time: {
        const QTime t = isoTime(stored.toString());
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case FieldType::TimeStamp: {
        const QString s = stored.toString();
        // The date is taken from the first ten characters and the time from the twelfth on. A
        // missing or unreadable time becomes midnight rather than null.
        const QDate d = parseDate(s.left(10));
        if (!d.isValid())
            return {};
        const QTime t = s.size() > 11 ? isoTime(QStringView(s).mid(11)) : QTime(0, 0);
        return naive(d, t.isValid() ? t : QTime(0, 0));
    }
    case FieldType::Blob:
        return stored.toByteArray();
    }
    return {};
}

QString asString(FieldType type, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case FieldType::Integer:
    case FieldType::ShortInt:
    case FieldType::AutoInc:
        return QString::number(value.toLongLong());
    case FieldType::Double:
        // Fifteen significant digits, in 'g' style, so large or small values may show an exponent.
        return QString::number(value.toDouble(), 'g', 15);
    case FieldType::Money:
        return formatMoney(value.toLongLong());
    case FieldType::Logical:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
        return formatDate(value.toDate());
    case FieldType::Time:
        return sys::longTimeText(value.toTime());
    case FieldType::TimeStamp: {
        const QDateTime dt = value.toDateTime();
        // A timestamp at exactly midnight shows only its date, which fromString reads back as
        // midnight through its date-only path.
        if (dt.time() == QTime(0, 0))
            return formatDate(dt.date());
        return formatDate(dt.date()) + QLatin1Char(' ') + sys::longTimeText(dt.time());
    }
    case FieldType::Blob:
        return QString::fromLatin1(value.toByteArray());
    default:
        return value.toString();
    }
}

QVariant fromString(const FieldDef& field, const QString& text) {
    // Char, Memo and Blob receive the untrimmed text, so leading blanks survive. Every other type
    // works on the trimmed text, and a blank text becomes null.
    const QString t = text.trimmed();
    switch (field.type) {
    case FieldType::Char:
    case FieldType::Memo:
    case FieldType::Blob:
        return normalize(field, text);
    default:
        break;
    }
    if (t.isEmpty())
        return {};
    switch (field.type) {
    case FieldType::Logical: {
        // The comparison ignores case; any word outside both lists throws TypeMismatch.
        const QString u = t.toUpper();
        if (u == QLatin1String("TRUE") || u == QLatin1String("T") || u == QLatin1String("Y") ||
            u == QLatin1String("YES") || u == QLatin1String("1") || u == QLatin1String(".T."))
            return true;
        if (u == QLatin1String("FALSE") || u == QLatin1String("F") || u == QLatin1String("N") ||
            u == QLatin1String("NO") || u == QLatin1String("0") || u == QLatin1String(".F."))
            return false;
        mismatch(field, QStringLiteral("'%1'").arg(text));
    }
    case FieldType::Date: {
        const QDate d = parseDate(t);
        if (!d.isValid())
            mismatch(field, QStringLiteral("'%1'").arg(text));
        return d;
    }
    case FieldType::Time: {
        const auto tm = sys::parseTime(t);
        if (!tm)
            mismatch(field, QStringLiteral("'%1'").arg(text));
        return *tm;
    }
    case FieldType::TimeStamp: {
        // Text with a readable date and no space is taken as a date at midnight; anything else
        // must parse as a full date and time.
        if (const QDate d = parseDate(t); d.isValid() && !t.contains(QLatin1Char(' ')))
            return naive(d, QTime(0, 0));
        const auto dt = sys::parseDateTime(t);
        if (!dt)
            mismatch(field, QStringLiteral("'%1'").arg(text));
        return naive(dt->date(), dt->time());
    }
    default:
        return normalize(field, t);
    }
}

int compare(FieldType type, const QVariant& a, const QVariant& b, Qt::CaseSensitivity cs) {
    // A null sorts before any value and two nulls are equal; only after that are the types
    // consulted.
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    auto three = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type) {
    case FieldType::Char:
    case FieldType::Memo: {
        // Trailing blanks are trimmed before comparing, so "ab" and "ab  " are equal. Case is
        // ignored only when cs says so.
        const int c = QString::compare(rtrimmed(a.toString()), rtrimmed(b.toString()), cs);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case FieldType::Double:
        return three(a.toDouble(), b.toDouble());
    case FieldType::Logical:
        return three(int(a.toBool()), int(b.toBool()));
    case FieldType::Date:
        return three(a.toDate(), b.toDate());
    case FieldType::Time:
        return three(a.toTime(), b.toTime());
    case FieldType::TimeStamp:
        return three(a.toDateTime(), b.toDateTime());
    case FieldType::Blob:
        return three(a.toByteArray(), b.toByteArray());
    // The integer types and Money, which is a scaled integer, compare as qlonglong.
    default:
        return three(a.toLongLong(), b.toLongLong());
    }
}

} // namespace db::values
