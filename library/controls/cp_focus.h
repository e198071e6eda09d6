#pragma once

#include "platform/system/window_messages.h"

#include <QEvent>
#include <QFocusEvent>
#include <QtGlobal>

class QObject;

// The focus notification: the library's controls post it to the application object when they
// gain the focus (lParam = the control) and lose it (lParam = 1). Nothing in the programs acts
// on it; it is there for a host that watches the application.
class CpFocusEvent : public QEvent {
public:
    static constexpr int Message = sys::WM_CPFOCUS;
    static QEvent::Type eventType();

    explicit CpFocusEvent(quintptr lParam);
    quintptr lParam() const { return lParam_; }

private:
    quintptr lParam_;
};

void PostFocusEntered(const QObject* control);
void PostFocusLeft();

// Tells the focus changes that enter or leave a control from those of its window: focus that
// goes to another window or a pop-up comes back to the same control, and is neither.
class FocusTracker {
public:
    // True when the control is entered (not merely given the focus back).
    bool entered() {
        if (inside_)
            return false;
        inside_ = true;
        return true;
    }
    // True when the control is left for another control of its window.
    bool left(const QFocusEvent* event) {
        if (event->reason() == Qt::ActiveWindowFocusReason ||
            event->reason() == Qt::PopupFocusReason)
            return false;
        inside_ = false;
        return true;
    }

private:
    bool inside_ = false;
};

// Adds the focus notification to a control class.
template <class Base> class CpFocusPosting : public Base {
public:
    using Base::Base;

protected:
    void focusInEvent(QFocusEvent* event) override {
        Base::focusInEvent(event);
        if (focus_.entered())
            PostFocusEntered(this);
    }
    void focusOutEvent(QFocusEvent* event) override {
        if (focus_.left(event))
            PostFocusLeft();
        Base::focusOutEvent(event);
    }

private:
    FocusTracker focus_;
};
