#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextList>
#include <QTextListFormat>
#include <QTextOption>
#include <array>

namespace rich {

// What the engine keeps in QTextDocument formats beyond Qt's own properties.
namespace prop {
enum : int {
    // Character formats of a merge field's shown text: the field's name (blanks kept) and a
    // number that tells two adjacent fields of the same name apart.
    FieldName = QTextFormat::UserProperty + 1,
    FieldId,
    // Block formats: paragraph border (sides as BorderSide bits, width and distance from the
    // text in twips, colour). Qt has no paragraph borders; the view draws them.
    BorderSides,
    BorderWidth,
    BorderSpace,
    BorderColor,
    // Block formats whose layout differs from what the file says (see setTabStops): the tab
    // stops as set (points from the text column) and a list item's first-line indent.
    TabStops,
    FirstLineIndent,
    // Block formats: the line spacing as files and dialogs mean it (a QTextBlockFormat line
    // height type and its value); Qt's own line height is the one laid out (see
    // layOutLineHeights).
    LineSpacingType,
    LineSpacingValue,
    // Image formats of a picture in front of or behind the text: its box in twips, from the
    // left margin and its paragraph's top unless FloatFrom says otherwise, and whether it lies
    // behind the text. It takes no room in its line.
    FloatBox,
    FloatFrom,
    FloatBehind,
    // Block formats: the tab stops drawn with a leader, each a QPointF of the stop's position
    // (as TabStops) and its TabLeader.
    TabLeaders,
    // Character formats of a KeptObject: an RTF group the editor does not show (a footnote, an
    // annotation), as the file gave it; or hidden text, written back with \v.
    KeptRtf,
    HiddenText,
    // Character formats of a hyperlink's text: its target (a URL, or "#" and a bookmark).
    LinkTarget,
    // List formats of a level of a list read from RTF: the list it belongs to (levels of one
    // list share the number), its level (0-8), number format (as RTF's \levelnfc), first
    // number, level text (the numbers of levels 0-8 as the characters U+0000-U+0008 in it),
    // a bullet's font and the level's indents in twips. Qt draws what its own list format
    // can show.
    ListGroup,
    ListLevel,
    ListNumberFormat,
    ListStart,
    ListLevelText,
    ListBulletFont,
    ListLevelIndent,
    ListLevelFirstIndent,
    // Block formats of a list item: how far past the first-line indent its label ends, in
    // points, which moves its first line's text to the stop after the label (see
    // layOutListLabels). List formats and, for the layout, block formats of their items: what
    // follows the label (as RTF's \levelfollow: a tab, 1 a space, 2 nothing). List formats:
    // the label's alignment at the first-line indent (as \leveljc: left, 1 centre, 2 right).
    ListLabelWidth,
    ListLabelFollow,
    ListLabelAlign,
    // Image formats of a picture read from a shape (\shp): the shape's words to write back as
    // the file gave them (all but its box and picture), where its box starts (a QPoint in
    // twips; the size is the picture's) and what it gave readers that do not know shapes.
    // Character formats of the KeptObjects around what the editor shows of a shape without a
    // picture (a text box, a line): the first holds the shape's words up to the end of its
    // \shpinst as the file gave them (ShapeRtf), the last what the file gave readers that do
    // not know shapes (ShapeResult); what stands between them is written as that.
    ShapeRtf,
    ShapeOrigin,
    ShapeResult,
    // Image formats of the picture an embedded object (an equation, a chart) shows: the
    // object's group, its data and result, as the file gave it, to write back instead.
    ObjectRtf,
    // Block formats of a section whose pages have top and bottom margins of their own (a
    // QPointF in points): a page takes those of the paragraph it begins with.
    PageMargins,
    // Block formats of the first paragraph of a later section with headers or footers of its
    // own: their groups and the words that choose them, as the file gave them.
    SectionRtf,
    // Table cell formats of a row with a height of its own (\trrh): at least so many twips,
    // or exactly so many when negative. The cells' bottom padding makes up the rest (and takes
    // off what text does not fit in a row of an exact height, which the page cuts off).
    RowHeight,
    // Table formats of rows centred or right-aligned between the margins (a Qt::Alignment):
    // the left margin places them, as Qt's own alignment misplaces a table.
    TableAlignment,
};
} // namespace prop

enum TabLeader : int {
    TabLeaderDots = 1,
    TabLeaderHyphens,
    TabLeaderLine,
};

enum FloatFrom : int {
    FloatFromPageLeft = 1,
    FloatFromPageTop = 2,
    FloatFromMarginTop = 4,
};

// The object type of what the text keeps but the editor does not draw (see prop::KeptRtf).
constexpr int KeptObject = QTextFormat::UserObject + 1;

enum BorderSide : int {
    BorderTop = 1,
    BorderLeft = 2,
    BorderBottom = 4,
    BorderRight = 8,
    BorderBox = 15,
};

// Lengths. Files and dialogs use twips (and inches or points); the document lays out on a
// 72-dpi device, so layout coordinates, the page size, font sizes and the left and right
// margins and first-line indent of paragraphs are points. Qt's layout reads the other lengths
// of formats (page margins, space before and after paragraphs, fixed line heights, tab stops,
// table column widths, padding and borders, pictures) as pixels of the screen and sizes them
// by device dpi / screen dpi; those are kept as points times formatScale(), so they lay out at
// their real size on any screen. Convert them only through these helpers.
inline double twipsToPoints(int twips) {
    return twips / 20.0;
}
int pointsToTwips(double points);
// Format units per point of a scaled length (the screen's dpi / 72), worked out once from
// Qt's own layout.
double formatScale();
inline double pointsToFormat(double points) {
    return points * formatScale();
}
inline double formatToPoints(double value) {
    return value / formatScale();
}
inline double twipsToFormat(int twips) {
    return pointsToFormat(twipsToPoints(twips));
}
inline int formatToTwips(double value) {
    return pointsToTwips(formatToPoints(value));
}

// A table cell's side (top, left, bottom, right) as files give it: its line's width in twips
// and its style. Qt draws no double line under 3 points: the page draws the two lines, with a gap
// as wide as each (see PageLayout), and Qt nothing. A double top or bottom side takes the room of
// both lines and the gap, as LibreOffice lays it out; a left or right one that of a line.
void setCellSide(QTextTableCellFormat& format, int side, int twips,
                 QTextFrameFormat::BorderStyle style);
int cellSideTwips(const QTextTableCellFormat& format, int side);
QTextFrameFormat::BorderStyle cellSideStyle(const QTextTableCellFormat& format, int side);
// The room the side takes in the layout, in points.
double cellSideRoom(const QTextTableCellFormat& format, int side);

// Default tab stops of a paragraph lie every half inch from the left edge of the text column.
constexpr double defaultTabPoints = 36;

// The first-line indent as files, dialogs and the ruler mean it. A list item lays out its
// first line where its text starts after its label (see layOutListLabels), so its format keeps
// the indent apart.
double firstLineIndent(const QTextBlockFormat& format);
void setFirstLineIndent(QTextBlockFormat& format, double points);

// A number as a list level of RTF's number format (\levelnfc) shows it.
QString listNumber(int n, int nfc);

// Numbers each list item as other word processors do, given the items in document order. A
// level of a list read from RTF counts on through the whole list, starts again after an item
// of a level above it, and shows the current numbers of the levels its text names; other lists
// are numbered as Qt numbers them.
class ListNumbers {
public:
    QString label(const QTextBlock& block);

private:
    struct Level {
        int count = 0, start = 1, nfc = 0;
    };
    using Levels = std::array<Level, 9>;
    QHash<int, Levels> groups_;
};
// The character format a list item's label is drawn in: that of the item's first text.
QTextCharFormat listLabelFormat(const QTextBlock& block);
// Where a label of a level begins and where what follows it begins, in points from the
// first-line indent, in the font of the metrics.
std::pair<double, double> listLabelPlace(const QTextListFormat& list, const QFontMetricsF& metrics,
                                         const QString& label);
// Every list item's label is drawn by the page layout (Qt would draw it right against the
// text), at the first-line indent; its text starts at the left indent where the label fits in a
// hanging indent, else at the next tab stop after the label, as in other word processors. This
// gives each item the width of its label, so that its first line starts there.
void layOutListLabels(QTextDocument& document);

// Lays list labels out after each edit as layOutListLabels would, but only where the edit can
// have changed them: the items it touched, and those of the lists that gained or lost items or
// are numbered on with the items it touched, since their numbers (and so their labels' widths)
// follow from their places.
class ListLabelLayout {
public:
    // After an edit of the characters [from, to] (where they are now).
    void update(QTextDocument& document, int from, int to);
    // After changes update was not told of (an undo, a batch): the next one lays out all items.
    void forget() { known_ = false; }

private:
    // A list as last laid out: its item count (-1 before), format and the numbers it counts on
    // with (ListGroup).
    struct Seen {
        int count = 0;
        int format = -1;
        bool grouped = false;
        int group = 0;
        bool operator==(const Seen&) const = default;
    };
    static Seen seen(const QTextList* list);
    struct Known {
        QPointer<QTextList> list;
        Seen seen;
    };

