/*
 * Carries numbered window messages between forms as posted Qt events, and lets the base form
 * answer the data-change message by posting a child-update message to the newest subwindow of its
 * MDI area. typeFor maps each message number to one event type for the whole process, so senders
 * and event() compare types without sharing anything else.
 */
#include "library/forms/cp_form.h"

#include "platform/system/window_messages.h"

#include <QCoreApplication>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>

CpMessageEvent::CpMessageEvent(int number, qint64 wParam, qint64 lParam)
    : QEvent(typeFor(number)), number_(number), wParam_(wParam), lParam_(lParam) {}

QEvent::Type CpMessageEvent::typeFor(int number) {
    static QHash<int, QEvent::Type> types;
    auto it = types.find(number);
    if (it == types.end())
        it = types.insert(number, static_cast<QEvent::Type>(QEvent::registerEventType()));
    return it.value();
}

TcpForm::TcpForm(QWidget* owner, const QString& tableName)
    : QDialog(owner), tableName_(tableName) {}

void TcpForm::CpDataUpdated(qint64 lParam) {
    const auto* area = findChild<QMdiArea*>();
    if (!area)
        return;
    const QList<QMdiSubWindow*> children = area->subWindowList(QMdiArea::CreationOrder);
    if (children.isEmpty())
        return;
    QWidget* last = children.last()->widget() ? children.last()->widget() : children.last();
    QCoreApplication::postEvent(last, new CpMessageEvent(sys::WM_CPCHILDUPDATE, 0, lParam));
}

bool TcpForm::event(QEvent* event) {
    if (event->type() == CpMessageEvent::typeFor(sys::WM_CPDATAUPDATED)) {
        CpDataUpdated(static_cast<CpMessageEvent*>(event)->lParam());
        return true;
    }
    return QDialog::event(event);
}
