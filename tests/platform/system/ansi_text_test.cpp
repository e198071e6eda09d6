/*
 * Checks ANSI conversion: all 256 bytes decode to 256 characters and encode back unchanged, and
 * high bytes map to cp1252 characters.
 */
#include "platform/system/ansi_text.h"

#include <gtest/gtest.h>

TEST(AnsiText, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = sys::fromAnsi(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(sys::toAnsi(text), all);
}

TEST(AnsiText, MapsTheHighRangeAndReplacesWhatTheCodePageLacks) {
    EXPECT_EQ(sys::fromAnsi(QByteArray("\x80\x93\x94\xE9", 4)), QString::fromUtf8("€“”é"));
    // Ω has no byte in the code page, so it becomes '?', just as ansiByte gives -1.
    EXPECT_EQ(sys::toAnsi(QString::fromUtf8("Café “Ω” €")), QByteArray("Caf\xE9 \x93?\x94 \x80"));
    EXPECT_EQ(sys::ansiByte(QChar(0x2122)), 0x99);
    EXPECT_EQ(sys::ansiByte(QChar(0x0100)), -1);
}
