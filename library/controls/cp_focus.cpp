/*
 * Posts the library's focus notification to the application object as a custom event type,
 * registered once. The event carries the control's address when focus enters and 1 when it leaves;
 * nothing is posted while no application object exists.
 */
#include "library/controls/cp_focus.h"

#include <QCoreApplication>

QEvent::Type CpFocusEvent::eventType() {
    static const auto type =
        static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + Message));
    return type;
}

CpFocusEvent::CpFocusEvent(quintptr lParam) : QEvent(eventType()), lParam_(lParam) {}

namespace {
void post(quintptr lParam) {
    if (auto* app = QCoreApplication::instance())
        QCoreApplication::postEvent(app, new CpFocusEvent(lParam)); // the queue owns it
}
} // namespace

void PostFocusEntered(const QObject* control) {
    post(reinterpret_cast<quintptr>(control));
}

void PostFocusLeft() {
    post(1);
}
