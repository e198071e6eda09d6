#include "platform/richtext/pagination.h"

#include "platform/richtext/text_properties.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace rich {

namespace {

constexpr double near = 0.01;
// Lines stand a little out of their room (Qt rounds their height up to a whole dot): one that
// reaches less than this into the next is not cut by a page beginning there.
constexpr double overlap = 1;
constexpr double far = std::numeric_limits<double>::max();

// The lines of a stretch that moves to the next page whole (a table row, rows a cell spans, a
// frame): where it may be cut when it is taller than a page.
struct Lines {
    std::vector<std::pair<double, double>> spans; // top, bottom
    // The lowest line top in (from, to] that no line crosses, or -1.
    double lowestCut(double from, double to) const {
        double cut = -1;
        for (const auto& [top, bottom] : spans)
            if (top > from + near && top <= to && top > cut &&
                std::none_of(spans.begin(), spans.end(), [t = top](const auto& s) {
                    return s.first < t - overlap && s.second > t + overlap;
                }))
                cut = top;
        return cut;
    }
};

class Cutter {
public:
    Cutter(const QTextDocument& text, const PageSetup& setup)
        : text_(text), layout_(*text.documentLayout()), setup_(setup),
          paper_(twipsToPoints(setup.paperHeight)) {}

    std::vector<PageSlice> cut() {
        QTextFrame* root = text_.rootFrame();
        // Qt lays the first paragraph out without its space before: the first page gives it.
        if (!root->begin().atEnd() && !root->begin().currentFrame())
            lead_ = formatToPoints(root->begin().currentBlock().blockFormat().topMargin());
        for (QTextFrame::iterator it = root->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* frame = it.currentFrame()) {
                placeFrame(*frame);
                continue;
            }
            placeBlock(it);
            previousTable_ = nullptr;
        }
        ensurePage(text_.begin().blockFormat());
        pages_.back().bottom = far;
        return std::move(pages_);
    }

private:
    // Where a line's room begins, how much of it must fit on the page (Qt's paged layout moves
    // a line that does not fit to the next page) and where the next line's room begins.
    struct Slot {
        double top = 0;
        double need = 0;
        double end = 0;
    };
    static Slot slot(const QTextBlockFormat& f, const QTextLine& line, double blockTop) {
        const double scaling = 1 / formatScale();
        const double height =
            f.lineHeight(std::ceil(line.ascent() + line.descent() + line.leading()), scaling);
        const double bottom = f.lineHeight(line.height(), scaling);
        double need = line.height(), adjust = 0;
        if (f.lineHeightType() == QTextBlockFormat::FixedHeight) {
            need = bottom;
            adjust = line.ascent() + std::max(line.leading(), 0.0) - height * 4 / 5;
        } else if (f.lineHeightType() == QTextBlockFormat::MinimumHeight) {
            need = bottom;
            adjust = line.height() - height;
        }
        const double top = blockTop + line.y() + adjust;
        return {top, need, top + std::max(height, bottom)};
    }

    // The top and bottom margins of a page that begins with the paragraph.
    QPointF margins(const QTextBlockFormat& f) const {
        return f.hasProperty(prop::PageMargins)
                   ? f.property(prop::PageMargins).toPointF()
                   : QPointF(twipsToPoints(setup_.marginTop), twipsToPoints(setup_.marginBottom));
    }
    double room(const QTextBlockFormat& f) const {
        const QPointF m = margins(f);
        return std::max(1.0, paper_ - m.x() - m.y());
    }

    void startPage(double y, const QTextBlockFormat& f) {
        if (!pages_.empty())
            pages_.back().bottom = y;
        const QPointF m = margins(f);
        const double lead = pages_.empty() ? lead_ : 0;
        pages_.push_back({y, far, m.x() + lead - y, m.x(), m.y()});
        pageTop_ = y;
        limit_ = y + std::max(1.0, room(f) - lead);
    }
    void ensurePage(const QTextBlockFormat& f) {
        if (pages_.empty())
            startPage(0, f);
    }

