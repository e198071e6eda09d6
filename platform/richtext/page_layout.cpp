/*
 * Paints and prints the pages of a document that Qt lays out as one long QTextDocument. The
 * document object supplies the page count, the slice of layout each page shows and pageAt, which
 * maps a layout y to a page. paintPage moves one slice into page coordinates and draws, in order:
 * pictures behind the text, paragraph shading, the text itself, paragraph borders, tab leaders,
 * list labels, double cell sides and pictures in front. The text goes through drawRows and
 * drawText, which work around how Qt draws exact-height rows and paragraphs split across pages.
 * Each feature drawn here is first looked up in the document's list of formats, so a document
 * without it skips the block scan. The remaining methods map between character positions, lines on
 * a page and lines of the whole document, and print sends pages to a QPrinter one copy after
 * another.
 */
#include "platform/richtext/page_layout.h"

#include "platform/richtext/document.h"
#include "platform/richtext/part_printer.h"
#include "platform/richtext/text_properties.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <limits>

namespace rich {

namespace {
// The formats of a kind that have a property: fetching every block's format for every page is
// what made long documents slow to print.
QSet<int> formatsWith(const QTextDocument& text, QTextFormat::FormatType type, int property) {
    // Collects indexes into allFormats, the same numbering that blockFormatIndex and
    // charFormatIndex return, so callers only test membership. A property equal to 0 counts as
    // absent.
    QSet<int> found;
    const QList<QTextFormat> formats = text.allFormats();
    for (qsizetype i = 0; i < formats.size(); ++i)
        if (formats[i].type() == type && formats[i].hasProperty(property) &&
            formats[i].property(property) != QVariant(0))
            found.insert(int(i));
    return found;
}
// A cell's box inside the room of its sides: its padding and text. Qt places each cell of a row
// below the side above it, so a cell ends where the cell below it begins, less its bottom side.
QRectF cellBox(QAbstractTextDocumentLayout& layout, QTextTable* table, const QTextTableCell& cell) {
    // Builds a cell's inner box from its first block. The left and top move out by the cell's
    // padding, the right moves out by the block's right margin plus the right padding, and the
    // bottom is replaced below.
    auto inner = [&](const QTextTableCell& c) {
        const QTextTableCellFormat f = c.format().toTableCellFormat();
        const QTextBlock first = c.firstCursorPosition().block();
        const QRectF b = layout.blockBoundingRect(first);
        return QRectF(QPointF(b.left() - formatToPoints(f.leftPadding()),
                              b.top() - formatToPoints(f.topPadding())),
                      QPointF(b.right() + formatToPoints(first.blockFormat().rightMargin() +
                                                         f.rightPadding()),
                              b.bottom()));
    };
    QRectF box = inner(cell);
    // The row after the cell's span: a cell in row 2 spanning 2 rows gives 4.
    const int below = cell.row() + cell.rowSpan();
    // The cell ends at the top of the cell below it in the same column, or, in the last row, at
    // the table frame's bottom less the table's bottom margin. In both cases the room of the
    // cell's bottom side (side 2) is taken off.
    box.setBottom((below < table->rows() ? inner(table->cellAt(below, cell.column())).top()
                                         : layout.frameBoundingRect(table).bottom() -
                                               formatToPoints(table->format().bottomMargin())) -
                  cellSideRoom(cell.format().toTableCellFormat(), 2));
    return box;
}
} // namespace

int PageLayout::pageCount() const {
    return doc_.pageCount();
}

QRectF PageLayout::pageRect() const {
    const PageSetup setup = doc_.pageSetup();
    // Starts at the origin and has the paper's size in points. Orientation is already in the sides
    // of the setup.
    return QRectF(0, 0, twipsToPoints(setup.paperWidth), twipsToPoints(setup.paperHeight));
}

void PageLayout::paintPage(QPainter& painter, int page, int caret,
                           const QList<QAbstractTextDocumentLayout::Selection>& selections) const {
    const QRectF rect = pageRect();
    const PageSlice slice = doc_.pageSlice(page);
    painter.save();
    painter.fillRect(rect, Qt::white);
    painter.setClipRect(rect, Qt::IntersectClip);
    // Fetched once and used twice: pictures marked behind are drawn before everything else, the
    // rest after everything else.
    const QList<Floating> floating = this->floating(page);
    for (const Floating& f : floating)
        if (f.behind)
            painter.drawImage(f.rect, f.image);
    // The page's slice of the layout, in the layout's coordinates.
    painter.save();
    // Layout y equal to slice.top lands at slice.top + shift on the page. All drawing up to the
    // matching restore uses layout coordinates.
    painter.translate(0, slice.shift);
    // The clip runs from the slice's top to the slice's bottom or the paper's bottom in layout
    // coordinates, whichever is higher, so nothing draws past the paper.
    const QRectF clip(0, slice.top, rect.width(),
                      std::min(slice.bottom, rect.bottom() - slice.shift) - slice.top);
    painter.setClipRect(clip, Qt::IntersectClip);
    const QList<Border> borders = this->borders(clip);
    // A shaded paragraph is shaded out to its border, and the lines go over Qt's own shading.
    for (const Border& b : borders)
        if (b.shading.isValid())
            painter.fillRect(b.rect, b.shading);
    QAbstractTextDocumentLayout::PaintContext context;
    // Qt draws the paragraphs that touch its clip, and lines stand a little out of their room:
    // those of the pages before and after reach a fraction of a point into this one.
    context.clip = clip.adjusted(0, 1, 0, -1);
    // Text defaults to black whatever the widget palette holds.
    context.palette.setColor(QPalette::Text, Qt::black);
    context.cursorPosition = caret;
    context.selections = selections;
    drawRows(painter, context);
    // Borders are drawn after the text so their lines lie over Qt's shading.
    for (const Border& b : borders) {
        painter.setPen(b.pen);
        if (b.sides & BorderTop)
            painter.drawLine(b.rect.topLeft(), b.rect.topRight());
        if (b.sides & BorderBottom)
            painter.drawLine(b.rect.bottomLeft(), b.rect.bottomRight());
        if (b.sides & BorderLeft)
            painter.drawLine(b.rect.topLeft(), b.rect.bottomLeft());
        if (b.sides & BorderRight)
            painter.drawLine(b.rect.topRight(), b.rect.bottomRight());
    }
    // Leaders, list labels and double cell sides are drawn over the text, still in layout
    // coordinates and inside the slice clip.
    paintLeaders(painter, clip);
    paintListLabels(painter, clip);
    paintDoubleLines(painter, clip);
    painter.restore();
    // Drawn after the translation is restored, because floating rectangles are already in page
    // coordinates.
    for (const Floating& f : floating)
        if (!f.behind)
            painter.drawImage(f.rect, f.image);
    painter.restore();
}

// Qt draws a paragraph from the line before the first that reaches into the clip: that of a
// paragraph running on from the page before would print again above this page's first line.
// Below that first line Qt draws the page; the line itself is drawn on its own where Qt would
// leave out its paragraph (which ends with it).
void PageLayout::drawText(QPainter& painter,
                          QAbstractTextDocumentLayout::PaintContext context) const {
    QTextDocument* text = doc_.textDocument();
    QAbstractTextDocumentLayout* layout = text->documentLayout();
    const QRectF clip = context.clip;
    // Finds the paragraph under the clip's top edge, using a fuzzy hit one point in from the left.
    const QTextBlock block =
        text->findBlock(layout->hitTest(QPointF(clip.left() + 1, clip.top()), Qt::FuzzyHit));
    const QTextLayout* lines = block.layout();
    // Only multi-line paragraphs of the root frame get the special handling. Table cells and
    // single-line paragraphs fall through to the plain draw.
    if (lines && lines->lineCount() > 1 && text->frameAt(block.position()) == text->rootFrame()) {
        const double y = lines->position().y();
        int first = 0;
        auto bottom = [&](int i) { return y + lines->lineAt(i).y() + lines->lineAt(i).height(); };
        // Finds the index of the first line whose bottom reaches the clip's top.
        while (first < lines->lineCount() && bottom(first) < clip.top())
            ++first;
        // Gives a y just under that line, 0.05 points past its bottom, or the clip's bottom if no
        // line reaches the clip.
        const double below = first < lines->lineCount() ? bottom(first) + 0.05 : clip.bottom();
        // first > 0 means the paragraph began on an earlier page. If the line reaches the clip's
        // bottom, the plain draw below is used instead.
        if (first > 0 && below < clip.bottom()) {
            context.clip.setTop(below);
            layout->draw(&painter, context);
            // Qt cuts the line's selections off at that clip: the line is drawn again with them.
            QList<QTextLayout::FormatRange> selected;
            for (const auto& s : context.selections) {
                // Clamps each selection to this block and makes it block-relative. A selection
                // from 100 to 150 over a block at 120 of length 20 gives the range start 0, length
                // 20.
                const int from = std::max(s.cursor.selectionStart(), block.position());
                const int to = std::min(s.cursor.selectionEnd(), block.position() + block.length());
                if (from < to)
                    selected.append({from - block.position(), to - from, s.format});
            }
            // ends is true when this line is the paragraph's last. Qt would then leave the
            // paragraph out, so the line is drawn down to the clip's bottom. Otherwise the line is
            // drawn again only to carry its selections, clipped between its top and below.
            const bool ends = y + lines->boundingRect().bottom() < below;
            if (ends || !selected.isEmpty()) {
                const double top = y + lines->lineAt(first).y();
                painter.setPen(context.palette.color(QPalette::Text));
                // QTextLayout::draw adds the layout's own position, so the origin passed is zero.
                lines->draw(
                    &painter, QPointF(), selected,
                    QRectF(clip.left(), top, clip.width(), (ends ? clip.bottom() : below) - top));
            }
            // Returns so the plain draw below does not draw the page a second time.
            return;
        }
    }
    layout->draw(&painter, context);
}

// Qt leaves a tab's space empty: the dots, hyphens or line that lead to a stop are ours.
void PageLayout::paintLeaders(QPainter& painter, const QRectF& clip) const {
    QTextDocument* text = doc_.textDocument();
    const QSet<int> leading = formatsWith(*text, QTextFormat::BlockFormat, prop::TabLeaders);
    if (leading.isEmpty())
        return;
    for (QTextBlock b = text->begin(); b.isValid(); b = b.next()) {
        if (!leading.contains(b.blockFormatIndex()))
            continue;
        const QRectF box = text->documentLayout()->blockBoundingRect(b);
        const QTextLayout* layout = b.layout();
        if (!box.intersects(clip) || !layout)
            continue;
        const QTextBlockFormat f = b.blockFormat();
        // Each leader is a point: x is a stop position, y is the leader kind.
        const QList<QVariant> leaders = f.property(prop::TabLeaders).toList();
        const QList<QTextOption::Tab> stops = tabStops(f);
        const QString line = b.text();
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] != u'\t')
                continue;
            const QTextLine l = layout->lineForTextPosition(int(i));
            if (!l.isValid())
                continue;
            // from and to are the x positions where the tab's space begins and ends within the
            // line.
            const double from = l.cursorToX(int(i)), to = l.cursorToX(int(i) + 1);
            // The stop the tab goes to: the first past where it begins.
            const auto stop = std::find_if(stops.begin(), stops.end(),
                                           [&](const auto& s) { return s.position > from + 0.01; });
            if (stop == stops.end())
                continue;
            // The kind stays 0 unless a leader matches the stop within 0.01 points. A later match
            // overrides an earlier one.
            int kind = 0;
            for (const QVariant& v : leaders)
                if (std::abs(v.toPointF().x() - stop->position) < 0.01)
                    kind = int(v.toPointF().y());
            // Skips tabs with no leader and tabs narrower than a point.
            if (kind == 0 || to - from < 1)
                continue;
            // Uses the size of the character format just after the tab, or 12 points when no size
            // is set.
            QTextCursor at(b);
            at.setPosition(b.position() + int(i) + 1);
            const double size =
                at.charFormat().fontPointSize() > 0 ? at.charFormat().fontPointSize() : 12;
            // The line's baseline in layout coordinates.
            const double base = box.top() + l.y() + l.ascent();
            const double left = box.left() + from, right = box.left() + to;
            // The pen is a sixteenth of the font size: 0.75 points at 12 points.
            painter.setPen(QPen(Qt::black, size / 16));
            // A line leader runs one point below the baseline.
            if (kind == TabLeaderLine) {
                painter.drawLine(QPointF(left, base + 1), QPointF(right, base + 1));
                continue;
            }
            // Set on a grid of the page, so leaders of lines above each other line up.
            const double step = size * (kind == TabLeaderDots ? 0.25 : 0.4);
            // The first mark sits on the first grid step at least a tenth of the size past the
            // tab's start, and marks stop while the next would pass the stop. At 12 points with
            // dots, step = 3 and left = 100: ceil(101.2 / 3) × 3 = 102.
            for (double x = std::ceil((left + size * 0.1) / step) * step; x + step <= right;
                 x += step) {
                // Dots are squares a twelfth of the size (1 point at 12) resting on the baseline.
                // Hyphens are 0.6 of a step long, a quarter of the size above the baseline.
                if (kind == TabLeaderDots)
                    painter.fillRect(QRectF(x, base - size / 12, size / 12, size / 12), Qt::black);
                else
                    painter.drawLine(QPointF(x, base - size / 4),
                                     QPointF(x + step * 0.6, base - size / 4));
            }
        }
    }
}

