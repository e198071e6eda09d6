#pragma once

#include "platform/db/pg_db.h"

#include <QString>

// A throwaway PostgreSQL server for the tests of one process: initdb into a temporary
// folder, pg_ctl on a Unix socket in that folder and a free port, SCRAM passwords for every
// role. initdb refuses root, so under root the server runs as the postgres system user.
// Started on first use, stopped (and its folder removed) when the process ends.
class PgTestServer {
public:
    // Starts the server once; a test fails (ADD_FAILURE and a thrown sys::Error) when it
    // cannot start, it is never skipped in silence.
    static PgTestServer& instance();

    // host = the socket folder, port, database = "postgres", sslMode "disable".
    db::ServerAddress address() const;
    // The superuser (may create roles and databases) and its password.
    QString superuser() const;
    QString superPassword() const;
    QString superConninfo(const QString& database = QStringLiteral("postgres")) const;
    // A new empty database of its own for one test (unique within the server's life); an
    // address naming it.
    db::ServerAddress freshDatabase();
    // Stops and starts the server again (the socket and port stay the same).
    void restart();

private:
    PgTestServer();
    ~PgTestServer();
    struct Impl;
    Impl* d_;
};
