#pragma once

#include "platform/db/connection.h"
#include "platform/db/dictionary.h"
#include "platform/db/pg_db.h"
#include "tests/support/db_engine.h"
#include "tests/support/pg_server.h"

#include <QRandomGenerator>
#include <QString>

// A practice for one test on either engine: its folder (a temporary one, given), and on the
// server a fresh database with a schema of its own. Roles are the server's, not the
// database's, so each schema gets a name no other test uses (not db_engine.h's one schema).
// Connections without a user (the practice's set-up, its free tables) log in with libpq's
// defaults: the server's superuser.
class EnginePractice {
public:
    EnginePractice(Engine engine, const QString& folder) : engine_(engine), folder_(folder) {
        if (engine == Engine::Local)
            return;
        PgTestServer& server = PgTestServer::instance();
        address_ = server.freshDatabase();
        qputenv("PGUSER", server.superuser().toUtf8());
        qputenv("PGPASSWORD", server.superPassword().toUtf8());
        schema_ = QStringLiteral("p_t%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    }

    Engine engine() const { return engine_; }
    bool remote() const { return engine_ == Engine::Server; }
    QString folder() const { return folder_; }
    QString schema() const { return schema_; }
    const db::ServerAddress& address() const { return address_; }

    // Points a connection at the practice (path: the folder, or a file in it).
    void attach(db::Connection& c, const QString& path = {}) const {
        c.setPath(path.isEmpty() ? folder_ : folder_ + QLatin1Char('/') + path);
        if (remote())
            c.setServer(address_, schema_);
    }
    // A session as the server's superuser, for what the practice's set-up does.
    db::PgDb super() const {
        return db::PgDb(address_.conninfo(PgTestServer::instance().superuser(),
                                          PgTestServer::instance().superPassword()));
    }
    // The dictionary "file" of the folder, read past its logins (as the superuser on the
    // server).
    std::unique_ptr<db::Dictionary> dictionary(const QString& file) {
        const QString path = folder_ + QLatin1Char('/') + file;
        if (!remote())
            return std::make_unique<db::Dictionary>(path);
        if (!session_)
            session_ = std::make_unique<db::PgDb>(address_.conninfo(
                PgTestServer::instance().superuser(), PgTestServer::instance().superPassword()));
        return std::make_unique<db::Dictionary>(*session_, address_, schema_, path);
    }
    // The server's own conninfo for a role of the practice's dictionary.
    QString conninfo(const QString& role, const QString& password) const {
        return address_.conninfo(role, password);
    }

private:
    Engine engine_;
    QString folder_;
    db::ServerAddress address_;
    QString schema_;
    std::unique_ptr<db::PgDb> session_;
};
