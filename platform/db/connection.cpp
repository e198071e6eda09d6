/*
 * Keeps a named connection to the practice data and opens its tables, either as files in a folder
 * or dictionary, or as tables of a schema on a database server. Every Connection enters itself in
 * a process-wide list under a mutex, so find() can look it up by name. The setters record path,
 * user, type and server, and those that change where the data is disconnect first. connect() then
 * chooses between the server and the local path, taking the server from the path's connection file
 * when none was set. The table methods connect lazily and branch on whether a server session
 * exists.
 */
#include "platform/db/connection.h"

#include "platform/db/dataset.h"
#include "platform/db/dictionary.h"
#include "platform/db/error.h"
#include "platform/db/file_names.h"
#include "platform/db/pg_dictionary.h"
#include "platform/db/pg_table.h"
#include "platform/db/sqlite_db.h"
#include "platform/db/table_file.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace db {
namespace {

// Held by every constructor, destructor and find() while they touch the registry.
std::mutex gMutex;
QList<Connection*>& registry() {
    // A function-local static, so it is built on first use.
    static QList<Connection*> list;
    return list;
}

} // namespace

Connection::Connection(const QString& name) : name_(name) {
    std::lock_guard guard(gMutex);
    registry() << this;
}

Connection::~Connection() {
    disconnect();
    // Datasets stay listed after disconnect closes them; clearing their back pointer keeps them
    // from reaching the destroyed connection.
    for (Dataset* d : datasets_)
        d->connection_ = nullptr;
    std::lock_guard guard(gMutex);
    registry().removeAll(this);
}

Connection* Connection::find(const QString& name) {
    std::lock_guard guard(gMutex);
    // "Owner.Name" is tried whole first, then as "Name". A name without a dot gives itself as the
    // last section, so it is simply tried twice.
    const QString last = name.section(QLatin1Char('.'), -1);
    for (const QString& wanted : {name, last})
        for (Connection* c : registry())
            if (!wanted.isEmpty() && c->name_.compare(wanted, Qt::CaseInsensitive) == 0)
                return c;
    return nullptr;
}

void Connection::setPath(const QString& path) {
    // Setting the same path again keeps the session. Either way the server is looked up again,
    // quietly.
    if (path != path_)
        disconnect();
    path_ = path;
    findServerOfPath(true);
}

void Connection::setServerType(ServerType type) {
    serverType_ = type;
    findServerOfPath(true);
}

void Connection::findServerOfPath(bool quiet) {
    // A server given through setServer is kept; only one that came from the connection file may be
    // replaced or dropped here.
    if (server_ && !foundServer_)
        return;
    std::optional<ServerPlace> place;
    // The connection file says where the tables are, whatever the type: after a move to the
    // server the table files left in the folders are no longer the practice's, and a
    // workstation still set to local would read and write a stale copy.
    if (!path_.isEmpty()) {
        try {
            place = findServer(path_);
        } catch (const Error&) {
            // An unusable connection file is reported by connect(), not by a setter.
            if (!quiet)
                throw;
        }
    }
    if (place) {
        setServer(place->address, place->schema);
        // Set after setServer, because setServer clears the flag.
        foundServer_ = true;
    } else if (foundServer_) {
        setServer(std::nullopt, {});
    }
}

void Connection::setUserName(const QString& user) {
    if (user != userName_)
        disconnect();
    userName_ = user;
}

void Connection::setPassword(const QString& password) {
    password_ = password;
}

QString Connection::connectionType() const {
    if (!connected_)
        return {};
    switch (serverType_) {
    case ServerType::Local:
        // A server-backed connection of the Local type reports itself as Remote.
        return server_ ? QStringLiteral("Remote") : QStringLiteral("Local");
    case ServerType::Internet:
        return QStringLiteral("Internet");
    default:
        return QStringLiteral("Remote");
    }
}

void Connection::setServer(const std::optional<ServerAddress>& address, const QString& schema) {
    // Servers are compared by the conninfo each builds from two empty arguments, so setting the
    // same address and schema again keeps the session.
    const bool same = address.has_value() == server_.has_value() && schema == schema_ &&
                      (!address || address->conninfo({}, {}) == server_->conninfo({}, {}));
    if (!same)
        disconnect();
    server_ = address;
    schema_ = schema;
    // Every call marks the server as set by hand; findServerOfPath sets the flag again after
    // calling this.
    foundServer_ = false;
}

const PgDb& Connection::pg() {
    connect();
    if (!pg_)
        throw Error(NotConnected, QStringLiteral("The connection has no database server"));
    return *pg_;
}

