/*
 * Adapts a QWidget to the PlacementWindow interface, translating between Qt's window-state flags
 * and the three placement states, and between the widget's position and size and a rectangle. The
 * widget is held through a QPointer, so every method first checks for deletion. A deleted widget
 * gives a neutral answer (normal state, empty rectangle or caption, empty screen size) or no
 * action.
 */
#include "library/util/widget_placement_window.h"

#include <QGuiApplication>
#include <QScreen>

WidgetPlacementWindow::WidgetPlacementWindow(QWidget* widget, const QString& className)
    : widget_(widget), className_(className) {
    if (className_.isEmpty() && widget)
        className_ = QString::fromLatin1(widget->metaObject()->className()).section("::", -1);
}

bool WidgetPlacementWindow::windowExists() const {
    return !widget_.isNull();
}

QString WidgetPlacementWindow::className() const {
    return className_;
}

QString WidgetPlacementWindow::caption() const {
    return widget_ ? widget_->windowTitle() : QString();
}

PlacementWindow::State WidgetPlacementWindow::windowState() const {
    if (!widget_)
        return State::Normal;
    const Qt::WindowStates states = widget_->windowState();
    if (states & Qt::WindowMinimized)
        return State::Minimized;
    // Full screen counts as maximized, since the placement record has only three states.
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return State::Maximized;
    return State::Normal;
}

void WidgetPlacementWindow::setWindowState(State state) {
    if (!widget_)
        return;
    // Only the minimized, maximized and full-screen bits are cleared, so other state flags survive
    // the change.
    Qt::WindowStates states = widget_->windowState() &
                              ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (state == State::Minimized)
        states |= Qt::WindowMinimized;
    else if (state == State::Maximized)
        states |= Qt::WindowMaximized;
    widget_->setWindowState(states);
}

QRect WidgetPlacementWindow::geometry() const {
    // Built from pos() and size(), which setGeometry sets back through move() and resize().
    return widget_ ? QRect(widget_->pos(), widget_->size()) : QRect();
}

void WidgetPlacementWindow::setGeometry(const QRect& rect) {
    if (!widget_)
        return;
    widget_->move(rect.topLeft());
    widget_->resize(rect.size());
}

PlacementWindow::Placement WidgetPlacementWindow::placement() const {
    Placement p;
    p.show = windowState();
    p.normal = geometry();
    // While minimized or maximized, the current geometry is not the normal one, so normalGeometry
    // is used whenever Qt reports a valid one.
    if (widget_ && p.show != State::Normal && widget_->normalGeometry().isValid())
        p.normal = QRect(widget_->normalGeometry().topLeft(), widget_->normalGeometry().size());
    return p;
}

void WidgetPlacementWindow::setPlacement(const Placement& placement) {
    if (!widget_)
        return;
    // The rectangle belongs to the normal state; the shown state goes on top of it.
    setWindowState(State::Normal);
    setGeometry(placement.normal);
    setWindowState(placement.show);
}

QSize WidgetPlacementWindow::screenSize() const {
    QScreen* screen = widget_ ? widget_->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, an empty size comes back.
    return screen ? screen->size() : QSize();
}
