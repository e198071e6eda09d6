// The ctest fixture that starts and stops the tests' shared database server.
#include "tests/support/pg_server.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly two arguments are accepted; a bad call exits with 2, a failed start or stop with 1.
    if (args.size() != 3 ||
        (args[1] != QLatin1String("start") && args[1] != QLatin1String("stop"))) {
        std::fprintf(stderr, "usage: pg_test_server start|stop FOLDER\n");
        return 2;
    }
    try {
        if (args[1] == QLatin1String("start"))
            PgTestServer::startIn(args[2]);
        else {
            PgTestServer::stopIn(args[2]);
            // After stopping, the whole folder goes, data and certificates included, so the next
            // start begins empty.
            QDir(args[2]).removeRecursively();
        }
    } catch (const sys::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
