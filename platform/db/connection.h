#pragma once

#include "platform/db/field_def.h"
#include "platform/db/pg_db.h"
#include "platform/db/pg_table.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace db {

class Dataset;
class Dictionary;
class SqliteDb;
class TableStore;

// A connection to the practice data: a folder of free tables, or a data dictionary file
// "name.add" (tables registered in it, users who log in); or, given a database server, the
// practice's schema there, reached as the user's own server role.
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
    void setServerType(ServerType type);
    // "Local", "Remote" or "Internet" while connected, empty otherwise.
    QString connectionType() const;

    // The practice's tables on a database server, in that schema; none (the default) for the
    // table files of the folder. Changing it disconnects. Without one set here a Remote or
    // Internet connection takes the server of the root folder's connection file (findServer)
    // when its path is in such a folder.
    void setServer(const std::optional<ServerAddress>& address, const QString& schema);
    bool remote() const { return server_.has_value(); }
    const std::optional<ServerAddress>& serverAddress() const { return server_; }
    QString schema() const { return schema_; }
    // The session on the server (connecting first); NotConnected without a server.
    const PgDb& pg();

    // Throws FileError PathNotFound (7008), LoginError LoginFailed (7016); on a server the
    // server's own errors (PathNotFound when it cannot be reached).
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

    // Opens a table by name (or a path, locally); TableNotFound when there is none.
    std::unique_ptr<TableStore> openTable(const QString& name);
    bool hasTable(const QString& name);
    // Creates a table; TableExists (nothing changed) when there is one of that name.
    void createTable(const QString& name, const FieldDefs& fields, const IndexDefs& indexes);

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
    std::unique_ptr<Dictionary> dictionary_;
    std::unique_ptr<SqliteDb> sql_;
    std::optional<ServerAddress> server_;
    QString schema_;
    bool foundServer_ = false; // server_ came from the connection file, not setServer
    void findServerOfPath(bool quiet);
    std::unique_ptr<PgDb> pg_;
    QSet<qint64> heldRows_; // the session's row locks, shared by its tables
    PgTable::KeptByTable keptReads_;
    QList<Dataset*> datasets_;
    QMap<QString, FieldDefs> tempTables_;
};

// Reads that see one state of the practice's tables: on a server a snapshot in which rows read
// once are kept rather than asked for again (PgSnapshot); nothing on the table files, where a
// read costs no trip over the network.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Connection* connection);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    std::unique_ptr<PgSnapshot> snapshot_;
};

} // namespace db
