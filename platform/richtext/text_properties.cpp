#include "platform/richtext/text_properties.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QSet>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <optional>
#include <utility>

namespace rich {

namespace {

// The widest page a file may give (22 inches): default stops are laid out up to it.
constexpr double widestLine = 1584;

QList<QVariant> tabVariants(const QList<QTextOption::Tab>& stops) {
    QList<QVariant> list;
    list.reserve(stops.size());
    for (const QTextOption::Tab& stop : stops)
        list.append(QVariant::fromValue(stop));
    return list;
}

// Qt's tabs, measured from where the first line starts.
void setLayoutTabs(QTextBlockFormat& format, QList<QTextOption::Tab> stops) {
    const double lineStart = format.leftMargin() + format.textIndent();
    for (QTextOption::Tab& stop : stops)
        stop.position = pointsToFormat(stop.position - lineStart);
    if (stops.isEmpty())
        format.clearProperty(QTextFormat::TabPositions);
    else
        format.setTabPositions(stops);
}

int16_t tableShort(const QByteArray& table, int offset) {
    if (table.size() < offset + 2)
        return 0;
    return qFromBigEndian<qint16>(table.constData() + offset);
}

// Line height per point of size: ascent + descent + line gap of the horizontal header (or of
// the OS/2 typographic metrics where the font asks for those), in units of the em.
double lineHeightPerPoint(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    const double em = raw.isValid() ? raw.unitsPerEm() : 0;
    if (em > 0) {
        const QByteArray os2 = raw.fontTable("OS/2");
        constexpr int useTypoMetrics = 0x80;
        if (os2.size() >= 74 && (quint16(tableShort(os2, 62)) & useTypoMetrics)) {
            const int height = tableShort(os2, 68) - tableShort(os2, 70) + tableShort(os2, 72);
            if (height > 0)
                return height / em;
        }
        const QByteArray hhea = raw.fontTable("hhea");
        const int height = tableShort(hhea, 4) - tableShort(hhea, 6) + tableShort(hhea, 8);
        if (height > 0)
            return height / em;
        // Without those tables: the face's own ascent, descent and gap, at a size of whole
        // em units (not in the screen's pixels).
        QRawFont sized = raw;
        sized.setPixelSize(em);
        const double face = sized.ascent() + sized.descent() + std::max(0.0, sized.leading());
        if (face > 0)
            return face / em;
    }
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 12;
    return QFontMetricsF(font).lineSpacing() / size;
}

QString fontString(FcPattern* font, const char* field) {
    FcChar8* value = nullptr;
    return FcPatternGetString(font, field, 0, &value) == FcResultMatch
               ? QString::fromUtf8(reinterpret_cast<const char*>(value))
               : QString();
}

// Sets paragraph formats as part of the edit that asked for them, so that undo takes both back.
class JoinedEdit {
public:
    explicit JoinedEdit(QTextDocument& document) : cursor_(&document) {}
    ~JoinedEdit() {
        if (editing_)
            cursor_.endEditBlock();
    }
    void set(const QTextBlock& block, const QTextBlockFormat& format) {
        if (!std::exchange(editing_, true))
            cursor_.joinPreviousEditBlock();
        cursor_.setPosition(block.position());
        cursor_.setBlockFormat(format);
    }
    void set(QTextTableCell& cell, const QTextTableCellFormat& format) {
        if (!std::exchange(editing_, true))
            cursor_.joinPreviousEditBlock();
        cell.setFormat(format);
    }
    void set(QTextTable& table, const QTextTableFormat& format) {
        if (!std::exchange(editing_, true))
            cursor_.joinPreviousEditBlock();
        table.setFormat(format);
    }

private:
    QTextCursor cursor_;
    bool editing_ = false;
};

// Qt lays an empty paragraph right after a table into the table's last row, where other word
// processors give it its line: the table's bottom margin (which no file holds) makes that room.
void makeRoomAfterTable(const QTextBlock& block, JoinedEdit& edit) {
    const QTextDocument* document = block.document();
    if (block.position() == 0)
        return;
    auto* table = qobject_cast<QTextTable*>(document->frameAt(block.position() - 1));
    if (!table || table->lastPosition() != block.position() - 1)
        return;
    double room = 0;
    if (block.length() == 1) {
        const QTextBlockFormat f = block.blockFormat();
        room = f.lineHeight() + f.topMargin() + f.bottomMargin();
        // Before a table, Qt gives such a paragraph its space before.
        const QTextFrame* next = document->frameAt(block.position() + 1);
        if (qobject_cast<const QTextTable*>(next) && next != table &&
            next->firstPosition() == block.position() + 1 &&
            !f.hasProperty(QTextFormat::BackgroundBrush))
            room -= f.topMargin();
    }
    QTextTableFormat format = table->format();
    if (std::abs(format.bottomMargin() - room) > 0.01) {
        format.setBottomMargin(room);
        edit.set(*table, format);
    }
}

} // namespace

namespace {
struct SideProperties {
    QTextFormat::Property width, style, brush;
};
constexpr SideProperties cellSides[] = {
    {QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
     QTextFormat::TableCellTopBorderBrush},
    {QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
     QTextFormat::TableCellLeftBorderBrush},
    {QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
     QTextFormat::TableCellBottomBorderBrush},
    {QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
     QTextFormat::TableCellRightBorderBrush}};
// Rows grow by the room of their double lines, as in LibreOffice; their text does not move
// sideways for one.
int roomPerLine(int side, QTextFrameFormat::BorderStyle style) {
    return style == QTextFrameFormat::BorderStyle_Double && side % 2 == 0 ? 3 : 1;
}
} // namespace

void setCellSide(QTextTableCellFormat& format, int side, int twips,
                 QTextFrameFormat::BorderStyle style) {
    const SideProperties& p = cellSides[side];
    const bool twoLines = style == QTextFrameFormat::BorderStyle_Double;
    format.setProperty(p.width, twips > 0 ? twipsToFormat(twips) * roomPerLine(side, style) : 0.0);
    format.setProperty(p.style, style);
    if (twoLines)
        format.setProperty(p.brush, QBrush(Qt::transparent));
    else
        format.clearProperty(p.brush);
}

int cellSideTwips(const QTextTableCellFormat& format, int side) {
    const SideProperties& p = cellSides[side];
    if (!format.hasProperty(p.width))
        return -1;
    return formatToTwips(format.doubleProperty(p.width) /
                         roomPerLine(side, cellSideStyle(format, side)));
}

double cellSideRoom(const QTextTableCellFormat& format, int side) {
    return formatToPoints(format.doubleProperty(cellSides[side].width));
}

QTextFrameFormat::BorderStyle cellSideStyle(const QTextTableCellFormat& format, int side) {
    return QTextFrameFormat::BorderStyle(format.intProperty(cellSides[side].style));
}

LineSpacing lineSpacing(const QTextBlockFormat& format) {
    if (format.hasProperty(prop::LineSpacingType))
        return {format.intProperty(prop::LineSpacingType),
                format.doubleProperty(prop::LineSpacingValue)};
    if (!format.hasProperty(QTextFormat::LineHeightType))
        return {};
    return {format.lineHeightType(), format.lineHeight()};
}

void setLineSpacing(QTextBlockFormat& format, LineSpacing spacing) {
    if (spacing.type == QTextBlockFormat::ProportionalHeight && qRound(spacing.value) == 100)
        spacing = {};
    format.setProperty(prop::LineSpacingType, spacing.type);
    format.setProperty(prop::LineSpacingValue, spacing.value);
    // Until the paragraph is laid out again.
    if (spacing.type == QTextBlockFormat::SingleHeight) {
        format.clearProperty(QTextFormat::LineHeight);
        format.clearProperty(QTextFormat::LineHeightType);
    } else {
        format.setLineHeight(spacing.value, spacing.type);
    }
}

double singleLineHeight(const QFont& font) {
    static QMutex mutex;
    static QHash<QString, double> perPoint;
    const QString key = font.families().join(u'\n') + u'|' + font.family() + u'|' +
                        QString::number(font.weight()) + u'|' + QString::number(font.italic());
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 12;
    {
        const QMutexLocker lock(&mutex);
        if (const auto it = perPoint.constFind(key); it != perPoint.constEnd())
            return *it * size;
    }
    const double ratio = lineHeightPerPoint(font);
    const QMutexLocker lock(&mutex);
    perPoint.insert(key, ratio);
    return ratio * size;
}

// Qt gives the first paragraph of a table cell no space before it and the last none after it;
// other word processors do. The cell's top padding, which files leave at nothing here, makes
// room before (the bottom padding after, with the row's height: see fitRowHeights).
void spaceCellEdges(const QTextBlock& block, JoinedEdit& edit) {
    auto* table = qobject_cast<QTextTable*>(block.document()->frameAt(block.position()));
    if (!table)
        return;
    QTextTableCell cell = table->cellAt(block.position());
    if (!cell.isValid())
        return;
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    if (cell.firstPosition() != block.position() ||
        !format.hasProperty(QTextFormat::TableCellTopPadding) ||
        std::abs(format.topPadding() - block.blockFormat().topMargin()) < 0.001)
        return;
    format.setTopPadding(block.blockFormat().topMargin());
    edit.set(cell, format);
}

void preferOpenTypeCopies() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!FcInit())
            return;
        QSet<QString> outline, type1;
        QString outlineFile;
        FcPattern* any = FcPatternCreate();
        FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, FC_FILE, nullptr);
        if (FcFontSet* fonts = FcFontList(nullptr, any, fields)) {
            for (int i = 0; i < fonts->nfont; ++i) {
                const QString family = fontString(fonts->fonts[i], FC_FAMILY);
                const QString format = fontString(fonts->fonts[i], FC_FONTFORMAT);
                if (format == u"Type 1") {
                    type1.insert(family);
                } else if (format == u"CFF" || format == u"TrueType") {
                    outline.insert(family);
                    outlineFile = fontString(fonts->fonts[i], FC_FILE);
                }
            }
            FcFontSetDestroy(fonts);
        }
        FcObjectSetDestroy(fields);
        FcPatternDestroy(any);
        type1.intersect(outline);
        if (type1.isEmpty())
            return;
        QByteArray rules = "<?xml version=\"1.0\"?><fontconfig><selectfont><rejectfont>";
        for (const QString& family : std::as_const(type1))
            rules += "<pattern><patelt name=\"family\"><string>" + family.toHtmlEscaped().toUtf8() +
                     "</string></patelt><patelt name=\"fontformat\"><string>Type 1</string>"
                     "</patelt></pattern>";
        rules += "</rejectfont></selectfont></fontconfig>";
        FcConfig* config = FcInitLoadConfig();
        if (!config)
            return;
        if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.data()),
                                           FcFalse) &&
            FcConfigBuildFonts(config))
            FcConfigSetCurrent(config);
        FcConfigDestroy(config);
        // Qt lists the fonts again once its list has changed, as it has when a font of the
        // program's own comes and goes.
        if (qGuiApp)
            QFontDatabase::removeApplicationFont(QFontDatabase::addApplicationFont(outlineFile));
    });
}

