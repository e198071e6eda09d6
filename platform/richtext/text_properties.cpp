#include "platform/richtext/text_properties.h"

namespace rich {

int pointsToTwips(double points) {
    return qRound(points * 20);
}

QList<QTextOption::Tab> tabStops(const QTextBlockFormat& format) {
    QList<QTextOption::Tab> stops = format.tabPositions();
    const double lineStart = format.leftMargin() + format.textIndent();
    for (QTextOption::Tab& stop : stops)
        stop.position = formatToPoints(stop.position) + lineStart;
    return stops;
}

void setTabStops(QTextBlockFormat& format, QList<QTextOption::Tab> stops) {
    const double lineStart = format.leftMargin() + format.textIndent();
    for (QTextOption::Tab& stop : stops)
        stop.position = pointsToFormat(stop.position - lineStart);
    format.setTabPositions(stops);
}

} // namespace rich
