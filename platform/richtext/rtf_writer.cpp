/*
 * Serialises a Document to RTF bytes: a Writer walks the QTextDocument and gives fonts, colours
 * and lists table numbers in the order it meets them. Because those tables fill up while the body
 * and the kept groups are written, run() builds the body, the sections and the list table first
 * and only then the font and colour tables, which come before them in the output. Groups kept from
 * a file that was read are copied back with their font and colour numbers renumbered to the new
 * tables, most of them only after a check that their braces balance. writeBlock writes paragraphs,
 * with links, merge fields, pictures, shapes and hidden text; writeTable writes each table row by
 * row; save writes the result through a QSaveFile and throws Error when it cannot open or commit.
 */
#include "platform/richtext/rtf_writer.h"

#include "platform/richtext/document.h"
#include "platform/richtext/rich_error.h"
#include "platform/richtext/rtf_tokenizer.h"
#include "platform/richtext/text_properties.h"
#include "platform/system/ansi_text.h"
#include "platform/system/group_files.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QRawFont>
#include <QSaveFile>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <cstring>
#include <tuple>

namespace rich {

namespace {

const char* const crlf = "\r\n";

// The information variables that a file from elsewhere may bring; the editor sets none of them.
const QStringList infoNames = {u"author"_qs,  u"keywords"_qs, u"operator"_qs, u"doccomm"_qs,
                               u"manager"_qs, u"company"_qs,  u"category"_qs, u"hlinkbase"_qs};

QByteArray number(qint64 n) {
    return QByteArray::number(n);
}

// Only the low eight bits are used, with lowercase digits: 233 gives \'e9.
void appendHexByte(QByteArray& out, int byte) {
    static const char digits[] = "0123456789abcdef";
    out += "\\'";
    out += digits[(byte >> 4) & 15];
    out += digits[byte & 15];
}

// How text in a font is written: in cp1252 bytes, as Unicode only (a font of another character
// set, whose bytes would read in its own code page), or a symbol font's glyphs as its bytes.
enum class Charset { Ansi, Other, Symbol };

// The order of the tests decides the form. Braces and backslashes are escaped first; \tab and
// \line only in body text, so outside it a tab falls through to the later cases; printable ASCII
// is written as itself; and what is left depends on the font's charset.
void appendEscaped(QByteArray& out, const QString& text, bool body,
                   Charset charset = Charset::Ansi) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (body && u == '\t') {
            out += "\\tab ";
        } else if (body && u == QChar::LineSeparator) {
            out += "\\line ";
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else if (u < 0x20 && u != '\t') {
            // As a number: as a byte it would read back by the character set of its font.
            out += "\\u" + number(u) + '?';
        } else if (charset == Charset::Symbol && u >= 0xF020 && u <= 0xF0FF) {
            if (u - 0xF000 < 0x7F && u - 0xF000 != '\\' && u - 0xF000 != '{' && u - 0xF000 != '}')
                out += char(u - 0xF000);
            else
                appendHexByte(out, u - 0xF000);
        } else if (const int b = sys::ansiByte(c); b >= 0 && charset == Charset::Ansi) {
            appendHexByte(out, b);
        } else {
            out += "\\u" + number(qint16(u)) + '?';
        }
    }
}

// The family class of a font that no file described, as other word processors give it: from
// the font's own PANOSE numbers and family class (its OS/2 table); empty when the system lacks
// the font or the font does not say.
QByteArray fontClass(const QString& family) {
    // Without a QGuiApplication no font can be looked up, and nothing is cached.
    if (!qGuiApp)
        return {};
    // The cache is shared by every writer on every thread, guarded by the mutex. A family is
    // looked up only once, and an empty result is cached as well.
    static QMutex mutex;
    static QHash<QString, QByteArray> known;
    const QMutexLocker lock(&mutex);
    if (const auto it = known.constFind(family); it != known.cend())
        return *it;
    // The family the system falls back to for a name no system has; a font that resolves to it is
    // taken as missing, unless it matches its own name.
    static const QString nowhere = QFontInfo(QFont(u"\x01 no such font"_qs)).family();
    const QFont font(family);
    const QString printed = QFontInfo(font).family();
    QByteArray found;
    if (printed.compare(family, Qt::CaseInsensitive) == 0 || printed != nowhere) {
        const QByteArray os2 = QRawFont::fromFont(font).fontTable("OS/2");
        // The OS/2 table must be at least this long for the bytes read here. The tests run in
        // order, so a font that is both script and fixed-pitch is fscript; a font that matches
        // none leaves found empty, and the font table then writes \fnil.
        if (os2.size() >= 42) {
            const int familyClass = uchar(os2[30]);
            const int kind = uchar(os2[32]), serif = uchar(os2[33]), proportion = uchar(os2[35]);
            if (kind == 3 || familyClass == 10)
                found = "fscript";
            else if (kind == 4 || familyClass == 9)
                found = "fdecor";
            else if (kind == 5 || familyClass == 12)
                found = "ftech";
            else if ((kind == 2 && proportion == 9) || QFontInfo(font).fixedPitch())
                found = "fmodern";
            else if ((kind == 2 && ((serif >= 11 && serif <= 13) || serif == 15)) ||
                     familyClass == 8)
                found = "fswiss";
            else if ((kind == 2 && serif >= 2) || (familyClass >= 1 && familyClass <= 7))
                found = "froman";
        }
    }
    known.insert(family, found);
    return found;
}

// Whether kept words close every group they open, and only those: words that would not must
// not end the groups around them.
bool balanced(QByteArrayView words) {
    // Going through the tokenizer means escaped braces, which come as control symbols, are not
    // counted, and braces inside \bin data are skipped along with it. Falling below zero fails at
    // once, so "}{" fails although its counts match.
    RtfTokenizer tok(words);
    int depth = 0;
    for (RtfTokenizer::Token t = tok.next(); t.type != RtfTokenizer::Type::End; t = tok.next()) {
        if (t.type == RtfTokenizer::Type::GroupStart)
            ++depth;
        else if (t.type == RtfTokenizer::Type::GroupEnd && --depth < 0)
            return false;
        else if (t.type == RtfTokenizer::Type::ControlWord && t.text == "bin") {
            QByteArrayView ignored;
            tok.takeBinary(t.parameter, &ignored);
        }
    }
    return depth == 0;
}

// Whether the text has a character in the range a symbol font's glyphs take.
bool privateUse(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0xF020 && c.unicode() <= 0xF0FF; });
}

