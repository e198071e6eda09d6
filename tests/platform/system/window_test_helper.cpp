// A second process for the window endpoint tests.
//   serve CLASS       serve an endpoint; echo each message to the window named in wParam,
//                     with wParam = our handle; message 0x7FFF ends it
//   post CLASS N W L SIZE   post one message with SIZE pattern bytes, then end at once
//   lock NAME         take the instance lock; print "primary" or "secondary"; a primary
//                     holds it until stdin closes
#include "platform/system/endpoint.h"
#include "platform/system/single_instance.h"
#include "tests/platform/system/byte_pattern.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray& line) {
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == "serve") {
        sys::Endpoint endpoint(args[1]);
        QObject::connect(&endpoint, &sys::Endpoint::messageReceived, &app,
                         [&](int number, qint64 wParam, qint64 lParam, const QByteArray& payload) {
                             if (number == 0x7FFF)
                                 app.quit();
                             else
                                 sys::postMessage(wParam, number, endpoint.handle(), lParam,
                                                  payload);
                         });
        QTimer::singleShot(60000, &app, &QCoreApplication::quit);
        say("ready " + QByteArray::number(endpoint.handle()));
        return app.exec();
    }
    if (args.size() == 6 && args[0] == "post") {
        const bool sent = sys::postMessage(args[1], args[2].toInt(), args[3].toLongLong(),
                                           args[4].toLongLong(), bytePattern(args[5].toLongLong()));
        return sent ? 0 : 1;
    }
    if (args.size() == 2 && args[0] == "lock") {
        sys::SingleInstance lock(args[1]);
        say(lock.isPrimary() ? "primary" : "secondary");
        if (!lock.isPrimary())
            return 0;
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        return app.exec();
    }
    return 2;
}