// Rows of an exact height show what fits in them: Qt draws the rest of their cells' text over the
// rows below, which are drawn there again without those cells.
void PageLayout::drawRows(QPainter& painter,
                          const QAbstractTextDocumentLayout::PaintContext& context) const {
    QTextDocument* text = doc_.textDocument();
    QAbstractTextDocumentLayout* layout = text->documentLayout();
    // The strip below a cell's box that its text runs into, paired with the cell that causes it.
    struct Overflow {
        QRectF rect;
        QTextTableCell cell;
    };
    QList<Overflow> overflows;
    const QList<QTextFormat> formats = text->allFormats();
    // A negative RowHeight marks an exact-height row. With no such format, no table is scanned.
    if (std::any_of(formats.begin(), formats.end(), [](const QTextFormat& f) {
            return f.hasProperty(prop::RowHeight) && f.intProperty(prop::RowHeight) < 0;
        }))
        for (QTextFrame* frame : text->rootFrame()->childFrames()) {
            auto* table = qobject_cast<QTextTable*>(frame);
            // Looks only at top-level tables whose frame meets the clip. Tables nested in cells
            // are not scanned.
            if (!table || !layout->frameBoundingRect(table).intersects(context.clip))
                continue;
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    // Visits each spanned cell once, at its top-left position, and only cells
                    // whose RowHeight is negative.
                    if (cell.row() != r || cell.column() != c ||
                        cell.format().intProperty(prop::RowHeight) >= 0)
                        continue;
                    const QRectF box = cellBox(*layout, table, cell);
                    // end is the bottom of the cell's last block. More than 0.01 points past the
                    // box means the text overflows.
                    const double end =
                        layout->blockBoundingRect(cell.lastCursorPosition().block()).bottom();
                    if (end > box.bottom() + 0.01)
                        overflows.append(
                            {QRectF(QPointF(box.left(), box.bottom()), QPointF(box.right(), end)),
                             cell});
                }
        }
    if (overflows.isEmpty()) {
        drawText(painter, context);
        return;
    }
    // The first pass draws everything except the overflow strips.
    QPainterPath shown;
    shown.addRect(context.clip);
    for (const Overflow& o : overflows) {
        QPainterPath cut;
        cut.addRect(o.rect);
        shown = shown.subtracted(cut);
    }
    painter.save();
    painter.setClipPath(shown, Qt::IntersectClip);
    drawText(painter, context);
    painter.restore();
    // The second pass redraws each strip with the overflowing cell's blocks hidden, so the rows
    // below show without that text.
    for (const Overflow& o : overflows) {
        if (!o.rect.intersects(context.clip))
            continue;
        // Hidden only while drawn: the layout keeps them.
        const QTextBlock end = o.cell.lastCursorPosition().block().next();
        // Runs from the cell's first block up to the block after its last.
        for (QTextBlock b = o.cell.firstCursorPosition().block(); b != end; b = b.next())
            b.setVisible(false);
        painter.save();
        painter.setClipRect(o.rect, Qt::IntersectClip);
        QAbstractTextDocumentLayout::PaintContext again = context;
        again.clip = o.rect & context.clip;
        // Calls Qt's draw directly, since the strips lie within tables rather than at the top of a
        // split paragraph.
        layout->draw(&painter, again);
        painter.restore();
        // Visibility comes back before the next strip, so each redraw hides only its own cell.
        for (QTextBlock b = o.cell.firstCursorPosition().block(); b != end; b = b.next())
            b.setVisible(true);
    }
}

