#include "platform/richtext/rtf_reader.h"

#include "platform/richtext/charset_decoder.h"
#include "platform/richtext/document.h"
#include "platform/richtext/rich_error.h"
#include "platform/richtext/rtf_table_builder.h"
#include "platform/richtext/rtf_tokenizer.h"
#include "platform/richtext/text_properties.h"
#include "platform/system/ansi_text.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QTextList>
#include <QTextTable>
#include <array>
#include <cstring>
#include <map>
#include <numeric>
#include <optional>
#include <vector>

namespace rich {

namespace {

enum class Dest {
    Body,
    Skip,
    FontTable,
    ColorTable,
    Value, // a document variable: title, subject, comment, information values
    UserProps,
    PropName,
    StaticVal,
    Field,
    FieldInst,
    FieldResult,
    Pict,
    ListTable,
    List,
    ListLevel,
    LevelText,
    ListOverrideTable,
    ListOverride,
    LfoLevel, // one level of a list override
    Pn,
    PnText, // the text before or after an old-style list number
    StyleSheet,
    Style,     // one style of the style sheet
    Shape,     // a shape's properties, where a floating picture lies
    FontExtra, // a font's PANOSE number or alternative name
    ShapeName, // the name of one of a shape's properties
};

struct CharState {
    int font = -1;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    bool smallCaps = false, allCaps = false;
    int vertical = 0; // 1 super, 2 sub
    int color = 0;
    int background = 0;
    // Inside the shown text of a merge field or a hyperlink.
    QString fieldName;
    int fieldId = 0;
    QString link;

    bool operator==(const CharState&) const = default;

    void reset() {
        CharState plain;
        plain.fieldName = fieldName;
        plain.fieldId = fieldId;
        plain.link = link;
        *this = plain;
    }
};

struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    bool slmult = false;
    QList<QTextOption::Tab> tabs;
    QTextOption::TabType tabKind = QTextOption::LeftTab;
    int tabLeader = 0;      // for the next stop: a TabLeader
    QList<QPointF> leaders; // stops with a leader: position in points, TabLeader
    int borderSides = 0, borderWidth = 0, borderSpace = 0, borderColor = 0;
    int shading = 0;
    bool inTable = false;
    bool pageBreakBefore = false;
    int ls = -1;
    int ilvl = 0;
    int pn = 0; // a WordPad-style list: 0 none, else the QTextListFormat style
    QString pnBefore, pnAfter;
    bool pnAfterGiven = false;
    // A section after the first with margins of its own: how much further in its text lies,
    // and the top and bottom margins of the pages it begins (twips, or -1: the document's).
    int sectionLeft = 0, sectionRight = 0, pageTop = -1, pageBottom = -1;
    QByteArray sectionRtf; // a later section's own headers and footers, on its first paragraph
    bool operator==(const ParaState&) const = default;
};

// A control word as a style records it, to be replayed where a paragraph or run names the style.
struct StyleWord {
    QByteArray word;
    int parameter = 0;
    bool hasParameter = false;
};

// One level of a list of the list table.
struct LevelDef {
    int nfc = 0;
    int start = 1;
    QString text = QString(QChar(0)) + u'.'; // the level's number as U+0000-U+0008
    QString bulletFont;
    int li = 0, fi = 0;
    int jc = 0, follow = 0; // as \leveljc and \levelfollow
};

// A list override's change to one level: the level's own format, or where it starts.
struct LfoDef {
    std::optional<LevelDef> level;
    int start = -1;
};

struct StyleDef {
    QList<StyleWord> words;
    int basedOn = -1;
};

struct State {
    Dest dest = Dest::Body;
    CharState ch;
    ParaState para;
    int uc = 1;
    bool star = false;
    QString text;
    QByteArray hex; // a picture's data as the file spells it
    QString valueName;
    // A field group: the merge field or link target its instruction names, and whether its
    // result was shown.
    QString mergeName;
    QString link;
    bool resultShown = false;
    // A group kept as the file gives it: where it starts, and the word that named it.
    qsizetype groupStart = 0;
    QByteArray keepWord;
    bool keepInline = false;
    qsizetype keepFrom = -1; // where the kept group's destination word starts
    int pnKind = 0;
    QString pnBefore, pnAfter;
    bool pnAfterGiven = false;
    // A style being defined: its number, kind and words.
    int styleId = 0;
    int basedOn = -1;
    bool charStyle = false;
    bool otherStyle = false; // table and section styles are not used
    QList<StyleWord> styleWords;
    // A shape without a picture (a text box, a line): the word of its group (\shp or \shpgrp),
    // its words up to the end of \shpinst once read, and the group of its fallback shown as
    // text. A group of \shpinst: where the word stands.
    QByteArrayView shapeWord;
    QByteArray shapeRtf;
    bool shapeResult = false;
    qsizetype shapeInstanceAt = -1;
    bool inShape = false;   // within a shape's words or the fallback of one without a picture
    bool nestedRow = false; // within the properties of a nested table's row
    qsizetype objectRuns = -1; // an embedded object: the runs before it
};

struct Run {
    QString text;
    QTextCharFormat format;
    bool hidden = false; // the text of a KeptObject
};

const QStringList infoValues = {u"title"_qs,    u"subject"_qs,   u"author"_qs,  u"keywords"_qs,
                                u"operator"_qs, u"doccomm"_qs,   u"manager"_qs, u"company"_qs,
                                u"category"_qs, u"hlinkbase"_qs, u"comment"_qs};

class Reader;
using Handler = void (Reader::*)(int param, bool has);
struct Entry {
    Handler handler = nullptr;
    char16_t character = 0; // for the words that stand for one character
    bool format = false;    // a character or paragraph format a style may hold
};

// A control word as the key of the reader's table. Qt hashes a byte array with a keyed hash,
// which costs more than the rest of the look-up for words of a few letters: FNV-1a instead.
struct Word {
    QByteArray text;
    bool operator==(const Word&) const = default;
};

size_t qHash(const Word& word, size_t seed) noexcept {
    size_t hash = 14695981039346656037ULL ^ seed;
    for (const char c : word.text)
        hash = (hash ^ uchar(c)) * 1099511628211ULL;
    return hash;
}

class Reader {
public:
    Reader(QByteArrayView data, Document& doc)
        : tok_(data), doc_(doc), text_(*doc.textDocument()), cursor_(&text_) {}

    void run() {
        doc_.clear();
        text_.setUndoRedoEnabled(false);
        // No layout while the document grows (a null page size stops it); the page setup
        // at the end lays it out when it is first needed.
        text_.setPageSize(QSizeF(0, 0));
        // One edit: Qt rescans the frame structure after each edit that touches a table,
        // which would make reading a document of many tables quadratic.
        cursor_.beginEditBlock();
        states_.reserve(64);
        states_.push_back(State());
        states_.back().dest = Dest::Skip; // until the opening {\rtf
        bool started = false;
        QByteArrayView ignored;
        while (!done_) {
            const RtfTokenizer::Token t = tok_.next();
            switch (t.type) {
            case RtfTokenizer::Type::End:
                endLastParagraph();
                done_ = true;
                break;
            case RtfTokenizer::Type::GroupStart:
                pushGroup(tok_.position() - 1);
                if (!started && states_.size() == 2) {
                    started = true;
                    top().dest = Dest::Body;
                }
                break;
            case RtfTokenizer::Type::GroupEnd:
                if (started && states_.size() == 2 && overflow_ == 0)
                    endLastParagraph();
                popGroup(true);
                if (started && states_.size() == 1)
                    done_ = true;
                break;
            case RtfTokenizer::Type::ControlWord:
                if (overflowLevel())
                    controlWord(t);
                else if (t.text == "bin")
                    done_ = !tok_.takeBinary(t.parameter, &ignored);
                break;
            case RtfTokenizer::Type::ControlSymbol:
                if (overflowLevel())
                    controlSymbol(t);
                break;
            case RtfTokenizer::Type::Text:
                textBytes(t.text);
                break;
            }
        }
        while (states_.size() > 1)
            popGroup(false);
        endBody();
        // The document lays out the line heights of the edit as it ends.
        cursor_.endEditBlock();
        finish();
        text_.setUndoRedoEnabled(true);
        text_.setModified(false);
    }

private:
    State& top() { return states_.back(); }

    // Groups nested deeper than the stack holds are read into the deepest state: their text
    // counts, and what their words change is undone where they end, as far as that is recorded.
    struct Overflow {
        int level;
        Dest dest;
        CharState ch;
        ParaState para;
        int uc;
    };
    static constexpr size_t maxOverflowSaves = 4096;

    // Records the deepest state before a word of an overflowing group changes it; false when
    // there is no room left, and the word is ignored.
    bool overflowLevel() {
        if (overflow_ == 0)
            return true;
        if (!overflowSaves_.empty() && overflowSaves_.back().level == overflow_)
            return true;
        if (overflowSaves_.size() >= maxOverflowSaves)
            return false;
        const State& s = top();
        overflowSaves_.push_back({overflow_, s.dest, s.ch, s.para, s.uc});
        return true;
    }

    void pushGroup(qsizetype start) {
        if (overflow_ > 0 || int(states_.size()) > RtfReader::maxDepth) {
            ++overflow_;
            return;
        }
        State child = top();
        child.star = false;
        child.text.clear();
        child.hex.clear();
        child.mergeName.clear();
        child.link.clear();
        child.groupStart = start;
        child.keepWord.clear();
        child.keepInline = false;
        child.keepFrom = -1;
        child.resultShown = false;
        child.shapeWord = {};
        child.shapeRtf.clear();
        child.shapeResult = false;
        child.shapeInstanceAt = -1;
        child.objectRuns = -1;
        skip_ = 0;
        if (child.dest == Dest::Field)
            child.dest = Dest::Body;
        if (child.dest == Dest::StyleSheet) {
            // Each group of the style sheet defines one style, from plain formats; one that
            // names no number is style 0.
            child.dest = Dest::Style;
            child.ch = CharState();
            child.para = ParaState();
        }
        states_.push_back(std::move(child));
    }

