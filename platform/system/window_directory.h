#pragma once

#include "platform/system/error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace sys {

// Names one live window endpoint of the user's session. Handles grow with each endpoint made,
// so a smaller handle is an older window; 0 is never a handle.
using WindowHandle = qint64;

class WindowError : public Error {
public:
    using Error::Error;
};

// The user's private folder of window endpoints: "scrivora-windows" in $XDG_RUNTIME_DIR, or
// "/tmp/scrivora-windows-<uid>" when that is unset. Made with mode 0700 when missing; throws
// WindowError when it cannot be made or belongs to someone else or is open to others.
QString windowFolder();

// A class name is letters, digits and '_' (1 to 64 of them); anything else throws WindowError.
// Class names compare case-insensitively.

// Live windows of the class, oldest first; an empty class name lists every window. Sockets
// nobody listens on any more are removed on the way.
QList<WindowHandle> findWindows(const QString& className);
std::optional<WindowHandle> findWindow(const QString& className);
bool windowExists(const QString& className);

// Polls findWindow every few milliseconds until a window of the class appears or msecs pass.
std::optional<WindowHandle> waitForWindow(const QString& className, int msecs);

// Posts a message: true once it is handed to the receiving endpoint's socket (or, for an
// endpoint of this process, queued to it). Never waits for the message to be handled.
// A class name posts to the oldest window of that class.
bool postMessage(WindowHandle target, int number, qint64 wParam, qint64 lParam,
                 const QByteArray& payload = {});
bool postMessage(const QString& className, int number, qint64 wParam, qint64 lParam,
                 const QByteArray& payload = {});

// Posts to every window of the class (every window when the class name is empty) but
// `except`; returns how many received it.
int sendToAll(const QString& className, int number, qint64 wParam, qint64 lParam,
              const QByteArray& payload = {}, WindowHandle except = 0);

// The requests of a second start: restore when minimised, raise, make foreground.
bool restoreWindow(WindowHandle target);
bool bringWindowToTop(WindowHandle target);
bool setForegroundWindow(WindowHandle target);

} // namespace sys
