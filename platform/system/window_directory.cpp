/*
 * Finds and messages window endpoints, each a local socket listed in the user's private window
 * folder. Lookups walk wire::sockets in the order it returns, filter by class name ignoring case,
 * and probe each socket, removing any that refuse connections. deliver first offers a message to
 * an endpoint of this process through wire::postLocal; otherwise it connects, writes the encoded
 * message and waits until all of it is written. The restore, raise and foreground requests are
 * plain posts of their message numbers with zero parameters.
 */
#include "platform/system/window_directory.h"

#include "platform/system/window_messages.h"
#include "platform/system/window_wire.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

constexpr int kConnectMsecs = 2000;
constexpr int kWriteMsecs = 10000;

// Connects to a window's socket. A socket nobody listens on is a window that died without
// closing it: it is removed.
bool connectTo(QLocalSocket& socket, const QString& path) {
    socket.connectToServer(path);
    if (socket.waitForConnected(kConnectMsecs))
        return true;
    // A refused connection means the socket file exists but nothing listens, and unlinking it lets
    // later scans skip it. A timeout leaves the file in place.
    if (socket.error() == QLocalSocket::ConnectionRefusedError)
        ::unlink(QFile::encodeName(path).constData());
    return false;
}

bool isLive(const wire::Socket& window) {
    // Endpoints of this process count as live without a probe; any other is live when a connection
    // succeeds, and that connection is dropped at once.
    if (wire::isLocal(window.path))
        return true;
    QLocalSocket probe;
    if (!connectTo(probe, window.path))
        return false;
    probe.disconnectFromServer();
    return true;
}

bool deliver(const wire::Socket& window, const wire::Message& message) {
    if (wire::postLocal(window.path, message))
        return true;
    QLocalSocket socket;
    if (!connectTo(socket, window.path))
        return false;
    const QByteArray bytes = wire::encode(message);
    // A short write counts as failure. The loop then flushes what the socket still buffers,
    // allowing kWriteMsecs for each wait.
    if (socket.write(bytes) != bytes.size())
        return false;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kWriteMsecs))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

bool post(WindowHandle target, int number) {
    return postMessage(target, number, 0, 0);
}

} // namespace

QString windowFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR unset and effective uid 1000, the folder is /tmp/scrivora-windows-1000.
    const QString folder = runtime.isEmpty()
                               ? QStringLiteral("/tmp/scrivora-windows-%1").arg(::geteuid())
                               : runtime + QStringLiteral("/scrivora-windows");
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is accepted so an existing folder is reused, but it must then pass the owner, type
    // and mode checks below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw WindowError("Cannot create the window folder " + folder + ": " +
                          QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    // lstat is used rather than stat, so a symlink in place of the folder fails the S_ISDIR test
    // instead of being followed.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw WindowError("The window folder " + folder + " is not a folder of this user");
    // Any group or other permission bit is cleared, and a chmod failure throws.
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        throw WindowError("Cannot make the window folder " + folder + " private");
    return folder;
}

QList<WindowHandle> findWindows(const QString& className) {
    if (!className.isEmpty())
        wire::checkName(className);
    QList<WindowHandle> live;
    for (const wire::Socket& window : wire::sockets(windowFolder())) {
        if (!className.isEmpty() && window.className.compare(className, Qt::CaseInsensitive) != 0)
            continue;
        if (isLive(window))
            live.append(window.handle);
    }
    return live;
}

std::optional<WindowHandle> findWindow(const QString& className) {
    wire::checkName(className);
    // Unlike findWindows, this stops at the first live match, so later sockets are neither probed
    // nor cleaned up.
    for (const wire::Socket& window : wire::sockets(windowFolder())) {
        if (window.className.compare(className, Qt::CaseInsensitive) == 0 && isLive(window))
            return window.handle;
    }
    return std::nullopt;
}

bool windowExists(const QString& className) {
    return findWindow(className).has_value();
}

std::optional<WindowHandle> waitForWindow(const QString& className, int msecs) {
    // A negative msecs never expires, so the loop waits until a window appears. With msecs 0 it
    // checks once and returns.
    const QDeadlineTimer deadline(msecs);
    for (;;) {
        if (const auto handle = findWindow(className))
            return handle;
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(20);
    }
}

bool postMessage(WindowHandle target, int number, qint64 wParam, qint64 lParam,
                 const QByteArray& payload) {
    const wire::Message message{number, wParam, lParam, payload};
    // A handle lookup ignores the class. The result is false when no listed socket has the handle
    // or its delivery fails.
    for (const wire::Socket& window : wire::sockets(windowFolder())) {
        if (window.handle == target)
            return deliver(window, message);
    }
    return false;
}

bool postMessage(const QString& className, int number, qint64 wParam, qint64 lParam,
                 const QByteArray& payload) {
    wire::checkName(className);
    const wire::Message message{number, wParam, lParam, payload};
    // The oldest window that still takes the message.
    for (const wire::Socket& window : wire::sockets(windowFolder())) {
        // When delivery to a window fails, the next window of the class is tried.
        if (window.className.compare(className, Qt::CaseInsensitive) == 0 &&
            deliver(window, message))
            return true;
    }
    return false;
}

int sendToAll(const QString& className, int number, qint64 wParam, qint64 lParam,
              const QByteArray& payload, WindowHandle except) {
    if (!className.isEmpty())
        wire::checkName(className);
    const wire::Message message{number, wParam, lParam, payload};
    int count = 0;
    // Only successful deliveries are counted. The default except of 0 excludes nothing, since 0 is
    // never a handle.
    for (const wire::Socket& window : wire::sockets(windowFolder())) {
        if (window.handle == except ||
            (!className.isEmpty() && window.className.compare(className, Qt::CaseInsensitive) != 0))
            continue;
        if (deliver(window, message))
            ++count;
    }
    return count;
}

bool restoreWindow(WindowHandle target) {
    return post(target, WM_SYS_RESTORE);
}

bool bringWindowToTop(WindowHandle target) {
    return post(target, WM_SYS_BRINGTOTOP);
}

bool setForegroundWindow(WindowHandle target) {
    return post(target, WM_SYS_FOREGROUND);
}

} // namespace sys
