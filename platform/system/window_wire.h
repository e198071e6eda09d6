#pragma once

// Inside the window endpoint layer: socket names, handles and the bytes of a message.

#include "platform/system/window_directory.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace sys::wire {

struct Message {
    int number = 0;
    qint64 wParam = 0;
    qint64 lParam = 0;
    QByteArray payload;
};

struct Socket {
    QString className;
    WindowHandle handle = 0;
    QString path;
};

// Throws WindowError unless the name is 1 to 64 letters, digits or '_'.
void checkName(const QString& name);

// The socket of a window: "<class>-<handle>" in the window folder.
QString socketPath(const QString& folder, const QString& className, WindowHandle handle);

// The sockets in the folder, oldest first; other files are left out.
QList<Socket> sockets(const QString& folder);

// A handle larger than every handle given out before in this folder.
WindowHandle nextHandle(const QString& folder);

QByteArray encode(const Message& message);

// Takes the first complete message off the front of the buffer. Sets `broken` when the bytes
// cannot be a message (the connection is then dropped).
std::optional<Message> takeMessage(QByteArray& buffer, bool& broken);

// Queues the message to the endpoint of this process listening at the socket path; false
// when no endpoint of ours listens there.
bool postLocal(const QString& socketPath, const Message& message);
bool isLocal(const QString& socketPath);

} // namespace sys::wire