namespace {

// Whether a cell's paragraph lays out as one line whatever Qt makes of the cell's width: its
// text, measured generously, fits well inside the narrowest the cell's columns can give it.
// Tabs, objects and spaced or capitalised letters are left to the layout.
class OneLineCheck {
public:
    explicit OneLineCheck(const QTextDocument& document)
        : base_(document.defaultFont()), device_(document.documentLayout()->paintDevice()) {}

    bool operator()(const QTextTable& table, const QTextTableCell& cell,
                    const QTextTableCellFormat& format, const QTextBlock& block) {
        const QTextTableFormat tableFormat = table.format();
        const QList<QTextLength> widths = tableFormat.columnWidthConstraints();
        double room = 0; // format units
        for (int c = cell.column(); c < cell.column() + cell.columnSpan(); ++c) {
            if (c >= widths.size() || widths[c].type() != QTextLength::FixedLength)
                return false;
            room += widths[c].rawValue();
        }
        room -= format.leftPadding() + format.rightPadding() + format.leftBorder() +
                format.rightBorder() + 2 * (tableFormat.cellPadding() + tableFormat.border()) +
                tableFormat.cellSpacing();
        const QTextBlockFormat paragraph = block.blockFormat();
        const double line = formatToPoints(room) - paragraph.leftMargin() -
                            paragraph.rightMargin() - std::abs(paragraph.textIndent());
        if (!block.isVisible() || block.textList() || paragraph.indent() != 0 || line <= 0)
            return false;
        double text = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString words = fragment.text();
            if (words.contains(u'\t') || words.contains(QChar::ObjectReplacementCharacter) ||
                words.contains(QChar::LineSeparator))
                return false;
            const QTextCharFormat f = fragment.charFormat();
            if (f.hasProperty(QTextFormat::FontLetterSpacing) ||
                f.hasProperty(QTextFormat::FontWordSpacing) ||
                f.hasProperty(QTextFormat::FontStretch) ||
                f.fontCapitalization() != QFont::MixedCase)
                return false;
            // The cells of a batch of letters hold the same words over and over.
            const std::pair<int, QString> key(fragment.charFormatIndex(), words);
            auto width = widths_.constFind(key);
            if (width == widths_.constEnd()) {
                auto metrics = metrics_.find(key.first);
                if (metrics == metrics_.end())
                    metrics = metrics_.emplace(key.first,
                                               QFontMetricsF(f.font().resolve(base_), device_));
                width = widths_.insert(key, metrics->horizontalAdvance(words));
            }
            text += *width;
        }
        // Shaping, hinting and rounding move a line's width by far less than a tenth.
        return text * 1.1 + 2 < line;
    }

private:
    QFont base_;
    QPaintDevice* device_;
    QHash<int, QFontMetricsF> metrics_; // by character format
    QHash<std::pair<int, QString>, double> widths_;
};

} // namespace

