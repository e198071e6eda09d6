/*
 * Checks the date and time text functions against one fixed moment that carries milliseconds, so
 * each pattern letter shows up in the output. One test runs a table of format patterns, one checks
 * the named formats, and two parse text back into dates, times and moments. The two-digit-year
 * test swaps in a FixedClock so that the year window follows a known current year rather than the
 * real one.
 */
#include "platform/system/clock.h"
#include "platform/system/date_text.h"

#include <gtest/gtest.h>

namespace {

// The 45 milliseconds are what make "s.zzz" give "9.045", and 15 o'clock is what tells the 12-hour
// and 24-hour letters apart.
const QDateTime kMoment(QDate(2024, 3, 7), QTime(15, 7, 9, 45));

// In these cases "mm" is the minute right after an hour and the month anywhere else, while "n" is
// always the minute. Quoted text is copied literally, and a quote that is never closed still lets
// its text through.
TEST(DateTextTest, Patterns) {
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"m/d/yyyy", "3/7/2024"},
        {"mm/dd/yy", "03/07/24"},
        {"mm-dd-yyyy", "03-07-2024"},
        {"mm_dd_yy", "03_07_24"},
        {"m/d/yyyy hh:mm AM/PM", "3/7/2024 03:07 PM"},
        {"h:nna/p", "3:07p"},
        {"hh:nn", "15:07"},
        {"h:mm:ss am/pm", "3:07:09 pm"},
        {"hh:mm m", "15:07 3"}, // the m after minutes is a month again
        {"ddd, mmm d", "Thu, Mar 7"},
        {"dddd, mmmm d, yyyy", "Thursday, March 7, 2024"},
        {"\"Day\" d 'of' m", "Day 7 of 3"},
        {"ddddd", "3/7/2024"},
        {"c", "3/7/2024 3:07:09 PM"},
        {"t", "3:07 PM"},
        {"s.zzz", "9.045"},
        {"hh ampm", "03 PM"},
        {"'unclosed", "unclosed"},
    };
    // The pattern is streamed with each failure so the failing row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(sys::formatDateTime(c.pattern, kMoment), QString(c.expected)) << c.pattern;

    // Five past midnight shows the 12-hour clock writing hour 0 as 12 with AM.
    const QDateTime midnight(QDate(2024, 12, 25), QTime(0, 5));
    EXPECT_EQ(sys::formatDateTime("h:nn AM/PM", midnight), "12:05 AM");
    // At exactly midnight "c" leaves the time out and gives only the date.
    EXPECT_EQ(sys::formatDateTime("c", QDateTime(QDate(2024, 12, 25), QTime(0, 0))), "12/25/2024");
}

TEST(DateTextTest, NamedFormats) {
    EXPECT_EQ(sys::shortDateText(QDate(2024, 3, 7)), "3/7/2024");
    EXPECT_EQ(sys::longDateText(QDate(2024, 3, 7)), "March 7, 2024");
    EXPECT_EQ(sys::longTimeText(QTime(9, 5, 3)), "9:05:03 AM");
    EXPECT_EQ(sys::stampText(QDateTime(QDate(2024, 11, 30), QTime(12, 0))), "11/30/2024 12:00 PM");
}

TEST(DateTextTest, TwoDigitYearsFollowTheWindowOfTheClock) {
    // FixedClock takes over sys::now() for its lifetime. With the current year ending in 24,
    // two-digit years from 74 fall in the earlier century and those up to 73 fall in the later
    // one.
    sys::FixedClock clock(kMoment); // current year 2024: years 1974 to 2073
    EXPECT_EQ(sys::now(), kMoment);
    const struct {
        const char* text;
        QDate expected;
    } cases[] = {
        {"3/7/74", QDate(1974, 3, 7)},     {"3/7/73", QDate(2073, 3, 7)},
        {"12/31/00", QDate(2000, 12, 31)}, {"1/2/9", QDate(2009, 1, 2)},
        {"3/7/1945", QDate(1945, 3, 7)},   {" 03 / 07 / 2024 ", QDate(2024, 3, 7)},
        {"2/29", QDate(2024, 2, 29)},      {"3-7-24", QDate(2024, 3, 7)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::parseDate(c.text), c.expected) << c.text;
    // The rejected inputs are: empty text, a day that does not exist, month 13, trailing letters,
    // mixed separators, a lone number and letters.
    for (const char* bad : {"", "2/30/2024", "13/1/2024", "3/7/2024x", "3/7-2024", "3", "a/b/c"})
        EXPECT_EQ(sys::parseDate(bad), std::nullopt) << bad;

    // Moving the clock moves the window with it. In the year ending in 99 the window runs from 49
    // in that century to 48 in the next, so "48" lands a hundred years later than "49".
    clock.set(QDateTime(QDate(2099, 1, 1), QTime(0, 0))); // window 2049 to 2148
    EXPECT_EQ(sys::parseDate("1/1/48"), QDate(2148, 1, 1));
    EXPECT_EQ(sys::parseDate("1/1/49"), QDate(2049, 1, 1));
}

// The times show that 12 AM is hour 0 and 12 PM is hour 12. A bare number has no time, and 13 with
// PM, hour 24 and minute 60 are all out of range.
TEST(DateTextTest, TimesAndMoments) {
    const struct {
        const char* text;
        std::optional<QTime> expected;
    } cases[] = {
        {"3:07 PM", QTime(15, 7)},  {"12:00 am", QTime(0, 0)},
        {"12:30pm", QTime(12, 30)}, {"15:07:09", QTime(15, 7, 9)},
        {"3p", QTime(15, 0)},       {"9:05:03.5", QTime(9, 5, 3, 500)},
        {"3", std::nullopt},        {"13:00 PM", std::nullopt},
        {"24:00", std::nullopt},    {"3:60", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::parseTime(c.text), c.expected) << c.text;

    EXPECT_EQ(sys::parseDateTime("3/7/2024 03:07 PM"), QDateTime(QDate(2024, 3, 7), QTime(15, 7)));
    EXPECT_EQ(sys::parseDateTime("3/7/2024"), QDateTime(QDate(2024, 3, 7), QTime(0, 0)));
    // A time part that does not parse makes the whole moment fail instead of falling back to
    // midnight.
    EXPECT_EQ(sys::parseDateTime("3/7/2024 noon"), std::nullopt);
}

} // namespace