void Connection::connect() {
    if (connected_)
        return;
    // Not quiet here, so a bad connection file surfaces as this call's error.
    findServerOfPath(false);
    if (server_) {
        // Each practice has its own roles: "<schema>_<user>". Without a user libpq's
        // defaults decide.
        const bool internet = serverType_ == ServerType::Internet;
        std::unique_ptr<PgDb> pg =
            userName_.isEmpty()
                ? std::make_unique<PgDb>(server_->conninfo({}, {}, internet), internet)
                : logInAs(*server_, schema_, userName_, password_, internet);
        // A dictionary's tables are in the schema; no file need be there.
        std::unique_ptr<Dictionary> dictionary;
        // On the server, only a path ending in "add" (in any case) gets a dictionary; the file
        // itself need not exist.
        if (QFileInfo(path_).suffix().compare(QLatin1String("add"), Qt::CaseInsensitive) == 0) {
            dictionary = std::make_unique<Dictionary>(*pg, *server_, schema_, path_, internet);
            dictionary->login(userName_, password_);
        }
        // Members are assigned only after every step that can throw, so a failed connect leaves
        // the connection disconnected with nothing half set.
        pg_ = std::move(pg);
        dictionary_ = std::move(dictionary);
        resolved_ = path_;
        connected_ = true;
        return;
    }
    // existingPath yields an empty string when no such path exists.
    const QString resolved = existingPath(path_);
    if (resolved.isEmpty())
        throw FileError(PathNotFound, QStringLiteral("The path '%1' was not found").arg(path_));
    std::unique_ptr<Dictionary> dictionary;
    // A file is taken as a dictionary to log into; a folder holds free tables.
    if (QFileInfo(resolved).isFile()) {
        dictionary = std::make_unique<Dictionary>(resolved);
        dictionary->login(userName_, password_);
    }
    resolved_ = resolved;
    dictionary_ = std::move(dictionary);
    connected_ = true;
}

void Connection::disconnect() {
    if (!connected_)
        return;
    // Loops over a copy, so it is unaffected if closing a dataset changes datasets_.
    const QList<Dataset*> open = datasets_;
    for (Dataset* d : open)
        d->close();
    sql_.reset();
    heldRows_.clear();
    keptReads_.clear();
    tempTables_.clear();
    dictionary_.reset(); // before the session it reads through
    pg_.reset();
    connected_ = false;
}

QList<Dataset*> Connection::openDatasets() const {
    QList<Dataset*> open;
    for (Dataset* d : datasets_)
        if (d->active())
            open << d;
    return open;
}

QString Connection::folder() const {
    if (!connected_)
        return {};
    // With a dictionary, resolved_ is its file, so the folder is that file's directory; otherwise
    // resolved_ is the folder itself.
    return dictionary_ ? QFileInfo(resolved_).absolutePath() : resolved_;
}

QString Connection::tablePath(const QString& tableName) const {
    QString name = tableName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An absolute name skips both the dictionary and the folder.
    if (QDir::isAbsolutePath(name))
        return existingPath(tableFileName(name));
    if (dictionary_) {
        // The dictionary is asked by base name, so "data/Clients.dbf" asks for "Clients". A
        // registered path that does not exist falls back to the folder search.
        const QString registered = dictionary_->tablePath(QFileInfo(name).completeBaseName());
        if (!registered.isEmpty()) {
            const QString full = QDir(folder()).filePath(registered);
            const QString found = existingPath(full);
            if (!found.isEmpty())
                return found;
        }
    }
    return existingPath(QDir(folder()).filePath(tableFileName(name)));
}

QString Connection::newTablePath(const QString& tableName) const {
    QString name = tableName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(name))
        return tableFileName(name);
    // Relative names go into the folder in lower case; an absolute path keeps its case.
    return QDir(folder()).filePath(tableFileName(name).toLower());
}

std::unique_ptr<TableStore> Connection::openTable(const QString& name) {
    connect();
    // With a server session the name is always a table of the schema, never a local file. The row
    // locks and kept reads are passed by pointer, so every table of the session shares them.
    if (pg_)
        return std::make_unique<PgTable>(*pg_, schema_, name, &heldRows_, &keptReads_);
    const QString path = tablePath(name);
    if (path.isEmpty())
        throw FileError(TableNotFound, QStringLiteral("The table %1 does not exist").arg(name));
    return std::make_unique<TableFile>(path);
}

bool Connection::hasTable(const QString& name) {
    connect();
    if (pg_)
        return PgTable::exists(*pg_, schema_, name);
    return !tablePath(name).isEmpty();
}

void Connection::createTable(const QString& name, const FieldDefs& fields,
                             const IndexDefs& indexes) {
    // hasTable connects first, so the pg_ test below sees the live session.
    if (hasTable(name))
        throw FileError(TableExists, QStringLiteral("The table %1 already exists").arg(name));
    if (pg_)
        return PgTable::create(*pg_, schema_, name, fields, indexes);
    TableFile::create(newTablePath(name), fields, indexes);
}

const SqliteDb& Connection::sql() {
    connect();
    if (!sql_)
        sql_ = std::make_unique<SqliteDb>(QStringLiteral(":memory:"), true);
    return *sql_;
}

const FieldDefs* Connection::tempTable(const QString& name) const {
    // Names are lowered both when stored and when looked up, so "#Tmp" and "#tmp" are one table.
    const auto it = tempTables_.constFind(name.toLower());
    return it == tempTables_.cend() ? nullptr : &*it;
}

void Connection::setTempTable(const QString& name, const FieldDefs* fields) {
    if (fields)
        tempTables_.insert(name.toLower(), *fields);
    else
        tempTables_.remove(name.toLower());
}

void Connection::remember(Dataset* dataset) {
    // A dataset is listed once, however often it is remembered.
    if (!datasets_.contains(dataset))
        datasets_ << dataset;
}

void Connection::forget(Dataset* dataset) {
    datasets_.removeAll(dataset);
}

ReadSnapshot::ReadSnapshot(Connection* connection) {
    // Only a server connection gets a snapshot, and pg() connects first if needed. A null
    // connection gets none.
    if (connection && connection->remote())
        snapshot_ = std::make_unique<PgSnapshot>(connection->pg());
}

ReadSnapshot::~ReadSnapshot() = default;

} // namespace db
