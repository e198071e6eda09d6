/*
 * Turns RTF text bytes in a given code page into Unicode. Most code pages go through a
 * QStringDecoder found by name, and any page without a usable decoder falls back to sys::fromAnsi.
 * The Symbol font is mapped through its own tables. Johab uses Qt's decoder when available;
 * otherwise Hangul syllables are computed from their bit fields and symbols and hanja are
 * rewritten into KS X 1001 byte pairs for the windows-949 decoder. A decoder is stateful: a lead
 * byte left at the end of one decode call pairs with the first byte of the next call.
 */
#include "platform/richtext/charset_decoder.h"

#include "platform/system/ansi_text.h"

#include <QHash>
#include <array>
#include <utility>

namespace rich {

namespace {

// Gives the converter name for a code page, or null when the code page is not in this list; 1252
// is absent and so takes the fallback path.
const char* codePageName(int codePage) {
    switch (codePage) {
    case 437:
        return "IBM437";
    case 850:
        return "IBM850";
    case 874:
        return "windows-874";
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 1250:
        return "windows-1250";
    case 1251:
        return "windows-1251";
    case 1253:
        return "windows-1253";
    case 1254:
        return "windows-1254";
    case 1255:
        return "windows-1255";
    case 1256:
        return "windows-1256";
    case 1257:
        return "windows-1257";
    case 1258:
        return "windows-1258";
    case 852:
        return "IBM852";
    case 855:
        return "IBM855";
    case 857:
        return "IBM857";
    case 862:
        return "IBM862";
    case 866:
        return "IBM866";
    case 869:
        return "IBM869";
    case 65001:
        return "UTF-8";
    // The Mac code pages: their own where the converters know them, else the one they extend.
    case 10000:
        return "macintosh";
    case 10001:
        return "Shift_JIS";
    case 10002:
        return "Big5";
    case 10003:
        return "EUC-KR";
    case 10006:
        return "x-mac-greek";
    case 10007:
        return "x-mac-cyrillic";
    case 10008:
        return "GB2312";
    case 10021:
        return "TIS-620";
    case 10029:
        return "x-mac-centraleurroman";
    case 10081:
        return "x-mac-turkish";
    default:
        return nullptr;
    }
}

// The Symbol font from 0x20 to 0x7E and from 0xA0 to 0xFE; 0 where it has no character.
// Greek letters take the Greek block rather than the look-alike math signs (ohm, micro).
constexpr std::array<char16_t, 95> symbolLow = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
    0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C};
constexpr std::array<char16_t, 95> symbolHigh = {
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118,
    0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
    0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,
    0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0,      0x232A, 0x222B, 0x2320,
    0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD};

// Johab Hangul: 5 bits each for the initial consonant, the vowel and the final consonant.
// The compatibility letters (U+3131 on) of the consonants, for a letter standing alone.
constexpr std::array<char16_t, 19> initialLetters = {
    0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
    0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
constexpr std::array<char16_t, 27> finalLetters = {
    0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137, 0x3139, 0x313A,
    0x313B, 0x313C, 0x313D, 0x313E, 0x313F, 0x3140, 0x3141, 0x3142, 0x3144,
    0x3145, 0x3146, 0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

// The vowel's index (0-20) for its 5-bit code; -1 for the filler, -2 for no vowel.
int johabVowel(int code) {
    // The 5-bit vowel codes have gaps; the four runs map onto consecutive indexes 0-4, 5-10, 11-16
    // and 17-20.
    if (code == 2)
        return -1;
    if (code >= 3 && code <= 7)
        return code - 3;
    if (code >= 10 && code <= 15)
        return code - 5;
    if (code >= 18 && code <= 23)
        return code - 7;
    if (code >= 26 && code <= 29)
        return code - 9;
    return -2;
}

// The final consonant's index (1-27), 0 for the filler, -1 for no consonant.
int johabFinal(int code) {
    // Code 1 is the filler (index 0). Codes 2-17 and 19-29 give 1-16 and 17-27, skipping code 18.
    if (code >= 1 && code <= 17)
        return code - 1;
    if (code >= 19 && code <= 29)
        return code - 2;
    return -1;
}

char16_t johabHangul(int code) {
    // Bits 10-14 hold the initial consonant, bits 5-9 the vowel and bits 0-4 the final. Initial
    // code 1 is the filler and codes 2-20 are the 19 consonants.
    const int initial = (code >> 10) & 31, vowel = johabVowel((code >> 5) & 31),
              final = johabFinal(code & 31);
    if (initial < 1 || initial > 20 || vowel == -2 || final < 0)
        return QChar::ReplacementCharacter;
    if (initial > 1 && vowel >= 0)
        return char16_t(0xAC00 + ((initial - 2) * 21 + vowel) * 28 + final);
    // Reached only with a filler vowel, so this is a consonant standing alone.
    if (initial > 1 && final == 0)
        return initialLetters[initial - 2];
    if (initial == 1 && vowel >= 0 && final == 0)
        return char16_t(0x314F + vowel);
    if (initial == 1 && vowel == -1 && final > 0)
        return finalLetters[final - 1];
    if (initial == 1 && vowel == -1 && final == 0)
        return 0x3164; // the Hangul filler
    return QChar::ReplacementCharacter;
}

// These lead bytes cover Hangul (up to 0xD3), the 0xD8-0xDE block and hanja. 0xD8 is accepted here
// and rejected later in decodeJohab.
bool johabLead(uchar b) {
    return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
}

} // namespace

bool CharsetDecoder::knows(int codePage) {
    // These three are handled here without a converter name; 1252 decodes through sys::fromAnsi.
    if (codePage == 1252 || codePage == symbolCodePage || codePage == johabCodePage)
        return true;
    const char* name = codePageName(codePage);
    return name && QStringDecoder(name).isValid();
}

CharsetDecoder::CharsetDecoder(int codePage) : codePage_(codePage) {
    // When no Johab decoder exists, qt_ holds windows-949 and ownJohab_ routes decoding through
    // decodeJohab.
    if (codePage == johabCodePage) {
        // Qt offers Johab where its ICU does; else Hangul is computed and the rest goes
        // through KS X 1001, which both encodings share.
        qt_ = QStringDecoder("Johab");
        if (!qt_.isValid())
            qt_ = QStringDecoder("cp1361");
        if (!qt_.isValid()) {
            qt_ = QStringDecoder("windows-949");
            ownJohab_ = true;
        }
    } else if (const char* name = codePageName(codePage)) {
        qt_ = QStringDecoder(name);
    }
}

QString CharsetDecoder::decode(QByteArrayView bytes) {
    // Symbol bytes are mapped one at a time, and each byte yields exactly one character.
    if (codePage_ == symbolCodePage) {
        QString out;
        out.reserve(bytes.size());
        for (const char c : bytes)
            out += QChar(symbolCharacter(uchar(c)));
        return out;
    }
    if (ownJohab_)
        return decodeJohab(bytes);
    // A multi-byte character split over two \'hh symbols is joined by the decoder's state.
    return qt_.isValid() ? qt_.decode(bytes) : sys::fromAnsi(bytes);
}

QString CharsetDecoder::decodeJohab(QByteArrayView bytes) {
    QString out;
    for (const char c : bytes) {
        const uchar b = uchar(c);
        // A byte with no pending lead is either ASCII or a lead byte; any other high byte becomes
        // U+FFFD. lead_ is a member, so a lead byte at the end of one call pairs with the first
        // byte of the next call.
        if (lead_ < 0) {
            if (johabLead(b))
                lead_ = b;
            else
                out += b < 0x80 ? QChar(b) : QChar(QChar::ReplacementCharacter);
            continue;
        }
        // The lead is consumed here, so a bad trail byte does not leave it pending.
        const int lead = std::exchange(lead_, -1);
        if (lead <= 0xD3) {
            const bool trail = (b >= 0x41 && b <= 0x7E) || (b >= 0x81 && b <= 0xFE);
            out += trail ? QChar(johabHangul(lead << 8 | b)) : QChar(QChar::ReplacementCharacter);
            continue;
        }
        // Symbols (D9-DE) and hanja (E0-F9): each lead byte holds two rows of KS X 1001.
        int row = lead <= 0xDE ? (lead - 0xD9) * 2 + 0xA1 : (lead - 0xE0) * 2 + 0xCA;
        int cell = -1;
        // A trail byte of 0x31-0x7E or 0x91-0xA0 stays in the lead's first row, and 0xA1-0xFE
        // moves to the second row. For example, lead 0xD9 with 0x31 gives row 0xA1, cell 0xA1, and
        // with 0xA1 it gives row 0xA2, cell 0xA1.
        if (b >= 0x31 && b <= 0x7E)
            cell = b - 0x31 + 0xA1;
        else if (b >= 0x91 && b <= 0xA0)
            cell = b - 0x91 + 0xEF;
        else if (b >= 0xA1 && b <= 0xFE)
            cell = b, ++row;
        if (lead == 0xD8 || cell < 0) { // D8 holds user-defined characters
            out += QChar(QChar::ReplacementCharacter);
            continue;
        }
        // The rebuilt two-byte code goes through the windows-949 decoder, which holds the same
        // rows.
        const char ks[2] = {char(row), char(cell)};
        out += qt_.decode(QByteArrayView(ks, 2));
    }
    return out;
}

// Maps an RTF \fcharset number to a code page. Unknown numbers give 0.
int CharsetDecoder::charsetCodePage(int charset) {
    static const QHash<int, int> pages = {
        {0, 1252},   {2, symbolCodePage}, {77, 10000}, {78, 10001}, {79, 10003}, {80, 10008},
        {81, 10002}, {83, 10005},         {84, 10004}, {85, 10006}, {86, 10081}, {87, 10021},
        {88, 10029}, {89, 10007},         {128, 932},  {129, 949},  {130, 1361}, {134, 936},
        {136, 950},  {161, 1253},         {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
        {186, 1257}, {204, 1251},         {222, 874},  {238, 1250}, {254, 437},  {255, 437}};
    return pages.value(charset, 0);
}

char16_t CharsetDecoder::symbolCharacter(uchar byte) {
    char16_t c = 0;
    // Control bytes below 0x20 pass through unchanged.
    if (byte < 0x20)
        return byte;
    if (byte <= 0x7E)
        c = symbolLow[byte - 0x20];
    else if (byte >= 0xA0 && byte <= 0xFE)
        c = symbolHigh[byte - 0xA0];
    // Bytes outside both tables (0x7F-0x9F and 0xFF), and table entries of 0, map to U+F000 plus
    // the byte in the Private Use Area.
    return c != 0 ? c : char16_t(0xF000 + byte);
}

} // namespace rich