bool isSymbolFont(const QString& family) {
    return family.compare(u"Symbol", Qt::CaseInsensitive) == 0;
}

// The first of the format's families, or the fallback's family when there is none or the first is
// empty.
QString familyOf(const QTextCharFormat& f, const QFont& fallback) {
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return fallback.family();
}

// Used once per write: its tables grow while run() writes, and their numbers hold only for that
// output.
class Writer {
public:
    explicit Writer(const Document& document)
        : doc_(document), text_(*document.textDocument()), defaultFont_(text_.defaultFont()) {}

    // The body is built before the tables it needs. renumbered and writeLevel can also add fonts
    // and colours, so the sections and the list table are built before writeFontTable and
    // writeColorTable too. closeDrawing closes a shape's text that is still open at the end of the
    // body.
    QByteArray run() {
        collect();
        QByteArray body;
        writeFrame(body, text_.rootFrame(), false);
        closeDrawing(body);
        const QByteArray sections = renumbered(doc_.kept().sections);
        const QByteArray lists = listTable();
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
        out += crlf;
        writeFontTable(out);
        writeColorTable(out);
        out += lists;
        writeVariables(out);
        writePage(out);
        out += sections;
        out += body;
        out += '}';
        out += crlf;
        return out;
    }

private:
    // Numbers are given in order of first use. The charset comes from the kept font table's entry
    // for the family (a default entry when the file had none); Symbol always gets 0.
    int fontIndex(const QString& family) {
        auto it = fonts_.constFind(family);
        if (it != fonts_.constEnd())
            return *it;
        const int index = int(fontOrder_.size());
        fonts_.insert(family, index);
        fontOrder_.append(family);
        fontCharsets_.append(isSymbolFont(family) ? 0
                                                  : doc_.kept().fontTable.value(family).charset);
        return index;
    }

    // 0 is the ANSI set, 2 a symbol font, and any other number another character set.
    Charset charset(int font) const {
        const int set = fontCharsets_.value(font);
        return set == 0 ? Charset::Ansi : set == 2 ? Charset::Symbol : Charset::Other;
    }

    // A group kept from the file it was read from, with the numbers of that file's fonts and
    // colours turned into ours.
    // Words named in values are given those values.
    QByteArray renumbered(QByteArrayView raw, const QHash<QByteArrayView, int>& values = {}) {
        static const QSet<QByteArrayView> colorWords = {
            "cf",    "cb",      "chcbpat", "chcfpat", "highlight", "brdrcf", "cbpat",
            "cfpat", "clcbpat", "clcfpat", "trcbpat", "trcfpat",   "ulc"};
        const KeptRtf& kept = doc_.kept();
        QByteArray out;
        RtfTokenizer tok(raw);
        qsizetype copied = 0;
        for (RtfTokenizer::Token t = tok.next(); t.type != RtfTokenizer::Type::End;
             t = tok.next()) {
            if (t.type != RtfTokenizer::Type::ControlWord ||
                (!t.hasParameter && !values.contains(t.text)))
                continue;
            // The \bin data is stepped over so its bytes are never read as words; it is copied
            // unchanged together with what follows.
            if (t.text == "bin") {
                QByteArrayView ignored;
                tok.takeBinary(t.parameter, &ignored);
                continue;
            }
            int to = -1;
            if (const auto value = values.constFind(t.text); value != values.cend()) {
                to = *value;
            } else if (t.text == "f") {
                // A number the file's table lacks stands for its default font, as in ours.
                const auto it = kept.fonts.constFind(t.parameter);
                to = it != kept.fonts.cend() ? fontIndex(*it) : 0;
            } else if (colorWords.contains(t.text)) {
                // A number the file's colour table lacks gives an invalid colour, which colorIndex
                // turns into 0, the automatic colour.
                to = colorIndex(kept.colors.value(t.parameter));
            }
            // Any other word keeps its number: it is not rewritten and is copied later with the
            // bytes around it.
            if (to < 0 && !values.contains(t.text))
                continue;
            // The word's text is a view into raw, so the byte before it is the word's backslash.
            const qsizetype start = t.text.data() - raw.data() - 1;
            out += raw.sliced(copied, start - copied);
            out += '\\' + t.text.toByteArray() + number(to) + ' ';
            // tok.position() is past the number and its delimiting space, which is why a space is
            // written after the new number.
            copied = tok.position();
        }
        out += raw.sliced(copied);
        return out;
    }

    // Numbers start at 1 because the table's first entry is left empty for the automatic colour.
    // Alpha is dropped, so colours that differ only in alpha share one entry.
    int colorIndex(const QColor& color) {
        if (!color.isValid())
            return 0;
        const QRgb rgb = color.rgb() & 0xFFFFFF;
        auto it = colors_.constFind(rgb);
        if (it != colors_.constEnd())
            return *it;
        const int index = int(colorOrder_.size()) + 1;
        colors_.insert(rgb, index);
        colorOrder_.append(rgb);
        return index;
    }

    static QColor brushColor(const QBrush& brush) {
        return brush.style() == Qt::NoBrush ? QColor() : brush.color();
    }

    // Only lists are gathered before writing; fonts and colours are added as the body is written.
    // Lists with the same ListGroup share one \ls number, and each level keeps the format of the
    // first list seen at that level. A list without a group gets a number of its own, starting
    // from 1.
    void collect() {
        fontIndex(defaultFont_.family());
        for (QTextBlock b = text_.begin(); b.isValid(); b = b.next()) {
            if (QTextList* list = b.textList(); list && !lists_.contains(list)) {
                // The levels of a list read from a file are one list again.
                const QTextListFormat f = list->format();
                const int group =
                    f.hasProperty(prop::ListGroup) ? f.intProperty(prop::ListGroup) : -1;
                int ls = group >= 0 ? groups_.value(group) : 0;
                if (ls == 0) {
                    listOrder_.append(QMap<int, QTextListFormat>());
                    ls = int(listOrder_.size());
                    if (group >= 0)
                        groups_.insert(group, ls);
                }
                lists_.insert(list, ls);
                auto& levels = listOrder_[ls - 1];
                const int level = f.intProperty(prop::ListLevel);
                if (!levels.contains(level))
                    levels.insert(level, f);
            }
        }
    }

