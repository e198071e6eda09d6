#pragma once

#include <QRect>
#include <QSize>
#include <QString>

// What the window placement routines need of a window.
class PlacementWindow {
public:
    enum class State { Normal, Minimized, Maximized };

    // The system's placement record: the state the window is shown in and the rectangle it has
    // when normal (left, top, width, height).
    struct Placement {
        State show = State::Normal;
        QRect normal;
    };

    virtual ~PlacementWindow() = default;

    // False before the window has been created (and while it is being loaded).
    virtual bool windowExists() const = 0;
    virtual QString className() const = 0;
    virtual QString caption() const = 0;

    virtual State windowState() const = 0;
    virtual void setWindowState(State state) = 0;
    // The window's position and size as it stands.
    virtual QRect geometry() const = 0;
    virtual void setGeometry(const QRect& rect) = 0;

    virtual Placement placement() const = 0;
    virtual void setPlacement(const Placement& placement) = 0;

    // Size of the screen the window is on.
    virtual QSize screenSize() const = 0;
};