// Qt draws nothing of a double cell side (see setCellSide): its two lines are ours, each a third
// of the side's room, at the room's edges. The room of a side lies outside the cell's padding.
void PageLayout::paintDoubleLines(QPainter& painter, const QRectF& clip) const {
    QTextDocument* text = doc_.textDocument();
    const QList<QTextFormat> formats = text->allFormats();
    // True when any of the four sides is double.
    auto doubled = [](const QTextTableCellFormat& f) {
        for (int side = 0; side < 4; ++side)
            if (cellSideStyle(f, side) == QTextFrameFormat::BorderStyle_Double)
                return true;
        return false;
    };
    // Exits early when no cell format has a double side.
    if (std::none_of(formats.begin(), formats.end(), [&](const QTextFormat& f) {
            return f.isTableCellFormat() && doubled(f.toTableCellFormat());
        }))
        return;
    QAbstractTextDocumentLayout* layout = text->documentLayout();
    for (QTextFrame* frame : text->rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        const QRectF box = table ? layout->frameBoundingRect(table) : QRectF();
        if (!table || !box.intersects(clip))
            continue;
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                const QTextTableCellFormat f = cell.format().toTableCellFormat();
                // Takes each spanned cell once, at its top-left, and only cells with at least one
                // double side.
                if (cell.row() != r || cell.column() != c || !doubled(f))
                    continue;
                const QRectF in = cellBox(*layout, table, cell);
                // Sides are indexed 0 top, 1 left, 2 bottom, 3 right, matching the lines array
                // below.
                double room[4];
                for (int side = 0; side < 4; ++side)
                    room[side] = cellSideRoom(f, side);
                // A left or right double side's lines lie either side of its room's middle.
                auto twoLines = [&](int side) {
                    return cellSideStyle(f, side) == QTextFrameFormat::BorderStyle_Double;
                };
                // A double left or right side reaches twice its room out: with room r, the left
                // lines cover in.left − 2r to in.left − r and in.left to in.left + r. The right
                // lines mirror this past in.right.
                const double left = in.left() - (twoLines(1) ? room[1] * 2 : room[1]);
                const double right = in.right() + (twoLines(3) ? room[3] * 2 : room[3]);
                const QRectF out(QPointF(left, in.top() - room[0]),
                                 QPointF(right, in.bottom() + room[2]));
                // Top and bottom lines are a third of their room thick. With 3 points of top room,
                // the lines are 1 point thick, at in.top − 3 and in.top − 1.
                const double w[4] = {room[0] / 3, room[1], room[2] / 3, room[3]};
                const QRectF lines[4] = {{out.left(), out.top(), out.width(), w[0]},
                                         {out.left(), out.top(), w[1], out.height()},
                                         {out.left(), in.bottom(), out.width(), w[2]},
                                         {right - 3 * w[3], out.top(), w[3], out.height()}};
                // Draws the two lines of each double side. The second line is moved two widths
                // down for top and bottom, or two widths right for left and right.
                for (int side = 0; side < 4; ++side) {
                    if (!twoLines(side))
                        continue;
                    painter.drawRect(lines[side]);
                    painter.drawRect(lines[side].translated(
                        side % 2 == 0 ? QPointF(0, 2 * w[side]) : QPointF(2 * w[side], 0)));
                }
            }
        painter.restore();
    }
}