    void popGroup(bool closed) {
        if (overflow_ > 0) {
            if (!overflowSaves_.empty() && overflowSaves_.back().level == overflow_) {
                const Overflow& saved = overflowSaves_.back();
                State& s = top();
                s.dest = saved.dest;
                s.ch = saved.ch;
                s.para = saved.para;
                s.uc = saved.uc;
                s.star = false;
                overflowSaves_.pop_back();
            }
            --overflow_;
            return;
        }
        if (states_.size() <= 1)
            return;
        skip_ = 0;
        State child = std::move(states_.back());
        states_.pop_back();
        State& parent = top();
        if (!child.keepWord.isEmpty() && closed)
            keepGroup(child, parent);
        endDrawing(child, closed);
        if (child.objectRuns >= 0 && closed)
            endObject(child);
        const bool sameDest = child.dest == parent.dest && child.valueName == parent.valueName;
        switch (child.dest) {
        case Dest::FontTable:
            if (!sameDest || !fontName_.isEmpty())
                commitFont();
            break;
        case Dest::Value:
            if (sameDest)
                parent.text += child.text;
            else
                doc_.variables().set(child.valueName, child.text);
            break;
        case Dest::PropName:
            if (sameDest)
                parent.text += child.text;
            else
                propName_ = child.text.trimmed();
            break;
        case Dest::StaticVal:
            if (sameDest)
                parent.text += child.text;
            else if (!propName_.isEmpty())
                doc_.variables().set(propName_, child.text, propType_);
            break;
        case Dest::FieldInst:
            if (sameDest)
                parent.text += child.text;
            else if (parent.dest == Dest::Field) {
                parent.mergeName = mergeFieldName(child.text);
                parent.link = linkTarget(child.text);
            }
            break;
        case Dest::FieldResult:
            if (!sameDest && parent.dest == Dest::Field)
                parent.resultShown = parent.resultShown || child.resultShown;
            break;
        case Dest::Field:
            if (!child.mergeName.isEmpty() && !child.resultShown) {
                CharState ch = child.ch;
                ch.fieldName = child.mergeName;
                ch.fieldId = doc_.newFieldId();
                appendRun(Document::mergeFieldText(child.mergeName), ch);
            }
            break;
        case Dest::Pict:
            if (!sameDest)
                commitPicture(child);
            else
                parent.hex += child.hex;
            break;
        case Dest::ListLevel:
            if (!sameDest) {
                level_.li = child.para.li;
                level_.fi = child.para.fi;
                if (child.ch.font >= 0)
                    level_.bulletFont = fonts_.value(child.ch.font);
                if (parent.dest == Dest::LfoLevel)
                    lfo_.level = level_;
                else if (levels_.size() < 9)
                    levels_.append(level_);
            }
            break;
        case Dest::Shape:
            if (!sameDest)
                endShape(child, closed);
            // A shape without a picture keeps its words where \shpinst begins its group: any
            // text before it is shown.
            if (const qsizetype start = child.groupStart;
                !sameDest && !shape_.picture && closed && !parent.shapeWord.isEmpty() &&
                overflow_ == 0 &&
                (child.shapeInstanceAt == start + 1 ||
                 (child.shapeInstanceAt == start + 3 && tok_.data().sliced(start + 1, 2) == "\\*")))
                parent.shapeRtf = "{\\" + parent.shapeWord.toByteArray() +
                                  tok_.data().sliced(start, tok_.position() - start).toByteArray();
            break;
        case Dest::ShapeName:
            if (sameDest)
                parent.text += child.text;
            else
                shape_.name = child.text.trimmed();
            break;
        case Dest::FontExtra:
            if (sameDest)
                parent.text += child.text;
            else if (child.valueName == u"falt")
                fontEntry_.alternative = child.text.trimmed();
            else
                fontEntry_.panose = panose(child.text);
            break;
        case Dest::LevelText:
            if (sameDest)
                parent.text += child.text;
            else if (parent.dest == Dest::ListLevel)
                level_.text = levelText(child.text);
            break;
        case Dest::List:
            if (!sameDest) {
                listLevels_[listId_] = levels_;
                levels_.clear();
            }
            break;
        case Dest::ListOverride:
            if (!sameDest) {
                overrides_[overrideLs_] = overrideList_;
                lfos_[overrideLs_] = std::exchange(lfoLevels_, {});
            }
            break;
        case Dest::LfoLevel:
            if (!sameDest && lfoLevels_.size() < 9)
                lfoLevels_.append(std::exchange(lfo_, {}));
            break;
        case Dest::Pn:
            if (!sameDest && (parent.dest == Dest::Body || parent.dest == Dest::FieldResult)) {
                parent.para.pn = child.pnKind;
                parent.para.pnBefore = child.pnBefore;
                parent.para.pnAfter = child.pnAfter;
                parent.para.pnAfterGiven = child.pnAfterGiven;
            }
            break;
        case Dest::PnText:
            if (sameDest)
                parent.text += child.text;
            else if (child.valueName == u"pntxta")
                parent.pnAfter = child.text.left(32), parent.pnAfterGiven = true;
            else
                parent.pnBefore = child.text.left(32);
            break;
        case Dest::Style:
            // Only character styles are replayed where a run names them.
            if (!sameDest && child.charStyle && charStyles_.size() < maxStyles)
                charStyles_[child.styleId] = {child.styleWords, child.basedOn};
            break;
        default:
            break;
        }
        if (child.resultShown && parent.dest == Dest::FieldResult)
            parent.resultShown = true;
    }

    // --- destinations and text --------------------------------------------------------------

    void setDest(Dest dest) {
        State& s = top();
        s.dest = dest;
        s.text.clear();
        s.hex.clear();
    }

    void skipGroup() { top().dest = Dest::Skip; }
    // In the text the document shows: the body, a field's shown result.
    bool inText() { return top().dest == Dest::Body || top().dest == Dest::FieldResult; }

    static bool collectsText(Dest d) {
        return d == Dest::Value || d == Dest::PropName || d == Dest::StaticVal ||
               d == Dest::FieldInst || d == Dest::LevelText || d == Dest::FontExtra ||
               d == Dest::ShapeName || d == Dest::PnText;
    }

    void addText(const QString& text) {
        State& s = top();
        switch (s.dest) {
        case Dest::Body:
        case Dest::FieldResult:
            if (s.ch.hidden) {
                appendHidden(text, s.ch);
            } else {
                appendRun(text, s.ch);
                if (!s.ch.fieldName.isEmpty())
                    s.resultShown = true;
            }
            break;
        case Dest::FontTable:
            for (const QChar c : text) {
                if (c == u';')
                    commitFont();
                else
                    fontName_ += c;
            }
            break;
        case Dest::ColorTable:
            for (const QChar c : text)
                if (c == u';') {
                    colors_.append(colorSet_ ? QColor(red_, green_, blue_) : QColor());
                    forgetFormats();
                    red_ = green_ = blue_ = 0;
                    colorSet_ = false;
                }
            break;
        default:
            if (collectsText(s.dest))
                s.text += text;
            break;
        }
    }

    void textBytes(QByteArrayView bytes) {
        State& s = top();
        if (s.dest == Dest::Skip)
            return;
        if (s.dest == Dest::Pict) {
            s.hex += bytes;
            return;
        }
        qsizetype from = 0;
        while (skip_ > 0 && from < bytes.size()) {
            ++from;
            --skip_;
        }
        if (from < bytes.size())
            addText(decode(bytes.sliced(from)));
    }

    // Bytes in the code page of the current font where we can decode it, else of the document
    // (cp1252 unless the file names another that we can decode). A font's name is in its own
    // code page; the document's properties, a shape property's name and a list level's label
    // stand in no font, whatever font the group has.
    QString decode(QByteArrayView bytes) {
        const Dest dest = top().dest;
        const bool fontTable = dest == Dest::FontTable || dest == Dest::FontExtra;
        const bool fontless = dest == Dest::Value || dest == Dest::PropName ||
                              dest == Dest::StaticVal || dest == Dest::ShapeName ||
                              dest == Dest::LevelText;
        const int font = fontTable ? fontId_ : top().ch.font;
        int page = fontless ? 0 : fontCodePages_.value(font < 0 ? defaultFont_ : font, 0);
        // The tables' separators and a field's instruction are never a symbol font's glyphs,
        // whatever font they stand in.
        if (page == 0 || (page == CharsetDecoder::symbolCodePage &&
                          (fontTable || dest == Dest::ColorTable || dest == Dest::FieldInst)))
            page = codePage_;
        if (page == CharsetDecoder::symbolCodePage && !symbolFont(font)) {
            // Another symbol font shows its own glyph for each byte: the private-use
            // character of that byte is the code point these fonts have it at.
            QString out;
            for (const char b : bytes)
                out += QChar(uchar(b) < 0x20 ? char16_t(uchar(b)) : char16_t(0xF000 + uchar(b)));
            return out;
        }
        if (page == 1252 || page == 0)
            return sys::fromAnsi(bytes);
        auto it = decoders_.find(page);
        if (it == decoders_.end())
            it = decoders_.emplace(page, CharsetDecoder(page)).first;
        return it->second.decode(bytes);
    }

    // The Symbol font, whose glyphs have characters of their own; LibreOffice writes text in it
    // at U+F020-U+F0FF, where symbol fonts keep their glyphs.
    bool symbolFont(int font) const {
        const int id = font < 0 ? defaultFont_ : font;
        return fonts_.value(id).compare(u"Symbol", Qt::CaseInsensitive) == 0;
    }

    void addChar(char16_t c) {
        if (skip_ > 0) {
            --skip_;
            return;
        }
        addText(QString(QChar(c)));
    }

    void controlSymbol(const RtfTokenizer::Token& t) {
        const char c = t.text.isEmpty() ? 0 : t.text[0];
        switch (c) {
        case '\'':
            if (top().dest == Dest::Skip || t.parameter < 0)
                return;
            if (skip_ > 0) {
                --skip_;
                return;
            }
            {
                const char byte = char(t.parameter);
                addText(decode(QByteArrayView(&byte, 1)));
            }
            return;
        case '*':
            top().star = true;
            return;
        case '\\':
        case '{':
        case '}':
            addChar(char16_t(c));
            return;
        case '~':
            addChar(0x00A0);
            return;
        case '-':
            addChar(0x00AD);
            return;
        case '_':
            addChar(0x2011);
            return;
        case '\t':
            addChar(u'\t');
            return;
        default:
            return;
        }
    }

    void controlWord(const RtfTokenizer::Token& t) {
        currentWord_ = t.text;
        const auto& table = handlers();
        // Looked up without a copy of the word.
        const auto it =
            table.constFind(Word{QByteArray::fromRawData(t.text.data(), t.text.size())});
        const bool binary = currentWord_ == "bin";
        State& s = top();
        if (it == table.constEnd()) {
            // An unknown destination marked as ignorable is skipped with its group.
            if (s.star)
                skipGroup();
            else if (skip_ > 0)
                --skip_;
            return;
        }
        if (s.dest == Dest::Skip && !binary)
            return;
        if (skip_ > 0 && !binary) {
            --skip_;
            return;
        }
        // A shape's words are kept as they are: a word of the document's own there (a font
        // table, a code page) would act again wherever the shape is read again.
        if (((s.dest == Dest::Shape || s.dest == Dest::ShapeName) && !shapeHandler(it->handler)) ||
            (s.inShape && documentHandler(it->handler))) {
            if (s.inShape && tableHandler(it->handler))
                skipGroup();
            s.star = false;
            return;
        }
        if (s.dest == Dest::Style && it->format && s.styleWords.size() < maxStyleWords)
            s.styleWords.append({currentWord_.toByteArray(), t.parameter, t.hasParameter});
        special_ = it->character;
        (this->*(it->handler))(t.parameter, t.hasParameter);
        top().star = false;
    }

    // --- paragraphs ------------------------------------------------------------------------

    void appendRun(const QString& text, const CharState& ch) {
        const QTextCharFormat f = charFormat(ch);
        if (!runs_.isEmpty() && runs_.last().format == f && !f.isImageFormat() &&
            !runs_.last().hidden)
            runs_.last().text += text;
        else
            runs_.append({text, f});
    }

    // Hidden text is kept as an object the editor does not draw.
    void appendHidden(const QString& text, CharState ch) {
        ch.hidden = false;
        ch.fieldName.clear();
        ch.fieldId = 0;
        QTextCharFormat f = charFormat(ch);
        if (!runs_.isEmpty() && runs_.last().hidden && runs_.last().format == f) {
            runs_.last().text += text;
            return;
        }
        runs_.append({text, f, true});
    }

    // Ends a group kept as the file gives it: a header or footer with the document, a
    // footnote or annotation where it stands in the text.
    void keepGroup(const State& child, State& parent) {
        QByteArray raw =
            tok_.data().sliced(child.groupStart, tok_.position() - child.groupStart).toByteArray();
        // What stood before the destination word was read as the body's; kept too, it would
        // come back a second time with each save.
        if (const qsizetype before = child.keepFrom - child.groupStart - 1;
            child.keepFrom >= 0 && before > 0 && !(before == 2 && raw.sliced(1, 2) == "\\*"))
            raw =
                (child.star ? QByteArray("{\\*") : QByteArray("{")) +
                tok_.data().sliced(child.keepFrom, tok_.position() - child.keepFrom).toByteArray();
        if (child.keepWord == "shprslt") {
            if (shape_.run >= 0 && shape_.run < runs_.size() &&
                runs_[shape_.run].format.hasProperty(prop::ShapeRtf))
                runs_[shape_.run].format.setProperty(prop::ShapeResult, raw);
            return;
        }
        if (!child.keepInline) {
            keepSectionPart(child.keepWord, raw);
            return;
        }
        if (parent.dest != Dest::Body && parent.dest != Dest::FieldResult)
            return;
        appendKept(parent.ch, prop::KeptRtf, raw);
    }
    // An object the editor does not draw, in the format of the text around it but for a field.
    void appendKept(CharState ch, int property, const QByteArray& words) {
        ch.fieldName.clear();
        ch.fieldId = 0;
        QTextCharFormat f = charFormat(ch);
        f.setObjectType(KeptObject);
        f.setProperty(property, words);
        runs_.append({QString(QChar::ObjectReplacementCharacter), f});
    }

