/*
 * Checks the number pictures and number parsing against fixed tables, with each picture and value
 * printed on failure.
 */
#include "platform/system/number_text.h"

#include <gtest/gtest.h>

namespace {

// In a picture, # is an optional digit, 0 a required digit, a comma turns on thousands grouping,
// and quoted text is copied. A rounded result of zero gets no minus sign.
TEST(NumberTextTest, Pictures) {
    const struct {
        const char* picture;
        double value;
        const char* expected;
    } cases[] = {
        {"###,###,###0.00", 0, "0.00"},
        {"###,###,###0.00", 5, "5.00"},
        {"###,###,###0.00", 1234.5, "1,234.50"},
        {"###,###,###0.00", -1234567.891, "-1,234,567.89"},
        {"###,###,###0.00", 999.995, "1,000.00"},
        {"###,###,###0.00", 0.125, "0.13"},  // half away from zero on the decimal digits
        {"###,###,###0.00", 1.005, "1.01"},  // 1.00499999... in binary
        {"###,###,###0.00", -0.001, "0.00"}, // no minus on zero
        {"###,###,###0.00", 123456789012.0, "123,456,789,012.00"},
        {"0.##", 2.5, "2.5"},
        {"#.##", 0.5, ".5"},
        {"0", -2.5, "-3"},
        {"'$'#,##0.00' due'", 1000, "$1,000.00 due"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::formatFloat(c.picture, c.value), QString(c.expected))
            << c.picture << " " << c.value;
    EXPECT_EQ(sys::currencyText(-12.3), "-12.30");
}

TEST(NumberTextTest, Parsing) {
    EXPECT_EQ(sys::parseNumber(" -12.50 "), -12.5);
    EXPECT_EQ(sys::parseNumber(".5"), 0.5);
    EXPECT_EQ(sys::parseNumber("1e3"), 1000.0);
    for (const char* bad : {"", "1,000", "12a", "--1", "."})
        EXPECT_EQ(sys::parseNumber(bad), std::nullopt) << bad;

    EXPECT_EQ(sys::parseInteger(" 42 "), 42);
    // A leading $ means hex, so -$10 is -16, and $FFFFFFFF wraps around to -1 as a 32-bit value.
    EXPECT_EQ(sys::parseInteger("-$10"), -16);
    EXPECT_EQ(sys::parseInteger("0x1f"), 31);
    EXPECT_EQ(sys::parseInteger("$FFFFFFFF"), -1);
    // Rejected are a fraction, 2147483648 (one more than the largest 32-bit int), a bare 0x prefix
    // and inner spaces.
    for (const char* bad : {"", "4.2", "2147483648", "0x", "12 3"})
        EXPECT_EQ(sys::parseInteger(bad), std::nullopt) << bad;
}

} // namespace
