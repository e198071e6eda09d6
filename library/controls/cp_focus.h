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

// Adds the focus notification to a control class.
template <class Base> class CpFocusPosting : public Base {
public:
    using Base::Base;

protected:
    void focusInEvent(QFocusEvent* event) override {
        Base::focusInEvent(event);
        PostFocusEntered(this);
    }
    void focusOutEvent(QFocusEvent* event) override {
        PostFocusLeft();
        Base::focusOutEvent(event);
    }
};