// Qt draws a list item's label right against its text (see setTabStops): the label is ours,
// at the first-line indent, before the text that starts after it (see layOutListLabels).
void PageLayout::paintListLabels(QPainter& painter, const QRectF& clip) const {
    QTextDocument* text = doc_.textDocument();
    const QList<QTextFormat> formats = text->allFormats();
    // Exits early when the document has no list format at all.
    if (std::none_of(formats.begin(), formats.end(),
                     [](const QTextFormat& f) { return f.isListFormat(); }))
        return;
    ListNumbers numbers;
    for (QTextBlock b = text->begin(); b.isValid(); b = b.next()) {
        if (!b.textList())
            continue;
        // The label is taken for every list block before any check below can skip it, so numbers
        // sees each list block in order, including those off this page.
        const QString label = numbers.label(b);
        const QTextBlockFormat f = b.blockFormat();
        // Only blocks with both a ListStyle and a FirstLineIndent property get a drawn label.
        if (!f.hasProperty(QTextFormat::ListStyle) || !f.hasProperty(prop::FirstLineIndent))
            continue;
        const QRectF box = text->documentLayout()->blockBoundingRect(b);
        const QTextLayout* layout = b.layout();
        if (!box.intersects(clip) || !layout || layout->lineCount() == 0)
            continue;
        const QTextLine line = layout->lineAt(0);
        const QTextCharFormat format = listLabelFormat(b);
        // Laid out as Qt lays out the text, on the document's own device.
        QTextLayout shown(label, format.font().resolve(text->defaultFont()),
                          text->documentLayout()->paintDevice());
        // The label is laid out as a single line of unbounded width.
        shown.beginLayout();
        const QTextLine only = shown.createLine();
        shown.endLayout();
        // The label uses its format's foreground colour, or black when no brush is set.
        painter.setPen(format.foreground().style() != Qt::NoBrush ? format.foreground().color()
                                                                  : QColor(Qt::black));
        const QFontMetricsF metrics(shown.font(), text->documentLayout()->paintDevice());
        const double offset = listLabelPlace(b.textList()->format(), metrics, label).first;
        // x undoes Qt's text indent, applies the first-line indent and adds the label offset. y
        // puts the label's baseline on the first line's baseline.
        shown.draw(&painter, QPointF(box.left() + line.x() - f.textIndent() +
                                         f.doubleProperty(prop::FirstLineIndent) + offset,
                                     box.top() + line.y() + line.ascent() - only.ascent()));
    }
}