bool fitRowHeights(QTextDocument& document, int from, int to, bool predict) {
    if (!predict && document.pageSize().width() <= 0) // not laid out (yet)
        return false;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    OneLineCheck oneLine(document);
    bool settled = true;
    JoinedEdit edit(document);
    struct Cell {
        QTextTableCell cell;
        double taken = 0, after = 0; // format units
    };
    std::vector<Cell> cells;
    bool laidOut = false;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table || table->lastPosition() < from || table->firstPosition() > std::max(from, to))
            continue;
        // Laid out to the end first: what Qt lays out again after an edit of a cell, it lays out
        // up to the edit and moves what follows, which must have its lines by then.
        if (!predict && !std::exchange(laidOut, true))
            layout->blockBoundingRect(document.lastBlock());
        // Qt rounds each row's height to whole points (a 10-point row of Arial without lines
        // takes 12, not 11.5): each row is given a whole number of points that ends it within
        // half a point of where the heights of the rows so far put it.
        double asked = 0, given = 0; // where the rows end, in points from the first one's top
        bool known = true;
        for (int r = 0; r < table->rows() && known; ++r) {
            cells.clear();
            double row = 0;
            for (int c = 0; c < table->columns() && known; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                const QTextTableCellFormat format = cell.format().toTableCellFormat();
                if (cell.row() != r || cell.column() != c || cell.rowSpan() != 1 ||
                    !format.hasProperty(QTextFormat::TableCellBottomPadding))
                    continue;
                // The cell's text, its top padding and the halves of its lines (Qt collapses
                // them), and the space after its last paragraph.
                const QTextBlock first = cell.firstCursorPosition().block();
                const QTextBlock last = cell.lastCursorPosition().block();
                const QTextBlockFormat lastFormat = last.blockFormat();
                const bool fixed = lastFormat.lineHeightType() == QTextBlockFormat::FixedHeight;
                double text = 0;
                if (predict) {
                    // One line of a paragraph, as most cells hold; the layout tells of others.
                    known = first == last && fixed && !first.text().contains(QChar::LineSeparator);
                    text = formatToPoints(lastFormat.lineHeight());
                    settled = settled && known && oneLine(*table, cell, format, first);
                } else {
                    // A line of fixed height reaches a little out of its room.
                    const QRectF lastBox = layout->blockBoundingRect(last);
                    const double advance =
                        fixed && last.layout()
                            ? last.layout()->lineCount() * formatToPoints(lastFormat.lineHeight())
                            : lastBox.height();
                    text = lastBox.top() + advance - layout->blockBoundingRect(first).top();
                }
                const double after = lastFormat.bottomMargin();
                const double taken = pointsToFormat(text) + format.topPadding() +
                                     (format.topBorder() + format.bottomBorder()) / 2 + after;
                double height = taken;
                // A row with a height of its own; one of an exact height is cut off below it
                // (see PageLayout).
                if (const int own = format.intProperty(prop::RowHeight); own != 0)
                    height = own < 0 ? twipsToFormat(-own) : std::max(taken, twipsToFormat(own));
                row = std::max(row, height);
                cells.push_back({cell, taken, after});
            }
            if (cells.empty() || !known)
                continue;
            asked += formatToPoints(row);
            const double height = std::round(asked) - given;
            given += height;
            for (Cell& c : cells) {
                QTextTableCellFormat format = c.cell.format().toTableCellFormat();
                const double padding = c.after + pointsToFormat(height) - c.taken;
                if (std::abs(format.bottomPadding() - padding) > 0.01) {
                    format.setBottomPadding(padding);
                    edit.set(c.cell, format);
                }
            }
        }
    }
    return settled;
}