    // A font from the read file keeps its family word, pitch, PANOSE and alternative name; any
    // other font gets the class that fontClass finds, or \fnil.
    void writeFontTable(QByteArray& out) {
        out += "{\\fonttbl";
        for (qsizetype i = 0; i < fontOrder_.size(); ++i) {
            const QString& name = fontOrder_[i];
            const auto kept = doc_.kept().fontTable.constFind(name);
            const FontEntry entry = kept != doc_.kept().fontTable.cend() ? *kept : FontEntry();
            const QByteArray family =
                kept != doc_.kept().fontTable.cend() ? entry.family : fontClass(name);
            // The index in fontOrder_ is the \f number the body used, and fontCharsets_ holds its
            // \fcharset, which textCharset may have changed while the body was written.
            out += "{\\f" + number(i) + '\\' + (family.isEmpty() ? "fnil" : family) + "\\fcharset" +
                   number(fontCharsets_[i]);
            if (entry.pitch >= 0)
                out += "\\fprq" + number(entry.pitch);
            if (!entry.panose.isEmpty()) {
                out += "{\\*\\panose ";
                appendEscaped(out, QString::fromLatin1(entry.panose), false);
                out += '}';
            }
            // Its names are read in its own character set; a symbol font's in the document's.
            const Charset names =
                charset(int(i)) == Charset::Other ? Charset::Other : Charset::Ansi;
            out += ' ';
            appendEscaped(out, name, false, names);
            if (!entry.alternative.isEmpty()) {
                out += "{\\*\\falt ";
                appendEscaped(out, entry.alternative, false, names);
                out += '}';
            }
            out += ";}";
        }
        out += '}';
        out += crlf;
    }

    // Entry 0 is the empty one before the first semicolon, so colorOrder_[i] is entry i + 1, as
    // colorIndex numbered it.
    void writeColorTable(QByteArray& out) {
        out += "{\\colortbl;";
        for (QRgb rgb : colorOrder_)
            out += "\\red" + number(qRed(rgb)) + "\\green" + number(qGreen(rgb)) + "\\blue" +
                   number(qBlue(rgb)) + ';';
        out += '}';
        out += crlf;
    }

    // The \levelnfc numbers of Qt's numbering styles; every other style gives 23, which writeLevel
    // writes as a bullet.
    static int levelFormat(QTextListFormat::Style style) {
        switch (style) {
        case QTextListFormat::ListDecimal:
            return 0;
        case QTextListFormat::ListUpperRoman:
            return 1;
        case QTextListFormat::ListLowerRoman:
            return 2;
        case QTextListFormat::ListUpperAlpha:
            return 3;
        case QTextListFormat::ListLowerAlpha:
            return 4;
        default:
            return 23;
        }
    }

    // \listtemplateid, \listid and \ls all take i + 1, so entry i of listOrder_ is the \ls number
    // lists_ gave its paragraphs. Each list gets one override that changes nothing.
    QByteArray listTable() {
        QByteArray out;
        if (listOrder_.isEmpty())
            return out;
        out += "{\\*\\listtable";
        for (qsizetype i = 0; i < listOrder_.size(); ++i) {
            const QMap<int, QTextListFormat>& levels = listOrder_[i];
            out += crlf;
            out += "{\\list\\listtemplateid" + number(i + 1);
            // A list that shows one level is a simple list.
            if (levels.size() == 1 && levels.contains(0)) {
                out += "\\listsimple";
                writeLevel(out, levels.first(), 0);
            } else {
                // Nine levels are always written; a level the document does not show gets a
                // default-constructed format, which writeLevel numbers by default.
                for (int k = 0; k < 9; ++k)
                    writeLevel(out, levels.value(k), k);
            }
            out += "\\listid" + number(i + 1) + '}';
        }
        out += '}';
        out += crlf;
        out += "{\\*\\listoverridetable";
        for (qsizetype i = 0; i < listOrder_.size(); ++i)
            out += "{\\listoverride\\listid" + number(i + 1) + "\\listoverridecount0\\ls" +
                   number(i + 1) + '}';
        out += '}';
        out += crlf;
        return out;
    }

    // A level of a list read from a file, as it was read; one made in the editor, or a level
    // the document does not show, as a word processor numbers it by default.
    void writeLevel(QByteArray& out, const QTextListFormat& f, int level) {
        // Only a level read from a file has a level text, and only then are its number format,
        // start and indents taken from the format.
        const bool known = f.hasProperty(prop::ListLevelText);
        // A level made in the editor takes its number format from its style; a level that is not
        // shown is decimal.
        const int nfc = known ? f.intProperty(prop::ListNumberFormat)
                        : f.hasProperty(QTextFormat::ListStyle) ? levelFormat(f.style())
                                                                : 0;
        const int start = known ? f.intProperty(prop::ListStart) : 1;
        // A number's text around it: "1)" stays so.
        const QString suffix =
            f.hasProperty(QTextFormat::ListNumberSuffix) ? f.numberSuffix() : QStringLiteral(".");
        // In \leveltext a character below 9 stands for the number of that level, so QChar(level)
        // is the number's place. Level 0 in decimal gives the text "\x00." and is written
        // \'02\'00., with \levelnumbers \'01: the length, then the placeholder, whose 1-based
        // position goes to the numbers.
        const QString text = known       ? f.stringProperty(prop::ListLevelText)
                             : nfc == 23 ? QString(QChar(0x2022))
                                         : f.numberPrefix() + QChar(level) + suffix;
        out += "{\\listlevel\\levelnfc" + number(nfc) + "\\levelnfcn" + number(nfc) + "\\leveljc" +
               number(f.intProperty(prop::ListLabelAlign)) + "\\levelfollow" +
               number(f.intProperty(prop::ListLabelFollow)) + "\\levelstartat" + number(start) +
               "{\\leveltext";
        // The length byte and the text are both capped at 255.
        appendHexByte(out, int(std::min<qsizetype>(text.size(), 255)));
        QByteArray positions;
        for (qsizetype i = 0; i < text.size() && i < 255; ++i) {
            if (text[i].unicode() < 9) {
                appendHexByte(out, text[i].unicode());
                appendHexByte(positions, int(i + 1));
            } else {
                appendEscaped(out, text.mid(i, 1), false);
            }
        }
        out += ";}{\\levelnumbers" + positions + ";}";
        if (const QString font = f.stringProperty(prop::ListBulletFont); !font.isEmpty())
            out += "\\f" + number(fontIndex(font));
        // By default a hanging indent of 360 twips and 720 twips per level: level 2 is indented
        // 2160.
        const int fi = known ? f.intProperty(prop::ListLevelFirstIndent) : -360;
        const int li = known ? f.intProperty(prop::ListLevelIndent) : 720 * (level + 1);
        out += "\\fi" + number(fi) + "\\li" + number(li) + '}';
    }

