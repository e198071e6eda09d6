#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;

namespace db {

// Where a practice's database server is. Read by every program of the practice from the
// connection file in the root data folder; it never holds a password (the server checks
// passwords itself, with SCRAM).
struct ServerAddress {
    QString host; // a host name or address, or a folder holding the server's Unix socket
    int port = 5432;
    QString database; // the database holding the practices' schemas
    // libpq's sslmode ("disable", "prefer", "require", "verify-ca", "verify-full") and the
    // certificate authority file for the verify modes. The internet server type demands
    // "verify-full" whatever the file says.
    QString sslMode = QStringLiteral("prefer");
    QString sslRootCert;

    // libpq's keyword form, every value quoted (a value cannot add a keyword of its own).
    QString conninfo(const QString& user, const QString& password, bool internet = false) const;
};

// The server a libpq connection string (keywords or a URI) names, what it leaves out taken
// from libpq's defaults (PGHOST, PGPORT, PGDATABASE, ...; the host at least Debian's socket
// folder). user, when given, receives the role it names (empty: libpq's default). A password
// in it is not kept. PathNotFound (7008) when libpq cannot read it.
ServerAddress serverAddressOf(const QString& conninfo, QString* user = nullptr);

// The connection file "SkwServer.cfg" of a root data folder (an INI file, section [Server]:
// Host, Port, Database, SslMode, SslRootCert).
QString serverFilePath(const QString& rootFolder);
// None when the folder has no such file; FileError (PathNotFound) naming the file and the
// key when the file is there but unusable (no host or database, a port out of range).
std::optional<ServerAddress> readServerFile(const QString& rootFolder);
void writeServerFile(const QString& rootFolder, const ServerAddress& address);

// The rows of a statement. Values come back as QVariants of the column's server type:
// qlonglong (int2/4/8), double (float4/8), QString (numeric as its exact text, text,
// varchar, bpchar), bool, QDate, QTime, QDateTime (timestamp without time zone, UTC spec),
// QByteArray (bytea); SQL NULL is an invalid QVariant.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const;
    int columns() const;
    QString columnName(int column) const;
    unsigned columnType(int column) const; // the type's OID
    QVariant value(int row, int column) const;
    int rowsAffected() const;
    pg_result* handle() const { return result_; }

private:
    pg_result* result_ = nullptr;
};

// One libpq connection. Every failure becomes a db::Error with our codes: a server that
// cannot be reached PathNotFound (7008), a refused login LoginFailed (7016), a duplicate
// key KeyViolation (7106), a lock not granted within the lock timeout (lock_timeout, set
// from busyTimeout() and BusyWaitLimit) TableInUse (5036), a deadlock TableInUse, a missing
// table TableNotFound (7100), a right the server refuses RightNotGranted (7404), a
// connection lost mid-statement EngineFailure (7000) with the server's text.
class PgDb {
public:
    // Throws as above; the connection's client encoding is UTF8 and its time zone UTC.
    // With requireTls a connection that is not encrypted is refused (the internet type).
    explicit PgDb(const QString& conninfo, bool requireTls = false);
    ~PgDb();
    PgDb(const PgDb&) = delete;
    PgDb& operator=(const PgDb&) = delete;

    // One statement with parameters $1..$n, values bound (never spliced) in text form
    // (QDate ISO, QDateTime ISO with milliseconds, bool "t"/"f", QByteArray as bytea).
    PgResult exec(const QString& sql, const QVariantList& params = {}) const;
    // Statements without parameters, separated by ';' (schema set-up, scripts of ours).
    void execScript(const QString& sql) const;
    // The role this connection logged in as.
    QString user() const;
    // Advisory locks of this session: tryLock false when another session holds the key.
    bool tryAdvisoryLock(qint64 key) const;
    void advisoryUnlock(qint64 key) const;
    pg_conn* handle() const { return conn_; }
    // Non-zero while a PgSnapshot is open, the same number until this session writes: rows
    // read meanwhile may be kept instead of asked for again.
    qint64 readEpoch() const { return snapshot_ ? epoch_ : 0; }
    // The statements this session has sent, each a trip to the server.
    qint64 statements() const { return statements_; }

private:
    friend class PgTransaction;
    friend class PgSnapshot;
    [[noreturn]] void fail(pg_result* result, const QString& sql) const;
    void applyLockTimeout() const;

    pg_conn* conn_ = nullptr;
    mutable int lockTimeout_ = -1; // what the session has now, -1 unknown
    mutable int depth_ = 0;        // open transaction levels
    mutable bool snapshot_ = false;
    mutable qint64 epoch_ = 0;
    mutable qint64 statements_ = 0;
};

// BEGIN ... COMMIT (a savepoint inside an open transaction), rolled back when left by an
// exception.
class PgTransaction {
public:
    explicit PgTransaction(const PgDb& db);
    ~PgTransaction();
    void commit();

private:
    const PgDb& db_;
    bool done_ = false;
};

// A run of reads that sees one state of the whole database (a repeatable-read transaction),
// so that what it read once it may keep: a merge of many letters reads each provider and
// carrier once, not once a letter. Nothing when a transaction is open already. Committed at
// the end.
class PgSnapshot {
public:
    explicit PgSnapshot(const PgDb& db);
    ~PgSnapshot();
    PgSnapshot(const PgSnapshot&) = delete;
    PgSnapshot& operator=(const PgSnapshot&) = delete;

private:
    const PgDb& db_;
    std::unique_ptr<PgTransaction> tx_;
};

// "name" with inner quotes doubled: a name from outside never becomes SQL of its own.
QString pgQuoteIdentifier(const QString& name);
// The schema of a practice folder (and of the root's shared data): "p_" and the folder's
// name in lower case, letters, digits and '_' kept, anything else as '_' and its code.
QString practiceSchema(const QString& folderName);
// The schema of the root's shared data (the practice list, the shared dictionary).
QString sharedSchema();

} // namespace db

namespace db {

// Where the tables of a connection's path (a folder, or a dictionary file in it) are when the
// connection is of a client/server type: the root data folder holds the connection file, its
// own tables (the shared data) are in sharedSchema(), and each practice folder directly inside
// it has its schema. None when neither the folder nor its parent has the file: the tables are
// the folder's files.
struct ServerPlace {
    ServerAddress address;
    QString schema;
};
std::optional<ServerPlace> findServer(const QString& path);

} // namespace db
