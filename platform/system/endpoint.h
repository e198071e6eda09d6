#pragma once

#include "platform/system/window_directory.h"

#include <QHash>
#include <QObject>

class QLocalServer;
class QLocalSocket;

namespace sys {

// A window's mailbox: other programs of the user (and this one) find it by its class name
// ("TformSKWMain", "TMainForm", ...) and post messages to it. Messages arrive on the thread
// that owns the endpoint, through its event loop, in the order each sender posted them.
// Several endpoints of one class may live at once, in one or several processes.
class Endpoint : public QObject {
    Q_OBJECT

public:
    // Starts listening at once; throws WindowError when the class name is not valid or the
    // endpoint cannot be made.
    explicit Endpoint(const QString& className, QObject* parent = nullptr);
    ~Endpoint() override;

    QString className() const { return className_; }
    WindowHandle handle() const { return handle_; }

signals:
    // Every message but the three window requests below.
    void messageReceived(int number, qint64 wParam, qint64 lParam, const QByteArray& payload);
    void restoreRequested();
    void bringToTopRequested();
    void foregroundRequested();

private:
    friend class EndpointDelivery;
    void deliver(int number, qint64 wParam, qint64 lParam, const QByteArray& payload);
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    QString className_;
    WindowHandle handle_ = 0;
    QString socketPath_;
    QLocalServer* server_ = nullptr;
    QHash<QLocalSocket*, QByteArray> pending_;
};

} // namespace sys
