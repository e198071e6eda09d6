/*
 * Formats dates and times from letter patterns and parses month/day/year and clock text. append
 * walks a pattern in runs of the same letter, ignoring case, and writes each run's field; the d, t
 * and c runs recurse into the format strings held in the process-wide settings. The parsers match
 * whole strings with regular expressions and then validate the result through QDate and QTime.
 * expandTwoDigitYear and the year defaulting depend on today(), so they follow any test clock.
 */
#include "platform/system/date_text.h"

#include "platform/system/clock.h"

#include <QRegularExpression>
#include <array>

namespace sys {
namespace {

constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};
constexpr std::array<const char*, 7> kDays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                              "Friday", "Saturday", "Sunday"};

DateSettings& settings() {
    static DateSettings s;
    return s;
}

// Zero-pads to the given width; width 1 adds no padding, so 7 gives "7" and with width 2 gives
// "07".
QString number(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

bool startsWithNoCase(const QString& text, qsizetype at, QLatin1StringView word) {
    return text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Whether the hours at 'from' are followed by an AM/PM mark before the next hours.
bool twelveHourClock(const QString& pattern, qsizetype from) {
    bool quoted = false;
    for (qsizetype i = from; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i).toUpper();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('A')) {
            // The first unquoted A decides the matter. An A that starts none of the marks means a
            // 24-hour clock.
            return startsWithNoCase(pattern, i, QLatin1StringView("AM/PM")) ||
                   startsWithNoCase(pattern, i, QLatin1StringView("A/P")) ||
                   startsWithNoCase(pattern, i, QLatin1StringView("AMPM"));
        } else if (!quoted && c == QLatin1Char('H')) {
            return false;
        }
    }
    return false;
}

void append(QString& out, const QString& pattern, const QDateTime& moment);

QString formatted(const QString& pattern, const QDateTime& moment) {
    QString out;
    append(out, pattern, moment);
    return out;
}

// Each step consumes one run of a repeated letter. Letters after an H or hh run turn M into
// minutes. last is left unchanged by non-letters, so "h:mm" still reads as minutes.
void append(QString& out, const QString& pattern, const QDateTime& moment) {
    const QDate date = moment.date();
    const QTime time = moment.time();
    QChar last;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        QChar token = c.toUpper();
        qsizetype count = 1;
        while (i + count < pattern.size() && pattern.at(i + count).toUpper() == token)
            ++count;
        if (token >= QLatin1Char('A') && token <= QLatin1Char('Z')) {
            if (token == QLatin1Char('M') && last == QLatin1Char('H'))
                token = QLatin1Char('N');
            last = token;
        }
        switch (token.unicode()) {
        case 'Y':
            // A run of three Y letters also gives the four-digit year.
            out += count <= 2 ? number(date.year() % 100, 2) : number(date.year(), 4);
            break;
        case 'M':
            if (count <= 2)
                out += number(date.month(), int(count));
            else if (count == 3)
                out += QString::fromLatin1(kMonths[date.month() - 1]).left(3);
            else
                out += QString::fromLatin1(kMonths[date.month() - 1]);
            break;
        case 'D':
            if (count <= 2)
                out += number(date.day(), int(count));
            else if (count == 3)
                out += QString::fromLatin1(kDays[date.dayOfWeek() - 1]).left(3);
            else if (count == 4)
                out += QString::fromLatin1(kDays[date.dayOfWeek() - 1]);
            else
                append(out, count == 5 ? settings().shortDateFormat : settings().longDateFormat,
                       moment);
            break;
        case 'H': {
            int hour = time.hour();
            // The hours switch to 12-hour time only when an AM/PM mark follows before the next
            // hours, so 0 and 12 both show as 12.
            if (twelveHourClock(pattern, i + count)) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += number(hour, count >= 2 ? 2 : 1);
            break;
        }
        case 'N':
            out += number(time.minute(), count >= 2 ? 2 : 1);
            break;
        case 'S':
            out += number(time.second(), count >= 2 ? 2 : 1);
            break;
        case 'Z':
            // One or two z letters give the milliseconds unpadded, and three or more give them
            // padded to three digits.
            out += count <= 2 ? QString::number(time.msec()) : number(time.msec(), 3);
            break;
        case 'T':
            append(out, count == 1 ? settings().shortTimeFormat : settings().longTimeFormat,
                   moment);
            break;
        case 'C':
            append(out, settings().shortDateFormat, moment);
            // The long time is added only when the time is not midnight, so a plain date prints
            // without "12:00:00 AM".
            if (time != QTime(0, 0))
                out += QLatin1Char(' ') + formatted(settings().longTimeFormat, moment);
            break;
        case 'A': {
            const bool pm = time.hour() >= 12;
            if (startsWithNoCase(pattern, i, QLatin1StringView("AM/PM"))) {
                // The mark is copied from the pattern itself, so "am/pm" yields lowercase "am" or
                // "pm". count is replaced because the run above counted only the repeated A
                // letters.
                out += pattern.mid(pm ? i + 3 : i, 2);
                count = 5;
            } else if (startsWithNoCase(pattern, i, QLatin1StringView("A/P"))) {
                out += pattern.at(pm ? i + 2 : i);
                count = 3;
            } else if (startsWithNoCase(pattern, i, QLatin1StringView("AMPM"))) {
                out += pm ? QStringLiteral("PM") : QStringLiteral("AM");
                count = 4;
            } else {
                out += c;
                count = 1;
            }
            break;
        }
        case '"':
        case '\'': {
            // Without a closing quote, the text runs to the end of the pattern.
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            count = stop - i + 1;
            break;
        }
        default:
            // Digits, separators and unknown letters are copied unchanged, the whole run at once.
            out += pattern.mid(i, count);
            break;
        }
        i += count;
    }
}

