#pragma once

#include "tests/support/pg_server.h"

#include <QFile>
#include <QTemporaryDir>

// A database server of one test's own. The root folder's schema and the demo practices' schemas
// have fixed names, and roles belong to the whole server, so tests sharing the run's server
// would fight over them.
class OwnPgServer {
public:
    OwnPgServer() : dir_(QDir::tempPath() + QStringLiteral("/skwown-XXXXXX")) {
        PgTestServer::startIn(dir_.path());
        QFile state(dir_.filePath(QStringLiteral("server.ini")));
        if (!state.open(QIODevice::ReadOnly))
            throw sys::Error(QStringLiteral("No server state in %1").arg(dir_.path()));
        const QList<QByteArray> lines = state.readAll().split('\n');
        port_ = lines.value(0).toInt();
        password_ = QString::fromUtf8(lines.value(1));
    }
    ~OwnPgServer() { PgTestServer::stopIn(dir_.path()); }
    OwnPgServer(const OwnPgServer&) = delete;
    OwnPgServer& operator=(const OwnPgServer&) = delete;

    // Its Unix socket, the database "postgres", no TLS.
    db::ServerAddress address() const {
        db::ServerAddress a;
        a.host = dir_.path();
        a.port = port_;
        a.database = QStringLiteral("postgres");
        a.sslMode = QStringLiteral("disable");
        return a;
    }
    QString superuser() const { return QStringLiteral("skwtest"); }
    QString superPassword() const { return password_; }
    db::PgDb super() const { return db::PgDb(address().conninfo(superuser(), password_)); }

private:
    QTemporaryDir dir_;
    int port_ = 0;
    QString password_;
};