// Pictures in front of or behind the text, on the page of the paragraph they belong to.
QList<PageLayout::Floating> PageLayout::floating(int page) const {
    QTextDocument* text = doc_.textDocument();
    const QSet<int> floats = formatsWith(*text, QTextFormat::CharFormat, prop::FloatBox);
    QList<Floating> result;
    if (floats.isEmpty())
        return result;
    const PageSetup setup = doc_.pageSetup();
    const PageSlice slice = doc_.pageSlice(page);
    // Checks every fragment of every block, since a picture's format is per fragment.
    for (QTextBlock b = text->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (!floats.contains(it.fragment().charFormatIndex()))
                continue;
            // The picture belongs to the page where its paragraph's top falls, even if later lines
            // of that paragraph fall on the next page.
            const double top = text->documentLayout()->blockBoundingRect(b).top();
            if (doc_.pageAt(top) != page)
                continue;
            const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
            const QRectF box = f.property(prop::FloatBox).toRectF();
            const int from = f.intProperty(prop::FloatFrom);
            // Horizontal origin: the page's left edge, or the left margin.
            const double x = (from & FloatFromPageLeft) ? 0 : twipsToPoints(setup.marginLeft);
            // Vertical origin: the page's top, the slice's top margin, or the paragraph's top
            // moved into page coordinates.
            const double y = (from & FloatFromPageTop)     ? 0
                             : (from & FloatFromMarginTop) ? slice.marginTop
                                                           : top + slice.shift;
            // The image comes from the document's resources by name. A null image is skipped.
            const QImage image =
                text->resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
            if (!image.isNull())
                result.append({QRectF(x + box.left() / 20, y + box.top() / 20, box.width() / 20,
                                      box.height() / 20),
                               image, f.boolProperty(prop::FloatBehind)});
        }
    return result;
}