void layOutLineHeights(QTextDocument& document, int from, int to) {
    const QFont base = document.defaultFont();
    QHash<int, double> heights; // by character format
    auto height = [&](int index, const QTextCharFormat& format) {
        auto it = heights.constFind(index);
        if (it == heights.constEnd())
            it = heights.insert(index, singleLineHeight(format.font().resolve(base)));
        return *it;
    };
    // The format a paragraph wants, by its format and natural height (-1 for an object's
    // line); none when it has it already. Most paragraphs of a document share a few.
    QHash<std::pair<int, double>, std::optional<QTextBlockFormat>> wantedFormats;
    JoinedEdit edit(document);
    // Ends after the block at to: a block's position costs a search of the document.
    const QTextBlock end = document.findBlock(std::max(0, to)).next();
    for (QTextBlock b = document.findBlock(std::max(0, from)); b.isValid() && b != end;
         b = b.next()) {
        double natural = 0;
        bool object = false;
        for (auto it = b.begin(); !it.atEnd() && !object; ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            object = f.objectType() != QTextFormat::NoObject;
            natural = std::max(natural, height(it.fragment().charFormatIndex(), f));
        }
        if (natural <= 0)
            natural = height(b.charFormatIndex(), b.charFormat());
        const std::pair<int, double> key(b.blockFormatIndex(), object ? -1 : natural);
        auto known = wantedFormats.constFind(key);
        if (known == wantedFormats.constEnd()) {
            const QTextBlockFormat format = b.blockFormat();
            const LineSpacing spacing = lineSpacing(format);
            QTextBlockFormat wanted = format;
            setLineSpacing(wanted, spacing);
            if (!object) {
                double points = natural;
                if (spacing.type == QTextBlockFormat::ProportionalHeight)
                    points = natural * spacing.value / 100;
                else if (spacing.type == QTextBlockFormat::MinimumHeight)
                    points = std::max(natural, formatToPoints(spacing.value));
                else if (spacing.type == QTextBlockFormat::FixedHeight)
                    points = formatToPoints(spacing.value);
                // In whole twips, as files hold them, and not below them in Qt's 1/64 units.
                points = (std::ceil(qRound(points * 20) / 20.0 * 64) + 0.25) / 64;
                wanted.setLineHeight(pointsToFormat(points), QTextBlockFormat::FixedHeight);
            }
            known = wantedFormats.insert(
                key, wanted == format ? std::nullopt : std::optional<QTextBlockFormat>(wanted));
        }
        if (known->has_value())
            edit.set(b, **known);
        if (b.length() == 1 || b.position() <= from || b.next() == end)
            makeRoomAfterTable(b, edit);
        spaceCellEdges(b, edit);
    }
}

