#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace sys {

// Dates and times as text in the program's own fixed formats with English names, never the
// machine's locale.

// Process-wide settings that conversions without a format of their own use.
struct DateSettings {
    QString shortDateFormat = QStringLiteral("m/d/yyyy");
    QString longTimeFormat = QStringLiteral("h:nn:ss AM/PM");
    QString shortTimeFormat = QStringLiteral("h:nn AM/PM");
    QString longDateFormat = QStringLiteral("mmmm d, yyyy");
    // A two-digit year lies in the hundred years starting this many years before the current one.
    int twoDigitYearWindow = 50;
};
const DateSettings& dateSettings();
void setDateSettings(const DateSettings& settings);

// Pattern letters (any case): d dd ddd dddd ddddd (short date) dddddd (long date); m mm mmm mmmm
// (minutes when they follow h or hh); yy yyyy; h hh; n nn; s ss; z zzz; t (short time), tt (long
// time), c (short date and long time); AM/PM am/pm A/P a/p ampm (12-hour clock for the hours
// before them); "/" and ":" as themselves; text in '...' or "..." as written; any other
// character as itself.
QString formatDateTime(const QString& pattern, const QDateTime& moment);
QString formatDate(const QString& pattern, const QDate& date);

// In the short date format: 7 March 2024 gives "3/7/2024".
QString shortDateText(const QDate& date);
// In the long date format: "March 7, 2024".
QString longDateText(const QDate& date);
// In the long time format: "3:07:09 PM".
QString longTimeText(const QTime& time);
// "3/7/2024 03:07 PM".
QString stampText(const QDateTime& moment);

// The full year of a two-digit year, by the window and the clock's current year.
int expandTwoDigitYear(int year);

// Month, day and year separated by "/" (also "-" or "."), blanks around them ignored; the year may
// be left out (the current year) and may have one or two digits (the window) or four. Empty when
// the text is no valid date.
std::optional<QDate> parseDate(const QString& text);
// Hours, minutes and optional seconds separated by ":", with an optional AM/PM (or A/P) after a
// blank or directly; a lone hour needs AM/PM.
std::optional<QTime> parseTime(const QString& text);
// A date, optionally followed by a blank and a time.
std::optional<QDateTime> parseDateTime(const QString& text);

} // namespace sys