// Qt draws paragraph backgrounds but no paragraph borders: they are ours.
QList<PageLayout::Border> PageLayout::borders(const QRectF& clip) const {
    QTextDocument* text = doc_.textDocument();
    QAbstractTextDocumentLayout* layout = text->documentLayout();
    const QSet<int> bordered = formatsWith(*text, QTextFormat::BlockFormat, prop::BorderSides);
    QList<Border> result;
    if (bordered.isEmpty())
        return result;
    for (QTextBlock b = text->begin(); b.isValid(); b = b.next()) {
        if (!bordered.contains(b.blockFormatIndex()))
            continue;
        const QTextBlockFormat f = b.blockFormat();
        const int sides = f.intProperty(prop::BorderSides);
        const QRectF box = layout->blockBoundingRect(b);
        // The format check comes first because it is cheap; the layout rectangle is fetched only
        // for bordered paragraphs.
        if (!box.intersects(clip))
            continue;
        const QTextLayout* lines = b.layout();
        if (!lines || lines->lineCount() == 0)
            continue;
        // Around the lines: the box Qt gives a paragraph is not the same on every side with
        // space before and after it.
        const QTextLine last = lines->lineAt(lines->lineCount() - 1);
        const double space = twipsToPoints(f.intProperty(prop::BorderSpace));
        // The border box is the block box inside its left and right margins, from the first line's
        // top to the last line's bottom, widened on every side by the border space.
        const QRectF r(
            QPointF(box.left() + f.leftMargin() - space, box.top() + lines->lineAt(0).y() - space),
            QPointF(box.right() - f.rightMargin() + space,
                    box.top() + last.y() + last.height() + space));
        QColor color = f.colorProperty(prop::BorderColor);
        if (!color.isValid())
            color = Qt::black;
        // Only a solid background counts as shading. Any other pattern gives an invalid colour,
        // which paintPage skips.
        const QColor shading =
            f.background().style() == Qt::SolidPattern ? f.background().color() : QColor();
        // Border width in points, at least 0.5.
        result.append({r, sides,
                       QPen(color, std::max(0.5, twipsToPoints(f.intProperty(prop::BorderWidth)))),
                       shading});
    }
    return result;
}

