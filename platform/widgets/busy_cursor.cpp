/*
 * Pushes the wait override cursor for the object's lifetime and pops it on destruction.
 */
#include "platform/widgets/busy_cursor.h"

#include <QApplication>

namespace wid {

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace wid