    QHash<int, Known> lists_; // by object index
    // The list of each item of a group, in document order, as last laid out.
    QHash<int, QList<int>> groups_;
    // Formats looked at for one of a list item or of a paragraph that left a list (the
    // document only ever adds formats), and whether there was one.
    qsizetype scanned_ = 0;
    bool listed_ = false;
    QFont font_; // the document's default, which labels without a font of their own are in
    bool known_ = false;
};

// Tab stops as files, dialogs and the ruler mean them: in points from the left edge of the text
// column, whatever the paragraph's indents. Qt measures a stop from where a line starts (the
// left margin, plus the first-line indent on a paragraph's first line, where tabs are used), so
// a format keeps its stops relative to its first line: set the margin and indent first.
// Setting them also lays out the stops other word processors add without saving them: a
// paragraph with a hanging indent has a stop at its left indent, and the default stops count
// from the text column, not from where the line starts. A list item is laid out as one once it
// is in its list (see updateTabLayout).
QList<QTextOption::Tab> tabStops(const QTextBlockFormat& format);
void setTabStops(QTextBlockFormat& format, QList<QTextOption::Tab> stops);
// Lays the paragraph's indents and stops out again, after it joined or left a list.
void updateTabLayout(const QTextBlock& block);

// A paragraph's line spacing as files, dialogs and the tool bar mean it: single, a percentage
// of single (ProportionalHeight), at least or exactly a height (MinimumHeight, FixedHeight, in
// format units).
struct LineSpacing {
    int type = QTextBlockFormat::SingleHeight;
    double value = 0;
    bool operator==(const LineSpacing&) const = default;
};
LineSpacing lineSpacing(const QTextBlockFormat& format);
void setLineSpacing(QTextBlockFormat& format, LineSpacing spacing);
// A font's single line height in points: its ascent, descent and line gap from its own tables,
// as other word processors take them (Qt rounds each line up to whole layout units).
double singleLineHeight(const QFont& font);
// Leaves out the Type 1 copies of families the system also has as OpenType fonts (Debian's URW
// fonts that Times, Helvetica and Courier resolve to), as LibreOffice does: theirs have no line
// metrics of their own. Once per program, before its first document.
void preferOpenTypeCopies();
// Gives the paragraphs that touch [from, to] the line height their spacing and fonts ask for.
// A paragraph holding a picture or other object keeps Qt's own line heights.
void layOutLineHeights(QTextDocument& document, int from, int to);
// Makes the rows of the tables that touch [from, to] as high as their laid-out text (and
// prop::RowHeight) asks, to a fraction of a point over the table, through their cells' bottom
// padding.
// With predict, before the document is laid out: from its paragraphs' line heights, for the
// rows whose cells hold a line each (most rows), which the layout then leaves as they are; it
// gives whether every row is sure to be so, short enough to need no measuring after the layout.
bool fitRowHeights(QTextDocument& document, int from, int to, bool predict = false);

} // namespace rich