    // A shape without a picture is kept between two marks the editor does not draw: the first
    // holds the shape's words, the last what the file gave readers that do not know shapes,
    // and between them stands what the editor shows of that.
    void endDrawing(const State& child, bool closed) {
        if (child.shapeResult)
            appendDrawingMark(
                prop::ShapeResult,
                closed ? tok_.data()
                             .sliced(child.groupStart, tok_.position() - child.groupStart)
                             .toByteArray()
                       : QByteArray());
        else if (!child.shapeRtf.isEmpty() && closed) {
            appendDrawingMark(prop::ShapeRtf, child.shapeRtf);
            appendDrawingMark(prop::ShapeResult, QByteArray());
        }
    }
    void appendDrawingMark(int property, const QByteArray& words) {
        // Outside any field or link, so that the groups written for those close within the
        // shape's text.
        CharState ch = top().ch;
        ch.link.clear();
        appendKept(ch, property, words);
    }

    QString fontFamily(int font) const {
        const int id = font < 0 ? defaultFont_ : font;
        const auto it = fonts_.constFind(id);
        return it != fonts_.constEnd() ? *it : text_.defaultFont().family();
    }

    // The font's name, then what prints in its place when it is missing: what the system
    // prints for it or for Word's name without a charset suffix (Times New Roman CYR in
    // Liberation Serif), else a font of the family the font table gives.
    QStringList fontFamilies(int font) const {
        const QString name = fontFamily(font);
        QStringList candidates = {name};
        for (const char* suffix : {" CYR", " CE", " Greek", " Baltic", " Tur"})
            if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive) &&
                name.size() > qsizetype(std::strlen(suffix)))
                candidates.append(name.chopped(qsizetype(std::strlen(suffix))));
        for (const QString& candidate : candidates)
            if (const QString printed = printedFamily(candidate); !printed.isEmpty())
                return printed.compare(name, Qt::CaseInsensitive) == 0 ? QStringList{name}
                                                                       : QStringList{name, printed};
        static const QString generic[] = {
            {}, u"Liberation Serif"_qs, u"Liberation Sans"_qs, u"Liberation Mono"_qs};
        const int kind = fontKinds_.value(font < 0 ? defaultFont_ : font);
        return kind > 0 ? QStringList{name, generic[kind]} : QStringList{name};
    }

    // The font the system prints for a name, itself or one made to stand for it (Courier New
    // in Liberation Mono, whatever family the file claims for it); empty when it has none.
    static QString printedFamily(const QString& family) {
        static QMutex mutex;
        static QHash<QString, QString> known;
        static const QString nowhere = QFontInfo(QFont(u"\x01 no such font"_qs)).family();
        const QMutexLocker lock(&mutex);
        auto it = known.constFind(family);
        if (it == known.constEnd()) {
            const QString printed = QFontInfo(QFont(family)).family();
            it = known.insert(family, printed.compare(family, Qt::CaseInsensitive) == 0 ||
                                              printed != nowhere
                                          ? printed
                                          : QString());
        }
        return *it;
    }

    QColor color(int index) const { return index > 0 ? colors_.value(index) : QColor(); }

    // Most runs and paragraphs repeat a few formats: each is built once, and equal formats share
    // their data, which makes comparing and storing them cheap.
    QTextCharFormat charFormat(const CharState& ch) {
        for (const auto& [state, format] : charFormats_)
            if (state == ch)
                return format;
        if (charFormats_.size() >= maxCachedFormats)
            charFormats_.clear();
        charFormats_.emplace_back(ch, makeCharFormat(ch));
        return charFormats_.back().second;
    }

    QTextBlockFormat blockFormat(const ParaState& p) {
        const bool breaks = pageBreak_;
        for (const auto& [state, format] : blockFormats_)
            if (state.first == breaks && state.second == p)
                return format;
        if (blockFormats_.size() >= maxCachedFormats)
            blockFormats_.clear();
        blockFormats_.emplace_back(std::pair(breaks, p), makeBlockFormat(p));
        return blockFormats_.back().second;
    }

    // Fonts and colours are named by number: formats built before a table changes are stale.
    void forgetFormats() {
        charFormats_.clear();
        blockFormats_.clear();
    }

    QTextCharFormat makeCharFormat(const CharState& ch) const {
        QTextCharFormat f;
        f.setFontFamilies(fontFamilies(ch.font));
        f.setFontPointSize(std::clamp(ch.halfPoints, 2, 3276) / 2.0);
        f.setFontWeight(ch.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(ch.italic);
        f.setFontUnderline(ch.underline);
        f.setFontStrikeOut(ch.strike);
        if (ch.smallCaps || ch.allCaps)
            f.setFontCapitalization(ch.smallCaps ? QFont::SmallCaps : QFont::AllUppercase);
        if (ch.vertical == 1)
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (ch.vertical == 2)
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (const QColor c = color(ch.color); c.isValid())
            f.setForeground(c);
        if (const QColor c = color(ch.background); c.isValid())
            f.setBackground(c);
        if (!ch.fieldName.isEmpty()) {
            f.setProperty(prop::FieldName, ch.fieldName);
            f.setProperty(prop::FieldId, ch.fieldId);
        }
        if (!ch.link.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(ch.link);
            f.setProperty(prop::LinkTarget, ch.link);
        }
        return f;
    }

    QTextBlockFormat makeBlockFormat(const ParaState& p) const {
        QTextBlockFormat f;
        f.setAlignment(p.align);
        if (p.li + p.sectionLeft)
            f.setLeftMargin(twipsToPoints(p.li + p.sectionLeft));
        if (p.ri + p.sectionRight)
            f.setRightMargin(twipsToPoints(p.ri + p.sectionRight));
        if (p.fi)
            f.setTextIndent(twipsToPoints(p.fi));
        if (p.sb)
            f.setTopMargin(twipsToFormat(p.sb));
        if (!p.sectionRtf.isEmpty())
            f.setProperty(prop::SectionRtf, p.sectionRtf);
        if (p.pageTop >= 0)
            f.setProperty(prop::PageMargins,
                          QPointF(twipsToPoints(p.pageTop), twipsToPoints(p.pageBottom)));
        if (p.sa)
            f.setBottomMargin(twipsToFormat(p.sa));
        if (p.sl != 0) {
            if (p.slmult && p.sl > 0)
                setLineSpacing(f,
                               {QTextBlockFormat::ProportionalHeight, double(qRound(p.sl / 2.4))});
            else if (!p.slmult && p.sl > 0)
                setLineSpacing(f, {QTextBlockFormat::MinimumHeight, twipsToFormat(p.sl)});
            else if (!p.slmult)
                setLineSpacing(f, {QTextBlockFormat::FixedHeight, twipsToFormat(-p.sl)});
        }
        setTabStops(f, p.tabs);
        if (!p.leaders.isEmpty()) {
            QList<QVariant> leaders;
            for (const QPointF& l : p.leaders)
                leaders.append(l);
            f.setProperty(prop::TabLeaders, leaders);
        }
        if (p.borderSides) {
            f.setProperty(prop::BorderSides, p.borderSides);
            f.setProperty(prop::BorderWidth, p.borderWidth);
            f.setProperty(prop::BorderSpace, p.borderSpace);
            if (const QColor c = color(p.borderColor); c.isValid())
                f.setProperty(prop::BorderColor, c);
        }
        if (const QColor c = color(p.shading); c.isValid())
            f.setBackground(c);
        // A page break inside a table waits for the next paragraph after it.
        if ((p.pageBreakBefore || pageBreak_) && !p.inTable)
            f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        return f;
    }

    // Writes the paragraph into the block at the cursor, or into a new one after it.
    void writeParagraph(QTextCursor& c, const ParaState& p, bool newBlock) {
        const QTextBlockFormat block = blockFormat(p);
        const QTextCharFormat markFormat = paragraphMark();
        if (newBlock) {
            c.insertBlock(block, markFormat);
        } else {
            c.setBlockFormat(block);
            c.setBlockCharFormat(markFormat);
        }
        insertRuns(c);
        if (!p.inTable)
            pageBreak_ = false;
        addToList(c.block(), p);
    }

    // The format of the paragraph's end: the characters' as it ends, out of any field.
    QTextCharFormat paragraphMark() {
        CharState mark = top().ch;
        mark.fieldName.clear();
        mark.fieldId = 0;
        return charFormat(mark);
    }

    void insertRuns(QTextCursor& c) {
        for (const Run& run : runs_) {
            if (run.hidden) {
                QTextCharFormat f = run.format;
                f.setObjectType(KeptObject);
                f.setProperty(prop::HiddenText, run.text);
                c.insertText(QString(QChar::ObjectReplacementCharacter), f);
            } else if (run.format.isImageFormat()) {
                for (qsizetype i = 0; i < run.text.size(); ++i)
                    c.insertImage(run.format.toImageFormat());
            } else {
                c.insertText(run.text, run.format);
            }
        }
        runs_.clear();
    }

    void addToList(const QTextBlock& block, const ParaState& p) {
        QTextListFormat::Style style = QTextListFormat::ListStyleUndefined;
        QPointer<QTextList>* list = nullptr;
        QTextListFormat f;
        if (p.ls >= 0 && (overrides_.contains(p.ls) || listLevels_.contains(p.ls))) {
            const QList<LevelDef> levels = overriddenLevels(p.ls);
            const LevelDef level = levels.value(p.ilvl, levels.value(0));
            // An item ends the lists of the levels below it: their numbers start again.
            std::array<int, 9>& counts = counts_[p.ls];
            for (int k = p.ilvl + 1; k < 9; ++k) {
                lsLists_.erase({p.ls, k});
                counts[k] = 0;
            }
            ++counts[p.ilvl];
            list = &lsLists_[{p.ls, p.ilvl}];
            pnList_ = nullptr;
            if (!*list)
                f = levelFormat(level, levels, counts, p);
        } else if (p.pn != 0) {
            style = QTextListFormat::Style(p.pn);
            f.setStyle(style);
            f.setIndent(0);
            f.setNumberPrefix(p.pnBefore);
            if (p.pnAfterGiven)
                f.setNumberSuffix(p.pnAfter);
            if (const QTextListFormat known = pnList_ ? pnList_->format() : f;
                known.style() != style || known.numberPrefix() != f.numberPrefix() ||
                known.numberSuffix() != f.numberSuffix())
                pnList_ = nullptr;
            list = &pnList_;
        } else {
            pnList_ = nullptr;
            return;
        }
        if (*list) {
            (*list)->add(block);
        } else {
            QTextCursor c(block);
            *list = c.createList(f);
        }
        if (p.fi < 0)
            updateTabLayout(block);
    }

    // The levels of the list a list override names, as the override changes them.
    QList<LevelDef> overriddenLevels(int ls) const {
        QList<LevelDef> levels = listLevels_.value(overrides_.value(ls, ls));
        const QList<LfoDef> lfos = lfos_.value(ls);
        for (qsizetype k = 0; k < lfos.size(); ++k) {
            if (levels.size() <= k)
                levels.resize(k + 1);
            if (lfos[k].level)
                levels[k] = *lfos[k].level;
            if (lfos[k].start >= 0)
                levels[k].start = lfos[k].start;
        }
        return levels;
    }

    // A level's list as Qt draws it, with all the file says of it. The numbers of the levels
    // above stand before the level's own, as they are when its list starts.
    static QTextListFormat levelFormat(const LevelDef& level, const QList<LevelDef>& levels,
                                       const std::array<int, 9>& counts, const ParaState& p) {
        QTextListFormat f;
        f.setStyle(nfcStyle(level.nfc));
        f.setIndent(0);
        if (level.nfc == 23) {
            const QChar bullet = level.text.isEmpty() ? QChar() : level.text[0];
            if (bullet == u'o')
                f.setStyle(QTextListFormat::ListCircle);
            else if (bullet == QChar(0xF0A7) || bullet == u'\u25AA' || bullet == u'\u25A0')
                f.setStyle(QTextListFormat::ListSquare);
        } else {
            QString prefix;
            qsizetype own = level.text.indexOf(QChar(p.ilvl));
            if (own < 0)
                own = level.text.size();
            for (qsizetype i = 0; i < own; ++i) {
                const int k = level.text[i].unicode();
                if (k < 9)
                    prefix += listNumber(levels.value(k, level).start + counts[k] - 1,
                                         levels.value(k, level).nfc);
                else
                    prefix += level.text[i];
            }
            f.setNumberPrefix(prefix);
            f.setNumberSuffix(level.text.mid(own + 1));
        }
        f.setProperty(prop::ListGroup, p.ls);
        f.setProperty(prop::ListLevel, p.ilvl);
        f.setProperty(prop::ListNumberFormat, level.nfc);
        f.setProperty(prop::ListStart, level.start);
        f.setProperty(prop::ListLevelText, level.text);
        if (!level.bulletFont.isEmpty())
            f.setProperty(prop::ListBulletFont, level.bulletFont);
        f.setProperty(prop::ListLevelIndent, level.li);
        f.setProperty(prop::ListLevelFirstIndent, level.fi);
        if (level.jc)
            f.setProperty(prop::ListLabelAlign, level.jc);
        if (level.follow)
            f.setProperty(prop::ListLabelFollow, level.follow);
        return f;
    }

    static QTextListFormat::Style nfcStyle(int nfc) {
        switch (nfc) {
        case 0:
            return QTextListFormat::ListDecimal;
        case 1:
            return QTextListFormat::ListUpperRoman;
        case 2:
            return QTextListFormat::ListLowerRoman;
        case 3:
            return QTextListFormat::ListUpperAlpha;
        case 4:
            return QTextListFormat::ListLowerAlpha;
        case 23:
            return QTextListFormat::ListDisc;
        default:
            return QTextListFormat::ListDecimal;
        }
    }

    // \leveltext: its length first, then the text with the levels' numbers as U+0000-U+0008.
    static QString levelText(QString text) {
        if (text.endsWith(u';'))
            text.chop(1);
        if (text.isEmpty())
            return text;
        const int length = text[0].unicode();
        return text.mid(1, length);
    }

    // Ends the paragraph being read: into the current table cell, or as the next body paragraph.
    void endParagraph(bool cell) {
        ParaState p = top().para;
        p.inTable = p.inTable || cell || (top().nestedRow && tables_.isOpen());
        if (sectionHead_ && !p.inTable) {
            sectionHead_ = false;
            p.sectionRtf = std::exchange(sectionRtf_, {});
        }
        // A section begins on a new page unless it says it continues.
        if (std::exchange(sectionStarted_, false) && sectionBreak_)
            pageBreak_ = true;
        if (sections_ > 0) {
            if (sectionMargins_.left >= 0)
                p.sectionLeft = sectionMargins_.left - page_.marginLeft;
            if (sectionMargins_.right >= 0)
                p.sectionRight = sectionMargins_.right - page_.marginRight;
            const int top = sectionMargins_.top >= 0 ? sectionMargins_.top : page_.marginTop;
            const int bottom =
                sectionMargins_.bottom >= 0 ? sectionMargins_.bottom : page_.marginBottom;
            if (top != page_.marginTop || bottom != page_.marginBottom) {
                p.pageTop = top;
                p.pageBottom = bottom;
            }
        }
        if (cell || p.inTable) {
            if (tables_.spills(cursor_, pageSetup(), bodyUsed_)) {
                if (tables_.continuesLine()) {
                    // The tab takes the format of the text after it, if any.
                    if (!runs_.isEmpty() && !runs_.first().hidden &&
                        !runs_.first().format.isImageFormat())
                        runs_.first().text.prepend(u'\t');
                    else
                        cursor_.insertText(QStringLiteral("\t"), paragraphMark());
                    insertRuns(cursor_);
                } else {
                    writeParagraph(cursor_, p, bodyUsed_);
                }
                tables_.setCellUsed();
                bodyUsed_ = true;
                return;
            }
            QTextCursor c = tables_.cellCursor(cursor_, bodyUsed_);
            writeParagraph(c, p, tables_.cellUsed());
            tables_.setCellUsed();
            return;
        }
        if (tables_.close(cursor_, pageSetup()))
            bodyUsed_ = false;
        writeParagraph(cursor_, p, bodyUsed_);
        bodyUsed_ = true;
    }

    // The page as the file gives it, within what a page can be.
    PageSetup pageSetup() const {
        PageSetup page = page_;
        page.paperWidth = std::clamp(page.paperWidth, 1440, 31680);
        page.paperHeight = std::clamp(page.paperHeight, 1440, 31680);
        page.marginLeft = std::clamp(page.marginLeft, 0, page.paperWidth / 2 - 360);
        page.marginRight = std::clamp(page.marginRight, 0, page.paperWidth / 2 - 360);
        page.marginTop = std::clamp(page.marginTop, 0, page.paperHeight / 2 - 360);
        page.marginBottom = std::clamp(page.marginBottom, 0, page.paperHeight / 2 - 360);
        return page;
    }

    // A last paragraph without a paragraph end has the format in force where the text ends.
    void endLastParagraph() {
        if (!runs_.isEmpty() && top().dest == Dest::Body)
            endParagraph(false);
    }

    // The last paragraph and table, and the tables fitted to the page.
    void endBody() {
        if (!runs_.isEmpty())
            endParagraph(false);
        const PageSetup page = pageSetup();
        if (tables_.close(cursor_, page))
            bodyUsed_ = false;
        tables_.fitTo(page);
    }

    void finish() {
        // Lines keep their shaped glyphs after layout, so drawing a page does not shape its
        // text a second time.
        for (QTextBlock b = text_.begin(); b.isValid(); b = b.next())
            b.layout()->setCacheEnabled(true);
        doc_.setPageSetup(pageSetup());
        kept_.fonts = fonts_;
        kept_.colors = colors_;
        // A name the table gives twice is described as its first number.
        QList<int> ids = fonts_.keys();
        std::sort(ids.begin(), ids.end());
        for (const int id : ids) {
            FontEntry entry = fontEntries_.value(id);
            entry.charset = fontCharsets_.value(id);
            if (!kept_.fontTable.contains(fonts_[id]))
                kept_.fontTable.insert(fonts_[id], entry);
        }
        doc_.setKept(kept_);
    }

    // --- fonts, colours, pictures, fields -----------------------------------------------------

    // A PANOSE number: ten bytes in hexadecimal.
    static QByteArray panose(const QString& text) {
        QByteArray digits;
        for (const QChar c : text)
            if (digits.size() < 20 && c.unicode() < 0x80 &&
                RtfTokenizer::hexValue(char(c.unicode())) >= 0)
                digits += char(c.unicode());
        return digits;
    }

    void commitFont() {
        const QString name = fontName_.trimmed();
        if (fontId_ >= 0 && !name.isEmpty() && !fonts_.contains(fontId_)) {
            fonts_.insert(fontId_, name);
            const QByteArray& family = fontEntry_.family;
            const int kind = family == "froman"    ? 1
                             : family == "fswiss"  ? 2
                             : family == "fmodern" ? 3
                                                   : 0;
            if (kind > 0 && fontKinds_.size() < 4096)
                fontKinds_.insert(fontId_, kind);
            if (fontEntry_ != FontEntry() && fontEntries_.size() < 4096)
                fontEntries_.insert(fontId_, fontEntry_);
            forgetFormats();
        }
        fontName_.clear();
    }

    void commitPicture(const State& s) {
        Picture pic = pict_;
        if (pict_.data.isEmpty())
            pic.data = QByteArray::fromHex(s.hex);
        if (pic.data.isEmpty() || pictKind_ < 0)
            return;
        pic.kind = Picture::Kind(pictKind_);
        const int scaleX = pictScaleX_ > 0 ? pictScaleX_ : 100;
        const int scaleY = pictScaleY_ > 0 ? pictScaleY_ : 100;
        QSize goal(pic.goalWidth, pic.goalHeight);
        if (goal.width() <= 0 && pic.sourceWidth > 0)
            goal.setWidth(pic.kind == Picture::Kind::Wmf || pic.kind == Picture::Kind::Emf
                              ? qRound(pic.sourceWidth * 1440 / 2540.0)
                              : pic.sourceWidth * 15);
        if (goal.height() <= 0 && pic.sourceHeight > 0)
            goal.setHeight(pic.kind == Picture::Kind::Wmf || pic.kind == Picture::Kind::Emf
                               ? qRound(pic.sourceHeight * 1440 / 2540.0)
                               : pic.sourceHeight * 15);
        goal = QSize(std::clamp(qRound(goal.width() * scaleX / 100.0), 15, 31680),
                     std::clamp(qRound(goal.height() * scaleY / 100.0), 15, 31680));
        pic.goalWidth = goal.width();
        pic.goalHeight = goal.height();
        QTextImageFormat f;
        f.merge(charFormat(top().ch));
        f.setName(doc_.addPicture(pic));
        f.setWidth(twipsToFormat(goal.width()));
        f.setHeight(twipsToFormat(goal.height()));
        if (top().dest == Dest::Shape && !shape_.picture && shape_.name == u"pib") {
            // Placed when the shape's words are all read.
            shape_.picture = true;
            shape_.format = f;
            shape_.pictFrom = s.groupStart;
            shape_.pictTo = tok_.position();
        } else if (inText()) {
            runs_.append({QString(QChar::ObjectReplacementCharacter), f});
            if (!top().ch.fieldName.isEmpty())
                top().resultShown = true;
        }
    }

    // Ends a shape's properties: its picture stands where the shape does, in front of or behind
    // the text where the shape says; a shape the text wraps around stands in the line, in the
    // shape's size. It keeps what the shape says besides, to be written back, when the file
    // gives all of it.
    void endShape(const State& instance, bool closed) {
        if (!shape_.picture || shape_.run >= 0)
            return;
        const qsizetype start = instance.groupStart;
        const ShapeWords words =
            closed ? shapeWords(tok_.data().sliced(start, tok_.position() - start),
                                shape_.pictFrom - start, shape_.pictTo - start)
                   : ShapeWords();
        QTextImageFormat f = shape_.format;
        const QRect box(QPoint(shape_.left, shape_.top),
                        QPoint(shape_.right - 1, shape_.bottom - 1));
        if (box.width() > 0 && box.height() > 0) {
            f.setWidth(twipsToFormat(std::min(box.width(), 31680)));
            f.setHeight(twipsToFormat(std::min(box.height(), 31680)));
        }
        // Without \shpfblwtxt (LibreOffice writes none), the property says it.
        const bool behind = shape_.behind >= 0 ? shape_.behind == 1
                                               : words.values.value(u"fBehindDocument"_qs) == u"1";
        if (shape_.wrap == 3 && box.width() > 0 && box.height() > 0) {
            f.setProperty(prop::FloatBox, QRectF(box));
            f.setProperty(prop::FloatFrom, shape_.from);
            f.setProperty(prop::FloatBehind, behind);
        }
        if (closed) {
            f.setProperty(prop::ShapeRtf, words.kept);
            f.setProperty(prop::ShapeOrigin, box.topLeft());
        }
        shape_.run = int(runs_.size());
        runs_.append({QString(QChar::ObjectReplacementCharacter), f});
    }

    struct ShapeWords {
        QByteArray kept;                // all but the box words and the picture's property
        QHash<QString, QString> values; // the \sp properties, by name
    };
    // The box words that follow \shpinst are left out, to be written from the picture; any
    // later box word stays where it is (the writer gives it the same value). The property that
    // holds the picture (at [pictFrom, pictTo)) is left out too, to be written first.
    static ShapeWords shapeWords(QByteArrayView raw, qsizetype pictFrom, qsizetype pictTo) {
        static const QSet<QByteArrayView> box = {"shpleft", "shptop", "shpright", "shpbottom"};
        ShapeWords out;
        RtfTokenizer tok(raw);
        // What is left out, a range in another's (a picture's group in a picture's group) too.
        std::vector<std::pair<qsizetype, qsizetype>> drops;
        auto drop = [&](qsizetype from, qsizetype to) { drops.emplace_back(from, to); };
        auto keep = [&](qsizetype end) {
            std::sort(drops.begin(), drops.end());
            qsizetype copied = 0;
            for (const auto& [from, to] : drops) {
                if (from > copied)
                    out.kept += raw.sliced(copied, from - copied);
                copied = std::max(copied, to);
            }
            if (end > copied)
                out.kept += raw.sliced(copied, end - copied);
        };
        struct Group {
            qsizetype start;
            QByteArrayView word; // its first
            QString name, value; // of a property group
        };
        std::vector<Group> open;
        bool leading = false; // in the words right after \shpinst
        bool pictDropped = false;
        for (RtfTokenizer::Token t = tok.next(); t.type != RtfTokenizer::Type::End;
             t = tok.next()) {
            const bool wasLeading = std::exchange(leading, false);
            switch (t.type) {
            case RtfTokenizer::Type::GroupStart:
                if (open.size() < 4096)
                    open.push_back({tok.position() - 1, {}, {}, {}});
                break;
            case RtfTokenizer::Type::GroupEnd: {
                if (open.empty())
                    break;
                const Group group = std::move(open.back());
                open.pop_back();
                if (group.word == "sp") {
                    if (group.start <= pictFrom && tok.position() >= pictTo && !pictDropped) {
                        pictDropped = true;
                        drop(group.start, tok.position());
                    } else if (out.values.size() < 256)
                        out.values.insert(group.name.trimmed(), group.value.trimmed());
                }
                if (open.empty()) {
                    if (!pictDropped)
                        drop(pictFrom, pictTo);
                    keep(tok.position() - 1);
                    return out;
                }
                break;
            }
            case RtfTokenizer::Type::ControlWord:
                if (t.text == "bin") {
                    QByteArrayView ignored;
                    tok.takeBinary(t.parameter, &ignored);
                    break;
                }
                if (!open.empty() && open.back().word.isEmpty())
                    open.back().word = t.text;
                if (t.text == "shpinst" && open.size() == 1 && drops.empty()) {
                    drop(0, tok.position());
                    leading = true;
                } else if (wasLeading && box.contains(t.text)) {
                    drop(t.text.data() - raw.data() - 1, tok.position());
                    leading = true;
                }
                break;
            case RtfTokenizer::Type::Text:
                if (open.size() >= 2 && open.back().word == "sn" &&
                    open[open.size() - 2].name.size() < 64)
                    open[open.size() - 2].name += QString::fromLatin1(t.text);
                else if (open.size() >= 2 && open.back().word == "sv" &&
                         open[open.size() - 2].value.size() < 64)
                    open[open.size() - 2].value += QString::fromLatin1(t.text);
                break;
            default:
                break;
            }
        }
        keep(raw.size());
        return out;
    }

    static QString mergeFieldName(const QString& instruction) {
        QString s = instruction.trimmed();
        if (!s.startsWith(u"MERGEFIELD", Qt::CaseInsensitive))
            return {};
        s = s.mid(10).trimmed();
        if (s.startsWith(u'"')) {
            QString name;
            for (qsizetype i = 1; i < s.size() && s[i] != u'"'; ++i) {
                if (s[i] == u'\\' && i + 1 < s.size())
                    ++i;
                name += s[i];
            }
            return name;
        }
        qsizetype end = 0;
        while (end < s.size() && !s[end].isSpace() && s[end] != u'\\')
            ++end;
        return s.left(end);
    }

    // The target of a HYPERLINK field: its URL, or "#" and the bookmark of its \l switch.
    static QString linkTarget(const QString& instruction) {
        QString s = instruction.trimmed();
        if (!s.startsWith(u"HYPERLINK", Qt::CaseInsensitive))
            return {};
        s = s.mid(9);
        QString target, bookmark;
        qsizetype i = 0;
        const auto argument = [&] {
            while (i < s.size() && s[i].isSpace())
                ++i;
            QString arg;
            if (i < s.size() && s[i] == u'"') {
                for (++i; i < s.size() && s[i] != u'"'; ++i) {
                    if (s[i] == u'\\' && i + 1 < s.size() &&
                        (s[i + 1] == u'"' || s[i + 1] == u'\\'))
                        ++i;
                    arg += s[i];
                }
                ++i;
            } else {
                while (i < s.size() && !s[i].isSpace())
                    arg += s[i++];
            }
            return arg;
        };
        while (i < s.size()) {
            while (i < s.size() && s[i].isSpace())
                ++i;
            if (i >= s.size())
                break;
            if (s[i] == u'\\' && i + 1 < s.size()) {
                const QChar sw = s[i + 1].toLower();
                i += 2;
                if (sw == u'l')
                    bookmark = argument();
                else if (sw == u'o' || sw == u't')
                    argument();
                continue;
            }
            const QString arg = argument();
            if (target.isEmpty())
                target = arg;
        }
        if (!bookmark.isEmpty())
            return target + u'#' + bookmark;
        return target;
    }

    // --- handlers ---------------------------------------------------------------------------

    static const QHash<Word, Entry>& handlers();

    void hRtf(int, bool) {}
    void hDeff(int p, bool) {
        if (top().dest != Dest::Body)
            return;
        defaultFont_ = p;
        forgetFormats();
    }
    // The document's tables and properties stand in its header; one inside another destination
    // (a shape's properties, which are kept and written back) would replace the document's.
    bool headerGroup() {
        if (top().dest == Dest::Body)
            return true;
        skipGroup();
        return false;
    }
    void hFontTable(int, bool) {
        if (headerGroup())
            setDest(Dest::FontTable);
    }
    void hColorTable(int, bool) {
        if (!headerGroup())
            return;
        setDest(Dest::ColorTable);
        colors_.clear();
        forgetFormats();
    }
    void hSkipDest(int, bool) { skipGroup(); }
    // Where the control word being handled starts (its backslash) in the file.
    qsizetype wordStart() const { return currentWord_.data() - tok_.data().data() - 1; }
    // Headers and footers are kept with the document or their section, the first of each kind.
    void hKeepSection(int, bool) {
        State& s = top();
        if (s.dest == Dest::Body && overflow_ == 0 && states_.size() > 2) {
            s.keepWord = currentWord_.toByteArray();
            s.keepFrom = wordStart();
        }
        skipGroup();
    }
    // Footnotes, endnotes and annotations are kept where they stand in the text.
    void hKeepInline(int, bool) {
        State& s = top();
        if ((s.dest == Dest::Body || s.dest == Dest::FieldResult) && overflow_ == 0 &&
            states_.size() > 2) {
            s.keepWord = currentWord_.toByteArray();
            s.keepInline = true;
            s.keepFrom = wordStart();
        }
        skipGroup();
    }
    // The annotation mark stands in the text before its annotation.
    void hAnnotationMark(int, bool) {
        if (top().dest != Dest::Body && top().dest != Dest::FieldResult)
            return;
        appendKept(top().ch, prop::KeptRtf, QByteArray("\\chatn "));
    }
    // The words that choose which header and footer a page shows, and where they stand.
    void hSectionWord(int p, bool has) {
        if (top().dest != Dest::Body)
            return;
        const QByteArray word = currentWord_.toByteArray();
        keepSectionPart(word, '\\' + word + (has ? QByteArray::number(p) : "") + "\r\n");
    }
    // A header or footer, or a word choosing them: the first of each kind is kept, with the
    // document, or with a later section before its first paragraph (whose own they are).
    void keepSectionPart(const QByteArray& kind, QByteArray raw) {
        const bool ofSection = sectionHead_ && kind != "facingp";
        QSet<QByteArray>& kinds = ofSection ? sectionKinds_ : keptKinds_;
        if (kinds.contains(kind))
            return;
        kinds.insert(kind);
        if (!raw.endsWith('\n'))
            raw += "\r\n";
        (ofSection ? sectionRtf_ : kept_.sections) += raw;
    }
    void hStyleSheet(int, bool) {
        if (headerGroup())
            setDest(Dest::StyleSheet);
    }
    // \sN, \csN: define a style in the style sheet, apply it elsewhere.
    void hStyle(int p, bool) {
        State& s = top();
        const bool isChar = currentWord_ == "cs";
        if (s.dest == Dest::Style) {
            s.styleId = p;
            s.charStyle = isChar;
        } else if (isChar && (s.dest == Dest::Body || s.dest == Dest::FieldResult)) {
            // A paragraph's own words after \pard\plain\sN are all it has, as Word writes
            // them: its style's are not replayed over them.
            applyStyle(charStyles_, p, 0);
        }
    }
    void hOtherStyle(int, bool) {
        if (top().dest == Dest::Style)
            top().otherStyle = true;
    }
    void hBasedOn(int p, bool) {
        if (top().dest == Dest::Style)
            top().basedOn = p;
    }
    void applyStyle(const QHash<int, StyleDef>& styles, int id, int depth) {
        const auto it = styles.constFind(id);
        if (it == styles.constEnd())
            return;
        if (it->basedOn >= 0 && it->basedOn != id && depth < maxStyleDepth)
            applyStyle(styles, it->basedOn, depth + 1);
        const QByteArrayView word = currentWord_;
        for (const StyleWord& w : it->words) {
            currentWord_ = w.word;
            (this->*(handlers().value({w.word}).handler))(w.parameter, w.hasParameter);
        }
        currentWord_ = word;
    }
    void hCodePage(int p, bool) {
        if (top().dest != Dest::Body)
            return;
        if (currentWord_ == "ansicpg")
            codePage_ = p;
        else if (currentWord_ == "mac")
            codePage_ = 10000;
        else if (currentWord_ == "pc")
            codePage_ = 437;
        else if (currentWord_ == "pca")
            codePage_ = 850;
        else if (currentWord_ == "ansi")
            codePage_ = 1252;
    }
    // \froman, \fswiss, \fmodern...: the family a missing font falls back to.
    void hFontKind(int, bool) {
        if (top().dest == Dest::FontTable)
            fontEntry_.family = currentWord_.toByteArray();
    }
    void hFontPitch(int p, bool) {
        if (top().dest == Dest::FontTable)
            fontEntry_.pitch = std::clamp(p, 0, 2);
    }
    // A group that only counts within another, its text named by its word.
    void namedGroup(Dest within, Dest dest) {
        if (top().dest != within) {
            skipGroup();
            return;
        }
        setDest(dest);
        top().valueName = QString::fromLatin1(currentWord_);
    }
    void hFontExtra(int, bool) { namedGroup(Dest::FontTable, Dest::FontExtra); }
    void hFontCodePage(int p, bool) {
        if (top().dest != Dest::FontTable || fontId_ < 0)
            return;
        const bool cpg = currentWord_ == "cpg";
        int page = cpg ? p : CharsetDecoder::charsetCodePage(p);
        if (!CharsetDecoder::knows(page))
            page = 0;
        if (!cpg && p != 0 && fontCharsets_.size() < 4096)
            fontCharsets_.insert(fontId_, p);
        // A font's own code page says how its bytes read, whatever its character set claims
        // (UTF-8 text in a Japanese font), before or after it.
        if (page == 0 || fontCodePages_.size() >= 4096 || (!cpg && fontCpg_.contains(fontId_)))
            return;
        fontCodePages_.insert(fontId_, page);
        if (cpg)
            fontCpg_.insert(fontId_);
    }
    // A group whose text is no body text but whose value groups count.
    void hInfo(int, bool) {
        if (headerGroup())
            setDest(Dest::UserProps);
    }
    void hValue(int, bool) {
        if (top().dest != Dest::Body && top().dest != Dest::UserProps) {
            skipGroup();
            return;
        }
        setDest(Dest::Value);
        top().valueName = QString::fromLatin1(currentWord_);
    }
    void hUserProps(int, bool) {
        if (top().dest == Dest::UserProps || headerGroup())
            setDest(Dest::UserProps);
    }
    void hPropName(int, bool) {
        if (top().dest == Dest::UserProps)
            setDest(Dest::PropName);
        else
            skipGroup();
    }
    void hPropType(int p, bool) {
        if (top().dest == Dest::UserProps)
            propType_ = p;
    }
    void hStaticVal(int, bool) {
        if (top().dest == Dest::UserProps)
            setDest(Dest::StaticVal);
        else
            skipGroup();
    }
    void hField(int, bool) {
        if (inText())
            setDest(Dest::Field);
        else
            skipGroup();
    }
    void hFldInst(int, bool) {
        if (states_.size() >= 2 && states_[states_.size() - 2].dest == Dest::Field)
            setDest(Dest::FieldInst);
        else
            skipGroup();
    }
    void hFldRslt(int, bool) {
        if (states_.size() < 2 || states_[states_.size() - 2].dest != Dest::Field) {
            skipGroup();
            return;
        }
        const State& field = states_[states_.size() - 2];
        setDest(Dest::FieldResult);
        if (!field.mergeName.isEmpty()) {
            top().ch.fieldName = field.mergeName;
            top().ch.fieldId = doc_.newFieldId();
        } else if (!field.link.isEmpty()) {
            top().ch.link = field.link;
        }
    }
    void hPict(int, bool) {
        setDest(Dest::Pict);
        pict_ = Picture();
        pictKind_ = -1;
        pictScaleX_ = pictScaleY_ = 100;
    }
    void hNonShpPict(int, bool) { skipGroup(); }
    // An embedded object shows its result; a picture that is all of it carries the object.
    void hObject(int, bool) {
        if (inText() && overflow_ == 0)
            top().objectRuns = runs_.size();
    }
    void endObject(const State& object) {
        if (runs_.size() != object.objectRuns + 1 || !runs_.last().format.isImageFormat() ||
            runs_.last().format.hasProperty(prop::ObjectRtf))
            return;
        runs_.last().format.setProperty(
            prop::ObjectRtf,
            tok_.data().sliced(object.groupStart, tok_.position() - object.groupStart).toByteArray());
    }
    // Floating shapes: \shp holds the properties (\shpinst) and what older readers show
    // (\shprslt), which is left out once the shape's own picture is in.
    void hShape(int, bool) {
        State& s = top();
        if (!inText())
            return;
        shape_ = ShapePlace();
        // Only a group that begins with the word is the shape.
        if (wordStart() == s.groupStart + 1)
            s.shapeWord = currentWord_;
    }
    void hShapeInstance(int, bool) {
        if (inText()) {
            setDest(Dest::Shape);
            top().shapeInstanceAt = wordStart();
            top().inShape = true;
        } else {
            skipGroup();
        }
    }
    void hShapeName(int, bool) {
        if (top().dest == Dest::Shape)
            setDest(Dest::ShapeName);
    }
    // The document's own tables, and the words that say how the document's text is encoded.
    static bool tableHandler(Handler h) {
        return h == &Reader::hFontTable || h == &Reader::hColorTable || h == &Reader::hStyleSheet ||
               h == &Reader::hInfo || h == &Reader::hUserProps || h == &Reader::hListTable ||
               h == &Reader::hListOverrideTable;
    }
    static bool documentHandler(Handler h) {
        return tableHandler(h) || h == &Reader::hCodePage || h == &Reader::hDeff ||
               h == &Reader::hFontCodePage;
    }
    static bool shapeHandler(Handler h) {
        return h == &Reader::hShapeName || h == &Reader::hShapeValue || h == &Reader::hPict ||
               h == &Reader::hShapeInstance || h == &Reader::hShapeResult || h == &Reader::hShape ||
               h == &Reader::hTransparent || h == &Reader::hNonShpPict || h == &Reader::hSkipDest ||
               h == &Reader::hBin || h == &Reader::hUc || h == &Reader::hUnicode;
    }
    // Kept with the shape's picture, for the readers it was written for.
    void hShapeResult(int, bool) {
        // Only a group that begins with the word is the result.
        const qsizetype at = currentWord_.data() - tok_.data().data() - 1;
        if (State& shape = states_.size() >= 2 ? states_[states_.size() - 2] : top();
            !shape.shapeRtf.isEmpty() && at == top().groupStart + 1) {
            // Shown where it stands, between the marks of the shape.
            appendDrawingMark(prop::ShapeRtf, std::exchange(shape.shapeRtf, {}));
            top().shapeResult = top().inShape = true;
            return;
        }
        if (!shape_.picture || !inText() || at != top().groupStart + 1)
            return;
        if (shape_.run >= 0 && overflow_ == 0)
            top().keepWord = currentWord_.toByteArray();
        skipGroup();
    }
    void hShapeValue(int p, bool) {
        const int v = std::clamp(p, -31680, 31680);
        if (currentWord_ == "shpleft")
            shape_.left = v;
        else if (currentWord_ == "shptop")
            shape_.top = v;
        else if (currentWord_ == "shpright")
            shape_.right = v;
        else if (currentWord_ == "shpbottom")
            shape_.bottom = v;
        else if (currentWord_ == "shpwr")
            shape_.wrap = p;
        else if (currentWord_ == "shpfblwtxt")
            shape_.behind = p != 0 ? 1 : 0;
        else if (currentWord_ == "shpbxpage")
            shape_.from |= FloatFromPageLeft;
        else if (currentWord_ == "shpbypage")
            shape_.from |= FloatFromPageTop;
        else if (currentWord_ == "shpbymargin")
            shape_.from |= FloatFromMarginTop;
    }
    void hTransparent(int, bool) {}
    void hListTable(int, bool) {
        if (headerGroup())
            setDest(Dest::ListTable);
    }
    void hList(int, bool) {
        if (top().dest == Dest::ListTable) {
            setDest(Dest::List);
            levels_.clear();
            listId_ = 0;
        } else {
            skipGroup();
        }
    }
    void hListLevel(int, bool) {
        if (top().dest == Dest::List || top().dest == Dest::LfoLevel) {
            setDest(Dest::ListLevel);
            level_ = LevelDef();
            top().para = ParaState();
            top().ch = CharState();
        } else {
            skipGroup();
        }
    }
    void hLevelText(int, bool) {
        if (top().dest == Dest::ListLevel)
            setDest(Dest::LevelText);
        else
            skipGroup();
    }
    void hLevelStart(int p, bool) {
        if (top().dest == Dest::ListLevel)
            level_.start = std::clamp(p, 0, 32767);
        else if (top().dest == Dest::LfoLevel)
            lfo_.start = std::clamp(p, 0, 32767);
    }
    void hListId(int p, bool) {
        if (top().dest == Dest::List)
            listId_ = p;
        else if (top().dest == Dest::ListOverride)
            overrideList_ = p;
    }
    void hLevelNfc(int p, bool) {
        if (top().dest == Dest::ListLevel)
            level_.nfc = p;
    }
    void hLevelAlign(int p, bool) {
        if (top().dest == Dest::ListLevel)
            level_.jc = std::clamp(p, 0, 2);
    }
    void hLevelFollow(int p, bool) {
        if (top().dest == Dest::ListLevel)
            level_.follow = std::clamp(p, 0, 2);
    }
    void hListOverrideTable(int, bool) {
        if (headerGroup())
            setDest(Dest::ListOverrideTable);
    }
    void hListOverride(int, bool) {
        if (top().dest == Dest::ListOverrideTable) {
            setDest(Dest::ListOverride);
            overrideLs_ = overrideList_ = 0;
            lfoLevels_.clear();
        } else {
            skipGroup();
        }
    }
    void hLfoLevel(int, bool) {
        if (top().dest == Dest::ListOverride) {
            setDest(Dest::LfoLevel);
            lfo_ = {};
        } else {
            skipGroup();
        }
    }
    void hLs(int p, bool) {
        if (top().dest == Dest::ListOverride)
            overrideLs_ = p;
        else
            top().para.ls = std::max(-1, p);
    }
    void hIlvl(int p, bool) { top().para.ilvl = std::clamp(p, 0, 8); }
    void hPn(int, bool) {
        setDest(Dest::Pn);
        top().pnKind = QTextListFormat::ListDecimal;
    }
    void hPnText(int, bool) { namedGroup(Dest::Pn, Dest::PnText); }
    void hPnBullet(int, bool) { top().pnKind = QTextListFormat::ListDisc; }
    void hPnDecimal(int, bool) { top().pnKind = QTextListFormat::ListDecimal; }
    void hPnUpperAlpha(int, bool) { top().pnKind = QTextListFormat::ListUpperAlpha; }
    void hPnLowerAlpha(int, bool) { top().pnKind = QTextListFormat::ListLowerAlpha; }
    void hPnUpperRoman(int, bool) { top().pnKind = QTextListFormat::ListUpperRoman; }
    void hPnLowerRoman(int, bool) { top().pnKind = QTextListFormat::ListLowerRoman; }

    // Characters.
    void hPlain(int, bool) { top().ch.reset(); }
    void hFont(int p, bool) {
        if (top().dest == Dest::FontTable) {
            commitFont();
            fontId_ = p;
            fontEntry_ = FontEntry();
        } else {
            top().ch.font = p;
        }
    }
    void hFontSize(int p, bool has) { top().ch.halfPoints = has ? std::clamp(p, 2, 3276) : 24; }
    static bool on(int p, bool has) { return !has || p != 0; }
    void hBold(int p, bool has) { top().ch.bold = on(p, has); }
    void hItalic(int p, bool has) { top().ch.italic = on(p, has); }
    void hUnderline(int p, bool has) { top().ch.underline = on(p, has); }
    void hUnderlineNone(int, bool) { top().ch.underline = false; }
    void hStrike(int p, bool has) { top().ch.strike = on(p, has); }
    void hHidden(int p, bool has) { top().ch.hidden = on(p, has); }
    void hSmallCaps(int p, bool has) { top().ch.smallCaps = on(p, has); }
    void hAllCaps(int p, bool has) { top().ch.allCaps = on(p, has); }
    void hSuper(int, bool) { top().ch.vertical = 1; }
    void hSub(int, bool) { top().ch.vertical = 2; }
    void hNoSuperSub(int, bool) { top().ch.vertical = 0; }
    void hUp(int p, bool has) { top().ch.vertical = on(p, has) ? 1 : 0; }
    void hDown(int p, bool has) { top().ch.vertical = on(p, has) ? 2 : 0; }
    void hColor(int p, bool) { top().ch.color = std::max(0, p); }
    void hBackground(int p, bool) { top().ch.background = std::max(0, p); }
    void hRed(int p, bool) {
        red_ = std::clamp(p, 0, 255);
        colorSet_ = true;
    }
    void hGreen(int p, bool) {
        green_ = std::clamp(p, 0, 255);
        colorSet_ = true;
    }
    void hBlue(int p, bool) {
        blue_ = std::clamp(p, 0, 255);
        colorSet_ = true;
    }
    void hUc(int p, bool) { top().uc = std::clamp(p, 0, 10); }
    void hUnicode(int p, bool) {
        char16_t c = char16_t(p < 0 ? p + 65536 : p);
        if (c >= 0xF020 && c <= 0xF0FF && symbolFont(top().ch.font))
            c = CharsetDecoder::symbolCharacter(uchar(c - 0xF000));
        addText(QString(QChar(c)));
        skip_ = top().uc;
    }
    void hTab(int, bool) { addChar(u'\t'); }
    void hLine(int, bool) { addChar(QChar::LineSeparator); }
    void hSpecial(int, bool) { addChar(special_); }

    // Paragraphs.
    void hPard(int, bool) { top().para = ParaState(); }
    void hPar(int, bool) {
        if (inText())
            endParagraph(false);
    }
    void hSect(int, bool) {
        if (top().dest != Dest::Body)
            return;
        if (!runs_.isEmpty())
            hPar(0, false);
        ++sections_;
        sectionStarted_ = true;
        sectionBreak_ = true;
        sectionHead_ = true;
        sectionKinds_.clear();
        sectionRtf_.clear();
    }
    // \sectd, and the kinds of break a section begins with.
    void hSectionDefaults(int, bool) {
        sectionBreak_ = true;
        sectionMargins_ = SectionMargins();
    }
    void hSectionBreak(int, bool) { sectionBreak_ = currentWord_ != "sbknone"; }
    void hPage(int, bool) {
        if (top().para.inTable || !inText())
            return;
        if (!runs_.isEmpty())
            endParagraph(false);
        pageBreak_ = true;
    }
    void hPageBefore(int p, bool has) { top().para.pageBreakBefore = on(p, has); }
    void hAlignLeft(int, bool) { top().para.align = Qt::AlignLeft; }
    void hAlignCenter(int, bool) { top().para.align = Qt::AlignHCenter; }
    void hAlignRight(int, bool) { top().para.align = Qt::AlignRight; }
    void hAlignJustify(int, bool) { top().para.align = Qt::AlignJustify; }
    static int twips(int p) { return std::clamp(p, -31680, 31680); }
    void hLeftIndent(int p, bool) { top().para.li = twips(p); }
    void hRightIndent(int p, bool) { top().para.ri = twips(p); }
    void hFirstIndent(int p, bool) { top().para.fi = twips(p); }
    void hSpaceBefore(int p, bool) { top().para.sb = std::clamp(p, 0, 31680); }
    void hSpaceAfter(int p, bool) { top().para.sa = std::clamp(p, 0, 31680); }
    void hLineSpacing(int p, bool) { top().para.sl = twips(p); }
    void hLineMultiple(int p, bool has) { top().para.slmult = on(p, has); }
    void hTabRight(int, bool) { top().para.tabKind = QTextOption::RightTab; }
    void hTabCenter(int, bool) { top().para.tabKind = QTextOption::CenterTab; }
    void hTabDecimal(int, bool) { top().para.tabKind = QTextOption::DelimiterTab; }
    void hTabLeader(int, bool) {
        top().para.tabLeader = currentWord_ == "tldot"    ? TabLeaderDots
                               : currentWord_ == "tlhyph" ? TabLeaderHyphens
                               : currentWord_ == "tlmdot" ? TabLeaderDots
                                                          : TabLeaderLine;
    }
    void hTabStop(int p, bool) {
        ParaState& para = top().para;
        QTextOption::Tab tab(twipsToPoints(std::clamp(p, 0, 31680)), para.tabKind,
                             para.tabKind == QTextOption::DelimiterTab ? QChar(u'.') : QChar());
        if (para.tabs.size() < 64)
            para.tabs.append(tab);
        para.tabKind = QTextOption::LeftTab;
        if (para.tabLeader != 0 && para.leaders.size() < 64)
            para.leaders.append(QPointF(tab.position, para.tabLeader));
        para.tabLeader = 0;
    }
    void hBorderSide(int, bool) {
        static const QHash<QByteArray, int> sides = {{"brdrt", BorderTop},
                                                     {"brdrl", BorderLeft},
                                                     {"brdrb", BorderBottom},
                                                     {"brdrr", BorderRight},
                                                     {"box", BorderBox}};
        borderTarget_ = sides.value(currentWord_.toByteArray());
        if (borderTarget_ != 0 && !inCellBorder_) {
            ParaState& para = top().para;
            para.borderSides |= borderTarget_;
            if (para.borderWidth == 0)
                para.borderWidth = 15;
        }
        inCellBorder_ = false;
    }
    // A cell's side has a half-point line (Word's own) unless its width says otherwise.
    void hCellBorderSide(int, bool) {
        if (!rowWord())
            return;
        inCellBorder_ = true;
        borderTarget_ = 0;
        cellSide_ =
            std::max<int>(0, QByteArrayList{"clbrdrt", "clbrdrl", "clbrdrb", "clbrdrr"}.indexOf(
                                 currentWord_.toByteArray()));
        tables_.cell().borders[cellSide_] = 10;
    }
    void hBorderNone(int, bool) {
        if (inCellBorder_ && rowWord())
            tables_.cell().borders[cellSide_] = 0;
        else if (borderTarget_ != 0)
            top().para.borderSides &= ~borderTarget_;
    }
    // A cell side's line: dotted, dashed or double; else solid.
    void hBorderStyle(int, bool) {
        if (!inCellBorder_ || !rowWord())
            return;
        static const QHash<QByteArray, QTextFrameFormat::BorderStyle> styles = {
            {"brdrdot", QTextFrameFormat::BorderStyle_Dotted},
            {"brdrdash", QTextFrameFormat::BorderStyle_Dashed},
            {"brdrdashsm", QTextFrameFormat::BorderStyle_Dashed},
            {"brdrdb", QTextFrameFormat::BorderStyle_Double}};
        tables_.cell().styles[cellSide_] =
            styles.value(currentWord_.toByteArray(), QTextFrameFormat::BorderStyle_Solid);
    }
    void hBorderWidth(int p, bool) {
        const int w = std::clamp(p, 0, 1440);
        if (inCellBorder_ && rowWord())
            tables_.cell().borders[cellSide_] = w;
        else if (borderTarget_ != 0)
            top().para.borderWidth = w;
    }
    void hBorderSpace(int p, bool) {
        if (!inCellBorder_ && borderTarget_ != 0)
            top().para.borderSpace = std::clamp(p, 0, 1440);
    }
    void hBorderColor(int p, bool) {
        if (!inCellBorder_ && borderTarget_ != 0)
            top().para.borderColor = std::max(0, p);
    }
    void hShading(int p, bool) { top().para.shading = std::max(0, p); }

    // Tables. A row is defined in the body's text: words of it elsewhere (among a shape's
    // properties, which are kept and written back after the row's own) are not the row's.
    bool rowWord() { return top().dest == Dest::Body && !top().nestedRow; }
    // A nested table's row definition stays out of the outer table's; its cells' words, which
    // some writers put there too, are read as paragraphs of the outer cell.
    void hNestTableProps(int, bool) {
        if (top().dest == Dest::Body)
            top().nestedRow = true;
        else
            skipGroup();
    }
    void hRowDefaults(int, bool) {
        if (!rowWord())
            return;
        tables_.resetRow();
        inCellBorder_ = false;
    }
    void hInTable(int, bool) { top().para.inTable = true; }
    void hGap(int p, bool) {
        if (rowWord())
            tables_.setGap(p);
    }
    // \clpadl (a cell's) and \trpaddl (the row's) with their units, \clpadfl and \trpaddfl.
    void hPadding(int p, bool) {
        if (rowWord())
            tables_.setPadding(currentWord_, p);
    }
    void hRowLeft(int p, bool) {
        if (rowWord())
            tables_.setRowLeft(twips(p));
    }
    void hRowHeight(int p, bool) {
        if (rowWord())
            tables_.setRowHeight(p);
    }
    void hRowAlignment(int, bool) {
        if (rowWord())
            tables_.setRowAlignment(currentWord_ == "trqc"   ? Qt::AlignHCenter
                                    : currentWord_ == "trqr" ? Qt::AlignRight
                                                             : Qt::AlignLeft);
    }
    void hCellRight(int p, bool) {
        if (!rowWord())
            return;
        tables_.endCellDef(p);
        inCellBorder_ = false;
    }
    void hCellMerge(int, bool) {
        if (rowWord())
            tables_.setMergeMark(currentWord_);
    }
    void hCellShading(int p, bool) {
        if (rowWord())
            tables_.cell().background = std::max(0, p);
    }
    void hCell(int, bool) {
        if (top().dest != Dest::Body)
            return;
        if (top().nestedRow) {
            hPar(0, false);
            return;
        }
        endParagraph(true);
        tables_.endCell();
    }
    void hRow(int, bool) {
        if (!tables_.isOpen() || !rowWord())
            return;
        if (!runs_.isEmpty())
            hCell(0, false);
        tables_.endRow();
    }

    // Pictures.
    void hPictKind(int p, bool) {
        if (currentWord_ == "pngblip")
            pictKind_ = int(Picture::Kind::Png);
        else if (currentWord_ == "jpegblip")
            pictKind_ = int(Picture::Kind::Jpeg);
        else if (currentWord_ == "emfblip")
            pictKind_ = int(Picture::Kind::Emf);
        else if (currentWord_ == "wmetafile") {
            pictKind_ = int(Picture::Kind::Wmf);
            pict_.metafileMode = p;
        } else if (currentWord_ == "dibitmap") {
            pictKind_ = int(Picture::Kind::Dib);
        } else if (currentWord_ == "macpict") {
            pictKind_ = int(Picture::Kind::Macpict);
        }
    }
    void hPictSize(int p, bool) {
        const int v = std::clamp(p, 0, 1000000);
        if (currentWord_ == "picw")
            pict_.sourceWidth = v;
        else if (currentWord_ == "pich")
            pict_.sourceHeight = v;
        else if (currentWord_ == "picwgoal")
            pict_.goalWidth = std::min(v, 31680);
        else if (currentWord_ == "pichgoal")
            pict_.goalHeight = std::min(v, 31680);
        else if (currentWord_ == "picscalex")
            pictScaleX_ = std::min(v, 1000);
        else if (currentWord_ == "picscaley")
            pictScaleY_ = std::min(v, 1000);
    }
    void hBin(int p, bool) {
        QByteArrayView bytes;
        if (!tok_.takeBinary(p, &bytes)) {
            done_ = true;
            return;
        }
        if (top().dest == Dest::Pict)
            pict_.data = bytes.toByteArray();
    }

    // Page.
    void setPageValue(int p) {
        const int v = std::clamp(p, 0, 31680);
        // A later section's paper is the document's; its side margins move its text, its top and
        // bottom margins are its pages'.
        if (sections_ > 0) {
            if (currentWord_ == "marglsxn")
                sectionMargins_.left = v;
            else if (currentWord_ == "margrsxn")
                sectionMargins_.right = v;
            else if (currentWord_ == "margtsxn")
                sectionMargins_.top = v;
            else if (currentWord_ == "margbsxn")
                sectionMargins_.bottom = v;
            if (currentWord_.endsWith("sxn"))
                return;
        }
        if (currentWord_ == "paperw" || currentWord_ == "pgwsxn")
            page_.paperWidth = v;
        else if (currentWord_ == "paperh" || currentWord_ == "pghsxn")
            page_.paperHeight = v;
        else if (currentWord_ == "margl" || currentWord_ == "marglsxn")
            page_.marginLeft = v;
        else if (currentWord_ == "margr" || currentWord_ == "margrsxn")
            page_.marginRight = v;
        else if (currentWord_ == "margt" || currentWord_ == "margtsxn")
            page_.marginTop = v;
        else if (currentWord_ == "margb" || currentWord_ == "margbsxn")
            page_.marginBottom = v;
    }
    void hPageValue(int p, bool) {
        if (top().dest == Dest::Body)
            setPageValue(p);
    }
    // A later section turned sideways keeps the document's paper, as its size does.
    void hLandscape(int, bool) {
        if (sections_ == 0 || currentWord_ == "landscape")
            page_.landscape = true;
    }

    RtfTokenizer tok_;
    Document& doc_;
    QTextDocument& text_;
    QTextCursor cursor_;
    std::vector<State> states_;
    int overflow_ = 0;
    int skip_ = 0;
    bool done_ = false;
    QByteArrayView currentWord_; // while its handler runs
    char16_t special_ = 0;

    QList<Run> runs_;
    static constexpr size_t maxCachedFormats = 32;
    std::vector<std::pair<CharState, QTextCharFormat>> charFormats_;
    std::vector<std::pair<std::pair<bool, ParaState>, QTextBlockFormat>> blockFormats_;
    bool bodyUsed_ = false;
    bool pageBreak_ = false;
    int sections_ = 0; // ended so far
    bool sectionStarted_ = false, sectionBreak_ = true;
    struct SectionMargins {
        int left = -1, right = -1, top = -1, bottom = -1; // of a later section, or -1: the
                                                          // document's
    } sectionMargins_;

    QHash<int, QString> fonts_;
    QHash<int, int> fontCodePages_, fontCharsets_;
    QSet<int> fontCpg_;
    QHash<int, int> fontKinds_; // 1 serif, 2 sans, 3 fixed pitch
    QHash<int, FontEntry> fontEntries_;
    FontEntry fontEntry_; // of the font being read
    KeptRtf kept_;
    QSet<QByteArray> keptKinds_;
    // A later section before its first paragraph: its own headers and footers so far.
    bool sectionHead_ = false;
    QSet<QByteArray> sectionKinds_;
    QByteArray sectionRtf_;
    std::vector<Overflow> overflowSaves_;
    int codePage_ = 1252;
    std::map<int, CharsetDecoder> decoders_;
    static constexpr int maxStyles = 4096, maxStyleWords = 100, maxStyleDepth = 8;
    QHash<int, StyleDef> charStyles_;
    int defaultFont_ = 0;
    int fontId_ = -1;
    QString fontName_;
    QList<QColor> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;

    QString propName_;
    int propType_ = int(VariableType::Text);

    struct ShapePlace {
        int left = 0, top = 0, right = 0, bottom = 0;
        int wrap = 3;
        int behind = -1; // 1 behind the text, 0 in front, -1 not said
        int from = 0;
        bool picture = false;
        QTextImageFormat format;
        QString name;                       // of the property being read: the picture is "pib"
        qsizetype pictFrom = 0, pictTo = 0; // where the picture lies in the file
        int run = -1;                       // of runs_, once placed
    } shape_;

    Picture pict_;
    int pictKind_ = -1;
    int pictScaleX_ = 100, pictScaleY_ = 100;

    QHash<int, QList<LevelDef>> listLevels_;
    QList<LevelDef> levels_;
    LevelDef level_;
    int listId_ = 0;
    std::map<int, std::array<int, 9>> counts_;
    QHash<int, int> overrides_;
    int overrideLs_ = 0, overrideList_ = 0;
    QHash<int, QList<LfoDef>> lfos_; // by \ls
    QList<LfoDef> lfoLevels_;        // of the override being read
    LfoDef lfo_;
    // The document drops a list whose blocks all go (a table rebuilt around them).
    std::map<std::pair<int, int>, QPointer<QTextList>> lsLists_;
    QPointer<QTextList> pnList_;

    RtfTableBuilder tables_{[this](int index) { return color(index); }};
    int cellSide_ = 0;
    int borderTarget_ = 0;
    bool inCellBorder_ = false;

    PageSetup page_;
};