CaretPlace PageLayout::caretPlace(int position) const {
    QTextDocument* text = doc_.textDocument();
    CaretPlace place;
    const QTextBlock block = text->findBlock(position);
    // A position outside the document gives a default CaretPlace.
    if (!block.isValid())
        return place;
    const QTextLayout* layout = block.layout();
    const QRectF box = text->documentLayout()->blockBoundingRect(block);
    const int inBlock = position - block.position();
    const int lineIndex = layout ? layout->lineForTextPosition(inBlock).lineNumber() : 0;
    double y = box.top();
    if (layout && lineIndex >= 0 && lineIndex < layout->lineCount()) {
        const QTextLine line = layout->lineAt(lineIndex);
        y += line.y();
        // column is the offset within the visual line, not within the paragraph.
        place.column = inBlock - line.textStart();
    }
    // The page is found from the top of the caret's line.
    place.page = doc_.pageAt(y);
    // Lines before this one on this page: back to a paragraph of the page's frame (not a
    // table's) that ends on an earlier page; all before it lies higher.
    int onPage = 0;
    // Walks back, counting earlier lines on the same page. The walk stops after the first
    // paragraph outside a table whose last line is on an earlier page. Table blocks do not stop
    // it, since cells of a row sit side by side.
    for (QTextBlock b = block.previous(); b.isValid(); b = b.previous()) {
        const QTextLayout* l = b.layout();
        if (!l || l->lineCount() == 0)
            continue;
        const QRectF bb = text->documentLayout()->blockBoundingRect(b);
        for (int i = 0; i < l->lineCount(); ++i)
            if (doc_.pageAt(bb.top() + l->lineAt(i).y()) == place.page)
                ++onPage;
        const QTextLine last = l->lineAt(l->lineCount() - 1);
        if (doc_.pageAt(bb.top() + last.y()) < place.page && !QTextCursor(b).currentTable())
            break;
    }
    // line is the count of earlier lines on the page plus the line's index inside its own
    // paragraph.
    place.line = onPage + std::max(0, lineIndex);
    return place;
}

int PageLayout::documentLine(int position) const {
    QTextDocument* text = doc_.textDocument();
    const QTextBlock block = text->findBlock(position);
    if (!block.isValid())
        return 0;
    text->documentLayout()->blockBoundingRect(block); // laid out up to here
    int lines = 0;
    // Adds up the line counts of every block before this one.
    for (QTextBlock b = text->begin(); b.isValid() && b != block; b = b.next())
        if (const QTextLayout* l = b.layout())
            lines += l->lineCount();
    const QTextLayout* layout = block.layout();
    const int lineIndex =
        layout ? layout->lineForTextPosition(position - block.position()).lineNumber() : 0;
    return lines + std::max(0, lineIndex);
}