    // Title and subject are written first, each as a group of its own; names in infoNames go into
    // \info as \* groups, and the comment and every other variable become user properties. Names
    // are matched without case, and only the first variable of each of the three names is written.
    void writeVariables(QByteArray& out) {
        const QList<Variable>& vars = doc_.variables().list();
        auto named = [&](const QString& name) -> const Variable* {
            for (const Variable& v : vars)
                if (v.name.compare(name, Qt::CaseInsensitive) == 0)
                    return &v;
            return nullptr;
        };
        for (const char* group : {"title", "subject"}) {
            if (const Variable* v = named(QLatin1String(group))) {
                out += "{\\" + QByteArray(group) + ' ';
                appendEscaped(out, v->value, false);
                out += '}';
                out += crlf;
            }
        }
        QList<const Variable*> info, user;
        for (const Variable& v : vars) {
            const QString name = v.name.toLower();
            if (name == u"title" || name == u"subject" || name == u"comment")
                continue;
            (infoNames.contains(name) ? info : user).append(&v);
        }
        if (!info.isEmpty()) {
            out += "{\\info";
            out += crlf;
            for (const Variable* v : info) {
                // The name is one of infoNames, so its lowercase Latin-1 form is the word itself.
                out += "{\\*\\" + v->name.toLower().toLatin1() + ' ';
                appendEscaped(out, v->value, false);
                out += '}';
                out += crlf;
            }
            out += '}';
            out += crlf;
        }
        const Variable* comment = named(u"comment"_qs);
        if (!comment && user.isEmpty())
            return;
        out += "{\\*\\userprops ";
        out += crlf;
        if (comment) {
            out += "{\\comment ";
            appendEscaped(out, comment->value, false);
            out += '}';
            out += crlf;
        }
        for (const Variable* v : user) {
            out += "{\\propname ";
            appendEscaped(out, v->name.toLower(), false);
            out += "}\\proptype" + number(v->type) + "{\\staticval ";
            appendEscaped(out, v->value, false);
            out += '}';
            out += crlf;
        }
        out += '}';
        out += crlf;
    }

    // The PageSetup numbers are written as they are; RTF reads them as twips.
    void writePage(QByteArray& out) {
        const PageSetup p = doc_.pageSetup();
        out += "\\paperw" + number(p.paperWidth) + "\\paperh" + number(p.paperHeight) + "\\margl" +
               number(p.marginLeft) + "\\margr" + number(p.marginRight) + "\\margt" +
               number(p.marginTop) + "\\margb" + number(p.marginBottom);
        if (p.landscape)
            out += "\\landscape";
        out += crlf;
    }