int pointsToTwips(double points) {
    return qRound(points * 20);
}

QString listNumber(int n, int nfc) {
    switch (nfc) {
    case 1:
    case 2: {
        static const std::pair<int, const char*> romans[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        QString out;
        for (int v = std::clamp(n, 1, 3999); const auto& [value, digits] : romans)
            for (; v >= value; v -= value)
                out += QLatin1String(digits);
        return nfc == 1 ? out.toUpper() : out;
    }
    case 3:
    case 4: {
        QString out;
        for (int v = std::max(n, 1); v > 0; v = (v - 1) / 26)
            out.prepend(QChar(u'a' + (v - 1) % 26));
        return nfc == 3 ? out.toUpper() : out;
    }
    default:
        return QString::number(n);
    }
}

QString ListNumbers::label(const QTextBlock& block) {
    static const auto bullet = [](int style) {
        switch (style) {
        case QTextListFormat::ListDisc:
            return QStringLiteral("\u2022");
        case QTextListFormat::ListCircle:
            return QStringLiteral("o");
        case QTextListFormat::ListSquare:
            return QStringLiteral("\u25AA");
        default:
            return QString();
        }
    };
    const QTextList* list = block.textList();
    if (!list)
        return {};
    const QTextListFormat f = list->format();
    if (!f.hasProperty(prop::ListGroup))
        return bullet(f.style()).isNull() ? list->itemText(block) : bullet(f.style());
    const int level = std::clamp(f.intProperty(prop::ListLevel), 0, 8);
    Levels& levels = groups_[f.intProperty(prop::ListGroup)];
    for (int k = level + 1; k < 9; ++k)
        levels[k].count = 0;
    const int nfc = f.intProperty(prop::ListNumberFormat);
    levels[level] = {levels[level].count + 1,
                     f.hasProperty(prop::ListStart) ? f.intProperty(prop::ListStart) : 1, nfc};
    const QString text = f.stringProperty(prop::ListLevelText);
    if (nfc == 23) {
        const QChar c = text.isEmpty() ? QChar() : text[0];
        // A symbol font's private-use bullets have no glyph here.
        return c.isNull() || c.unicode() >= 0xF000 || c.unicode() < 0x20 ? bullet(f.style())
                                                                         : QString(c);
    }
    QString label;
    for (const QChar c : text) {
        if (c.unicode() >= 9) {
            label += c;
            continue;
        }
        const Level& shown = levels[c.unicode()].count > 0 ? levels[c.unicode()] : levels[level];
        label += listNumber(shown.start + shown.count - 1, shown.nfc);
    }
    return label;
}

std::pair<double, double> listLabelPlace(const QTextListFormat& list, const QFontMetricsF& metrics,
                                         const QString& label) {
    const double shown = metrics.horizontalAdvance(label);
    const double space =
        list.intProperty(prop::ListLabelFollow) == 1 ? metrics.horizontalAdvance(u' ') : 0;
    // A centred label is centred with the space after it.
    const int align = list.intProperty(prop::ListLabelAlign);
    const double start = align == 2 ? -shown : align == 1 ? -(shown + space) / 2 : 0;
    return {start, start + shown + space};
}

QTextCharFormat listLabelFormat(const QTextBlock& block) {
    if (const QTextBlock::iterator first = block.begin(); !first.atEnd())
        return first.fragment().charFormat();
    return block.charFormat();
}

namespace {

bool leftItsList(const QTextFormat& format) {
    return format.isBlockFormat() && format.objectIndex() < 0 &&
           format.hasProperty(prop::ListLabelWidth);
}

// Gives list items the width of their labels, and paragraphs that left a list their plain
// layout, as part of the edit that asked for them.
class LabelPass {
public:
    explicit LabelPass(QTextDocument& document)
        : font_(document.defaultFont()), device_(document.documentLayout()->paintDevice()),
          edit_(document) {}

    void leftList(const QTextBlock& b) {
        QTextBlockFormat plain = b.blockFormat();
        setTabStops(plain, tabStops(plain));
        edit_.set(b, plain);
    }

    void item(const QTextBlock& b, const QString& label) {
        const int index =
            b.begin().atEnd() ? b.charFormatIndex() : b.begin().fragment().charFormatIndex();
        auto it = metrics_.constFind(index);
        if (it == metrics_.constEnd())
            it = metrics_.insert(index,
                                 QFontMetricsF(listLabelFormat(b).font().resolve(font_), device_));
        const QTextListFormat list = b.textList()->format();
        const int follow = list.intProperty(prop::ListLabelFollow);
        // In Qt's 1/64 units, so that a width read back compares equal.
        const double width = std::ceil(listLabelPlace(list, *it, label).second * 64) / 64;
        const QTextBlockFormat format = b.blockFormat();
        // Indents and stops set since were laid out with the label (see setTabStops).
        if (format.hasProperty(QTextFormat::ListStyle) &&
            format.hasProperty(prop::ListLabelWidth) &&
            format.doubleProperty(prop::ListLabelWidth) == width &&
            format.intProperty(prop::ListLabelFollow) == follow)
            return;
        QTextBlockFormat wanted = format;
        wanted.setProperty(prop::ListLabelWidth, width);
        if (follow)
            wanted.setProperty(prop::ListLabelFollow, follow);
        else
            wanted.clearProperty(prop::ListLabelFollow);
        setTabStops(wanted, tabStops(format));
        edit_.set(b, wanted);
    }

private:
    QFont font_;
    QPaintDevice* device_;
    QHash<int, QFontMetricsF> metrics_; // by character format
    QHash<std::pair<int, QString>, double> widths_;
    JoinedEdit edit_;
};

} // namespace

void layOutListLabels(QTextDocument& document) {
    // The block formats of list items: most documents have none, and then nothing is walked.
    // (And of paragraphs that left a list without being laid out again.)
    QSet<int> items, left;
    const QList<QTextFormat> formats = document.allFormats();
    for (qsizetype i = 0; i < formats.size(); ++i)
        if (formats[i].isBlockFormat() && formats[i].objectIndex() >= 0)
            items.insert(int(i));
        else if (leftItsList(formats[i]))
            left.insert(int(i));
    if (items.isEmpty() && left.isEmpty())
        return;
    ListNumbers numbers;
    LabelPass pass(document);
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (left.contains(b.blockFormatIndex()))
            pass.leftList(b);
        else if (items.contains(b.blockFormatIndex()) && b.textList())
            pass.item(b, numbers.label(b));
    }
}

