#pragma once

#include "platform/db/connection.h"
#include "platform/db/pg_db.h"
#include "tests/support/pg_server.h"
#include "tests/support/table_holder.h"

#include <QProcess>
#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

// The engines a database test runs on: the folder's table files, or the database server.
enum class Engine { Local, Server };

inline std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Local ? "Local" : "Server";
}

// The schema the tests' practice has on the server.
inline QString testSchema() {
    return QStringLiteral("p_test");
}

// Puts a connection on an engine: the folder's table files, or a fresh database of the tests'
// server with the practice's schema in it. A connection without a user logs in with libpq's
// defaults, here the server's superuser (child processes inherit them).
inline void useEngine(db::Connection& connection, Engine engine, const QString& folder) {
    connection.setPath(folder);
    if (engine == Engine::Local)
        return;
    PgTestServer& server = PgTestServer::instance();
    qputenv("PGUSER", server.superuser().toUtf8());
    qputenv("PGPASSWORD", server.superPassword().toUtf8());
    connection.setServer(server.freshDatabase(), testSchema());
}

// The words that hand a connection's engine to another process (table_editor's last ones).
inline QStringList engineArguments(const db::Connection& connection) {
    if (!connection.remote())
        return {};
    const db::ServerAddress a = *connection.serverAddress();
    return {a.host, QString::number(a.port), a.database, connection.schema()};
}

// Runs a statement with an outside tool, the sqlite3 shell on a table file or psql on the
// server; "{t}" in the text stands for the table's rows. The output, rows on lines, values
// separated by '|'.
inline QString rawSql(const db::Connection& connection, const QString& table, QString sql) {
    QProcess p;
    if (connection.remote()) {
        const db::ServerAddress a = *connection.serverAddress();
        sql.replace(QStringLiteral("{t}"), db::pgQuoteIdentifier(connection.schema()) +
                                               QLatin1Char('.') +
                                               db::pgQuoteIdentifier(table.toLower()));
        p.start(QStringLiteral("psql"),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"),
                 QStringLiteral("-h"), a.host, QStringLiteral("-p"), QString::number(a.port),
                 QStringLiteral("-d"), a.database, QStringLiteral("-c"), sql});
    } else {
        sql.replace(QStringLiteral("{t}"), QStringLiteral("data"));
        p.start(QStringLiteral("sqlite3"),
                {QDir(connection.path()).filePath(table.toLower() + QStringLiteral(".adt")), sql});
    }
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Another workstation holding a whole table: on the server a session of its own inside a
// transaction that locks the table, released by release(), destruction or (when given) after
// releaseAfterSeconds.
class ServerTableHolder {
public:
    ServerTableHolder(const db::Connection& connection, const QString& table,
                      double releaseAfterSeconds = 0) {
        const db::ServerAddress a = *connection.serverAddress();
        db_ = std::make_unique<db::PgDb>(a.conninfo({}, {}));
        db_->execScript(QStringLiteral("BEGIN; LOCK TABLE %1.%2 IN ACCESS EXCLUSIVE MODE")
                            .arg(db::pgQuoteIdentifier(connection.schema()),
                                 db::pgQuoteIdentifier(table.toLower())));
        held_ = true;
        if (releaseAfterSeconds > 0)
            timer_ = std::thread([this, releaseAfterSeconds] {
                std::this_thread::sleep_for(std::chrono::duration<double>(releaseAfterSeconds));
                release();
            });
    }
    ~ServerTableHolder() {
        if (timer_.joinable())
            timer_.join();
        release();
    }
    ServerTableHolder(const ServerTableHolder&) = delete;
    ServerTableHolder& operator=(const ServerTableHolder&) = delete;

    bool held() const { return held_; }
    void release() {
        if (held_.exchange(false))
            db_->execScript(QStringLiteral("COMMIT"));
    }

private:
    std::unique_ptr<db::PgDb> db_;
    std::atomic<bool> held_{false};
    std::thread timer_;
};

// Whichever holder the connection's engine needs.
class AnyTableHolder {
public:
    AnyTableHolder(const db::Connection& connection, const QString& table,
                   double releaseAfterSeconds = 0) {
        if (connection.remote())
            server_ = std::make_unique<ServerTableHolder>(connection, table, releaseAfterSeconds);
        else
            local_ = std::make_unique<TableHolder>(
                QDir(connection.path()).filePath(table.toLower() + QStringLiteral(".adt")),
                releaseAfterSeconds);
    }
    bool held() const { return server_ ? server_->held() : local_->held(); }

private:
    std::unique_ptr<TableHolder> local_;
    std::unique_ptr<ServerTableHolder> server_;
};