const QHash<Word, Entry>& Reader::handlers() {
    static const QHash<Word, Entry> table = [] {
        QHash<Word, Entry> t;
        auto add = [&](std::initializer_list<const char*> words, Handler h) {
            for (const char* w : words)
                t.insert({w}, {h, 0});
        };
        auto format = [&](std::initializer_list<const char*> words, Handler h) {
            for (const char* w : words)
                t.insert({w}, {h, 0, true});
        };
        auto character = [&](const char* w, char16_t c) { t.insert({w}, {&Reader::hSpecial, c}); };
        add({"rtf"}, &Reader::hRtf);
        add({"deff"}, &Reader::hDeff);
        add({"fonttbl"}, &Reader::hFontTable);
        add({"colortbl"}, &Reader::hColorTable);
        add({"pntext", "listtext", "xe", "tc", "txe", "objdata", "docvar", "levelnumbers",
             "listname", "fldtype", "datafield", "template", "revtbl", "nonesttables"},
            &Reader::hSkipDest);
        add({"header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf"},
            &Reader::hKeepSection);
        add({"footnote", "annotation", "atnid", "atnauthor", "atrfstart", "atrfend"},
            &Reader::hKeepInline);
        add({"chatn"}, &Reader::hAnnotationMark);
        add({"titlepg", "facingp", "headery", "footery"}, &Reader::hSectionWord);
        add({"stylesheet"}, &Reader::hStyleSheet);
        add({"s", "cs"}, &Reader::hStyle);
        add({"ds", "ts", "tsrowd"}, &Reader::hOtherStyle);
        add({"sbasedon"}, &Reader::hBasedOn);
        add({"ansi", "ansicpg", "mac", "pc", "pca"}, &Reader::hCodePage);
        add({"fcharset", "cpg"}, &Reader::hFontCodePage);
        add({"fnil", "froman", "fswiss", "fmodern", "fscript", "fdecor", "ftech", "fbidi"},
            &Reader::hFontKind);
        add({"fprq"}, &Reader::hFontPitch);
        add({"panose", "falt"}, &Reader::hFontExtra);
        add({"info"}, &Reader::hInfo);
        add({"title", "subject", "author", "keywords", "operator", "doccomm", "manager", "company",
             "category", "hlinkbase", "comment"},
            &Reader::hValue);
        add({"userprops"}, &Reader::hUserProps);
        add({"propname"}, &Reader::hPropName);
        add({"proptype"}, &Reader::hPropType);
        add({"staticval"}, &Reader::hStaticVal);
        add({"field"}, &Reader::hField);
        add({"fldinst"}, &Reader::hFldInst);
        add({"fldrslt"}, &Reader::hFldRslt);
        add({"pict"}, &Reader::hPict);
        add({"nonshppict"}, &Reader::hNonShpPict);
        add({"shppict", "result", "upr", "ud"}, &Reader::hTransparent);
        add({"object"}, &Reader::hObject);
        add({"shp", "shpgrp"}, &Reader::hShape);
        add({"shpinst"}, &Reader::hShapeInstance);
        add({"shprslt"}, &Reader::hShapeResult);
        add({"sn"}, &Reader::hShapeName);
        add({"shpleft", "shptop", "shpright", "shpbottom", "shpwr", "shpfblwtxt", "shpbxpage",
             "shpbypage", "shpbymargin"},
            &Reader::hShapeValue);
        add({"listtable"}, &Reader::hListTable);
        add({"list"}, &Reader::hList);
        add({"listlevel"}, &Reader::hListLevel);
        add({"listid"}, &Reader::hListId);
        add({"levelnfc", "levelnfcn"}, &Reader::hLevelNfc);
        add({"leveltext"}, &Reader::hLevelText);
        add({"levelstartat"}, &Reader::hLevelStart);
        add({"leveljc", "leveljcn"}, &Reader::hLevelAlign);
        add({"levelfollow"}, &Reader::hLevelFollow);
        add({"listoverridetable"}, &Reader::hListOverrideTable);
        add({"listoverride"}, &Reader::hListOverride);
        add({"lfolevel"}, &Reader::hLfoLevel);
        add({"ls"}, &Reader::hLs);
        add({"ilvl"}, &Reader::hIlvl);
        add({"pn"}, &Reader::hPn);
        add({"pntxta", "pntxtb"}, &Reader::hPnText);
        add({"pnlvlblt"}, &Reader::hPnBullet);
        add({"pndec"}, &Reader::hPnDecimal);
        add({"pnucltr"}, &Reader::hPnUpperAlpha);
        add({"pnlcltr"}, &Reader::hPnLowerAlpha);
        add({"pnucrm"}, &Reader::hPnUpperRoman);
        add({"pnlcrm"}, &Reader::hPnLowerRoman);

        format({"plain"}, &Reader::hPlain);
        format({"f"}, &Reader::hFont);
        format({"fs"}, &Reader::hFontSize);
        format({"b"}, &Reader::hBold);
        format({"i"}, &Reader::hItalic);
        format({"ul", "uld", "uldb", "uldash", "uldashd", "uldashdd", "ulhwave", "ulth", "ulw",
                "ulwave", "ulthd", "ulthdash", "ulldash", "ululdbwave"},
               &Reader::hUnderline);
        format({"ulnone"}, &Reader::hUnderlineNone);
        format({"strike", "striked"}, &Reader::hStrike);
        format({"v"}, &Reader::hHidden);
        format({"scaps"}, &Reader::hSmallCaps);
        format({"caps"}, &Reader::hAllCaps);
        format({"super"}, &Reader::hSuper);
        format({"sub"}, &Reader::hSub);
        format({"nosupersub"}, &Reader::hNoSuperSub);
        format({"up"}, &Reader::hUp);
        format({"dn"}, &Reader::hDown);
        format({"cf"}, &Reader::hColor);
        format({"cb", "chcbpat", "highlight"}, &Reader::hBackground);
        add({"red"}, &Reader::hRed);
        add({"green"}, &Reader::hGreen);
        add({"blue"}, &Reader::hBlue);
        add({"uc"}, &Reader::hUc);
        add({"u"}, &Reader::hUnicode);
        add({"tab"}, &Reader::hTab);
        add({"line"}, &Reader::hLine);
        character("emdash", 0x2014);
        character("endash", 0x2013);
        character("bullet", 0x2022);
        character("lquote", 0x2018);
        character("rquote", 0x2019);
        character("ldblquote", 0x201C);
        character("rdblquote", 0x201D);
        character("emspace", 0x2003);
        character("enspace", 0x2002);
        character("qmspace", 0x2005);
        character("zwj", 0x200D);
        character("zwnj", 0x200C);

        add({"pard"}, &Reader::hPard);
        add({"par", "nestcell"}, &Reader::hPar);
        add({"sect"}, &Reader::hSect);
        add({"sectd"}, &Reader::hSectionDefaults);
        add({"sbknone", "sbkpage", "sbkcol", "sbkeven", "sbkodd"}, &Reader::hSectionBreak);
        add({"page"}, &Reader::hPage);
        format({"pagebb"}, &Reader::hPageBefore);
        format({"ql"}, &Reader::hAlignLeft);
        format({"qc"}, &Reader::hAlignCenter);
        format({"qr"}, &Reader::hAlignRight);
        format({"qj"}, &Reader::hAlignJustify);
        format({"li", "lin"}, &Reader::hLeftIndent);
        format({"ri", "rin"}, &Reader::hRightIndent);
        format({"fi"}, &Reader::hFirstIndent);
        format({"sb"}, &Reader::hSpaceBefore);
        format({"sa"}, &Reader::hSpaceAfter);
        format({"sl"}, &Reader::hLineSpacing);
        format({"slmult"}, &Reader::hLineMultiple);
        format({"tqr"}, &Reader::hTabRight);
        format({"tqc"}, &Reader::hTabCenter);
        format({"tqdec"}, &Reader::hTabDecimal);
        format({"tx"}, &Reader::hTabStop);
        format({"tldot", "tlmdot", "tlhyph", "tlul", "tlth"}, &Reader::hTabLeader);
        format({"brdrt", "brdrl", "brdrb", "brdrr", "box"}, &Reader::hBorderSide);
        add({"clbrdrt", "clbrdrl", "clbrdrb", "clbrdrr"}, &Reader::hCellBorderSide);
        format({"brdrnone", "brdrnil"}, &Reader::hBorderNone);
        format({"brdrw"}, &Reader::hBorderWidth);
        add({"brdrs", "brdrth", "brdrdot", "brdrdash", "brdrdashsm", "brdrdb"},
            &Reader::hBorderStyle);
        format({"brsp"}, &Reader::hBorderSpace);
        format({"brdrcf"}, &Reader::hBorderColor);
        format({"cbpat"}, &Reader::hShading);

        add({"trowd"}, &Reader::hRowDefaults);
        add({"intbl"}, &Reader::hInTable);
        add({"trgaph"}, &Reader::hGap);
        add({"clpadl", "clpadfl", "trpaddl", "trpaddfl"}, &Reader::hPadding);
        add({"trleft"}, &Reader::hRowLeft);
        add({"trql", "trqc", "trqr"}, &Reader::hRowAlignment);
        add({"trrh"}, &Reader::hRowHeight);
        add({"cellx"}, &Reader::hCellRight);
        add({"clmgf", "clmrg", "clvmgf", "clvmrg"}, &Reader::hCellMerge);
        add({"clcbpat"}, &Reader::hCellShading);
        add({"cell"}, &Reader::hCell);
        add({"row"}, &Reader::hRow);
        add({"nesttableprops"}, &Reader::hNestTableProps);

        add({"pngblip", "jpegblip", "emfblip", "wmetafile", "dibitmap", "macpict"},
            &Reader::hPictKind);
        add({"picw", "pich", "picwgoal", "pichgoal", "picscalex", "picscaley"}, &Reader::hPictSize);
        add({"bin"}, &Reader::hBin);

        add({"paperw", "paperh", "margl", "margr", "margt", "margb", "pgwsxn", "pghsxn", "marglsxn",
             "margrsxn", "margtsxn", "margbsxn"},
            &Reader::hPageValue);
        add({"landscape", "lndscpsxn"}, &Reader::hLandscape);
        return t;
    }();
    return table;
}

} // namespace

void RtfReader::read(QByteArrayView rtf, Document& document) {
    Reader(rtf, document).run();
}

void RtfReader::load(const QString& path, Document& document) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()));
    if (!isRtf(data))
        throw Error(QStringLiteral("Cannot open file %1: it is not an RTF document.")
                        .arg(QDir::toNativeSeparators(path)));
    read(data, document);
}

bool RtfReader::isRtf(QByteArrayView data) {
    // As other word processors do: "{\rtf" first, after blanks and a UTF-8 byte-order mark.
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    while (!data.isEmpty() && (data.front() == ' ' || data.front() == '\t' ||
                               data.front() == '\r' || data.front() == '\n'))
        data = data.sliced(1);
    return data.startsWith("{\\rtf");
}

} // namespace rich