ListLabelLayout::Seen ListLabelLayout::seen(const QTextList* list) {
    if (!list)
        return {0};
    const QTextListFormat f = list->format();
    return {list->count(), list->formatIndex(), f.hasProperty(prop::ListGroup),
            f.intProperty(prop::ListGroup)};
}

void ListLabelLayout::update(QTextDocument& document, int from, int to) {
    // Most documents have no list items, and then nothing is walked (see layOutListLabels).
    const QList<QTextFormat> formats = document.allFormats();
    // Cleared (its lists are gone, and their numbers with them), or labels in another font.
    if (formats.size() < scanned_ || document.defaultFont() != font_)
        forget();
    const bool all = !std::exchange(known_, true);
    if (all) {
        lists_.clear();
        groups_.clear();
        font_ = document.defaultFont();
        scanned_ = 0;
        listed_ = false;
        from = 0;
        to = INT_MAX;
    }
    for (; scanned_ < formats.size(); ++scanned_)
        listed_ = listed_ ||
                  (formats[scanned_].isBlockFormat() && formats[scanned_].objectIndex() >= 0) ||
                  leftItsList(formats[scanned_]);
    if (!listed_)
        return;

    ListNumbers numbers;
    LabelPass pass(document);
    // A list that gained items has them in the edit, and so has a new one.
    QList<QTextBlock> edited;
    const QTextBlock first = document.findBlock(std::max(0, from));
    const QTextBlock last = document.findBlock(std::clamp(to, 0, document.characterCount() - 1));
    for (QTextBlock b = first; b.isValid() && b != last.next(); b = b.next()) {
        if (leftItsList(b.blockFormat())) {
            pass.leftList(b);
        } else if (QTextList* list = b.textList()) {
            auto known = lists_.find(list->objectIndex());
            if (known == lists_.end())
                known = lists_.insert(list->objectIndex(), {list, {-1}});
            known->list = list;
            edited.append(b);
        }
    }

    // The items outside the edit keep their formats, fonts and lists, so only their numbers can
    // have changed: those of a list that gained or lost items or changed its format (Qt counts
    // all its items as edited then), and those numbered on with one of those (see ListNumbers).
    QSet<int> lists, renumbered, groups;
    const auto renumber = [&](int index, const Seen& s) {
        if (s.count < 0)
            return;
        if (s.grouped)
            renumbered.insert(s.group);
        else
            lists.insert(index);
    };
    for (auto it = lists_.begin(); it != lists_.end();) {
        const Seen now = seen(it->list);
        if (now != it->seen) {
            renumber(it.key(), it->seen);
            renumber(it.key(), now);
            it->seen = now;
        }
        it = it->list ? std::next(it) : lists_.erase(it); // Qt deletes a list with no items
    }
    for (const QTextBlock& b : std::as_const(edited)) {
        const Seen s = lists_.value(b.textList()->objectIndex()).seen;
        if (s.grouped)
            groups.insert(s.group); // numbered by its place among others: see below
        else if (!lists.contains(b.textList()->objectIndex()))
            pass.item(b, numbers.label(b));
    }
    for (const int index : std::as_const(lists))
        if (const QTextList* list = lists_.value(index).list)
            for (int i = 0; i < list->count(); ++i)
                pass.item(list->item(i), numbers.label(list->item(i)));

    const int firstEdited = first.position(), lastEdited = last.position();
    for (const int group : groups | renumbered) {
        // In document order: each item counts on from those before it.
        struct Item {
            int position;
            QTextBlock block;
            int list;
        };
        QList<Item> items;
        for (auto it = lists_.cbegin(); it != lists_.cend(); ++it)
            if (it->seen.grouped && it->seen.group == group)
                for (int i = 0; i < it->list->count(); ++i)
                    items.append({it->list->item(i).position(), it->list->item(i), it.key()});
        std::sort(items.begin(), items.end(),
                  [](const Item& a, const Item& b) { return a.position < b.position; });
        // The same levels in the same order as before number all items as before.
        QList<int> order;
        order.reserve(items.size());
        for (const Item& item : std::as_const(items))
            order.append(item.list);
        const bool same = !renumbered.contains(group) && groups_.value(group) == order;
        groups_.insert(group, order);
        for (const Item& item : std::as_const(items)) {
            const QString label = numbers.label(item.block);
            if (!same || (item.position >= firstEdited && item.position <= lastEdited))
                pass.item(item.block, label);
        }
    }
}

