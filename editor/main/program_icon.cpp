/*
 * Draws the program icon in code and renders the same sheet at five sizes into one QIcon. The
 * sheet uses a 16-unit grid scaled by size/16: a page outline with a cut top-right corner, a
 * shaded fold triangle and three lines of writing.
 */
#include "editor/main/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A sheet with a folded corner and lines of writing, drawn at one size.
QPixmap sheet(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 16.0;
    QPainterPath page;
    page.moveTo(2.5 * s, 0.5 * s);
    page.lineTo(10 * s, 0.5 * s);
    page.lineTo(13.5 * s, 4 * s);
    page.lineTo(13.5 * s, 15.5 * s);
    page.lineTo(2.5 * s, 15.5 * s);
    page.closeSubpath();
    // The pen is at least one pixel wide, so it stays visible at size 16.
    p.setPen(QPen(QColor(0x1f, 0x3a, 0x6e), std::max(1.0, s)));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(0xc8, 0xd6, 0xee));
    p.drawPolygon(
        QPolygonF{QPointF(10 * s, 0.5 * s), QPointF(10 * s, 4 * s), QPointF(13.5 * s, 4 * s)});
    p.setPen(QPen(QColor(0x2f, 0x6f, 0xc0), std::max(1.0, s)));
    for (double y : {6.5, 9.0, 11.5})
        p.drawLine(QPointF(4.5 * s, y * s), QPointF((y > 11 ? 9 : 11.5) * s, y * s));
    return pixmap;
}

} // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(sheet(size));
    return icon;
}
