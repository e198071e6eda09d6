/*
 * Checks the PC1 cipher helpers and RandomPassword. Enciphering is deterministic for a given key
 * and text. Its output is exactly twice as long as the input and uses only the letters a to p, and
 * deciphering restores the original, including non-Latin-1 text. An empty key leaves the output
 * untouched, while a 17-character key throws sys::Error and also leaves it untouched.
 */
#include "library/util/pc1_cipher.h"
#include "platform/system/error.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("Lamp at Quarrow");

TEST(Pc1Cipher, KnownAnswerAndRoundTrips) {
    QString out;
    // The fixed expected output pins the algorithm, so any change to the cipher breaks this check.
    PC1Encipher("A", kKey, out);
    EXPECT_EQ(out, "po");

    for (const QString& plain :
         {QStringLiteral("A"), QStringLiteral("ADMIN"), QStringLiteral("pass word 9"),
          QString::fromUtf8("Müller – €"), QString(500, u'x')}) {
        QString letters, again, back;
        PC1Encipher(plain, kKey, letters);
        PC1Encipher(plain, kKey, again);
        EXPECT_EQ(letters, again) << "the state starts afresh on every call";
        EXPECT_EQ(letters.size(), plain.size() * 2);
        EXPECT_TRUE(QRegularExpression("^[a-p]+$").match(letters).hasMatch())
            << letters.toStdString();
        PC1Decipher(letters, kKey, back);
        EXPECT_EQ(back, plain);
    }
    QString other;
    PC1Encipher("ADMIN", "another key", other);
    PC1Encipher("ADMIN", kKey, out);
    EXPECT_NE(other, out);
}

// An unusable key returns before the output is touched, but an empty input with a good key clears
// the output.
TEST(Pc1Cipher, EmptyInputGivesEmptyOutputAndAnUnusableKeyLeavesItAlone) {
    QString out = "kept";
    PC1Encipher("text", "", out);
    PC1Decipher("abcd", "", out);
    EXPECT_EQ(out, "kept");
    PC1Encipher("", kKey, out);
    EXPECT_EQ(out, "");
    out = "kept";
    PC1Decipher("", kKey, out);
    EXPECT_EQ(out, "");
    out = "kept";
    EXPECT_THROW(PC1Encipher("text", QString(17, u'k'), out), sys::Error);
    EXPECT_THROW(PC1Decipher("abcd", QString(17, u'k'), out), sys::Error);
    EXPECT_EQ(out, "kept");
}

TEST(Pc1Cipher, RandomPasswordsKeepTheirAlphabetAndLength) {
    // Passwords use A to Y, a to y and the digits 0 to 8, and are 8 to 19 characters long.
    const QRegularExpression shape("^[A-Ya-y0-8]{8,19}$");
    QSet<int> lengths;
    for (int n = 0; n < 500; ++n) {
        QString password;
        RandomPassword(password);
        ASSERT_TRUE(shape.match(password).hasMatch()) << password.toStdString();
        lengths.insert(password.size());
    }
    // Requiring more than five distinct lengths over 500 draws shows that the length is random as
    // well.
    EXPECT_GT(lengths.size(), 5);
}

} // namespace