// QString::toInt gives 0 for empty text, so optional parts that were not captured read as zero.
int toInt(const QString& digits) {
    return digits.toInt();
}

} // namespace

const DateSettings& dateSettings() {
    return settings();
}

void setDateSettings(const DateSettings& s) {
    settings() = s;
}

QString formatDateTime(const QString& pattern, const QDateTime& moment) {
    return formatted(pattern, moment);
}

QString formatDate(const QString& pattern, const QDate& date) {
    return formatted(pattern, QDateTime(date, QTime(0, 0)));
}

QString shortDateText(const QDate& date) {
    return formatDate(settings().shortDateFormat, date);
}

QString longDateText(const QDate& date) {
    return formatDate(settings().longDateFormat, date);
}

QString longTimeText(const QTime& time) {
    return formatDateTime(settings().longTimeFormat, QDateTime(QDate(2000, 1, 1), time));
}

QString stampText(const QDateTime& moment) {
    // hh is followed by AM/PM, so the hours print as a two-digit 12-hour value and the mm after
    // them prints minutes.
    return formatDateTime(QStringLiteral("m/d/yyyy hh:mm AM/PM"), moment);
}

int expandTwoDigitYear(int year) {
    const int window = settings().twoDigitYearWindow;
    // With a window of 50 and a current year of 2060, the base is 2010. A year of 5 becomes 2005,
    // which is below the base, so it becomes 2105; a year of 40 becomes 2040.
    const int base = today().year() - window;
    year += base / 100 * 100;
    if (window > 0 && year < base)
        year += 100;
    return year;
}

std::optional<QDate> parseDate(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})\\s*([/.-])\\s*(\\d{1,2})(?:\\s*\\2\\s*(\\d{1,4}))?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int year = today().year();
    if (m.hasCaptured(4)) {
        year = toInt(m.captured(4));
        if (m.captured(4).size() <= 2)
            year = expandTwoDigitYear(year);
    }
    // Out-of-range parts, such as month 13 or day 31 in April, make the QDate invalid and the
    // result empty.
    const QDate date(year, toInt(m.captured(1)), toInt(m.captured(3)));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QTime> parseTime(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})(?::(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?)?"
                       "\\s*(AM|PM|A|P)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString mark = m.captured(5).toUpper();
    // A bare number without minutes and without a mark is rejected, so a lone "7" is no time.
    if (!m.hasCaptured(2) && mark.isEmpty())
        return std::nullopt;
    int hour = toInt(m.captured(1));
    if (!mark.isEmpty()) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // 12 AM becomes hour 0 and 7 PM becomes 19; a mark forbids hours outside 1..12.
        hour = hour % 12 + (mark.startsWith(QLatin1Char('P')) ? 12 : 0);
    }
    const QString msec = m.captured(4);
    const QTime time(hour, toInt(m.captured(2)), toInt(m.captured(3)),
                     msec.isEmpty() ? 0 : toInt((msec + QStringLiteral("00")).left(3)));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

std::optional<QDateTime> parseDateTime(const QString& text) {
    const QString t = text.trimmed();
    // Text that is a date alone wins first and gets midnight.
    if (const auto date = parseDate(t))
        return QDateTime(*date, QTime(0, 0));
    // Each blank is tried as the boundary between date and time, because the date may contain
    // blanks around its separators. The first split where both halves parse is used.
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!t.at(i).isSpace())
            continue;
        const auto date = parseDate(t.left(i));
        const auto time = date ? parseTime(t.mid(i + 1)) : std::nullopt;
        if (time)
            return QDateTime(*date, *time);
    }
    return std::nullopt;
}

} // namespace sys
