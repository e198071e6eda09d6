/*
 * Draws a ruler above an Editor's viewport and lets the user drag the current paragraph's indents
 * and tab stops, measured in points from the page's left margin. setEditor hooks repaints to the
 * editor's scroll, caret, format and zoom signals and to viewport resizes. xFor and pointsAt
 * convert between ruler pixels and points through the editor's documentToView mapping. A press
 * picks a handle or adds a tab stop, moves reapply the snapped position through apply, and release
 * applies once more and clears the drag state.
 */
#include "platform/richtext/ruler.h"

#include "platform/richtext/editor.h"
#include "platform/richtext/text_properties.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>

namespace rich {

namespace {
constexpr int rulerHeight = 24;
// A press within this many pixels of a marker grabs it.
constexpr double grabDistance = 5; // pixels
} // namespace

Ruler::Ruler(QWidget* parent) : QWidget(parent) {
    setObjectName("WPRuler");
    setMinimumHeight(rulerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize Ruler::sizeHint() const {
    return QSize(600, rulerHeight);
}

void Ruler::setEditor(Editor* editor) {
    // Drops the connections to any previous editor so it no longer repaints this ruler; on the
    // first call they are empty and disconnect does nothing.
    for (const auto& c : {caret_, format_, zoom_, scroll_})
        disconnect(c);
    if (viewport_)
        viewport_->removeEventFilter(this);
    editor_ = editor;
    viewport_ = editor ? editor->viewport() : nullptr;
    if (editor) {
        // Viewport resizes shift the page horizontally, so eventFilter repaints on them.
        viewport_->installEventFilter(this);
        scroll_ = connect(editor->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                          qOverload<>(&QWidget::update));
        caret_ = connect(editor, &Editor::caretMoved, this, qOverload<>(&QWidget::update));
        format_ = connect(editor, &Editor::formatChanged, this, qOverload<>(&QWidget::update));
        zoom_ = connect(editor, &Editor::zoomChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

void Ruler::setTabKind(QTextOption::TabType kind) {
    tabKind_ = kind;
    update();
}

QRect Ruler::tabKindBox() const {
    // An 18 by 18 pixel square at the ruler's left end showing the kind of tab stop that a click
    // will add.
    return QRect(2, 3, rulerHeight - 6, rulerHeight - 6);
}

namespace {

// The mark of a tab stop standing at x on the base line y: left "L", centre "⊥", right "⅃",
// decimal "⊥" with a dot.
void drawTabMark(QPainter& painter, QTextOption::TabType kind, double x, double y) {
    // Every mark shares a 6 pixel stem rising from the base line; the cases differ only in the
    // foot.
    painter.drawLine(QPointF(x, y - 6), QPointF(x, y));
    switch (kind) {
    case QTextOption::LeftTab:
        painter.drawLine(QPointF(x, y), QPointF(x + 5, y));
        break;
    case QTextOption::RightTab:
        painter.drawLine(QPointF(x - 5, y), QPointF(x, y));
        break;
    case QTextOption::CenterTab:
        painter.drawLine(QPointF(x - 4, y), QPointF(x + 4, y));
        break;
    case QTextOption::DelimiterTab:
        painter.drawLine(QPointF(x - 4, y), QPointF(x + 4, y));
        painter.drawRect(QRectF(x + 2, y - 4, 1, 1));
        break;
    }
}

} // namespace

// Adds the left page margin, maps that page x to viewport pixels, then shifts by the offset
// between the viewport's and the ruler's origins found through global coordinates. Without an
// editor, points pass through unchanged.
double Ruler::xFor(double points) const {
    if (!editor_)
        return points;
    const double pageX = twipsToPoints(editor_->document().pageSetup().marginLeft) + points;
    const QPointF view = editor_->documentToView(QPointF(pageX, 0));
    const QPoint global = editor_->viewport()->mapToGlobal(QPoint(0, 0));
    return view.x() + mapFromGlobal(global).x();
}

bool Ruler::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize)
        update();
    return QWidget::eventFilter(watched, event);
}

// Inverts xFor linearly from two samples: if xFor(0) is 100 and xFor(72) is 244, an inch is 144
// pixels and x = 172 gives 36 points. A zero or negative scale gives 0.
double Ruler::pointsAt(double x) const {
    const double zero = xFor(0);
    const double inch = xFor(72) - zero;
    return inch > 0 ? (x - zero) / inch * 72 : 0;
}

// Needs a non-null editor_; every caller checks first.
double Ruler::textWidth() const {
    const PageSetup p = editor_->document().pageSetup();
    return twipsToPoints(p.paperWidth - p.marginLeft - p.marginRight);
}

// Rounds to sixteenths of an inch: 10 points gives 10 / 4.5 ≈ 2.2, rounded to 2, so 9 points.
double Ruler::snap(double points) const {
    return std::round(points / 4.5) * 4.5;
}

void Ruler::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (!editor_)
        return;
    const double width = textWidth();
    // The white band spans the text width, from the left margin to the right margin.
    painter.fillRect(QRectF(QPointF(xFor(0), 3), QPointF(xFor(width), height() - 3)), Qt::white);
    painter.setPen(palette().color(QPalette::WindowText));
    QFont small = font();
    small.setPixelSize(9);
    painter.setFont(small);
    // Steps by eighths of an inch (9 points). Every eighth step is a whole inch and gets a number
    // instead of a tick; eighth 12 (108 points) is a half inch with a 5 pixel tick, quarters get 3
    // and eighths 2.
    for (int eighth = 0; eighth * 9.0 <= width; ++eighth) {
        const double x = xFor(eighth * 9.0);
        if (eighth % 8 == 0) {
            if (eighth > 0)
                painter.drawText(QRectF(x - 10, 4, 20, 10), Qt::AlignCenter,
                                 QString::number(eighth / 8));
        } else {
            const int tick = eighth % 4 == 0 ? 5 : eighth % 2 == 0 ? 3 : 2;
            painter.drawLine(QPointF(x, height() / 2.0 - tick / 2.0),
                             QPointF(x, height() / 2.0 + tick / 2.0));
        }
    }
    const QTextBlockFormat f = editor_->textCursor().blockFormat();
    painter.setBrush(palette().color(QPalette::Button));
    auto triangle = [&](double x, bool down) {
        QPainterPath path;
        const double y = down ? 0 : height();
        const double tip = down ? 6 : height() - 6;
        path.moveTo(x - 4, y);
        path.lineTo(x + 4, y);
        path.lineTo(x, tip);
        path.closeSubpath();
        painter.drawPath(path);
    };
    // The first-line marker hangs from the top at the left margin plus the first-line indent; the
    // left and right markers stand on the bottom edge.
    triangle(xFor(f.leftMargin() + firstLineIndent(f)), true);
    triangle(xFor(f.leftMargin()), false);
    triangle(xFor(width - f.rightMargin()), false);
    for (const QTextOption::Tab& tab : tabStops(f))
        drawTabMark(painter, tab.type, xFor(tab.position), height() - 3);
    const QRect box = tabKindBox();
    painter.setBrush(palette().color(QPalette::Button));
    painter.drawRect(box);
    drawTabMark(painter, tabKind_, box.center().x(), box.bottom() - 3);
}

void Ruler::mousePressEvent(QMouseEvent* event) {
    if (!editor_ || event->button() != Qt::LeftButton)
        return;
    // Each click in the box steps the kind left, centre, right, decimal, then back to left.
    if (tabKindBox().contains(event->position().toPoint())) {
        static const QTextOption::TabType order[] = {QTextOption::LeftTab, QTextOption::CenterTab,
                                                     QTextOption::RightTab,
                                                     QTextOption::DelimiterTab};
        const auto at = std::find(std::begin(order), std::end(order), tabKind_);
        setTabKind(at + 1 < std::end(order) ? *(at + 1) : order[0]);
        return;
    }
    const QTextBlockFormat f = editor_->textCursor().blockFormat();
    const double x = event->position().x();
    // Only the upper half grabs the first-line marker and only the lower half grabs the left or
    // right marker, so they can be told apart where they overlap; the checks run in that order.
    const bool upper = event->position().y() < height() / 2.0;
    dragging_ = Handle::None;
    tab_ = -1;
    const QList<QTextOption::Tab> tabs = tabStops(f);
    if (upper && std::abs(x - xFor(f.leftMargin() + firstLineIndent(f))) <= grabDistance)
        dragging_ = Handle::FirstLine;
    else if (!upper && std::abs(x - xFor(f.leftMargin())) <= grabDistance)
        dragging_ = Handle::Left;
    else if (!upper && std::abs(x - xFor(textWidth() - f.rightMargin())) <= grabDistance)
        dragging_ = Handle::Right;
    else {
        // The loop does not stop at a match, so when several stops lie within reach the last one
        // is grabbed.
        for (int i = 0; i < tabs.size(); ++i)
            if (std::abs(x - xFor(tabs[i].position)) <= grabDistance) {
                dragging_ = Handle::Tab;
                tab_ = i;
            }
    }
    if (dragging_ == Handle::None) {
        // A new tab stop of the chosen kind where the scale was clicked.
        const double at = snap(pointsAt(x));
        // A click at or beyond either edge of the text width adds nothing.
        if (at <= 0 || at >= textWidth())
            return;
        QList<QTextOption::Tab> added = tabs;
        added.append(QTextOption::Tab(
            at, tabKind_, tabKind_ == QTextOption::DelimiterTab ? QChar(u'.') : QChar()));
        std::sort(added.begin(), added.end(),
                  [](const auto& a, const auto& b) { return a.position < b.position; });
        editor_->setParagraphTabStops(added);
        // The new stop's index after sorting is found by position, so the following drag moves it;
        // if a stop already stood there, the first of the two is taken.
        tab_ = int(std::find_if(added.begin(), added.end(),
                                [&](const auto& t) { return t.position == at; }) -
                   added.begin());
        dragging_ = Handle::Tab;
        emit changed();
    }
}

void Ruler::apply(double points, bool remove) {
    QTextBlockFormat f = editor_->textCursor().blockFormat();
    QTextBlockFormat change;
    const double width = textWidth();
    switch (dragging_) {
    case Handle::FirstLine:
        // Points is where the first line starts; the format stores it relative to the left margin,
        // so with a 36 point margin a drag to 18 gives an indent of -18.
        change.setTextIndent(std::clamp(points, 0.0, width - 18) - f.leftMargin());
        break;
    case Handle::Left: {
        // Keeps at least 18 points of text between the left and right margins.
        const double left = std::clamp(points, 0.0, width - f.rightMargin() - 18);
        change.setLeftMargin(left);
        break;
    }
    case Handle::Right:
        // The right margin is measured inward from the right edge of the text width, with the same
        // 18 point gap from the left margin.
        change.setRightMargin(std::clamp(width - points, 0.0, width - f.leftMargin() - 18));
        break;
    case Handle::Tab: {
        QList<QTextOption::Tab> tabs = tabStops(f);
        if (tab_ < 0 || tab_ >= tabs.size())
            return;
        // A removed stop ends the drag so the release that follows does nothing more; a moved stop
        // is not re-sorted while dragging.
        if (remove)
            tabs.removeAt(tab_);
        else
            tabs[tab_].position = std::clamp(points, 0.0, width);
        if (remove)
            dragging_ = Handle::None;
        editor_->setParagraphTabStops(tabs);
        emit changed();
        return;
    }
    case Handle::None:
        return;
    }
    editor_->mergeBlockFormat(change);
    emit changed();
}

void Ruler::mouseMoveEvent(QMouseEvent* event) {
    if (editor_ && dragging_ != Handle::None && (event->buttons() & Qt::LeftButton))
        apply(snap(pointsAt(event->position().x())), false);
}

void Ruler::mouseReleaseEvent(QMouseEvent* event) {
    if (editor_ && dragging_ != Handle::None) {
        // Off means more than one ruler height above the top or more than two heights below it.
        const bool off =
            event->position().y() < -rulerHeight || event->position().y() > 2 * rulerHeight;
        apply(snap(pointsAt(event->position().x())), dragging_ == Handle::Tab && off);
    }
    // Cleared on every release, so a later move without a new press changes nothing.
    dragging_ = Handle::None;
    tab_ = -1;
}

} // namespace rich
