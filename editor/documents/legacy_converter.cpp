/*
 * Converts an old block-structured document file into RTF text and its header fields. The input is
 * cut into 1024-byte blocks. The first block carries the header, a ruler and the first lines, and
 * every block has a line count and a directory of per-line entries read downward from near its
 * end, four bytes apart. Converter keeps the RTF and the open attributes in members across blocks,
 * so one instance serves one run.
 */
#include "editor/documents/legacy_converter.h"

#include "platform/system/error.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr int BlockSize = 1024;
constexpr int FirstTextByte = 248;
constexpr int LaterTextByte = 6;
constexpr int FirstDirectoryKey = 1017;
constexpr int LaterDirectoryKey = 1021;
constexpr int RulerOffset = 108;
constexpr int RulerColumns = 132;
constexpr int ColumnTwips = 144;
// Fills the unused tail of a short final block; being below 32, it is skipped as text.
constexpr char EndOfFile = 26;

// One block and the byte after it, which reads as 0.
struct Block {
    // The extra byte is always 0, so reading the byte after a block's last one stays in range.
    unsigned char bytes[BlockSize + 1] = {};
    int at(int offset) const { return bytes[offset]; }
};

QByteArray number(int value) {
    return QByteArray::number(value);
}

// Header bytes and text for RTF: the three special characters escaped, anything outside
// printable ASCII as a hex escape, so no byte of the source can change the RTF's structure.
void appendEscaped(QByteArray& out, const QByteArray& bytes) {
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else if (u < 32 || u > 126) {
            static const char hex[] = "0123456789abcdef";
            // Example: byte 0xE9 becomes \'e9, while "{" becomes \{.
            out += "\\'";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
}

class Converter {
public:
    LegacyConversion run(const QByteArray& source) {
        if (source.size() < BlockSize)
            throw sys::Error(QStringLiteral("Not a Scrivora 3.x document."));
        for (qsizetype start = 0; start < source.size(); start += BlockSize) {
            Block block;
            const qsizetype length = std::min<qsizetype>(BlockSize, source.size() - start);
            std::fill(std::begin(block.bytes), std::begin(block.bytes) + BlockSize, EndOfFile);
            std::copy_n(source.constData() + start, length, block.bytes);
            block.bytes[BlockSize] = 0;
            convertBlock(block, start == 0);
        }
        result_.Rtf += "\\par }";
        return std::move(result_);
    }

private:
    LegacyConversion result_;
    bool bold_ = false, underline_ = false, superscript_ = false, subscript_ = false;

    // Low byte at offset 4 and high byte at 5: bytes 3 and 1 give 259 lines.
    static int lineCount(const Block& block) { return block.at(4) | (block.at(5) << 8); }

    // Where the line of the directory entry with its key byte at d ends; -1 when the entry or the
    // end lies outside the block.
    static int lineEnd(const Block& block, int d, int firstText, bool general) {
        if (d - 1 < firstText)
            return -1;
        // The entry's low nibble counts multiples of 256, and the byte before it adds the
        // remainder, plus 5: nibble 2 and byte 10 give 527. Outside general decoding, nibbles 12
        // and 13 count as 0 and 1.
        const int key = block.at(d) & 15;
        const int low = block.at(d - 1);
        int end;
        if (!general && key == 12)
            end = low + 5;
        else if (!general && key == 13)
            end = 256 + low + 5;
        else
            end = key * 256 + low + 5;
        // An end at or past 1024 gives -1, which convertBlock treats as the end of the block.
        return end < BlockSize ? end : -1;
    }

    void attribute(int code) {
        QByteArray& out = result_.Rtf;
        auto turnOn = [&out](bool& flag, const char* word) {
            if (!flag) {
                flag = true;
                out += word;
            }
        };
        // Codes 1, 2, 4 and 5 open an attribute, writing its control word only if it is not
        // already on. Any other code closes one open attribute, trying underline first, then bold,
        // then raised or lowered text.
        switch (code) {
        case 1:
            turnOn(bold_, "\\b ");
            return;
        case 2:
            turnOn(underline_, "\\ul ");
            return;
        case 4:
            turnOn(superscript_, "\\super ");
            return;
        case 5:
            turnOn(subscript_, "\\sub ");
            return;
        default:
            break;
        }
        if (underline_) {
            underline_ = false;
            out += "\\ul0 ";
        } else if (bold_) {
            bold_ = false;
            out += "\\b0 ";
        } else if (superscript_ || subscript_) {
            (superscript_ ? superscript_ : subscript_) = false;
            out += "\\nosupersub ";
        }
    }

    void readHeader(const Block& block) {
        // The old program's texts end at their first NUL; what follows it is no part of them.
        auto field = [&block](int offset, int size) {
            const auto* at = reinterpret_cast<const char*>(block.bytes) + offset;
            return QByteArray(at, std::find(at, at + size, '\0') - at);
        };
        result_.Header = {field(6, 40), field(46, 8), field(54, 3)};
    }

    void writeHeader(const Block& block) {
        QByteArray& out = result_.Rtf;
        out += "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss MS Sans Serif;}"
               "{\\f1\\froman Times New Roman;}{\\f2\\fmodern\\fprq1 Courier New;}}"
               "{\\colortbl\\red0\\green0\\blue0;}\r\n\\deflang1033";
        out += "{\\info{\\subject ";
        appendEscaped(out, result_.Header.Title);
        out += "}{\\author ";
        appendEscaped(out, result_.Header.Author);
        out += "}";

        const QByteArray& date = result_.Header.Date;
        // Example: "12/25/85" gives year "85", written as 1985, month "12" and day "25". A year
        // above 79 goes to the 1900s and any other to the 2000s, so "03" becomes 2003.
        const int lastSlash = date.lastIndexOf('/');
        QByteArray year = date.mid(lastSlash + 1);
        while (year.endsWith(' '))
            year.chop(1);
        while (year.startsWith('/'))
            year.remove(0, 1);
        // An empty year counts as "00"; a year with a non-digit or more than nine characters
        // throws.
        if (year.isEmpty())
            year = "00";
        bool ok = !year.isEmpty();
        for (char c : year)
            ok = ok && c >= '0' && c <= '9';
        if (!ok || year.size() > 9)
            throw sys::Error(
                QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(year)));
        year.prepend(year.toInt() > 79 ? "19" : "20");
        const int firstSlash = date.indexOf('/');
        const QByteArray month = firstSlash < 0 ? QByteArray() : date.left(firstSlash);
        // Without a second slash the day is left empty; without any slash the whole field is taken
        // as the year and the month is empty too.
        const int before = lastSlash > 0 ? date.lastIndexOf('/', lastSlash - 1) : -1;
        const QByteArray day =
            before < 0 ? QByteArray() : date.mid(before + 1, lastSlash - before - 1);
        QByteArray time = "\\yr" + year + "\\mo";
        appendEscaped(time, month);
        time += "\\dy";
        appendEscaped(time, day);
        time += "\\hr0\\min0}";
        out += "{\\creatim" + time + "{\\revtim" + time + "}\r\n";

        auto ruler = [&block](int column) { return char(block.at(RulerOffset + column - 1)); };
        // The left edge is the first ruler column holding one of . 1 L |, else 132. The right edge
        // is the last column, searching from the end back to the left edge, holding one of . 7 R
        // |, else the left edge itself.
        int left = RulerColumns;
        for (int column = 1; column <= RulerColumns; ++column) {
            const char c = ruler(column);
            if (c == '.' || c == '1' || c == 'L' || c == '|') {
                left = column;
                break;
            }
        }
        int right = left;
        for (int column = RulerColumns; column >= left; --column) {
            const char c = ruler(column);
            if (c == '.' || c == '7' || c == 'R' || c == '|') {
                right = column;
                break;
            }
        }
        // Each column is 144 twips wide: a left edge at column 5 gives a left margin of 5*144+360
        // = 1080, and a right edge at 75 gives (80-75)*144 = 720. Left edge 10, right edge 70 and
        // right edges past 80 write no margin.
        if (left != 10)
            out += "\\margl" + number(left * ColumnTwips + 360);
        if (right != 70 && right <= 80)
            out += "\\margr" + number((80 - right) * ColumnTwips);
        out += "\\pard";
        // Each | between the edges becomes a tab stop measured from the left edge: column 15 with
        // the edge at 10 gives \tx720.
        for (int column = left; column <= right; ++column)
            if (ruler(column) == '|')
                out += "\\tx" + number((column - left) * ColumnTwips);
        out += "\\plain\\f2\\fs20 ";
    }

    void convertBlock(const Block& block, bool first) {
        const int count = lineCount(block);
        const int firstText = first ? FirstTextByte : LaterTextByte;
        int d = first ? FirstDirectoryKey : LaterDirectoryKey;
        int line = first ? 1 : 0;
        // Worked bounds: count 2 checks 1016, count 194 checks 248 and passes, and count 195 gives
        // 244, below the text start, and is rejected.
        if (first) {
            // The directory of a real first block lies above its text.
            if (count < 1 || (count > 1 && FirstDirectoryKey - 4 * (count - 2) - 1 < firstText))
                throw sys::Error(QStringLiteral("Not a Scrivora 3.x document."));
            readHeader(block);
            writeHeader(block);
            // Attributes start closed on the first block; later blocks keep whatever the previous
            // block left open.
            bold_ = underline_ = superscript_ = subscript_ = false;
        }
        QByteArray& out = result_.Rtf;
        int start = firstText;
        while (line < count) {
            int end = lineEnd(block, d, firstText, false);
            // An end that is missing or lies before the line's start stops the block, and its
            // remaining lines are dropped.
            if (end < start)
                return;
            const int key = block.at(d) & 15;
            const bool special = key == 12 || key == 13;
            int hardKey = block.at(d);
            for (int p = start; p <= end; ++p) {
                const int c = block.at(p);
                if (c < 32 || c > 126)
                    continue;
                // At the first printable byte of a line whose entry has nibble 12 or 13, the
                // line's text is skipped. Five further entries are then consumed with general
                // decoding, each counted as a line, and the last one's key byte decides the line
                // break.
                if (special) {
                    for (int i = 0; i < 5; ++i) {
                        ++line;
                        d -= 4;
                        start = end + 1;
                        end = lineEnd(block, d, firstText, true);
                        if (end < 0)
                            return;
                        hardKey = block.at(d);
                    }
                    break;
                }
                // Each character's following byte is also passed to attribute, so a code byte
                // after it opens or closes an attribute before the character is written.
                const bool last = p == end;
                if (!last)
                    attribute(block.at(p + 1));
                // A character followed by byte 29 is dropped, and so is a space that ends the
                // line.
                if (last ? c != ' ' : block.at(p + 1) != 29) {
                    if (c == '\\' || c == '{' || c == '}')
                        out += '\\';
                    out += char(c);
                }
            }
            // Bit 64 of the key byte ends a paragraph; otherwise the line joins the next one with
            // a space.
            out += (hardKey & 64) ? "\r\n\\par " : " ";
            ++line;
            d -= 4;
            start = end + 1;
        }
    }
};

} // namespace

LegacyConversion ConvertLegacyBytes(const QByteArray& source) {
    return Converter().run(source);
}

std::optional<LegacyConversion> ConvertLegacyDocument(const QString& path) {
    const QFileInfo info(path);
    // This exact file name, compared case-sensitively, yields no conversion rather than an error.
    if (info.fileName() == QStringLiteral("GRAPH.CWD"))
        return std::nullopt;
    if (!info.exists())
        throw sys::Error(path + QStringLiteral(" doesn't exist."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw sys::Error(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw sys::Error(file.errorString());
    return ConvertLegacyBytes(bytes);
}
