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
// Server: a database of its own on the tests' server and the schema of a practice folder in
// it (the connection logs in as the server's superuser).
inline void useEngine(db::Connection& connection, Engine engine,
                      const QString& practice = QStringLiteral("Practice")) {
    if (engine == Engine::Local)
        return;
    PgTestServer& server = PgTestServer::instance();
    const db::ServerAddress address = server.freshDatabase();
    const QString schema = db::practiceSchema(practice);
    db::PgDb(address.conninfo(server.superuser(), server.superPassword()))
        .exec(QStringLiteral("CREATE SCHEMA ") + db::pgQuoteIdentifier(schema));
    connection.setUserName(server.superuser());
    connection.setPassword(server.superPassword());
    connection.setServer(address, schema);
}
