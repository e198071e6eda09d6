// The legacy converter on hand-built documents: text, attributes, ruler, date and special
// entries as the format has them, and damaged or hostile files that must end cleanly.
#include "editor/documents/legacy_converter.h"
#include "platform/system/error.h"
#include "tests/editor/documents/legacy_file_builder.h"

#include <gtest/gtest.h>

namespace {

// The exact prefix the converter writes for a first block built with the builder's defaults. The
// title keeps its padding to 40 characters, 12/25/85 appears as both creation and revision time,
// and the body text starts after the final "\fs20 ".
const QByteArray Header =
    "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss MS Sans Serif;}{\\f1\\froman Times New "
    "Roman;}{\\f2\\fmodern\\fprq1 Courier New;}}{\\colortbl\\red0\\green0\\blue0;}\r\n"
    "\\deflang1033{\\info{\\subject Clinic note                             }{\\author ABC}"
    "{\\creatim\\yr1985\\mo12\\dy25\\hr0\\min0}{\\revtim\\yr1985\\mo12\\dy25\\hr0\\min0}}\r\n"
    "\\pard\\plain\\f2\\fs20 ";

// The text after the fixed header.
QByteArray body(const QByteArray& rtf) {
    // Cuts everything up to and including the first "\fs20 " (6 bytes), which in Header occurs
    // only at its end. Without a match the whole RTF comes back, so a failed comparison shows the
    // full output.
    const qsizetype at = rtf.indexOf("\\fs20 ");
    return at < 0 ? rtf : rtf.mid(at + 6);
}

TEST(LegacyConverter, TwoLinesWithHeaderByteForByte) {
    const LegacyConversion out = ConvertLegacyBytes(
        legacyBlock({{legacyText("Hello"), true}, {legacyText("World "), false}}));
    // A hard line ends in "\r\n\par " and a soft one in a single space, so "World " is followed by
    // two spaces. The document then closes with "\par }".
    EXPECT_EQ(out.Rtf, Header + "Hello\r\n\\par World  \\par }");
    // The title keeps its padding to 40; the date and author come back as stored.
    EXPECT_EQ(out.Header.Title, QByteArray("Clinic note").leftJustified(40));
    EXPECT_EQ(out.Header.Date, "12/25/85");
    EXPECT_EQ(out.Header.Author, "ABC");
}

TEST(LegacyConverter, Attributes) {
    struct Case {
        QByteArray line;
        QByteArray expected;
    };
    // Attribute codes as these cases show them: 1 bold, 2 underline, 4 superscript, 5 subscript. A
    // character with code 29 does not appear in the output at all. The expected strings fix the
    // exact control words, their order and the space that ends each control word.
    const Case cases[] = {
        {legacyText("a") + legacyText("bold", 1) + legacyText(" x"), "a\\b bold\\b0  x"},
        {legacyText("u", 2) + legacyText("b", 1) + legacyText("zz"), "\\ul u\\b b\\ul0 z\\b0 z"},
        {legacyText("x") + legacyText("2", 4) + legacyText("y"), "x\\super 2\\nosupersub y"},
        {legacyText("H") + legacyText("2", 5) + legacyText("O"), "H\\sub 2\\nosupersub O"},
        {legacyText("ab") + legacyText("c", 29) + legacyText("d"), "abd"},
        // Printable bytes that mean something in RTF are escaped.
        {legacyText("{\\}"), "\\{\\\\\\}"},
    };
    // Each case is one hard line in a first block, so after body() it ends in the hard break and
    // the closing "\par }".
    for (const Case& c : cases)
        EXPECT_EQ(body(ConvertLegacyBytes(legacyBlock({{c.line, true}})).Rtf),
                  c.expected + "\r\n\\par \\par }")
            << c.expected.constData();
}

TEST(LegacyConverter, RulerMarginsAndTabs) {
    struct Case {
        QByteArray ruler;
        QByteArray expected;
    };
    QByteArray none(132, ' ');
    // The default ruler (10, 70) writes no margin words; only a margin that moves gets one, and a
    // right marker at 90 writes none. Tab stops 15 and 25 lie 5 and 15 columns past the left
    // marker and give 720 and 2160, 144 per column, placed between \pard and \plain.
    const Case cases[] = {
        {legacyRuler(10, 70), "}\r\n\\pard\\plain"},
        {legacyRuler(5, 70), "}\r\n\\margl1080\\pard\\plain"},
        {legacyRuler(10, 60), "}\r\n\\margr2880\\pard\\plain"},
        {legacyRuler(10, 90), "}\r\n\\pard\\plain"},
        {legacyRuler(10, 70, {15, 25}), "}\r\n\\pard\\tx720\\tx2160\\plain\\f2\\fs20 "},
        // No marker: the left margin is column 132 and the right one equals it.
        {none, "}\r\n\\margl19368\\pard\\plain"},
    };
    for (const Case& c : cases) {
        // Only a first block carries the ruler. The block holds no lines, so only the header and
        // ruler reach the output.
        const QByteArray rtf =
            ConvertLegacyBytes(legacyBlock({}, true, "T", "1/2/03", "A", c.ruler)).Rtf;
        EXPECT_TRUE(rtf.contains(c.expected)) << c.expected.constData() << "\n" << rtf.constData();
    }
}

TEST(LegacyConverter, Dates) {
    struct Case {
        QByteArray date;
        QByteArray expected;
    };
    // Two-digit years: 85 becomes 1985, while 05 and 79 become 2005 and 2079. An empty date gives
    // year 2000 with empty month and day, and a blank year also gives 2000.
    const Case cases[] = {
        {"12/25/85", "\\yr1985\\mo12\\dy25\\hr0"}, {"1/2/05  ", "\\yr2005\\mo1\\dy2\\hr0"},
        {"1/2/79", "\\yr2079\\mo1\\dy2\\hr0"},     {"", "\\yr2000\\mo\\dy\\hr0"},
        {"1/2/    ", "\\yr2000\\mo1\\dy2\\hr0"},
    };
    for (const Case& c : cases) {
        const QByteArray rtf = ConvertLegacyBytes(legacyBlock({}, true, "T", c.date)).Rtf;
        EXPECT_TRUE(rtf.contains("{\\creatim" + c.expected)) << rtf.constData();
    }
    // try/catch is used rather than EXPECT_THROW so that the message, which quotes the year text,
    // can be checked.
    try {
        ConvertLegacyBytes(legacyBlock({}, true, "T", "1/2/x5"));
        ADD_FAILURE() << "a year that is not a number converted";
    } catch (const sys::Error& error) {
        EXPECT_EQ(error.message(), "'x5' is not a valid integer value");
    }
}

TEST(LegacyConverter, HeaderTextsEndAtTheirFirstNul) {
    // The builder pads each field after its NUL. The converter stops at the NUL, so "Visit" comes
    // back without the padding a title with no NUL keeps.
    const LegacyConversion out =
        ConvertLegacyBytes(legacyBlock({}, true, QByteArray("Visit\0junk", 10),
                                       QByteArray("3/4/99\0x", 8), QByteArray("J\0L", 3)));
    EXPECT_EQ(out.Header.Title, "Visit");
    EXPECT_EQ(out.Header.Date, "3/4/99");
    EXPECT_EQ(out.Header.Author, "J");
    EXPECT_TRUE(out.Rtf.contains("{\\subject Visit}{\\author J}")) << out.Rtf.constData();
    EXPECT_TRUE(out.Rtf.contains("{\\creatim\\yr1999\\mo3\\dy4\\hr0")) << out.Rtf.constData();
    // No NUL byte is written into the RTF as an escaped \'00.
    EXPECT_FALSE(out.Rtf.contains("\\'00"));
    // A year that is no number is named whole, NUL or not.
    try {
        // The literal is split after "\0" so that the "5" is not read into an octal escape "\05";
        // the field holds x, NUL, 5.
        ConvertLegacyBytes(legacyBlock({}, true, "T",
                                       QByteArray("1/2/x\0"
                                                  "5",
                                                  7)));
        ADD_FAILURE() << "a year that is not a number converted";
    } catch (const sys::Error& error) {
        EXPECT_EQ(error.message(), "'x' is not a valid integer value");
    }
}

TEST(LegacyConverter, SpecialEntryConsumesTheNextFive) {
    // The first line is special (key 12 in the builder) and soft; the next five follow it, the
    // last of them hard.
    QList<LegacyLine> lines{{legacyText("G"), false, true}};
    for (int i = 0; i < 5; ++i)
        lines.append({legacyText("hidden"), i == 4, false});
    lines.append({legacyText("after"), true});
    // Neither "G" nor any of the five hidden lines shows; the only trace before "after" is one
    // "\r\n\par " break.
    EXPECT_EQ(body(ConvertLegacyBytes(legacyBlock(lines)).Rtf), "\r\n\\par after\r\n\\par \\par }");
    // Without a character the special line ends like any other.
    EXPECT_EQ(body(ConvertLegacyBytes(legacyBlock({{"\x01\x02", false, true}})).Rtf), " \\par }");
}

TEST(LegacyConverter, LaterBlocksAndAShortLastBlock) {
    // Later blocks (first = false) have no header; their text starts at byte 6 and their directory
    // at byte 1021, and their stored count has no extra 1.
    QByteArray file = legacyBlock({{legacyText("one"), true}});
    file += legacyBlock({{legacyText("two"), false}, {legacyText("three"), true}}, false);
    QByteArray last = legacyBlock({{legacyText("four"), true}}, false);
    file += last.left(40); // the directory lies in the missing part: the block reads as end
    const QByteArray rtf = ConvertLegacyBytes(file).Rtf;
    // "two" is soft, so it joins "three" with a space. "four" never appears because its block has
    // no directory.
    EXPECT_EQ(body(rtf), "one\r\n\\par two three\r\n\\par \\par }");
}

TEST(LegacyConverter, HostileHeaderAndDamagedDirectories) {
    // Header bytes cannot close the info group or start control words.
    const QByteArray rtf =
        ConvertLegacyBytes(legacyBlock({}, true, "}{\\rtf1 evil\x01", "1{/2/85", "}\\\n")).Rtf;
    EXPECT_TRUE(rtf.contains("{\\subject \\}\\{\\\\rtf1 evil\\'01")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("{\\author \\}\\\\\\'0a}")) << rtf.constData();
    // The month text "1{" is copied between \mo and \dy with the brace escaped.
    EXPECT_TRUE(rtf.contains("\\mo1\\{\\dy")) << rtf.constData();

    // A line end past the block, an end before the line's start and a line count running the
    // directory into the text end the block; what came before stays.
    QByteArray past = legacyBlock({{legacyText("kept"), true}, {legacyText("x"), true}});
    // Byte 1013 is the second line's directory key: in a first block entries start at 1017 and
    // step down 4 bytes. 0x4F keeps the hard bit 64 and sets key 15.
    past[1013] = char(0x4F); // key 15: 15 * 256 + low + 5 > 1023
    EXPECT_EQ(body(ConvertLegacyBytes(past).Rtf), "kept\r\n\\par \\par }");
    QByteArray backwards = legacyBlock({{legacyText("kept"), true}, {legacyText("x"), true}});
    // Key 0 with low byte 0 gives an end of 0 + 5 = 5, before the second line's text.
    backwards[1013] = char(0x40);
    backwards[1012] = char(0);
    EXPECT_EQ(body(ConvertLegacyBytes(backwards).Rtf), "kept\r\n\\par \\par }");
    QByteArray later = legacyBlock({{legacyText("kept"), true}});
    // A second block whose count bytes 4 and 5 read 0xFFFF, 65535 lines, with every later byte
    // 0xFF; the 6 + 1018 bytes make one full block.
    later += QByteArray("\0\0\0\0\xff\xff", 6) + QByteArray(1018, '\xff');
    EXPECT_EQ(body(ConvertLegacyBytes(later).Rtf), "kept\r\n\\par \\par }");

    // Long documents are not cut.
    QByteArray many = legacyBlock({{legacyText("first"), true}});
    for (int i = 0; i < 80; ++i)
        many += legacyBlock({{legacyText(QByteArray(300, 'w')), true}}, false);
    const QByteArray big = ConvertLegacyBytes(many).Rtf;
    // More than 80 * 300 bytes shows every block's text got through, and the closing "\par }"
    // shows the end was reached.
    EXPECT_GT(big.size(), 80 * 300);
    EXPECT_TRUE(big.endsWith("\\par }"));
}

TEST(LegacyConverter, RefusesWhatIsNotALegacyDocument) {
    QByteArray crowded = legacyBlock({});
    crowded[4] = char(200); // a directory of 199 entries reaches into the text
    for (const QByteArray& bytes :
         {QByteArray(), legacyBlock({}).left(1023), crowded, QByteArray(1024, '\0')}) {
        EXPECT_THROW(ConvertLegacyBytes(bytes), sys::Error);
    }
    QByteArray fits = legacyBlock({});
    // 193 stored counts 192 lines. Stepping 4 bytes down from 1017, their last entry sits at 253,
    // above the text that starts at byte 248.
    fits[4] = char(193);
    EXPECT_NO_THROW(ConvertLegacyBytes(fits));
}

} // namespace
