/*
 * Draws one page of a document at a time, scaled, inside a scroll area. scale() turns the zoom
 * mode into pixels per point, and both updateScrollBars and paintEvent depend on it. A change of
 * zoom, document or viewport size must therefore update the scroll bars before the next paint.
 * Page keys go through setCurrentPage, which clamps the page and signals only a real change.
 */
#include "platform/richtext/preview_view.h"

#include "platform/richtext/document.h"
#include "platform/richtext/page_layout.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace rich {

namespace {
constexpr int margin = 8; // pixels around the page
}

PreviewView::PreviewView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Dark);
}

void PreviewView::setDocument(const Document* document) {
    doc_ = document;
    page_ = 0;
    updateScrollBars();
    viewport()->update();
    emit currentPageChanged(page_);
}

int PreviewView::pageCount() const {
    return doc_ ? doc_->pageCount() : 0;
}

void PreviewView::setCurrentPage(int page) {
    // With no document or no pages the range is [0, 0], so page 0 stays current.
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (page == page_)
        return;
    page_ = page;
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit currentPageChanged(page_);
}

void PreviewView::setZoomMode(ZoomMode mode) {
    mode_ = mode;
    updateScrollBars();
    viewport()->update();
}

void PreviewView::setZoomPercent(int percent) {
    percent_ = std::clamp(percent, 10, 500);
    setZoomMode(ZoomMode::Percent);
}

double PreviewView::scale() const {
    // Real size is the logical dpi over 72 points an inch; at 96 dpi that is 1.333 pixels a point.
    const double real = logicalDpiY() / 72.0;
    if (!doc_)
        return real;
    const QSizeF page = PageLayout(*doc_).pageRect().size();
    // The fit leaves the margin on each side and never fits to less than 10 pixels, so a tiny
    // viewport still gives a positive scale.
    const double fitWidth = std::max(10, viewport()->width() - 2 * margin) / page.width();
    const double fitHeight = std::max(10, viewport()->height() - 2 * margin) / page.height();
    switch (mode_) {
    case ZoomMode::FullPage:
        return std::min(fitWidth, fitHeight);
    case ZoomMode::PageWidth:
        return fitWidth;
    case ZoomMode::Percent:
        break;
    }
    return real * percent_ / 100.0;
}

// In the fitting modes, a fit of 2 pixels a point on a 96 dpi screen reports 150.
double PreviewView::zoomPercent() const {
    return scale() / (logicalDpiY() / 72.0) * 100.0;
}

void PreviewView::updateScrollBars() {
    if (!doc_) {
        horizontalScrollBar()->setRange(0, 0);
        verticalScrollBar()->setRange(0, 0);
        return;
    }
    // The range is how far the page and its margins overhang the viewport; a page that fits gives
    // 0.
    const QSizeF page = PageLayout(*doc_).pageRect().size() * scale();
    horizontalScrollBar()->setRange(
        0, std::max(0, int(page.width()) + 2 * margin - viewport()->width()));
    verticalScrollBar()->setRange(
        0, std::max(0, int(page.height()) + 2 * margin - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
}

void PreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    if (!doc_)
        return;
    const PageLayout layout(*doc_);
    const double s = scale();
    const QSizeF page = layout.pageRect().size() * s;
    // The page is centred when it is smaller than the viewport; otherwise it sits at the margin,
    // less the scroll offset.
    const double x = std::max<double>(margin, (viewport()->width() - page.width()) / 2) -
                     horizontalScrollBar()->value();
    const double y = std::max<double>(margin, (viewport()->height() - page.height()) / 2) -
                     verticalScrollBar()->value();
    painter.translate(x, y);
    painter.scale(s, s);
    // The page is clamped to the last one, as the document may have fewer pages than when it was
    // chosen.
    layout.paintPage(painter, std::min(page_, layout.pageCount() - 1));
    // A zero-width pen draws a one-pixel frame at any scale.
    painter.setPen(QPen(Qt::black, 0));
    painter.drawRect(layout.pageRect());
}

void PreviewView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void PreviewView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageDown:
        setCurrentPage(page_ + 1);
        break;
    case Qt::Key_PageUp:
        setCurrentPage(page_ - 1);
        break;
    case Qt::Key_Home:
        setCurrentPage(0);
        break;
    case Qt::Key_End:
        setCurrentPage(pageCount() - 1);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace rich
