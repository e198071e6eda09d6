#pragma once

#include "platform/db/connection.h"
#include "platform/db/pg_db.h"
#include "tests/support/pg_server.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

// The two engines the database tests run on from one table of cases:
//   INSTANTIATE_TEST_SUITE_P(Engines, X, ::testing::Values(Engine::Local, Engine::Server),
//                            engineName);
enum class Engine { Local, Server };

inline void PrintTo(Engine engine, std::ostream* os) {
    *os << (engine == Engine::Local ? "Local" : "Server");
}

inline std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Local ? "Local" : "Server";
}

// Points the connection at the engine. Local: the folder's table files, as it is already.
// Server: a database of its own on the tests' server, a practice's schema in it, and a user
// of that practice whose server role may do anything there.
inline void useEngine(db::Connection& connection, Engine engine) {
    if (engine == Engine::Local)
        return;
    PgTestServer& server = PgTestServer::instance();
    const db::ServerAddress address = server.freshDatabase();
    // Roles belong to the whole server: a practice of its own for each test.
    const QString schema = db::practiceSchema(address.database);
    const QString user = QStringLiteral("Tester");
    const QString role = schema + QLatin1Char('_') + user.toLower();
    db::PgDb admin(address.conninfo(server.superuser(), server.superPassword()));
    const QString password = QStringLiteral("Tester-Secret-1");
    admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN SUPERUSER PASSWORD '%2'")
                   .arg(db::pgQuoteIdentifier(role), password));
    admin.exec(QStringLiteral("CREATE SCHEMA %1 AUTHORIZATION %2")
                   .arg(db::pgQuoteIdentifier(schema), db::pgQuoteIdentifier(role)));
    connection.setUserName(user);
    connection.setPassword(password);
    connection.setServer(address, schema);
}