    // The controls of a character format; a paragraph mark's have no raising or lowering, which
    // some readers would carry past the mark into the next paragraph.
    QByteArray charControls(const QTextCharFormat& f, bool mark = false) {
        QByteArray c = "\\plain\\f" + number(fontIndex(familyOf(f, defaultFont_)));
        const double size = f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0
                                ? f.fontPointSize()
                                : defaultFont_.pointSizeF();
        c += "\\fs" + number(qRound(size * 2));
        if (f.fontWeight() >= QFont::DemiBold)
            c += "\\b";
        if (f.fontItalic())
            c += "\\i";
        if (f.fontUnderline())
            c += "\\ul";
        if (f.fontStrikeOut())
            c += "\\strike";
        if (f.fontCapitalization() == QFont::SmallCaps)
            c += "\\scaps";
        else if (f.fontCapitalization() == QFont::AllUppercase)
            c += "\\caps";
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript && !mark)
            c += "\\super";
        else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript && !mark)
            c += "\\sub";
        if (const QColor fg = brushColor(f.foreground()); fg.isValid())
            c += "\\cf" + number(colorIndex(fg));
        if (const QColor bg = brushColor(f.background()); bg.isValid())
            c += "\\chcbpat" + number(colorIndex(bg));
        return c;
    }

    // A style the table lacks is written as \brdrs; the width is always written, even as \brdrw0,
    // while the spacing and colour are written only when positive, colour 0 being the automatic
    // one.
    static QByteArray
    border(const char* side, int width, int space, int color,
           QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_Solid) {
        static const QHash<int, const char*> lines = {
            {QTextFrameFormat::BorderStyle_Dotted, "\\brdrdot"},
            {QTextFrameFormat::BorderStyle_Dashed, "\\brdrdash"},
            {QTextFrameFormat::BorderStyle_Double, "\\brdrdb"}};
        QByteArray b =
            QByteArray("\\") + side + lines.value(style, "\\brdrs") + "\\brdrw" + number(width);
        if (space > 0)
            b += "\\brsp" + number(space);
        if (color > 0)
            b += "\\brdrcf" + number(color);
        return b;
    }

    QByteArray paragraphControls(const QTextBlock& block, bool inTable) {
        const QTextBlockFormat f = block.blockFormat();
        // \pard resets every paragraph property, so each paragraph states its own.
        QByteArray c = "\\pard";
        if (inTable)
            c += "\\intbl";
        // Centre is tested first; left alignment, or none, writes nothing, which is RTF's default.
        const Qt::Alignment align = f.alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter)
            c += "\\qc";
        else if (align & (Qt::AlignRight | Qt::AlignTrailing))
            c += "\\qr";
        else if (align & Qt::AlignJustify)
            c += "\\qj";
        // A zero length is left out, since \pard already sets it to zero.
        auto length = [&](const char* word, int twips) {
            if (twips != 0)
                c += QByteArray("\\") + word + number(twips);
        };
        length("li", pointsToTwips(f.leftMargin()));
        length("ri", pointsToTwips(f.rightMargin()));
        length("fi", pointsToTwips(firstLineIndent(f)));
        length("sb", formatToTwips(f.topMargin()));
        length("sa", formatToTwips(f.bottomMargin()));
        const LineSpacing spacing = lineSpacing(f);
        switch (spacing.type) {
        case QTextBlockFormat::ProportionalHeight:
            // A percentage becomes \sl in 240ths of a line: 150% gives \sl360\slmult1. 100%, and
            // values that are not positive, are left out.
            if (qRound(spacing.value) != 100 && spacing.value > 0)
                c += "\\sl" + number(qRound(spacing.value * 2.4)) + "\\slmult1";
            break;
        case QTextBlockFormat::FixedHeight:
            // A negative \sl means exactly that height, a positive one at least that height.
            c += "\\sl-" + number(formatToTwips(spacing.value)) + "\\slmult0";
            break;
        case QTextBlockFormat::MinimumHeight:
            c += "\\sl" + number(formatToTwips(spacing.value)) + "\\slmult0";
            break;
        default:
            break;
        }
        // Leaders are stored as points of position and kind; a leader within 0.01 of a stop's
        // position gives that stop its leader word, and any kind other than dots or hyphens is
        // written as underline. The leader and kind words go before the stop's \tx.
        const QList<QVariant> leaders = f.property(prop::TabLeaders).toList();
        for (const QTextOption::Tab& tab : tabStops(f)) {
            for (const QVariant& v : leaders)
                if (const QPointF l = v.toPointF(); std::abs(l.x() - tab.position) < 0.01) {
                    const int leader = qRound(l.y());
                    c += leader == TabLeaderDots      ? "\\tldot"
                         : leader == TabLeaderHyphens ? "\\tlhyph"
                                                      : "\\tlul";
                }
            if (tab.type == QTextOption::RightTab)
                c += "\\tqr";
            else if (tab.type == QTextOption::CenterTab)
                c += "\\tqc";
            else if (tab.type == QTextOption::DelimiterTab)
                c += "\\tqdec";
            c += "\\tx" + number(pointsToTwips(tab.position));
        }
        // The chosen sides share one width, spacing and colour.
        if (const int sides = f.intProperty(prop::BorderSides); sides != 0) {
            const int width = f.intProperty(prop::BorderWidth);
            const int space = f.intProperty(prop::BorderSpace);
            const int color = colorIndex(f.colorProperty(prop::BorderColor));
            if (sides & BorderTop)
                c += border("brdrt", width, space, color);
            if (sides & BorderLeft)
                c += border("brdrl", width, space, color);
            if (sides & BorderBottom)
                c += border("brdrb", width, space, color);
            if (sides & BorderRight)
                c += border("brdrr", width, space, color);
        }
        if (const QColor bg = brushColor(f.background()); bg.isValid())
            c += "\\cbpat" + number(colorIndex(bg));
        // lists_ has every list that collect() found: \ls is its number and \ilvl its level.
        if (QTextList* list = block.textList())
            c += "\\ls" + number(lists_.value(list)) + "\\ilvl" +
                 number(list->format().intProperty(prop::ListLevel));
        return c;
    }

    // A picture the Document kept from a file is written with its own data and kind; any other
    // image resource is converted by pictureFromImage, and a name that resolves to no image writes
    // nothing.
    void writePicture(QByteArray& out, const QTextImageFormat& f) {
        Picture pic;
        if (const Picture* known = doc_.picture(f.name())) {
            pic = *known;
        } else {
            const QVariant resource = text_.resource(QTextDocument::ImageResource, QUrl(f.name()));
            const QImage image = resource.value<QImage>();
            if (image.isNull())
                return;
            pic = pictureFromImage(image);
        }
        out += "{\\pict";
        switch (pic.kind) {
        case Picture::Kind::Png:
            out += "\\pngblip";
            break;
        case Picture::Kind::Jpeg:
            out += "\\jpegblip";
            break;
        case Picture::Kind::Dib:
            out += "\\dibitmap0";
            break;
        case Picture::Kind::Wmf:
            out += "\\wmetafile" + number(pic.metafileMode);
            break;
        case Picture::Kind::Emf:
            out += "\\emfblip";
            break;
        case Picture::Kind::Macpict:
            out += "\\macpict";
            break;
        }
        // The goal size comes from the format when it has one, otherwise from the picture.
        const int goalW = f.width() > 0 ? formatToTwips(f.width()) : pic.goalWidth;
        const int goalH = f.height() > 0 ? formatToTwips(f.height()) : pic.goalHeight;
        out += "\\picw" + number(pic.sourceWidth) + "\\pich" + number(pic.sourceHeight) +
               "\\picwgoal" + number(goalW) + "\\pichgoal" + number(goalH);
        // The data goes as hex in lines of 128 digits (64 bytes), each after a CRLF, which readers
        // skip.
        const QByteArray hex = pic.data.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            out += crlf;
            out += hex.mid(i, 128);
        }
        out += '}';
    }

    // A picture that lies where its shape says, as a shape again: its box at the place it was
    // read with the picture's size, the picture, then the shape's other words as they were
    // read (or, for one that no file gave, those of a picture in front of or behind the text).
    void writeShape(QByteArray& out, const QTextImageFormat& f) {
        const QRectF floatBox = f.property(prop::FloatBox).toRectF();
        QPoint origin = f.hasProperty(prop::ShapeOrigin) ? f.property(prop::ShapeOrigin).toPoint()
                                                         : floatBox.topLeft().toPoint();
        const int width = f.width() > 0 ? formatToTwips(f.width()) : qRound(floatBox.width());
        const int height = f.height() > 0 ? formatToTwips(f.height()) : qRound(floatBox.height());
        // Within what a reader takes a box's edges to be (22 inches either way).
        origin.setX(std::min(origin.x(), 31680 - width));
        origin.setY(std::min(origin.y(), 31680 - height));
        // The box words are passed to renumbered as values, so where the kept shape's words have
        // them, they take the same new box as the words written first.
        const QHash<QByteArrayView, int> box = {{"shpleft", origin.x()},
                                                {"shptop", origin.y()},
                                                {"shpright", origin.x() + width},
                                                {"shpbottom", origin.y() + height}};
        out += "{\\shp{\\*\\shpinst";
        for (const char* word : {"shpleft", "shptop", "shpright", "shpbottom"})
            out += '\\' + QByteArray(word) + number(box.value(word));
        // The picture first: a reader takes the first picture the shape names.
        out += "{\\sp{\\sn pib}{\\sv ";
        writePicture(out, f);
        out += "}}";
        // The kept words are used only when they balance; otherwise the shape gets words of its
        // own, placed by the FloatFrom flags.
        if (const QByteArray kept = f.property(prop::ShapeRtf).toByteArray();
            f.hasProperty(prop::ShapeRtf) && balanced(kept)) {
            out += renumbered(kept, box);
        } else {
            const int from = f.intProperty(prop::FloatFrom);
            const bool behind = f.boolProperty(prop::FloatBehind);
            out += (from & FloatFromPageLeft) ? "\\shpbxpage" : "\\shpbxcolumn";
            out += (from & FloatFromPageTop)     ? "\\shpbypage"
                   : (from & FloatFromMarginTop) ? "\\shpbymargin"
                                                 : "\\shpbypara";
            out += "\\shpwr3\\shpfblwtxt" + number(behind ? 1 : 0) +
                   "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fBehindDocument}{\\sv " +
                   number(behind ? 1 : 0) + "}}";
        }
        out += '}';
        // The result group, what readers that do not know shapes show, follows the shape group; an
        // empty result balances and adds nothing.
        if (const QByteArray result = f.property(prop::ShapeResult).toByteArray(); balanced(result))
            out += renumbered(result);
        out += '}';
    }

    void writeBlock(QByteArray& out, const QTextBlock& block, bool inTable, bool lastInCell) {
        // A shape's text that ends where the paragraph begins ends before its words, which
        // would otherwise end with it.
        if (const auto first = block.begin();
            drawingOpen_ && !first.atEnd() && drawingEnd(first.fragment().charFormat()))
            closeDrawing(out);
        // Where the pages' top and bottom margins change, or headers and footers of its own
        // begin, a section begins.
        bool section = false;
        // Sections apply only to the main text, not to cells. The first paragraph of the body only
        // records its margins; a later one begins a section when its margins differ from those of
        // the paragraph before, or when it has section words of its own.
        if (!inTable) {
            const QVariant margins = block.blockFormat().property(prop::PageMargins);
            const QByteArray own = block.blockFormat().property(prop::SectionRtf).toByteArray();
            if (bodyStarted_ && (margins != bodyMargins_ || !own.isEmpty())) {
                section = true;
                out += "\\sect\\sectd";
                // \sbknone makes the section begin without a new page.
                if (!Document::startsPage(block))
                    out += "\\sbknone";
                // The margins are stored as a point: the top as x and the bottom as y.
                if (margins.isValid())
                    out += "\\margtsxn" + number(pointsToTwips(margins.toPointF().x())) +
                           "\\margbsxn" + number(pointsToTwips(margins.toPointF().y()));
                if (!own.isEmpty() && balanced(own))
                    out += crlf + renumbered(own);
            }
            bodyStarted_ = true;
            bodyMargins_ = margins;
        }
        out += paragraphControls(block, inTable);
        // After the paragraph's own words, so that a reader that starts the new paragraph at
        // the break gives it these properties and not those of the paragraph before.
        if (Document::startsPage(block) && !inTable && !section)
            out += "\\page";
        // last holds the controls of the last run written; it is cleared whenever what was written
        // may have changed the formats in force, so the next run restates its own.
        QByteArray last;
        int openField = 0;
        QString openLink;
        auto closeField = [&] {
            if (openField != 0) {
                out += "}}";
                openField = 0;
                last.clear();
            }
        };
        auto closeLink = [&] {
            closeField();
            if (!openLink.isEmpty()) {
                out += "}}";
                openLink.clear();
                last.clear();
            }
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            // A change of link closes any open field and link first, so the groups nest.
            if (const QString link = f.stringProperty(prop::LinkTarget); link != openLink) {
                closeLink();
                if (!link.isEmpty()) {
                    // The target is split at "#": "a.html#top" gives HYPERLINK "a.html" \l "top",
                    // "#top" gives HYPERLINK \l "top", and a target without "#" gives only the
                    // quoted file, since left(-1) is the whole string.
                    const qsizetype hash = link.indexOf(u'#');
                    QString code = u"HYPERLINK"_qs;
                    if (hash != 0)
                        code += u' ' + fieldArgument(link.left(hash));
                    if (hash >= 0)
                        code += u" \\l "_qs + fieldArgument(link.mid(hash + 1));
                    out += "{\\field{\\*\\fldinst ";
                    // As Unicode: a reader takes the bytes of an instruction in the code page of
                    // the font it stands in, which need not be this one.
                    appendEscaped(out, code, false, Charset::Other);
                    out += "}{\\fldrslt ";
                    openLink = link;
                }
            }
            // Runs of one merge field share a FieldId and one field group. A field name with id 0
            // opens a field for that run alone: openField becomes -1, and the field is closed
            // right after the run.
            const int fieldId = f.hasProperty(prop::FieldName) ? f.intProperty(prop::FieldId) : 0;
            if (fieldId != openField || (f.hasProperty(prop::FieldName) && fieldId == 0)) {
                closeField();
                if (f.hasProperty(prop::FieldName)) {
                    out += "{\\field{\\*\\fldinst MERGEFIELD ";
                    appendEscaped(out, fieldArgument(f.stringProperty(prop::FieldName)), false,
                                  Charset::Other);
                    out += "}{\\fldrslt ";
                    openField = fieldId == 0 ? -1 : fieldId;
                }
            }
            // An image character writes one picture per character of its fragment: the kept object
            // words when they balance, a shape when the format places it, otherwise a plain
            // picture.
            if (f.isImageFormat()) {
                const QByteArray object = f.property(prop::ObjectRtf).toByteArray();
                for (int i = 0; i < fragment.length(); ++i)
                    if (!object.isEmpty() && balanced(object))
                        out += renumbered(object);
                    else if (f.hasProperty(prop::ShapeRtf) || f.hasProperty(prop::FloatBox))
                        writeShape(out, f.toImageFormat());
                    else
                        writePicture(out, f.toImageFormat());
                continue;
            }
            if (f.objectType() == KeptObject) {
                // What it writes may change the formats in force; a mark that writes nothing
                // (of a shape that lost its other mark) does not.
                const qsizetype before = out.size();
                writeKept(out, f, fragment.position(), fragment.length());
                if (out.size() != before)
                    last.clear();
                continue;
            }
            const QByteArray controls = charControls(f);
            const Charset set = textCharset(f, fragment.text());
            if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript ||
                f.verticalAlignment() == QTextCharFormat::AlignSubScript) {
                // In a group of its own: some readers do not end a raised run at \plain.
                out += '{' + controls + ' ';
                appendEscaped(out, fragment.text(), true, set);
                out += '}';
                last.clear();
            } else {
                // A run with the same controls as the one before is written without them.
                if (controls != last) {
                    out += controls + ' ';
                    last = controls;
                }
                appendEscaped(out, fragment.text(), true, set);
            }
            if (openField == -1)
                closeField();
        }
        closeLink();
        // The mark's controls are left out when they match the last run's. The last paragraph of a
        // cell ends with \cell in place of \par.
        const QByteArray mark = charControls(block.charFormat(), true);
        if (mark != last)
            out += mark + ' ';
        out += lastInCell ? "\\cell" : "\\par";
        out += crlf;
    }

    // A field code's argument in quotes, a quote or backslash in it as \" and \\.
    static QString fieldArgument(QString text) {
        text.replace(u'\\', QStringLiteral("\\\\"));
        text.replace(u'"', QStringLiteral("\\\""));
        return u'"' + text + u'"';
    }

    // The character set the text is written in; a font that shows symbol glyphs at U+F0xx is
    // declared a symbol font, but for the default font, in which readers decode the text of
    // every table and field instruction.
    Charset textCharset(const QTextCharFormat& f, const QString& text) {
        const QString family = familyOf(f, defaultFont_);
        const int font = fontIndex(family);
        if (font != 0 && fontCharsets_[font] == 0 && !isSymbolFont(family) && privateUse(text))
            fontCharsets_[font] = 2;
        return charset(font);
    }

    // What the text keeps but the editor does not draw: a group as the file gave it, or hidden
    // text.
    void writeKept(QByteArray& out, const QTextCharFormat& f, int position, int count) {
        for (int i = 0; i < count; ++i) {
            if (f.hasProperty(prop::KeptRtf)) {
                out += renumbered(f.property(prop::KeptRtf).toByteArray());
            } else if (f.hasProperty(prop::ShapeRtf)) {
                openDrawing(out, f, position + i);
            } else if (drawingEnd(f)) {
                endDrawing(out, f);
            } else {
                const QString text = f.stringProperty(prop::HiddenText);
                // The hidden text sits in a group of its own, so \v ends with it.
                out += '{' + charControls(f) + "\\v ";
                appendEscaped(out, text, true, textCharset(f, text));
                out += '}';
            }
        }
    }

    // A shape without a picture, as it was read, with what stands up to its end mark as what
    // readers that do not know shapes show. Marks that no longer pair up (one was deleted, or
    // a table or another cell lies between them) leave the shape without that text, which is
    // written as the document's own.
    void openDrawing(QByteArray& out, const QTextCharFormat& f, int position) {
        // Any shape still open is closed first, so shapes never nest.
        closeDrawing(out);
        const QByteArray words = f.property(prop::ShapeRtf).toByteArray();
        // The words open the shape but do not close it, hence the extra brace in the test; they
        // then stay open for the text that follows.
        if (!balanced(words + '}'))
            return;
        out += renumbered(words);
        if (!drawingPaired(position)) {
            out += '}';
            return;
        }
        // The text up to the end mark goes into the result; drawingTextAt_ records where it
        // begins, so endDrawing can tell whether any was written.
        out += resultStart;
        drawingOpen_ = true;
        drawingTextAt_ = out.size();
    }
    void endDrawing(QByteArray& out, const QTextCharFormat& f) {
        if (!drawingOpen_)
            return;
        // Nothing of it is shown (a drawing of older word processors): the file's own.
        if (out.size() == drawingTextAt_) {
            // The result's opening is taken back and the file's own result written in its place,
            // then the brace that closes the shape.
            out.chop(qsizetype(std::strlen(resultStart)));
            if (const QByteArray result = f.property(prop::ShapeResult).toByteArray();
                result.startsWith('{') && balanced(result))
                out += renumbered(result);
            out += '}';
            drawingOpen_ = false;
            return;
        }
        closeDrawing(out);
    }
    void closeDrawing(QByteArray& out) {
        // std::exchange gives the old flag, so "}}" closing the result and the shape is written
        // only once.
        if (std::exchange(drawingOpen_, false))
            out += "}}";
    }
    // An end mark is a kept object with a result but no shape words of its own.
    static bool drawingEnd(const QTextCharFormat& f) {
        return f.objectType() == KeptObject && f.hasProperty(prop::ShapeResult) &&
               !f.hasProperty(prop::ShapeRtf);
    }
    // Whether the next mark after the shape's first is its end mark, in the same cell or
    // with no table between.
    bool drawingPaired(int position) const {
        auto container = [](const QTextBlock& b) {
            QTextTable* table = QTextCursor(b).currentTable();
            const QTextTableCell cell = table ? table->cellAt(b.position()) : QTextTableCell();
            return cell.isValid() ? std::tuple(table, cell.row(), cell.column())
                                  : std::tuple(table, -1, -1);
        };
        const QTextBlock first = text_.findBlock(position);
        const auto where = container(first);
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            if (b != first && container(b) != where)
                return false;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat f = fragment.charFormat();
                // Fragments ending at or before position + 1 hold the mark itself or what lies
                // before it.
                if (fragment.position() + fragment.length() <= position + 1 ||
                    f.objectType() != KeptObject)
                    continue;
                if (f.hasProperty(prop::ShapeRtf))
                    return false;
                if (drawingEnd(f))
                    return true;
            }
        }
        return false;
    }
    static constexpr const char* resultStart = "{\\shprslt ";

    // Walks a frame's children in order: a table goes to writeTable unless inTable is set, any
    // other frame is walked in turn, and blocks are written as paragraphs.
    void writeFrame(QByteArray& out, QTextFrame* frame, bool inTable) {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(child); table && !inTable)
                    writeTable(out, table);
                else
                    writeFrame(out, child, inTable);
            } else if (it.currentBlock().isValid()) {
                writeBlock(out, it.currentBlock(), inTable, false);
            }
        }
    }

    // Right edges from the table's left, as running sums of the widths: fixed widths are
    // converted, percentages are of the page's text width, and columns without a width take an
    // equal share. With a text width of 9000 twips and 3 such columns the edges are 3000, 6000 and
    // 9000. The text width is at least 720.
    QList<int> columnEdges(QTextTable* table) {
        const QTextTableFormat f = table->format();
        const PageSetup p = doc_.pageSetup();
        const int content = std::max(720, p.paperWidth - p.marginLeft - p.marginRight);
        const QList<QTextLength> widths = f.columnWidthConstraints();
        QList<int> edges;
        int x = 0;
        for (int c = 0; c < table->columns(); ++c) {
            int w = content / table->columns();
            if (c < widths.size()) {
                if (widths[c].type() == QTextLength::FixedLength)
                    w = formatToTwips(widths[c].rawValue());
                else if (widths[c].type() == QTextLength::PercentageLength)
                    w = qRound(content * widths[c].rawValue() / 100);
            }
            x += w;
            edges.append(x);
        }
        return edges;
    }

    // The blocks of frames inside the cell are flattened into the cell's paragraphs, and only the
    // last one ends with \cell. A cell with no blocks still writes an empty paragraph and \cell.
    void writeCellContent(QByteArray& out, const QTextTableCell& cell) {
        QList<QTextBlock> blocks;
        for (auto it = cell.begin(); !it.atEnd(); ++it) {
            if (it.currentBlock().isValid())
                blocks.append(it.currentBlock());
            else if (QTextFrame* inner = it.currentFrame())
                for (QTextBlock b = inner->firstCursorPosition().block();
                     b.isValid() && b.position() <= inner->lastPosition(); b = b.next())
                    blocks.append(b);
        }
        for (qsizetype i = 0; i < blocks.size(); ++i)
            writeBlock(out, blocks[i], true, i + 1 == blocks.size());
        if (blocks.isEmpty()) {
            out += "\\pard\\intbl\\cell";
            out += crlf;
        }
    }

    void writeTable(QByteArray& out, QTextTable* table) {
        const QTextTableFormat f = table->format();
        const int borderWidth = f.border() > 0 ? formatToTwips(f.border()) : 0;
        // The gap between cells is their padding left and right; the table begins half a gap
        // left of the first cell's text.
        const QTextTableCellFormat first = table->cellAt(0, 0).format().toTableCellFormat();
        const int gap =
            formatToTwips(first.hasProperty(QTextFormat::TableCellLeftPadding) ? first.leftPadding()
                                                                               : f.cellPadding());
        // trleft and every \cellx are shifted by the same left, so the edges stay relative to the
        // table.
        const int left = formatToTwips(f.leftMargin()) + gap;
        QList<int> edges = columnEdges(table);
        for (int& edge : edges)
            edge += left;
        // Every row repeats the whole definition, as each \trowd starts a new one.
        for (int r = 0; r < table->rows(); ++r) {
            out += "\\trowd\\trgaph" + number(gap) + "\\trleft" + number(left);
            if (const int align = f.intProperty(prop::TableAlignment); align & Qt::AlignHCenter)
                out += "\\trqc";
            else if (align & Qt::AlignRight)
                out += "\\trqr";
            // The first cell that begins in this row and has a RowHeight gives \trrh; cells
            // reaching down from a row above are passed over.
            for (int c = 0; c < table->columns(); ++c)
                if (const QTextTableCell cell = table->cellAt(r, c);
                    cell.row() == r && cell.format().hasProperty(prop::RowHeight)) {
                    out += "\\trrh" + number(cell.format().intProperty(prop::RowHeight));
                    break;
                }
            // Every position of the grid gets its own \cellx, merged ones with a mark: a cell
            // spanning two columns from (0,0) writes \clmgf at column 0 and \clmrg at column 1.
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r)
                    out += "\\clvmrg";
                else if (cell.rowSpan() > 1)
                    out += "\\clvmgf";
                if (cell.column() != c)
                    out += "\\clmrg";
                else if (cell.columnSpan() > 1)
                    out += "\\clmgf";
                if (const QColor bg = brushColor(cell.format().background()); bg.isValid())
                    out += "\\clcbpat" + number(colorIndex(bg));
                const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                const char* sides[] = {"clbrdrt", "clbrdrl", "clbrdrb", "clbrdrr"};
                for (int side = 0; side < 4; ++side) {
                    const int width = cellSideTwips(cf, side);
                    // A negative width takes the table's border width when that is positive; a
                    // width of zero writes no border.
                    if (width > 0 || (width < 0 && borderWidth > 0))
                        out += border(sides[side], width < 0 ? borderWidth : width, 0, 0,
                                      cellSideStyle(cf, side));
                }
                out += "\\cellx" + number(edges[c]);
            }
            out += crlf;
            // Positions covered by a merge write an empty paragraph and \cell, so each row has as
            // many \cell as \cellx.
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() == r && cell.column() == c) {
                    writeCellContent(out, cell);
                } else {
                    out += "\\pard\\intbl\\cell";
                    out += crlf;
                }
            }
            out += "\\row";
            out += crlf;
        }
    }

    const Document& doc_;
    const QTextDocument& text_;
    // The last paragraph of the main text written: its pages' margins.
    bool bodyStarted_ = false;
    QVariant bodyMargins_;
    QFont defaultFont_;
    // A family's \f number, fontOrder_ its family by number, and fontCharsets_ its \fcharset by
    // number.
    QHash<QString, int> fonts_;
    QStringList fontOrder_;
    QList<int> fontCharsets_;
    // An RGB value's colour table number, and colorOrder_ the values in that order, the first
    // being number 1.
    QHash<QRgb, int> colors_;
    QList<QRgb> colorOrder_;
    // Each QTextList's \ls number, from collect().
    QHash<QTextList*, int> lists_;
    // The formats of each list's levels, by level; and the lists read from a file by the
    // number they had there.
    QList<QMap<int, QTextListFormat>> listOrder_;
    QHash<int, int> groups_;
    // Within the text of a shape without a picture; where that began.
    bool drawingOpen_ = false;
    qsizetype drawingTextAt_ = -1;
};

} // namespace

// Escapes text outside the body, so tabs and line separators are not turned into words, for a font
// of the ANSI set.
QByteArray RtfWriter::escape(const QString& text) {
    QByteArray out;
    appendEscaped(out, text, false);
    return out;
}

QByteArray RtfWriter::write(const Document& document) {
    return Writer(document).run();
}

// QSaveFile replaces the file at path only on commit, so a failed write leaves the old file in
// place. Both an open failure and a commit failure throw Error with the path and the file's error
// text.
void RtfWriter::save(const Document& document, const QString& path) {
    QSaveFile file(path);
    if (!sys::openGroupSaveFile(file))
        throw Error(QStringLiteral("Cannot create file %1: %2").arg(path, file.errorString()));
    file.write(write(document));
    if (!file.commit())
        throw Error(QStringLiteral("Cannot write file %1: %2").arg(path, file.errorString()));
}

} // namespace rich
