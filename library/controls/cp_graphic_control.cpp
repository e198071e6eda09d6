/*
 * Base for opaque controls that paint a background, a frame chosen by the border style and their
 * own content, all through one routine. PaintAll fills the window colour, draws the frame on the
 * full rectangle, then calls the subclass's Paint. paintEvent and Snapshot both call PaintAll, so
 * the screen and the image show the same picture.
 */
#include "library/controls/cp_graphic_control.h"

#include <QImage>
#include <QPainter>

TCpGraphicControl::TCpGraphicControl(QWidget* parent) : QWidget(parent) {
    // With an opaque paint event Qt does not clear the background first; PaintAll fills the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCpGraphicControl::SetBorderStyle(TCPBorderStyle style) {
    if (style == borderStyle_)
        return;
    borderStyle_ = style;
    update();
}

// Matches the rings PaintBorder draws: one for Single and Status, two for Raised, Lowered and
// Group. Horizontal and Vertical fall to 2 for their two lines.
int TCpGraphicControl::BorderWidth() const {
    switch (borderStyle_) {
    case TCPBorderStyle::CPbsNone:
        return 0;
    case TCPBorderStyle::CPbsSingle:
    case TCPBorderStyle::CPbsStatus:
        return 1;
    default:
        return 2;
    }
}

namespace {

// One ring of a 3D frame: top and left in one colour, bottom and right in the other; the
// rectangle shrinks by one for the next ring.
void frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    // An empty rectangle draws nothing and is not shrunk, so any later rings draw nothing either.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(bottomRight);
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    r.adjust(1, 1, -1, -1);
}

} // namespace

void TCpGraphicControl::PaintBorder(QPainter& p, QRect r) {
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const QColor highlight = pal.color(QPalette::Light);
    const QColor shadow = pal.color(QPalette::Dark);
    const QColor black = Qt::black;
    switch (borderStyle_) {
    case TCPBorderStyle::CPbsNone:
        break;
    case TCPBorderStyle::CPbsSingle:
        frame3D(p, r, pal.color(QPalette::WindowText), pal.color(QPalette::WindowText));
        break;
    case TCPBorderStyle::CPbsRaised:
        frame3D(p, r, face, black);
        frame3D(p, r, highlight, shadow);
        break;
    case TCPBorderStyle::CPbsLowered:
        frame3D(p, r, shadow, highlight);
        frame3D(p, r, black, face);
        break;
    case TCPBorderStyle::CPbsStatus:
        frame3D(p, r, shadow, highlight);
        break;
    case TCPBorderStyle::CPbsGroup:
        frame3D(p, r, shadow, highlight);
        frame3D(p, r, highlight, shadow);
        break;
    case TCPBorderStyle::CPbsHorizontal:
        p.setPen(shadow);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.setPen(highlight);
        p.drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
        break;
    case TCPBorderStyle::CPbsVertical:
        p.setPen(shadow);
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(highlight);
        p.drawLine(r.left() + 1, r.top(), r.left() + 1, r.bottom());
        break;
    }
}

void TCpGraphicControl::PaintAll(QPainter& painter) {
    painter.fillRect(rect(), palette().color(QPalette::Window));
    PaintBorder(painter, rect());
    Paint(painter);
}

QImage TCpGraphicControl::Snapshot() {
    // RGB32 has no alpha channel; the full fill in PaintAll covers every pixel, so nothing is left
    // undefined.
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    PaintAll(painter);
    return image;
}

void TCpGraphicControl::paintEvent(QPaintEvent*) {
    // Qt's backing store already buffers the widget, so this draws without flicker.
    QPainter painter(this);
    PaintAll(painter);
}
