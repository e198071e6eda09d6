#pragma once

#include "library/util/placement_window.h"

#include <QPointer>
#include <QWidget>

// A top-level QWidget as seen by the window placement routines. The class name defaults to the
// widget's C++ class without namespace; windows whose remembered name differs pass it.
// setPlacement does not show a hidden window: its state applies when the caller shows it.
class WidgetPlacementWindow : public PlacementWindow {
public:
    explicit WidgetPlacementWindow(QWidget* widget, const QString& className = QString());

    bool windowExists() const override;
    QString className() const override;
    QString caption() const override;
    State windowState() const override;
    void setWindowState(State state) override;
    QRect geometry() const override;
    void setGeometry(const QRect& rect) override;
    Placement placement() const override;
    void setPlacement(const Placement& placement) override;
    QSize screenSize() const override;

private:
    QPointer<QWidget> widget_;
    QString className_;
};
