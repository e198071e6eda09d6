/*
 * Wraps the SQLite C API for the db layer. SqliteDb owns one connection and turns each failing
 * result code into the db error types. Statement prepares, binds and steps SQL against a borrowed
 * SqliteDb, and Transaction brackets work in BEGIN IMMEDIATE/COMMIT, or in a savepoint when a
 * transaction is already open. Busy locks go through a counted handler whose limit is the
 * process-wide timeout, lowered per thread while a BusyWaitLimit lives. Statement and Transaction
 * hold references, so the SqliteDb must outlive them.
 */
#include "platform/db/sqlite_db.h"

#include "platform/db/error.h"
#include "platform/db/file_lock.h"
#include "platform/db/sql_functions.h"
#include "platform/system/group_files.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <thread>
#include <utility>

namespace db {
namespace {

// Milliseconds, read by every connection of every thread, hence atomic; setBusyTimeout clamps it
// to zero or more.
std::atomic<int> gBusyTimeout{5000};
std::atomic<qint64> gWaits{0};
std::atomic<qint64> gWaitedMicroseconds{0};
// Per thread, so a BusyWaitLimit on one thread never shortens another thread's waits.
thread_local int tWaitLimit = -1; // none

// The smaller of the two limits: with the global 5000 and a thread limit of 200 the result is 200,
// while a thread limit of 8000 still gives 5000.
int waitLimit() {
    const int global = gBusyTimeout;
    return tWaitLimit < 0 ? global : qMin(global, tWaitLimit);
}

// Names the file in TableInUse messages: "x/zvpat.adt" gives "The table ZVPAT", "x/b.db" gives
// "The file b.db", and an in-memory database gets an empty label.
QString labelOf(const QString& path) {
    if (path == QLatin1String(":memory:"))
        return {};
    const QFileInfo info(path);
    if (info.suffix().compare(QLatin1String("adt"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("The table ") + info.completeBaseName().toUpper();
    return QStringLiteral("The file ") + info.fileName();
}

} // namespace

void setBusyTimeout(int milliseconds) {
    gBusyTimeout = qMax(0, milliseconds);
}

int busyTimeout() {
    return gBusyTimeout;
}

// Keeps the thread's previous limit so that nested limits unwind in reverse order; a negative
// argument becomes zero, which makes the handler give up at its first call.
BusyWaitLimit::BusyWaitLimit(int milliseconds) : saved_(tWaitLimit) {
    tWaitLimit = qMax(0, milliseconds);
}

BusyWaitLimit::~BusyWaitLimit() {
    tWaitLimit = saved_;
}

int busyWaitNow() {
    return waitLimit();
}

// Adds one wait and its time to the same counters the SQLite handler fills, for waits spent
// outside that handler.
void countBusyWait(qint64 microseconds) {
    ++gWaits;
    gWaitedMicroseconds += microseconds;
}

BusyStats busyStats() {
    return {gWaits.load(), gWaitedMicroseconds.load()};
}

// SQLite's own busy timeout, but counted: short sleeps first, so that a lock held for a
// moment costs a moment, then steadier ones until the process-wide limit.
int SqliteDb::BusyWait::handler(void* self, int count) {
    // SQLite passes how often the handler has already run for this lock, so count 0 starts a new
    // wait: its start time is taken and the wait is counted once.
    auto* wait = static_cast<BusyWait*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) {
        wait->start = now;
        ++gWaits;
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - wait->start).count();
    const int limit = waitLimit();
    // Returning 0 makes SQLite give up with SQLITE_BUSY, which fail turns into TableInUse.
    if (waited >= limit)
        return 0;
    static const int steps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    // count 0 sleeps 1 ms, count 3 sleeps 10 ms, and count 11 and every later call sleeps 100 ms.
    const int step = steps[qMin<std::size_t>(std::size_t(count), std::size(steps) - 1)];
    // Never past the limit: with a limit of 200 and 150 ms waited, a 100 ms step sleeps only 50.
    const auto sleep = std::chrono::milliseconds(qMin<qint64>(step, limit - waited));
    std::this_thread::sleep_for(sleep);
    // Measures the real sleep, which may run longer than requested.
    gWaitedMicroseconds += std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - now)
                               .count();
    return 1;
}

// NOMUTEX lets SQLite skip its own connection locking, so one SqliteDb must not be used from two
// threads at once.
SqliteDb::SqliteDb(const QString& path, bool create) {
    const int flags =
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const QByteArray name =
        path == QLatin1String(":memory:") ? QByteArray(":memory:") : QFile::encodeName(path);
    const int rc = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails; that handle carries the
        // message and must still be closed.
        const QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
        sqlite3_close(db_);
        db_ = nullptr;
        throw FileError(EngineFailure, QStringLiteral("Cannot open %1: %2").arg(path, msg));
    }
    // Extended codes give fail more detail; it masks them down to the primary code.
    sqlite3_extended_result_codes(db_, 1);
    label_ = labelOf(path);
    // The handler keeps this raw pointer, so the BusyWait lives on the heap, where a move of the
    // SqliteDb leaves its address unchanged.
    busy_ = std::make_unique<BusyWait>();
    sqlite3_busy_handler(db_, &BusyWait::handler, busy_.get());
    registerSqlFunctions(db_);
    // A rollback journal, never WAL: files may lie on a network share.
    if (name != ":memory:")
        sqlite3_exec(db_, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
}

SqliteDb::~SqliteDb() {
    if (db_)
        sqlite3_close_v2(db_);
}

// The source is left with a null handle, so its destructor closes nothing.
SqliteDb::SqliteDb(SqliteDb&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), label_(std::move(other.label_)),
      busy_(std::move(other.busy_)) {}

// The handle held so far is closed before the other's is taken over; moving an object into itself
// does nothing.
SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
    if (this != &other) {
        if (db_)
            sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
        label_ = std::move(other.label_);
        busy_ = std::move(other.busy_);
    }
    return *this;
}

// Runs every statement in sql; the returned message is freed unread because fail reads the same
// text through sqlite3_errmsg.
void SqliteDb::exec(const QString& sql) const {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        fail(rc);
}

int SqliteDb::changes() const {
    return sqlite3_changes(db_);
}

// Masking with 0xff maps any extended code to its primary one, so every kind of constraint failure
// becomes KeyViolation.
void SqliteDb::fail(int rc, const QString& context) const {
    const QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
    const QString text = context.isEmpty() ? msg : context + QLatin1String(": ") + msg;
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
        throw FileError(NotATableFile,
                        QStringLiteral("The file is not a table file (%1)").arg(text));
    case SQLITE_CORRUPT:
        throw FileError(DamagedFile, QStringLiteral("The file is damaged (%1)").arg(text));
    case SQLITE_CONSTRAINT:
        throw DataError(KeyViolation, QStringLiteral("Key violation (%1)").arg(text));
    case SQLITE_BUSY:
        throw LockError(TableInUse, tableInUseText(label_));
    default:
        throw Error(EngineFailure, text);
    }
}

