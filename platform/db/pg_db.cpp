/*
 * Wraps libpq for the client/server database. It reads a root data folder's connection file into a
 * ServerAddress, builds a quoted keyword connection string from it, and opens a PgDb that sends
 * statements with bound parameters and maps server failures to db::Error kinds by SQLSTATE.
 * PgResult owns each PGresult and turns its text values into QVariants by column type OID.
 * PgTransaction and PgSnapshot share the PgDb's mutable depth_, snapshot_ and epoch_ state, so
 * nested transactions become savepoints and a repeatable-read snapshot gets an epoch that changes
 * whenever the session writes. findServer and practiceSchema map a folder path to the server and
 * schema holding its tables.
 */
#include "platform/db/pg_db.h"

#include "platform/db/error.h"
#include "platform/db/sqlite_db.h"
#include "platform/system/ini_file.h"
#include "platform/system/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <atomic>
#include <libpq-fe.h>
#include <string>
#include <vector>

namespace db {
namespace {

// Unique in the process: what was kept in one session's snapshot never passes for another's.
qint64 nextEpoch() {
    // A process-wide counter starting at 0, so the first epoch is 1 and readEpoch() can keep 0 for
    // no snapshot; the atomic increment means two sessions on different threads never draw the
    // same number.
    static std::atomic<qint64> last{0};
    return ++last;
}

// The file name looked for in a root data folder, and the one INI section that holds all of its
// keys.
const QString kServerFile = QStringLiteral("SkwServer.cfg");
const QString kSection = QStringLiteral("Server");

// A libpq keyword value in single quotes, quotes and backslashes escaped.
QString quoted(const QString& value) {
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again: a\b'c becomes 'a\\b\'c'.
    QString out = value;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Prefers the result's primary message, then the connection's last error trimmed of surrounding
// whitespace, then a fixed text, so every thrown error carries a non-empty reason.
QString messageOf(const PGresult* result, PGconn* conn) {
    QString text =
        result ? QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : QString();
    if (text.isEmpty())
        text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("The database server gave no reason");
    return text;
}

// OIDs of the built-in types (fixed in the server's catalogue).
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
};

// Converts one value from the server's text output format using the length PQgetlength gave, so
// the text need not end in a terminator. fromRawData wraps the result's memory without copying,
// and every branch builds the returned value from it.
QVariant fromText(Oid type, const char* text, int length) {
    const QByteArray bytes = QByteArray::fromRawData(text, length);
    switch (type) {
    case kBool:
        // Booleans arrive as "t" or "f"; any other text, including an empty value, reads as false.
        return QVariant(length > 0 && text[0] == 't');
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        // All integer types widen to qlonglong; text that does not parse gives 0.
        return QVariant(bytes.toLongLong());
    case kFloat4:
    case kFloat8:
        return QVariant(bytes.toDouble());
    // mid(2) drops the two-character "\x" prefix before the hex digits are decoded.
    case kBytea:
        // The server sends bytea in hex: "\x4142".
        return QVariant(QByteArray::fromHex(bytes.mid(2)));
    case kDate:
        return QVariant(QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case kTime:
        return QVariant(QTime::fromString(QString::fromLatin1(bytes), Qt::ISODateWithMs));
    case kTimestamp:
    case kTimestampTz: {
        // The session's time zone is UTC: "2026-12-13 17:40:01.123456[+00]".
        QString s = QString::fromLatin1(bytes);
        // Only timestamptz carries the "+00" suffix; once it is chopped and the space becomes 'T',
        // the text is plain ISO.
        if (type == kTimestampTz && s.endsWith(QLatin1String("+00")))
            s.chop(3);
        s.replace(QLatin1Char(' '), QLatin1Char('T'));
        QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        // When the millisecond form does not parse the text, the plain ISO form is tried before
        // giving up with an invalid QDateTime.
        if (!dt.isValid())
            dt = QDateTime::fromString(s, Qt::ISODate);
        // The parsed text has no zone, so the UTC spec is set explicitly to match the session's
        // TimeZone=UTC from conninfo().
        dt.setTimeSpec(Qt::UTC);
        return QVariant(dt);
    }
    default:
        // Any other type, numeric included, comes back as its exact UTF-8 text.
        return QVariant(QString::fromUtf8(bytes));
    }
}

// A parameter in libpq's text form (bytea in binary form: no escaping to get wrong).
struct Param {
    // The value's bytes as sent to libpq; not used when null is set.
    QByteArray bytes;
    bool null = false;
    // Selects libpq's format code 1 for this parameter; only QByteArray values set it.
    bool binary = false;
};

Param toParam(const QVariant& value) {
    Param p;
    // An invalid QVariant and a null one of any type both go to the server as SQL NULL, which exec
    // passes on as a null value pointer.
    if (!value.isValid() || value.isNull()) {
        p.null = true;
        return p;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        // The same "t"/"f" form that fromText reads back.
        p.bytes = value.toBool() ? "t" : "f";
        break;
    case QMetaType::Double:
        // 17 significant digits are enough for the server to read back exactly the same double.
        p.bytes = QByteArray::number(value.toDouble(), 'g', 17);
        break;
    case QMetaType::QDate:
        p.bytes = value.toDate().toString(Qt::ISODate).toLatin1();
        break;
    case QMetaType::QTime:
        p.bytes = value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
        break;
    case QMetaType::QDateTime:
        // Formatted in the QDateTime's own time spec with no conversion, so the wall-clock fields
        // are sent as they are, milliseconds always included.
        p.bytes = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
        break;
    case QMetaType::QByteArray:
        p.bytes = value.toByteArray();
        p.binary = true;
        break;
    default:
        // Every other type, integers included, is sent as its QVariant string in UTF-8, and the
        // server parses it against the type it infers for the parameter.
        p.bytes = value.toString().toUtf8();
        break;
    }
    return p;
}

// Substring match on the server's text, ignoring case, for refusals that libpq's password flags do
// not report; a message containing any one mark counts.
bool isLoginRefusal(const QString& text) {
    static const char* const marks[] = {"password authentication failed", "no password supplied",
                                        "does not exist", "pg_hba.conf", "authentication failed"};
    for (const char* m : marks)
        if (text.contains(QLatin1String(m), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- address and its file

QString ServerAddress::conninfo(const QString& user, const QString& password, bool internet) const {
    // Each non-empty value becomes key='value', and the parts are joined by spaces. An empty host,
    // database, user, password or sslRootCert is left out, so libpq uses its own default. For
    // example, host db1, port 5432 and user p_main_admin give host='db1' port='5432' ...
    // user='p_main_admin' ....
    QStringList parts;
    const auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            parts << QLatin1String(key) + QLatin1Char('=') + quoted(value);
    };
    add("host", host);
    add("port", QString::number(port));
    add("dbname", database);
    add("user", user);
    add("password", password);
    // The internet type overrides whatever sslMode the file set.
    add("sslmode", internet ? QStringLiteral("verify-full") : sslMode);
    add("sslrootcert", sslRootCert);
    add("connect_timeout", QStringLiteral("10"));
    add("client_encoding", QStringLiteral("UTF8"));
    // Fixes the session's zone, so fromText and toParam can treat every timestamp as UTC.
    add("options", QStringLiteral("-c TimeZone=UTC"));
    return parts.join(QLatin1Char(' '));
}

QString serverFilePath(const QString& rootFolder) {
    return QDir(rootFolder).filePath(kServerFile);
}

// Returns nullopt only when the file is absent. Once the file exists, any unusable key throws, so
// a broken file is never taken for a folder without a server.
std::optional<ServerAddress> readServerFile(const QString& rootFolder) {
    const QString path = serverFilePath(rootFolder);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const sys::IniFile ini(path);
    const auto bad = [&](const char* key) {
        return FileError(PathNotFound,
                         QStringLiteral("The connection file %1 lacks a usable %2")
                             .arg(QDir::toNativeSeparators(path), QLatin1String(key)));
    };
    ServerAddress a;
    a.host = ini.readString(kSection, QStringLiteral("Host")).trimmed();
    if (a.host.isEmpty())
        throw bad("Host");
    bool ok = false;
    // A missing Port falls back to 5432; text that is not a number, or lies outside 1..65535,
    // throws.
    const QString port = ini.readString(kSection, QStringLiteral("Port"), QStringLiteral("5432"));
    a.port = port.trimmed().toInt(&ok);
    if (!ok || a.port < 1 || a.port > 65535)
        throw bad("Port");
    a.database = ini.readString(kSection, QStringLiteral("Database")).trimmed();
    if (a.database.isEmpty())
        throw bad("Database");
    // The default passed is the struct's own "prefer", so a missing key keeps it; the value is
    // compared case-sensitively against libpq's six modes.
    a.sslMode = ini.readString(kSection, QStringLiteral("SslMode"), a.sslMode).trimmed();
    static const QStringList modes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                                      QStringLiteral("prefer"),    QStringLiteral("require"),
                                      QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    if (!modes.contains(a.sslMode))
        throw bad("SslMode");
    // SslRootCert is optional and may stay empty.
    a.sslRootCert = ini.readString(kSection, QStringLiteral("SslRootCert")).trimmed();
    return a;
}

void writeServerFile(const QString& rootFolder, const ServerAddress& address) {
    sys::IniFile ini(serverFilePath(rootFolder));
    ini.writeString(kSection, QStringLiteral("Host"), address.host);
    ini.writeInteger(kSection, QStringLiteral("Port"), address.port);
    ini.writeString(kSection, QStringLiteral("Database"), address.database);
    ini.writeString(kSection, QStringLiteral("SslMode"), address.sslMode);
    // An empty certificate path removes any key left from an earlier write, instead of writing an
    // empty value.
    if (address.sslRootCert.isEmpty())
        ini.deleteKey(kSection, QStringLiteral("SslRootCert"));
    else
        ini.writeString(kSection, QStringLiteral("SslRootCert"), address.sslRootCert);
    // Nothing reaches the disk before save().
    ini.save();
}

// ---------------------------------------------------------------- results

PgResult::PgResult(pg_result* result) : result_(result) {}

// A PgResult owns its PGresult alone: copying is deleted and a move leaves the source null, so
// each result is cleared once.
PgResult::~PgResult() {
    if (result_)
        PQclear(result_);
}

PgResult::PgResult(PgResult&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}

// Clears the result already held before taking the other one; the self check stops a self-move
// from clearing the result it would then keep.
PgResult& PgResult::operator=(PgResult&& other) noexcept {
    if (this != &other) {
        if (result_)
            PQclear(result_);
        result_ = std::exchange(other.result_, nullptr);
    }
    return *this;
}

// A default or moved-from PgResult reports zero rows and columns, so a loop over it does nothing.
int PgResult::rows() const {
    return result_ ? PQntuples(result_) : 0;
}

int PgResult::columns() const {
    return result_ ? PQnfields(result_) : 0;
}

// Unlike rows() and columns(), these accessors check neither result_ nor the indexes, so callers
// keep row and column within rows() and columns().
QString PgResult::columnName(int column) const {
    return QString::fromUtf8(PQfname(result_, column));
}

unsigned PgResult::columnType(int column) const {
    return PQftype(result_, column);
}

// A NULL cell gives an invalid QVariant; any other cell is converted according to its column's
// type OID.
QVariant PgResult::value(int row, int column) const {
    if (PQgetisnull(result_, row, column))
        return {};
    return fromText(PQftype(result_, column), PQgetvalue(result_, row, column),
                    PQgetlength(result_, row, column));
}

// PQcmdTuples gives the count as text, which is empty for statements that report none; toInt turns
// that into 0.
int PgResult::rowsAffected() const {
    return result_ ? QByteArray(PQcmdTuples(result_)).toInt() : 0;
}

// ---------------------------------------------------------------- connection

PgDb::PgDb(const QString& conninfo, bool requireTls) {
    // PQconnectdb blocks until the connection succeeds or fails; the connect_timeout in conninfo()
    // bounds the wait.
    conn_ = PQconnectdb(conninfo.toUtf8().constData());
    if (!conn_)
        throw Error(EngineFailure, QStringLiteral("Out of memory for the database connection"));
    // The message and the password flags are read before PQfinish, because they live in the
    // connection object.
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString text = messageOf(nullptr, conn_);
        const bool askedPassword =
            PQconnectionNeedsPassword(conn_) || PQconnectionUsedPassword(conn_);
        PQfinish(conn_);
        conn_ = nullptr;
        // If a password was asked for or used, or the text looks like a login refusal, a
        // LoginError is thrown; any other failure counts as an unreachable server.
        if (askedPassword || isLoginRefusal(text))
            throw LoginError(
                LoginFailed,
                QStringLiteral("The database server refused the login (%1)").arg(text));
        throw FileError(PathNotFound,
                        QStringLiteral("The database server cannot be reached (%1)").arg(text));
    }
    // The server's notices ("already exists, skipping") are no news to the user.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    // The destructor does not run when a constructor throws, so the connection is finished here
    // before throwing. A server that accepted an unencrypted connection is dropped only after the
    // login has succeeded.
    if (requireTls && !PQsslInUse(conn_)) {
        PQfinish(conn_);
        conn_ = nullptr;
        throw FileError(PathNotFound, QStringLiteral("The database server does not encrypt the "
                                                     "connection: an internet connection is "
                                                     "refused without it"));
    }
}

PgDb::~PgDb() {
    if (conn_)
        PQfinish(conn_);
}

// Always throws, and clears the result first so no path keeps it. The error kind is chosen by
// SQLSTATE, most specific first. A null result leaves state empty, so only the connection-status
// check or the final EngineFailure can match.
void PgDb::fail(pg_result* result, const QString& sql) const {
    const QString state =
        result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    const QString text = messageOf(result, conn_);
    if (result)
        PQclear(result);
    if (state == QLatin1String("23505"))
        throw DataError(KeyViolation, QStringLiteral("Key violation (%1)").arg(text));
    // Lock timeout, deadlock and serialization failure all become TableInUse, the same error the
    // user gets for a busy table.
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") ||
        state == QLatin1String("40001"))
        throw LockError(TableInUse, tableInUseText({}));
    if (state == QLatin1String("42P01"))
        throw FileError(TableNotFound, QStringLiteral("The table was not found (%1)").arg(text));
    if (state == QLatin1String("42501"))
        throw LoginError(RightNotGranted,
                         QStringLiteral("The user has no right to do this (%1)").arg(text));
    // Only syntax errors carry the statement text, so the offending SQL shows in the message.
    if (state == QLatin1String("42601"))
        throw SqlError(SqlSyntax, QStringLiteral("%1 in: %2").arg(text, sql));
    if (state == QLatin1String("22001") || state == QLatin1String("22003"))
        throw DataError(ValueTooLong, text);
    // After the two checks above, every other code of data-exception class 22 becomes
    // TypeMismatch.
    if (state.startsWith(QLatin1String("22")))
        throw DataError(TypeMismatch, text);
    // A connection that is no longer OK, a connection-exception code (class 08) or a 57P code
    // becomes the lost-connection error; anything left keeps the server's own text.
    if (PQstatus(conn_) != CONNECTION_OK || state.startsWith(QLatin1String("08")) ||
        state.startsWith(QLatin1String("57P")))
        throw Error(
            EngineFailure,
            QStringLiteral("The connection to the database server was lost (%1)").arg(text));
    throw Error(EngineFailure, text);
}

// Sends SET lock_timeout only when busyWaitNow() differs from what was last set, so most
// statements cost no extra round trip. lockTimeout_ starts at -1, so the first statement always
// sets it. For example, a busyWaitNow() of 0 becomes 1 and is sent; the next statement, again 0,
// sends nothing.
void PgDb::applyLockTimeout() const {
    // 0 would mean "wait for ever" to the server.
    const int wanted = qMax(1, busyWaitNow());
    if (wanted == lockTimeout_)
        return;
    ++statements_;
    PGresult* r =
        PQexec(conn_, QStringLiteral("SET lock_timeout = %1").arg(wanted).toUtf8().constData());
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        fail(r, QStringLiteral("SET lock_timeout"));
    PQclear(r);
    // Recorded only once the server has accepted it; on failure, fail() throws before this line is
    // reached.
    lockTimeout_ = wanted;
}

// Sets the lock timeout, binds the parameters and returns the PgResult on success. An empty query
// gives an empty PgResult, and every other status goes to fail(), which throws, so no path falls
// off the end.
PgResult PgDb::exec(const QString& sql, const QVariantList& params) const {
    applyLockTimeout();
    // Any statement that does not start with the exact text "SELECT" counts as a write and draws a
    // new epoch, so rows kept under the old epoch are fetched again. This includes a lowercase
    // select or one led by whitespace.
    if (snapshot_ && !sql.startsWith(QLatin1String("SELECT")))
        epoch_ = nextEpoch(); // rows kept from before may have changed
    std::vector<Param> bound;
    bound.reserve(params.size());
    for (const QVariant& v : params)
        bound.push_back(toParam(v));
    // values, lengths and formats point into bound, so bound must live until PQexecParams returns;
    // a null value pointer marks SQL NULL.
    std::vector<const char*> values(bound.size());
    std::vector<int> lengths(bound.size()), formats(bound.size());
    for (std::size_t i = 0; i < bound.size(); ++i) {
        values[i] = bound[i].null ? nullptr : bound[i].bytes.constData();
        // The lengths matter only for binary parameters; libpq reads text parameters up to their
        // terminator.
        lengths[i] = int(bound[i].bytes.size());
        formats[i] = bound[i].binary ? 1 : 0;
    }
    QElapsedTimer timer;
    timer.start();
    ++statements_;
    // Parameter types are left to the server (nullptr), and the results are asked for in text form
    // (0), which is what fromText expects.
    PGresult* r = PQexecParams(conn_, sql.toUtf8().constData(), int(bound.size()), nullptr,
                               values.data(), lengths.data(), formats.data(), 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return PgResult(r);
    // Only a lock timeout is counted as a busy wait, with the time spent in microseconds.
    if (r && QLatin1String(PQresultErrorField(r, PG_DIAG_SQLSTATE)) == QLatin1String("55P03"))
        countBusyWait(timer.nsecsElapsed() / 1000);
    if (status == PGRES_EMPTY_QUERY) {
        PQclear(r);
        return PgResult();
    }
    fail(r, sql);
}

// PQexec runs several ';'-separated statements in one call and returns the result of the last, so
// an error anywhere stops the script there. Under a snapshot every script draws a new epoch,
// whether it writes or not. The SQL in a failure message is cut to 200 characters.
void PgDb::execScript(const QString& sql) const {
    applyLockTimeout();
    if (snapshot_)
        epoch_ = nextEpoch();
    ++statements_;
    PGresult* r = PQexec(conn_, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) {
        PQclear(r);
        return;
    }
    fail(r, sql.left(200));
}

QString PgDb::user() const {
    return QString::fromUtf8(PQuser(conn_));
}

// The key is bound as a qlonglong and cast to bigint. pg_try_advisory_lock returns at once, and a
// lock it takes is held by the session until advisoryUnlock or the end of the connection.
bool PgDb::tryAdvisoryLock(qint64 key) const {
    return exec(QStringLiteral("SELECT pg_try_advisory_lock($1::bigint)"), {key})
        .value(0, 0)
        .toBool();
}

void PgDb::advisoryUnlock(qint64 key) const {
    exec(QStringLiteral("SELECT pg_advisory_unlock($1::bigint)"), {key});
}

// ---------------------------------------------------------------- transactions

PgTransaction::PgTransaction(const PgDb& db) : db_(db) {
    // Depth 0 opens a real transaction, and deeper levels open savepoints named after the depth
    // before the increment, so the third nested level uses sp2. depth_ rises only after the
    // statement succeeds, so a failed BEGIN leaves the count as it was.
    db_.execScript(db_.depth_ == 0 ? QStringLiteral("BEGIN")
                                   : QStringLiteral("SAVEPOINT sp%1").arg(db_.depth_));
    ++db_.depth_;
}

// An uncommitted level is rolled back: its savepoint, or the whole transaction. depth_ falls
// first, so the name matches the one the constructor used, which requires levels on one PgDb to
// end in reverse order of opening. Errors are swallowed because a destructor may run during
// unwinding.
PgTransaction::~PgTransaction() {
    if (done_)
        return;
    --db_.depth_;
    try {
        db_.execScript(db_.depth_ == 0
                           ? QStringLiteral("ROLLBACK")
                           : QStringLiteral("ROLLBACK TO SAVEPOINT sp%1").arg(db_.depth_));
    } catch (const Error&) {
        // A lost connection has rolled back by itself.
    }
}

// done_ is set and depth_ lowered before the statement is sent, so a COMMIT or RELEASE that throws
// is not rolled back again by the destructor; a second commit does nothing.
void PgTransaction::commit() {
    if (done_)
        return;
    done_ = true;
    --db_.depth_;
    db_.execScript(db_.depth_ == 0 ? QStringLiteral("COMMIT")
                                   : QStringLiteral("RELEASE SAVEPOINT sp%1").arg(db_.depth_));
}

// Only a snapshot opened outside any transaction acts. Inside an open transaction it owns no tx_,
// and readEpoch() keeps whatever value it had.
PgSnapshot::PgSnapshot(const PgDb& db) : db_(db) {
    if (db_.depth_ > 0)
        return;
    tx_ = std::make_unique<PgTransaction>(db_);
    // SET TRANSACTION must come before any query in the transaction for the isolation level to
    // take effect, so it follows BEGIN directly.
    db_.execScript(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    db_.snapshot_ = true;
    // A fresh epoch, so rows kept under an earlier snapshot never pass for this one's.
    db_.epoch_ = nextEpoch();
}

PgSnapshot::~PgSnapshot() {
    if (!tx_)
        return;
    // The flag is cleared and a new epoch drawn before the commit, so rows kept under this
    // snapshot's epoch are not reused after it ends, even if the commit fails.
    db_.snapshot_ = false;
    db_.epoch_ = nextEpoch();
    try {
        tx_->commit();
    } catch (const Error&) {
        // Only reads, or writes the server has rolled back with a lost connection.
    }
}

// ---------------------------------------------------------------- names

QString pgQuoteIdentifier(const QString& name) {
    // Doubles inner quotes before wrapping: a"b becomes "a""b".
    QString out = name;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Lowercases the name and keeps only a–z and 0–9; every other character becomes '_' followed by
// its UTF-16 code in hex without padding, '_' itself included. For example, "Main Office" becomes
// p_main_20office.
QString practiceSchema(const QString& folderName) {
    QString out = QStringLiteral("p_");
    for (const QChar c : folderName.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out += c;
        else
            out += QStringLiteral("_%1").arg(c.unicode(), 0, 16);
    }
    // The server cuts names at 63 bytes: a long name keeps a digest of the whole, so that two
    // folders never share a schema (and the role names built on it stay short enough).
    if (out.size() > 40)
        out = out.left(31) + QLatin1Char('_') +
              QString::fromLatin1(
                  QCryptographicHash::hash(folderName.toUtf8(), QCryptographicHash::Sha256)
                      .toHex()
                      .left(8));
    return out;
}

QString sharedSchema() {
    return QStringLiteral("skw_shared");
}

} // namespace db

namespace db {

// Each value is looked up first in the given string and then in libpq's defaults, an empty value
// counting as absent; the password is never read out. Both option arrays are freed before the
// return. The user comes only from the given string, never from the defaults.
ServerAddress serverAddressOf(const QString& conninfo, QString* user) {
    char* error = nullptr;
    PQconninfoOption* given = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!given) {
        const QString why =
            error ? QString::fromUtf8(error).trimmed() : QStringLiteral("no memory");
        PQfreemem(error);
        throw FileError(PathNotFound, QStringLiteral("The server address is not usable: ") + why);
    }
    // The lambda checks each list for null, so missing defaults count as an empty list.
    PQconninfoOption* defaults = PQconndefaults();
    const auto value = [&](const char* key) {
        for (const PQconninfoOption* list : {static_cast<const PQconninfoOption*>(given),
                                             static_cast<const PQconninfoOption*>(defaults)})
            for (const PQconninfoOption* o = list; o && o->keyword; ++o)
                if (qstrcmp(o->keyword, key) == 0 && o->val && *o->val)
                    return QString::fromUtf8(o->val);
        return QString();
    };
    ServerAddress a;
    a.host = value("host");
    if (a.host.isEmpty())
        a.host = value("hostaddr");
    // When neither the string nor the defaults give a host, a fixed socket folder is used.
    if (a.host.isEmpty())
        a.host = QStringLiteral("/var/run/postgresql");
    bool ok = false;
    const int port = value("port").toInt(&ok);
    // A port that is missing or not a number becomes 5432; no range check is done here.
    a.port = ok ? port : 5432;
    a.database = value("dbname");
    // An unnamed database falls back to the role's name, given or defaulted.
    if (a.database.isEmpty())
        a.database = value("user");
    if (const QString mode = value("sslmode"); !mode.isEmpty())
        a.sslMode = mode;
    a.sslRootCert = value("sslrootcert");
    if (user) {
        user->clear();
        for (const PQconninfoOption* o = given; o->keyword; ++o)
            if (qstrcmp(o->keyword, "user") == 0 && o->val)
                *user = QString::fromUtf8(o->val);
    }
    PQconninfoFree(given);
    PQconninfoFree(defaults);
    return a;
}

// Normalises backslashes and trailing slashes, decides whether the path names a file (an existing
// file, or any name ending in .add) and takes its folder. A connection file in that folder makes
// the folder the root, with the shared schema; a file in the parent makes the folder a practice,
// whose schema comes from its own name. For example, .../data/main/x.add with the file in data
// gives practiceSchema("main").
std::optional<ServerPlace> findServer(const QString& path) {
    QString native = path;
    native.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The size check keeps a bare "/" intact.
    while (native.size() > 1 && native.endsWith(QLatin1Char('/')))
        native.chop(1);
    const QFileInfo info(native);
    // A dictionary path names a file that, on the server, does not exist: its suffix says so.
    const bool file =
        info.isFile() || info.suffix().compare(QLatin1String("add"), Qt::CaseInsensitive) == 0;
    const QString folder = file ? info.absolutePath() : info.absoluteFilePath();
    if (auto address = readServerFile(folder))
        return ServerPlace{*address, sharedSchema()};
    const QFileInfo folderInfo(folder);
    if (auto address = readServerFile(folderInfo.absolutePath()))
        return ServerPlace{*address, practiceSchema(folderInfo.fileName())};
    return std::nullopt;
}

} // namespace db