    // Qt tucks an empty paragraph before or after a table into the table's border.
    bool tucked(const QTextFrame::iterator& it) const {
        const QTextBlock block = it.currentBlock();
        if (block.length() != 1)
            return false;
        if (previousTable_ && previousTable_->lastPosition() == block.position() - 1)
            return true;
        QTextFrame::iterator next = it;
        ++next;
        const QTextBlockFormat f = block.blockFormat();
        return !next.atEnd() && qobject_cast<QTextTable*>(next.currentFrame()) &&
               next.currentFrame()->firstPosition() == block.position() + 1 &&
               !f.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth) &&
               !f.hasProperty(QTextFormat::BackgroundBrush);
    }

    void placeBlock(const QTextFrame::iterator& it) {
        const QTextBlock block = it.currentBlock();
        const QTextBlockFormat f = block.blockFormat();
        bool breaks = f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
        if (breaks)
            ensurePage(f);
        const QTextLayout* lines = block.layout();
        if (tucked(it) || !block.isVisible() || !lines || lines->lineCount() == 0) {
            if (breaks)
                startPage(end_, f);
            return;
        }
        const double top = layout_.blockBoundingRect(block).top();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const Slot s = slot(f, line, top);
            ensurePage(f);
            // A page begins where its first line shows, should that stand out of its room.
            if (std::exchange(breaks, false))
                startPage(std::min(end_, top + line.y()), f);
            else if (s.top + s.need > limit_ + near && s.top > pageTop_ + near && s.need <= paper_)
                startPage(std::min(s.top, top + line.y()), f);
            end_ = s.end;
        }
    }

    void placeFrame(QTextFrame& frame) {
        if (frame.frameFormat().position() != QTextFrameFormat::InFlow)
            return;
        const QTextBlockFormat first = frame.firstCursorPosition().block().blockFormat();
        if (frame.frameFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
            ensurePage(first);
            startPage(end_, first);
        }
        layout_.blockBoundingRect(frame.lastCursorPosition().block()); // laid out to its end
        const QRectF box = layout_.frameBoundingRect(&frame);
        auto* table = qobject_cast<QTextTable*>(&frame);
        if (!table) {
            Lines lines;
            addLines(frame.firstCursorPosition().block(), frame.lastCursorPosition().block(),
                     lines);
            place(box.top(), box.bottom(), first, lines);
            previousTable_ = nullptr;
            return;
        }
        // Each row's top edge, and its lines with those of the cells that span into it.
        const int rows = table->rows(), columns = table->columns();
        std::vector<double> tops(size_t(rows), far);
        auto lines = std::vector<Lines>(size_t(rows));
        auto firsts = std::vector<QTextBlock>(size_t(rows)); // a row's first paragraph
        const double padding = table->format().cellPadding();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid() || cell.row() != r || cell.column() != c)
                    continue;
                const QTextBlock from = cell.firstCursorPosition().block();
                const QTextTableCellFormat f = cell.format().toTableCellFormat();
                const double above = formatToPoints(
                    (f.hasProperty(QTextFormat::TableCellTopPadding) ? f.topPadding() : padding) +
                    f.topBorder());
                tops[size_t(r)] =
                    std::min(tops[size_t(r)], layout_.blockBoundingRect(from).top() - above);
                if (!firsts[size_t(r)].isValid())
                    firsts[size_t(r)] = from;
                for (int spanned = r; spanned < std::min(rows, r + cell.rowSpan()); ++spanned)
                    addLines(from, cell.lastCursorPosition().block(), lines[size_t(spanned)]);
            }
        tops[0] = std::min(tops[0], box.top());
        for (int r = 1; r < rows; ++r)
            tops[size_t(r)] = std::clamp(tops[size_t(r)], tops[size_t(r - 1)], box.bottom());
        // Rows go to a new page whole, a stretch of them where a cell spans them.
        for (int r = 0; r < rows;) {
            int next = r + 1;
            Lines unit = lines[size_t(r)];
            while (next < rows && crossed(unit, tops[size_t(next)])) {
                unit.spans.insert(unit.spans.end(), lines[size_t(next)].spans.begin(),
                                  lines[size_t(next)].spans.end());
                ++next;
            }
            const double bottom = next < rows ? tops[size_t(next)] : box.bottom();
            place(tops[size_t(r)], bottom,
                  firsts[size_t(r)].isValid() ? firsts[size_t(r)].blockFormat() : first, unit);
            r = next;
        }
        previousTable_ = table;
    }

    static bool crossed(const Lines& lines, double y) {
        return std::any_of(lines.spans.begin(), lines.spans.end(), [y](const auto& s) {
            return s.first < y - overlap && s.second > y + overlap;
        });
    }

    void addLines(QTextBlock from, const QTextBlock& to, Lines& lines) const {
        for (QTextBlock b = from; b.isValid(); b = b.next()) {
            if (const QTextLayout* l = b.layout(); l && b.isVisible()) {
                const double top = layout_.blockBoundingRect(b).top();
                for (int i = 0; i < l->lineCount(); ++i) {
                    const QTextLine line = l->lineAt(i);
                    lines.spans.emplace_back(top + line.y(), top + line.y() + line.height());
                }
            }
            if (b == to)
                break;
        }
    }

    // A stretch goes to a new page when it does not fit and the page has something on it; one
    // taller than a page begins where it stands and is cut between lines.
    void place(double top, double bottom, const QTextBlockFormat& f, const Lines& lines) {
        ensurePage(f);
        if (bottom > limit_ + near && top > pageTop_ + near && bottom - top <= room(f))
            startPage(top, f);
        while (bottom > limit_ + near) {
            const double cut = lines.lowestCut(pageTop_, limit_);
            if (cut < 0)
                break;
            startPage(cut, f);
        }
        end_ = bottom;
    }

    const QTextDocument& text_;
    QAbstractTextDocumentLayout& layout_;
    const PageSetup setup_;
    const double paper_;
    std::vector<PageSlice> pages_;
    double pageTop_ = 0;
    double limit_ = 0;
    double end_ = 0;  // where the text placed so far ends
    double lead_ = 0; // the first paragraph's space before
    const QTextTable* previousTable_ = nullptr;
};

} // namespace

std::vector<PageSlice> cutPages(const QTextDocument& text, const PageSetup& setup) {
    return Cutter(text, setup).cut();
}

} // namespace rich
