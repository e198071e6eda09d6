/*
 * Gives each Endpoint a Unix-domain socket in the window folder that other processes connect to.
 * It also keeps a process-wide registry keyed by socket path, so senders in this process skip the
 * socket. Incoming bytes are buffered per connection and split into messages by wire::takeMessage.
 * Every message, local or remote, goes through EndpointDelivery::queue, so deliver runs later from
 * the endpoint's own event loop. The constructor registers the endpoint only after its socket is
 * renamed into place, and the destructor unregisters it before closing and unlinking.
 */
#include "platform/system/endpoint.h"

#include "platform/system/window_messages.h"
#include "platform/system/window_wire.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QPointer>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sys {

// The endpoints of this process by socket path, so that posting to one of them needs no
// socket (and cannot wait on a reader that is this very thread).
class EndpointDelivery {
public:
    // A second endpoint with the same path replaces the first in the map.
    static void add(const QString& path, Endpoint* endpoint) {
        QMutexLocker lock(&mutex());
        endpoints().insert(path, endpoint);
    }
    static void remove(const QString& path) {
        QMutexLocker lock(&mutex());
        endpoints().remove(path);
    }
    static bool contains(const QString& path) {
        QMutexLocker lock(&mutex());
        return endpoints().contains(path);
    }
    // The lookup and the queueing both run under the lock that remove also takes, so nothing is
    // queued to an endpoint after its destructor has unregistered it. Returns false when no
    // endpoint of this process holds the path.
    static bool post(const QString& path, const wire::Message& message) {
        QMutexLocker lock(&mutex());
        Endpoint* endpoint = endpoints().value(path);
        if (!endpoint)
            return false;
        queue(endpoint, message);
        return true;
    }
    // Posted messages are handled from the event loop, never inside the poster's call.
    static void queue(Endpoint* endpoint, const wire::Message& message) {
        // With the endpoint as context object, Qt runs the lambda in the endpoint's thread. The
        // message is captured by value, so the caller may reuse its buffer at once.
        QMetaObject::invokeMethod(
            endpoint,
            [endpoint, message] {
                endpoint->deliver(message.number, message.wParam, message.lParam, message.payload);
            },
            Qt::QueuedConnection);
    }

private:
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    static QHash<QString, Endpoint*>& endpoints() {
        static QHash<QString, Endpoint*> map;
        return map;
    }
};

// Consults only this process's registry and never touches a socket.
bool wire::postLocal(const QString& socketPath, const Message& message) {
    return EndpointDelivery::post(socketPath, message);
}

bool wire::isLocal(const QString& socketPath) {
    return EndpointDelivery::contains(socketPath);
}

Endpoint::Endpoint(const QString& className, QObject* parent)
    : QObject(parent), className_(className) {
    wire::checkName(className);
    const QString folder = windowFolder();
    findWindows(className); // clears away sockets of windows that died
    handle_ = wire::nextHandle(folder);
    socketPath_ = wire::socketPath(folder, className, handle_);

    // Listen under a hidden name and rename into place, so a finder never meets a socket
    // that exists but does not listen yet (and would take it for a dead one).
    const QString hidden = folder + QStringLiteral("/.new-%1").arg(handle_);
    // sun_path must also hold the terminating NUL, so an encoded path whose length reaches the
    // array size cannot be bound.
    if (QFile::encodeName(socketPath_).size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
        throw WindowError("The window folder path is too long: " + folder);
    // Clears a hidden socket left by a process that died between listen and rename, so listen does
    // not fail on an existing file.
    QLocalServer::removeServer(hidden);
    server_ = new QLocalServer(this);
    if (!server_->listen(hidden))
        throw WindowError("Cannot open the window endpoint " + className + ": " +
                          server_->errorString());
    const QByteArray from = QFile::encodeName(hidden);
    const QByteArray to = QFile::encodeName(socketPath_);
    // Mode 0600 keeps other users from connecting, and rename replaces whatever is at the final
    // path in one step. On failure the hidden socket file is unlinked before throwing.
    if (::chmod(from.constData(), 0600) != 0 || ::rename(from.constData(), to.constData()) != 0) {
        ::unlink(from.constData());
        throw WindowError("Cannot place the window endpoint " + className);
    }
    connect(server_, &QLocalServer::newConnection, this, &Endpoint::acceptConnections);
    // Registered last, so a local post can only find an endpoint whose socket is already in place.
    EndpointDelivery::add(socketPath_, this);
}

Endpoint::~Endpoint() {
    // Unregistered first, so no new local posts are queued while the socket is torn down.
    EndpointDelivery::remove(socketPath_);
    server_->close();
    ::unlink(QFile::encodeName(socketPath_).constData());
}

void Endpoint::acceptConnections() {
    // Drains every pending connection, because one newConnection signal may stand for several.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // With this as context, the handlers are dropped with the endpoint. The socket pointer
        // also keys its buffer in pending_.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // Reads whatever arrived with the disconnect before the buffer is dropped. deleteLater
            // keeps the socket alive until this handler returns.
            readFrom(socket);
            pending_.remove(socket);
            socket->deleteLater();
        });
        // Bytes may be waiting before readyRead was connected, so a new socket is read once
        // straight away.
        readFrom(socket);
    }
}

void Endpoint::readFrom(QLocalSocket* socket) {
    // After abort the socket is closed, so later signals for it do nothing here.
    if (!socket->isOpen())
        return;
    // operator[] makes an empty buffer the first time a socket is seen. A partial message stays in
    // it until more bytes arrive.
    QByteArray& buffer = pending_[socket];
    buffer.append(socket->readAll());
    bool broken = false;
    // Messages are queued, not delivered directly, so handlers run after this read has finished
    // and in arrival order. When takeMessage sets broken, the rest of the stream is discarded and
    // the connection cut.
    while (const auto message = wire::takeMessage(buffer, broken))
        EndpointDelivery::queue(this, *message);
    if (broken) {
        buffer.clear();
        socket->abort();
    }
}

void Endpoint::deliver(int number, qint64 wParam, qint64 lParam, const QByteArray& payload) {
    switch (number) {
    case WM_SYS_RESTORE:
        emit restoreRequested();
        break;
    case WM_SYS_BRINGTOTOP:
        emit bringToTopRequested();
        break;
    case WM_SYS_FOREGROUND:
        emit foregroundRequested();
        break;
    default:
        emit messageReceived(number, wParam, lParam, payload);
    }
}

} // namespace sys