int PageLayout::positionOfPage(int page) const {
    QTextDocument* text = doc_.textDocument();
    // Past the last page, top is the largest double, so no line qualifies and the start of the
    // document's last line is returned.
    const double top =
        page < doc_.pageCount() ? doc_.pageSlice(page).top : std::numeric_limits<double>::max();
    int last = 0;
    for (QTextBlock b = text->begin(); b.isValid(); b = b.next()) {
        const QRectF bb = text->documentLayout()->blockBoundingRect(b);
        const QTextLayout* l = b.layout();
        for (int i = 0; l && i < l->lineCount(); ++i) {
            const QTextLine line = l->lineAt(i);
            last = b.position() + line.textStart();
            // Returns the start of the first line at or below the page's top.
            if (bb.top() + line.y() >= top)
                return last;
        }
    }
    return last;
}

int PageLayout::positionOfLineOnPage(int page, int line) const {
    QTextDocument* text = doc_.textDocument();
    // Starts from the first line of the page. Lines of that block still on an earlier page are
    // skipped below.
    int last = positionOfPage(page);
    int n = 0;
    for (QTextBlock b = text->findBlock(last); b.isValid(); b = b.next()) {
        const QRectF bb = text->documentLayout()->blockBoundingRect(b);
        const QTextLayout* l = b.layout();
        for (int i = 0; l && i < l->lineCount(); ++i) {
            const int on = doc_.pageAt(bb.top() + l->lineAt(i).y());
            if (on < page)
                continue;
            // A line beyond the page ends the search at the page's last line, so an overlarge line
            // number gives the page's last line.
            if (on > page)
                return last;
            last = b.position() + l->lineAt(i).textStart();
            // line counts from 0 among the page's lines.
            if (n++ >= line)
                return last;
        }
    }
    return last;
}

int PageLayout::positionOfLine(int documentLine) const {
    QTextDocument* text = doc_.textDocument();
    int n = 0, last = 0;
    for (QTextBlock b = text->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* l = b.layout();
        for (int i = 0; l && i < l->lineCount(); ++i, ++n) {
            last = b.position() + l->lineAt(i).textStart();
            // documentLine counts from 0. A number past the end gives the start of the last line,
            // and an empty layout gives 0.
            if (n >= documentLine)
                return last;
        }
    }
    return last;
}

int PageLayout::print(QPrinter& printer, int fromPage, int toPage, int copies,
                      PartPrinter* parts) const {
    const PageSetup setup = doc_.pageSetup();
    const QSizeF paper(twipsToPoints(setup.paperWidth), twipsToPoints(setup.paperHeight));
    // The paper counts as landscape when it is flagged so or wider than tall. The page size is
    // then given upright and turned by the orientation.
    const bool landscape = setup.landscape || paper.width() > paper.height();
    const QSizeF portrait = landscape ? paper.transposed() : paper;
    printer.setFullPage(true);
    printer.setCopyCount(1); // the copies are drawn here
    // At least one copy, as the copies are drawn in the loop below.
    copies = std::max(copies, 1);
    // The paper as written, even a few points off a standard size: the text width is the
    // author's.
    printer.setPageLayout(
        QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch),
                    landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    // A part printer, when given, prints first. If it reports a count, that count is returned and
    // nothing else is drawn.
    if (const std::optional<int> printed =
            parts ? parts->print(printer, fromPage, toPage, copies)
                  : PartPrinter::print(doc_, printer, fromPage, toPage, copies))
        return *printed;
    const int pages = pageCount();
    // Page numbers are 1-based and clamped: a from of 0 becomes 1, and a to below from becomes
    // from.
    fromPage = std::clamp(fromPage, 1, pages);
    toPage = std::clamp(toPage, fromPage, pages);
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    // Layout points to device pixels: at 600 dpi the scale is about 8.33.
    const double scale = printer.resolution() / 72.0;
    for (int copy = 0; copy < copies; ++copy)
        for (int page = fromPage; page <= toPage; ++page) {
            // Starts a new sheet before every page except the first. Each copy prints the whole
            // range before the next copy begins.
            if (copy > 0 || page != fromPage)
                printer.newPage();
            painter.save();
            painter.scale(scale, scale);
            paintPage(painter, page - 1);
            painter.restore();
        }
    painter.end();
    // The number of pages drawn: two copies of pages 3 to 5 give 6.
    return copies * (toPage - fromPage + 1);
}

} // namespace rich
