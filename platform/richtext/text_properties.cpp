#include "platform/richtext/text_properties.h"

#include <QTextCursor>
#include <algorithm>
#include <cmath>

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

} // namespace

int pointsToTwips(double points) {
    return qRound(points * 20);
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
    const bool listHang = first < 0 && format.objectIndex() >= 0;
    setFirstLineIndent(format, listHang ? 0 : first);
    if (listHang)
        format.setProperty(prop::FirstLineIndent, first);
    const double lineStart = left + format.textIndent();

    QList<QTextOption::Tab> layout = stops;
    std::stable_sort(layout.begin(), layout.end(),
                     [](const auto& a, const auto& b) { return a.position < b.position; });
    bool added = false;
    if (first < 0 && !listHang && std::none_of(layout.begin(), layout.end(), [&](const auto& t) {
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
