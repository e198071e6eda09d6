/*
 * Prepares a root folder held on a database server for workstations. Prepare connects through
 * libpq's defaults and runs the shared-data scripts when the server has no dictionary. It then
 * makes the practice list and the logged-in users table when they are absent. Last, in one
 * transaction, it creates the workstations' role when missing and grants it schema usage, row
 * rights on those two tables and use of their rowid sequences. BuildAs sets PGUSER so that those
 * defaults log in as the building role.
 */
#include "library/data/server_root.h"

#include "library/data/cp_data_module.h"
#include "library/data/logged_in_users.h"
#include "library/data/shared_data_scripts.h"
#include "platform/db/connection.h"
#include "platform/db/dictionary.h"
#include "platform/db/error.h"
#include "platform/db/pg_db.h"
#include "platform/db/pg_table.h"
#include "platform/db/query.h"

namespace server_root {

namespace {

const QString kPracticeList = QStringLiteral("Zvdblist.ADT");
const QString kLoggedIn = QStringLiteral("zvusr.adt");

} // namespace

QString WorkstationsRole() {
    return QStringLiteral("skw_workstations");
}

void BuildAs(const QString& conninfo) {
    QString user;
    // serverAddressOf fills user from the conninfo; with no user named, PGUSER is left as it was.
    db::serverAddressOf(conninfo, &user);
    if (!user.isEmpty())
        qputenv("PGUSER", user.toUtf8());
}

void Prepare(const QString& root) {
    db::Connection connection;
    connection.setServerType(db::Connection::ServerType::Remote);
    connection.setPath(root);
    // A root path that does not lead to a database server is refused before any connection is
    // tried.
    if (!connection.remote())
        throw db::Error(db::DataUnavailable,
                        QStringLiteral("%1 has no database server").arg(root));
    connection.connect();
    if (!db::Dictionary::onServer(connection)) {
        // What the editor's first start would make.
        db::Connection setup;
        setup.setServerType(db::Connection::ServerType::Remote);
        db::Query query(&setup);
        int step = 0;
        try {
            TcpDataModule::MakeSharedData(
                setup, query, root,
                {shared_data::DatabaseScript(), shared_data::SettingsScript(),
                 shared_data::TablesScript(), shared_data::UsersScript(),
                 shared_data::RightsScript(false)},
                &step);
        } catch (const db::LoginError& e) {
            // The scripts run as the shared data's own administrator: a server that lets its
            // roles in only by the operating system's user name (peer) refuses it.
            throw db::LoginError(e.code(),
                                 e.text() + QStringLiteral(" - the database server must let the "
                                                           "practices' roles log in with their "
                                                           "passwords (scram-sha-256 in "
                                                           "pg_hba.conf)"));
        }
        // Closes only the script query's statement; the setup connection object goes away at the
        // end of this block.
        query.closeStatement();
    }
    if (!connection.hasTable(kPracticeList))
        TcpDataModule::MakePracticeList(connection);
    CreateLoggedInTable(root, kLoggedIn, connection);

    const db::PgDb& pg = connection.pg();
    // Identifiers are quoted because they are spliced into the SQL, while the role lookup binds
    // the name as $1.
    const QString role = db::pgQuoteIdentifier(WorkstationsRole());
    const QString schema = db::pgQuoteIdentifier(connection.schema());
    db::PgTransaction transaction(pg);
    // The role is created only when absent, since CREATE ROLE on an existing role fails and would
    // abort the transaction.
    if (pg.exec(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = $1"), {WorkstationsRole()})
            .rows() == 0)
        pg.exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role));
    pg.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, role));
    for (const QString& name : {kPracticeList, kLoggedIn}) {
        const QString table =
            schema + QLatin1Char('.') + db::pgQuoteIdentifier(db::PgTable::serverName(name));
        pg.exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2").arg(table, role));
        const QVariant sequence =
            pg.exec(QStringLiteral("SELECT pg_get_serial_sequence($1, 'rowid')"), {table})
                .value(0, 0);
        if (!sequence.isNull())
            pg.exec(QStringLiteral("GRANT USAGE ON SEQUENCE %1 TO %2")
                        .arg(sequence.toString(), role));
    }
    transaction.commit();
}

} // namespace server_root
