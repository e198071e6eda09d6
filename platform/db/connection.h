#pragma once

#include "platform/db/field_def.h"
#include "platform/db/pg_db.h"

#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

namespace db {

class Dataset;
class Dictionary;
class SqliteDb;

// A connection to the practice data: a folder of free tables, or a data dictionary file
// "name.add" (tables registered in it, users who log in). The server types all reach the
// files directly; the type is only recorded and reported as the connection type.
class Connection {
public:
    enum class ServerType { Remote = 0, Local = 1, Internet = 2 };

    explicit Connection(const QString& name = {});
    ~Connection(); // closes its datasets and leaves them without a connection
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The component name that queries use to find the connection.
    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    // A connection by its name (case-insensitive); "Owner.Name" finds "Name". Null when none.
    static Connection* find(const QString& name);

    // A folder or a dictionary file; '\' and '/' both separate. Changing it disconnects.
    QString path() const { return path_; }
    void setPath(const QString& path);
    QString userName() const { return userName_; }
    void setUserName(const QString& user);
    void setPassword(const QString& password);
    ServerType serverType() const { return serverType_; }
    void setServerType(ServerType type) { serverType_ = type; }
    // "Local", "Remote" or "Internet" while connected, empty otherwise.
    QString connectionType() const;

    // The database server of the practice (none: the files themselves, the default) and the
    // schema of its tables. A change disconnects.
    void setServer(const std::optional<ServerAddress>& address, const QString& schema);
    bool remote() const { return server_.has_value(); }
    QString schema() const { return schema_; }
    // The session's server connection, opened by connect().
    const PgDb& pg();

    // Throws FileError PathNotFound (7008), LoginError LoginFailed (7016). On the server the
    // session logs in as the user's role; a path naming a dictionary ("name.add") opens the
    // dictionary of the schema.
    void connect();
    void disconnect(); // closes every dataset on the connection
    bool connected() const { return connected_; }
    void setConnected(bool on) { on ? connect() : disconnect(); }
    // The datasets open on the connection (a disconnect closes them).
    QList<Dataset*> openDatasets() const;

    bool isDictionary() const { return dictionary_ != nullptr; }
    Dictionary* dictionary() const { return dictionary_.get(); }
    // The folder of the tables: the path itself, or the dictionary's folder.
    QString folder() const;
    // The file of an existing table (registered in the dictionary, else found in the folder
    // case-insensitively); empty when there is none.
    QString tablePath(const QString& tableName) const;
    // Where a new table of that name goes: the folder, the file name in lower case.
    QString newTablePath(const QString& tableName) const;

    // The private SQLite database in which statements run (temporary tables live there).
    const SqliteDb& sql();
    // Temporary ("#name") tables of the connection's statements, by lower-case name.
    const FieldDefs* tempTable(const QString& name) const;
    void setTempTable(const QString& name, const FieldDefs* fields); // null removes

private:
    friend class Dataset;
    void remember(Dataset* dataset);
    void forget(Dataset* dataset);

    QString name_;
    QString path_;
    QString resolved_;
    QString userName_;
    QString password_;
    ServerType serverType_ = ServerType::Remote;
    bool connected_ = false;
    std::optional<ServerAddress> server_;
    QString schema_;
    std::unique_ptr<PgDb> pg_;
    std::unique_ptr<Dictionary> dictionary_;
    std::unique_ptr<SqliteDb> sql_;
    QList<Dataset*> datasets_;
    QMap<QString, FieldDefs> tempTables_;
};

} // namespace db