Statement::Statement(const SqliteDb& db, const QString& sql) : db_(db) {
    const QByteArray utf8 = sql.toUtf8();
    // The byte length is passed so SQLite need not scan for the end; only the first statement in
    // sql is compiled.
    const int rc =
        sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        db.fail(rc);
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

// Every integer type is bound as 64-bit, and any type not listed is bound as its toString text in
// UTF-8; SQLITE_TRANSIENT makes SQLite copy the temporary byte arrays before they go out of scope.
void Statement::bind(int index, const QVariant& value) {
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt_, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::Long:
            rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt_, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(stmt_, index, b.constData(), sqlite3_uint64(b.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray s = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt_, index, s.constData(), sqlite3_uint64(s.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        }
    }
    if (rc != SQLITE_OK)
        db_.fail(rc);
}

// The name must carry its prefix as written in the SQL, such as ":id"; a name the statement lacks
// is ignored, not an error.
void Statement::bind(const QString& name, const QVariant& value) {
    const int index = sqlite3_bind_parameter_index(stmt_, name.toUtf8().constData());
    if (index > 0)
        bind(index, value);
}

int Statement::parameterCount() const {
    return sqlite3_bind_parameter_count(stmt_);
}

QString Statement::parameterName(int index) const {
    return QString::fromUtf8(sqlite3_bind_parameter_name(stmt_, index));
}

// Any code other than ROW or DONE throws through fail.
bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    db_.fail(rc);
}

// Clearing the bindings as well means the next run starts with every parameter NULL.
void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

QString Statement::columnName(int i) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}

QString Statement::columnTable(int i) const {
    return QString::fromUtf8(sqlite3_column_table_name(stmt_, i));
}

QString Statement::columnOrigin(int i) const {
    return QString::fromUtf8(sqlite3_column_origin_name(stmt_, i));
}

QString Statement::columnDatabase(int i) const {
    return QString::fromUtf8(sqlite3_column_database_name(stmt_, i));
}

// SQL NULL yields an invalid QVariant; text is read using its byte count.
QVariant Statement::column(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(stmt_, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, i);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
                                 sqlite3_column_bytes(stmt_, i));
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(stmt_, i);
        return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt_, i));
    }
    default:
        return {};
    }
}

qint64 Statement::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_.handle());
}

// Autocommit is off only while a transaction is open, which makes this step nested. BEGIN
// IMMEDIATE takes the write lock at once, so a busy file fails here rather than at a later write.
Transaction::Transaction(const SqliteDb& db)
    : db_(db), nested_(sqlite3_get_autocommit(db.handle()) == 0) {
    // Inside a caller's batch the step is a savepoint of that transaction.
    db_.exec(nested_ ? QStringLiteral("SAVEPOINT step") : QStringLiteral("BEGIN IMMEDIATE"));
}

// Errors are ignored, because a destructor must not throw. ROLLBACK TO followed by RELEASE undoes
// the step and drops the savepoint while the outer transaction stays open.
Transaction::~Transaction() {
    if (done_)
        return;
    if (nested_)
        sqlite3_exec(db_.handle(), "ROLLBACK TO step; RELEASE step", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// done_ is set only after the statement succeeds, so a failed commit is still rolled back by the
// destructor.
void Transaction::commit() {
    db_.exec(nested_ ? QStringLiteral("RELEASE step") : QStringLiteral("COMMIT"));
    done_ = true;
}

// For example, a"b becomes "a""b".
QString quoteIdentifier(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The group file is created before SQLite opens it, and the FileLock is held until the function
// returns. In the handler the Transaction has already rolled back; replacing db closes the handle
// before the file is removed.
void createDatabaseFile(const QString& path, const std::function<void(const SqliteDb&)>& fill) {
    // SQLite would make it 0644 less the umask, and its journals take the mode of the table.
    sys::createGroupFile(path);
    FileLock lock(path);
    SqliteDb db(path, true);
    try {
        Transaction t(db);
        fill(db);
        t.commit();
    } catch (...) {
        db = SqliteDb();
        QFile::remove(path);
        throw;
    }
}

} // namespace db
