#pragma once

#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace wid {

// The width a window needs for its caption to show whole: a window manager cuts a caption longer
// than the title bar. Title bars commonly take a bold font and keep room for the window's icon
// and three buttons.
inline int captionWidth(const QWidget* window) {
    QFont bold = window->font();
    bold.setBold(true);
    const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + 5 * std::max(bar, 24);
}

// Sizes the window to its contents, at least as wide as its caption (within the screen).
inline void widenForCaption(QWidget* window) {
    window->adjustSize();
    int width = captionWidth(window);
    if (const QScreen* screen = window->screen())
        width = std::min(width, screen->availableGeometry().width());
    window->resize(std::max(window->width(), width), window->height());
}

} // namespace wid