double firstLineIndent(const QTextBlockFormat& format) {
    return format.hasProperty(prop::FirstLineIndent) ? format.doubleProperty(prop::FirstLineIndent)
                                                     : format.textIndent();
}

void setFirstLineIndent(QTextBlockFormat& format, double points) {
    format.clearProperty(prop::FirstLineIndent);
    format.setTextIndent(points);
}

QList<QTextOption::Tab> tabStops(const QTextBlockFormat& format) {
    QList<QTextOption::Tab> stops;
    if (format.hasProperty(prop::TabStops)) {
        const QList<QVariant> list = format.property(prop::TabStops).toList();
        for (const QVariant& v : list)
            stops.append(v.value<QTextOption::Tab>());
        return stops;
    }
    stops = format.tabPositions();
    const double lineStart = format.leftMargin() + format.textIndent();
    for (QTextOption::Tab& stop : stops)
        stop.position = formatToPoints(stop.position) + lineStart;
    return stops;
}

void setTabStops(QTextBlockFormat& format, QList<QTextOption::Tab> stops) {
    const double left = format.leftMargin();
    const double first = firstLineIndent(format);
    const bool listItem = format.objectIndex() >= 0;
    QList<QTextOption::Tab> layout = stops;
    std::stable_sort(layout.begin(), layout.end(),
                     [](const auto& a, const auto& b) { return a.position < b.position; });
    // A list item's label is ours (see PageLayout): its text starts at the left indent where
    // the label fits in the hanging indent, else at the first stop after the label.
    if (listItem) {
        const double labelEnd = left + first + format.doubleProperty(prop::ListLabelWidth);
        double textStart = left;
        if (format.intProperty(prop::ListLabelFollow) != 0) {
            textStart = labelEnd; // after a space, or right after the label
        } else if (first >= 0 || labelEnd > left + 0.01) {
            const auto stop = std::find_if(layout.begin(), layout.end(), [&](const auto& t) {
                return t.position > labelEnd + 0.01;
            });
            textStart =
                stop != layout.end()
                    ? stop->position
                    : (std::floor(labelEnd / defaultTabPoints + 1e-6) + 1) * defaultTabPoints;
        }
        format.setTextIndent(textStart - left);
        format.setProperty(prop::FirstLineIndent, first);
        format.setProperty(QTextFormat::ListStyle, QTextListFormat::ListStyleUndefined);
    } else {
        setFirstLineIndent(format, first);
        format.clearProperty(QTextFormat::ListStyle);
        format.clearProperty(prop::ListLabelWidth);
        format.clearProperty(prop::ListLabelFollow);
    }
    const double lineStart = left + format.textIndent();

    bool added = false;
    if (first < 0 && !listItem && std::none_of(layout.begin(), layout.end(), [&](const auto& t) {
            return std::abs(t.position - left) < 0.01;
        })) {
        layout.insert(std::upper_bound(layout.begin(), layout.end(), left,
                                       [](double at, const auto& t) { return at < t.position; }),
                      QTextOption::Tab(left, QTextOption::LeftTab));
        added = true;
    }
    // Qt's own default stops count from where the line starts.
    const double offGrid = std::remainder(lineStart, defaultTabPoints);
    if (added || std::abs(offGrid) > 0.01) {
        const double last = std::max(lineStart, layout.isEmpty() ? 0 : layout.last().position);
        for (double at = (std::floor(last / defaultTabPoints + 1e-6) + 1) * defaultTabPoints;
             at <= widestLine; at += defaultTabPoints)
            layout.append(QTextOption::Tab(at, QTextOption::LeftTab));
        added = true;
    }
    if (added)
        format.setProperty(prop::TabStops, tabVariants(stops));
    else
        format.clearProperty(prop::TabStops);
    setLayoutTabs(format, added ? layout : stops);
}

void updateTabLayout(const QTextBlock& block) {
    QTextBlockFormat format = block.blockFormat();
    const QTextBlockFormat before = format;
    setTabStops(format, tabStops(format));
    if (format != before)
        QTextCursor(block).setBlockFormat(format);
}

} // namespace rich
