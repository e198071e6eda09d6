#include "platform/widgets/guarded_application.h"

#include "platform/system/error.h"
#include "platform/widgets/message_dlg.h"

#include <QDebug>
#include <exception>
#include <utility>

namespace wid {

namespace {

GuardedApplication::Observer& observerSlot() {
    static GuardedApplication::Observer observer;
    return observer;
}

} // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

GuardedApplication::Observer GuardedApplication::setObserver(Observer observer) {
    return std::exchange(observerSlot(), std::move(observer));
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        report(sys::messageOf(error));
    } catch (...) {
        report(QStringLiteral("An unexpected error occurred."));
    }
    return false;
}

void GuardedApplication::report(const QString& text) {
    qWarning().noquote() << "Error caught at event dispatch:" << text;
    if (const Observer& observer = observerSlot())
        observer(text);
    // The box comes up once control is back in the event loop: the failed handler may have
    // been painting or in the middle of a layout. While one box is open, an error that
    // repeats (a timer, a repaint) is only logged instead of stacking boxes.
    if (showing_)
        return;
    showing_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            showError(text);
            showing_ = false;
        },
        Qt::QueuedConnection);
}

} // namespace wid
