#pragma once

#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// How long a statement waits for a table that another process holds before it fails with
// TableInUse; the same for every connection of the process (5 seconds unless set).
void setBusyTimeout(int milliseconds);
int busyTimeout();

// While it lives, statements of this thread wait at most that long for a busy table (never
// longer than busyTimeout()): a window that tries again on its own keeps its events flowing.
class BusyWaitLimit {
public:
    explicit BusyWaitLimit(int milliseconds);
    ~BusyWaitLimit();
    BusyWaitLimit(const BusyWaitLimit&) = delete;
    BusyWaitLimit& operator=(const BusyWaitLimit&) = delete;

private:
    int saved_;
};

// What the process has waited for busy tables since it started: how many waits began and
// their time in all (a benchmark reads it before and after an operation).
struct BusyStats {
    qint64 waits = 0;
    qint64 waitedMicroseconds = 0;
};
BusyStats busyStats();
// The wait this thread's statements may spend on a busy table now (busyTimeout, or less
// under a BusyWaitLimit); a wait that an engine spent, counted in busyStats.
int busyWaitNow();
void countBusyWait(qint64 microseconds);

// One SQLite handle: rollback journal, a bounded busy wait, our SQL functions registered.
// Failures become db::Error with the engine's codes (damaged files 7041/7074, unique
// keys 7106, a table held past the busy wait 5036, the rest 7000 with SQLite's text).
class SqliteDb {
public:
    SqliteDb() = default;
    // Opens (creating when create is set) the file; ":memory:" for a private database.
    SqliteDb(const QString& path, bool create);
    ~SqliteDb();
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;

    sqlite3* handle() const { return db_; }
    void exec(const QString& sql) const;
    int changes() const;
    [[noreturn]] void fail(int rc, const QString& context = {}) const;

    // The wait for a busy file (counted in busyStats); on the heap, so moves keep its address.
    struct BusyWait {
        std::chrono::steady_clock::time_point start;
        static int handler(void* self, int count);
    };

private:
    sqlite3* db_ = nullptr;
    QString label_; // names the file in messages: "The table ZVPAT"; empty for ":memory:"
    std::unique_ptr<BusyWait> busy_;
};

// A prepared statement with QVariant binding; values are bound, never spliced.
class Statement {
public:
    Statement(const SqliteDb& db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const QVariant& value); // 1-based
    void bind(const QString& name, const QVariant& value);
    int parameterCount() const;
    QString parameterName(int index) const;
    bool step(); // true while a row is there
    void reset();
    int columnCount() const;
    QString columnName(int i) const;
    QString columnTable(int i) const;    // the origin table, empty for expressions
    QString columnOrigin(int i) const;   // the origin column
    QString columnDatabase(int i) const; // the schema of the origin table
    QVariant column(int i) const;
    qint64 lastInsertRowId() const;
    sqlite3_stmt* handle() const { return stmt_; }

private:
    const SqliteDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT (a savepoint inside an open transaction), rolled back when
// left by an exception.
class Transaction {
public:
    explicit Transaction(const SqliteDb& db);
    ~Transaction();
    void commit();

private:
    const SqliteDb& db_;
    bool nested_;
    bool done_ = false;
};

QString quoteIdentifier(const QString& name);

// Creates a new SQLite file (under a shared lock) and fills it in one transaction; when
// filling fails the file is removed again and the error passed on.
void createDatabaseFile(const QString& path, const std::function<void(const SqliteDb&)>& fill);

} // namespace db
