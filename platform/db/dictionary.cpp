/*
 * Maintains a data dictionary: users with password verifiers, groups and memberships, rights,
 * registered tables, properties and procedures, kept in add_ tables. Dictionary runs all of its
 * SQL through a DictionaryStore. For a local path that store is FileStore over a SQLite file; a
 * remote connection's store comes from openPgDictionary. Each mutating method first checks its
 * arguments, such as existence and user/group name clashes. It then writes the rows and calls the
 * store's hook inside one store transaction, so the store can apply the change itself. Passwords
 * are held only as salted PBKDF2-SHA256 verifiers, and a successful check is cached for the
 * process in ProvenLogins.
 */
#include "platform/db/dictionary.h"

#include "platform/db/connection.h"
#include "platform/db/dictionary_store.h"
#include "platform/db/error.h"
#include "platform/db/file_lock.h"
#include "platform/db/pg_dictionary.h"
#include "platform/db/sqlite_db.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMutex>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSet>

namespace db {
namespace {

// COLLATE NOCASE makes lookups such as WHERE name = ? match names in any case. The primary keys
// are what the ON CONFLICT clauses below rely on. add_permissions has no key, so each call appends
// a row.
const char kSchema[] =
    "CREATE TABLE add_meta(key TEXT PRIMARY KEY, value);"
    "CREATE TABLE add_properties(name TEXT PRIMARY KEY COLLATE NOCASE, value TEXT);"
    "CREATE TABLE add_users(name TEXT PRIMARY KEY COLLATE NOCASE, verifier TEXT NOT NULL, "
    "description TEXT);"
    "CREATE TABLE add_groups(name TEXT PRIMARY KEY COLLATE NOCASE, description TEXT);"
    "CREATE TABLE add_members(user TEXT COLLATE NOCASE, grp TEXT COLLATE NOCASE, "
    "PRIMARY KEY(user, grp));"
    "CREATE TABLE add_rights(grantee TEXT COLLATE NOCASE, object TEXT COLLATE NOCASE, "
    "kind TEXT, PRIMARY KEY(grantee, object, kind));"
    "CREATE TABLE add_permissions(arguments TEXT);"
    "CREATE TABLE add_tables(name TEXT PRIMARY KEY COLLATE NOCASE, path TEXT NOT NULL);"
    "CREATE TABLE add_table_properties(tbl TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE, "
    "value TEXT, PRIMARY KEY(tbl, name));"
    "CREATE TABLE add_field_properties(tbl TEXT COLLATE NOCASE, field TEXT COLLATE NOCASE, "
    "name TEXT COLLATE NOCASE, value TEXT, PRIMARY KEY(tbl, field, name));"
    "CREATE TABLE add_procedures(name TEXT PRIMARY KEY COLLATE NOCASE, parameters TEXT, "
    "function TEXT, library TEXT);";

// The count is written into every verifier and read back by derivesVerifier, so verifiers made
// with another count still check.
constexpr int kIterations = 4096;

// Builds the verifier as "pbkdf2-sha256$iterations$salt$key" in hex: 4096, 32 hex digits of salt
// and 64 of key. A fresh random salt per call gives the same password a different verifier each
// time.
QString makeVerifier(const QString& password) {
    QByteArray salt(16, '\0');
    // The 16 salt bytes are filled as four 32-bit words from the system generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, kIterations, 32);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(key.toHex()));
}

// A program opens several connections as one user in a second (root, practice, security,
// shared data): each would derive the key again, some milliseconds each. A password proven
// against a verifier once in this process is remembered by a digest of both, never in the
// clear; a changed password has a new verifier, which is proven anew.
class ProvenLogins {
public:
    static ProvenLogins& instance() {
        // A function-local static is initialised once and thread-safely on first use; the mutex
        // then guards the set, since logins may come from several threads.
        static ProvenLogins proven;
        return proven;
    }
    bool contains(const QByteArray& key) const {
        QMutexLocker lock(&mutex_);
        return keys_.contains(key);
    }
    void insert(const QByteArray& key) {
        QMutexLocker lock(&mutex_);
        keys_.insert(key);
    }
    static QByteArray keyOf(const QString& verifier, const QString& password) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(verifier.toUtf8());
        // A NUL byte separates the two inputs, so the verifier/password boundary cannot shift and
        // produce the same digest.
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(password.toUtf8());
        return hash.result();
    }

private:
    mutable QMutex mutex_;
    QSet<QByteArray> keys_;
};

bool derivesVerifier(const QString& verifier, const QString& password) {
    // Anything but four '$'-separated parts with the expected tag fails. The salt, iteration count
    // and key length are all taken from the verifier itself.
    const QStringList parts = verifier.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray want = QByteArray::fromHex(parts[3].toLatin1());
    const QByteArray got = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, parts[1].toInt(), want.size());
    // An empty expected key, for example from hex that does not decode, fails rather than
    // comparing equal to an empty result.
    if (got.size() != want.size() || got.isEmpty())
        return false;
    // Every byte is OR-ed into diff with no early exit, so the time taken does not depend on where
    // the first differing byte is.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < got.size(); ++i)
        diff |= static_cast<unsigned char>(got[i] ^ want[i]);
    return diff == 0;
}

bool matchesVerifier(const QString& verifier, const QString& password) {
    const QByteArray key = ProvenLogins::keyOf(verifier, password);
    if (ProvenLogins::instance().contains(key))
        return true;
    // Only successes are cached: each wrong password is derived again in full.
    if (!derivesVerifier(verifier, password))
        return false;
    ProvenLogins::instance().insert(key);
    return true;
}

// The SQLite file. Rights are recorded only: every program that opens the files directly
// could read the tables anyway.
class FileStore : public DictionaryStore {
public:
    // Members are initialised in declaration order, so the FileLock for the path exists before the
    // SQLite database is opened.
    explicit FileStore(const QString& path)
        : lock_(std::make_unique<FileLock>(path)), db_(path, false) {}

    QStringList column(const QString& sql, const QVariantList& binds) const override {
        // Binds are positional and 1-based. Only column 0 of each row is collected, as text.
        Statement st(db_, sql);
        for (int i = 0; i < binds.size(); ++i)
            st.bind(i + 1, binds[i]);
        QStringList out;
        while (st.step())
            out << st.column(0).toString();
        return out;
    }
    // run steps once, so it is meant for single statements that return no rows.
    void run(const QString& sql, const QVariantList& binds) const override {
        Statement st(db_, sql);
        for (int i = 0; i < binds.size(); ++i)
            st.bind(i + 1, binds[i]);
        st.step();
    }
    // If work throws, commit is skipped.
    void transaction(const std::function<void()>& work) const override {
        Transaction t(db_);
        work();
        t.commit();
    }

    void addUser(const QString& user, const QString& password,
                 const QString& description) const override {
        run(QStringLiteral("INSERT INTO add_users(name, verifier, description) VALUES(?, ?, ?)"),
            {user, makeVerifier(password), description});
    }
    void setPassword(const QString& user, const QString& password) const override {
        run(QStringLiteral("UPDATE add_users SET verifier = ? WHERE name = ?"),
            {makeVerifier(password), user});
    }
    // The file keeps everything in its tables, so these store hooks do nothing further.
    void dropUser(const QString&) const override {}
    bool checkPassword(const QString& user, const QString& password) const override {
        const QString verifier =
            column(QStringLiteral("SELECT verifier FROM add_users WHERE name = ?"), {user})
                .value(0);
        // An unknown user yields an empty verifier and fails without deriving a key.
        return !verifier.isEmpty() && matchesVerifier(verifier, password);
    }
    bool loggedIn(const QString& user, const QString& password) const override {
        return checkPassword(user, password);
    }
    void addGroup(const QString&) const override {}
    void addMember(const QString&, const QString&) const override {}
    void enforce(const QString&, const QString&, const QStringList&) const override {}
    void tableRegistered(const QString&) const override {}
    void propertyChanged(const QString&) const override {}

private:
    std::unique_ptr<FileLock> lock_;
    SqliteDb db_;
};

} // namespace

// This user is written by create(), cannot be dropped, and has its password set through the
// ADMIN_PASSWORD property.
const QString Dictionary::kAdmin = QStringLiteral("ADSSYS");

void Dictionary::create(const QString& path, const QString& adminPassword) {
    // An existing file is never overwritten.
    if (QFileInfo::exists(path))
        throw FileError(DictionaryExists,
                        QStringLiteral("The dictionary %1 already exists").arg(path));
    createDatabaseFile(path, [&](const SqliteDb& db) {
        db.exec(QString::fromLatin1(kSchema));
        // The admin row gets an empty description; the verifier is made from the given password.
        Statement admin(db, QStringLiteral("INSERT INTO add_users VALUES(?, ?, '')"));
        admin.bind(1, kAdmin);
        admin.bind(2, makeVerifier(adminPassword));
        admin.step();
    });
}

void Dictionary::create(Connection& connection, const QString& path, const QString& adminPassword) {
    if (!connection.remote())
        return create(path, adminPassword);
    // A remote dictionary is created on the server under the connection's schema, after connecting
    // if needed.
    connection.connect();
    createPgDictionary(connection.pg(), connection.schema(), path, adminPassword);
}

bool Dictionary::onServer(const Connection& connection) {
    if (!connection.remote())
        return false;
    const bool internet = connection.serverType() == Connection::ServerType::Internet;
    // Uses a separate session built from the server address, not the connection's own session.
    const PgDb session(connection.serverAddress()->conninfo({}, {}, internet), internet);
    return hasPgDictionary(session, connection.schema());
}

Dictionary::Dictionary(const QString& path) : path_(path) {
    if (!QFileInfo(path).isFile())
        throw FileError(PathNotFound, QStringLiteral("The dictionary %1 was not found").arg(path));
    store_ = std::make_unique<FileStore>(path);
    try {
        // Probes add_users. An EngineFailure, which the SQLite layer raises for a file without
        // that table or a file that is not a database, becomes NotATableFile; other errors pass
        // through unchanged.
        one(QStringLiteral("SELECT count(*) FROM add_users"), {});
    } catch (const Error& e) {
        if (e.code() == EngineFailure)
            throw FileError(NotATableFile,
                            QStringLiteral("%1 is not a dictionary (%2)").arg(path, e.text()));
        throw;
    }
}

Dictionary::Dictionary(const PgDb& db, const ServerAddress& address, const QString& schema,
                       const QString& path, bool internet)
    : path_(path), store_(openPgDictionary(db, address, schema, path, internet)) {}

Dictionary::~Dictionary() = default;

QString Dictionary::folder() const {
    return QFileInfo(path_).absolutePath();
}

QString Dictionary::one(const QString& sql, const QVariantList& binds) const {
    // Gives the first row's first column, or an empty string when there are no rows. That is why
    // the has* checks treat empty as absent.
    return store_->column(sql, binds).value(0);
}

QStringList Dictionary::all(const QString& sql, const QVariantList& binds) const {
    return store_->column(sql, binds);
}

void Dictionary::run(const QString& sql, const QVariantList& binds) {
    store_->run(sql, binds);
}

QString Dictionary::property(const QString& name) const {
    return one(QStringLiteral("SELECT value FROM add_properties WHERE name = ?"), {name});
}

void Dictionary::setProperty(const QString& name, const QString& value) {
    // ADMIN_PASSWORD is diverted to the admin user's verifier and is not stored as a property.
    if (name.compare(QLatin1String("ADMIN_PASSWORD"), Qt::CaseInsensitive) == 0)
        return setUserPassword(kAdmin, value);
    store_->transaction([&] {
        run(QStringLiteral("INSERT INTO add_properties(name, value) VALUES(?, ?) "
                           "ON CONFLICT(name) DO UPDATE SET value = excluded.value"),
            {name, value});
        store_->propertyChanged(name);
    });
}

bool Dictionary::loginRequired() const {
    // Only the value "True", in any case, requires a login; a missing property reads as empty.
    return property(QStringLiteral("Log_In_Required"))
               .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

bool Dictionary::checkPassword(const QString& user, const QString& password) const {
    return hasUser(user) && store_->checkPassword(user, password);
}

void Dictionary::login(const QString& user, const QString& password) const {
    // An empty user is accepted only when no login is required. Otherwise an empty name, an
    // unknown user and a wrong password all raise the same error with the same text.
    if (user.isEmpty() && !loginRequired())
        return;
    if (user.isEmpty() || !hasUser(user) || !store_->loggedIn(user, password))
        throw LoginError(LoginFailed, loginFailedText(user));
}

bool Dictionary::hasUser(const QString& user) const {
    return !one(QStringLiteral("SELECT name FROM add_users WHERE name = ?"), {user}).isEmpty();
}

QStringList Dictionary::users() const {
    return all(QStringLiteral("SELECT name FROM add_users ORDER BY rowid"), {});
}

void Dictionary::createUser(const QString& user, const QString& password, const QString& group,
                            const QString& description) {
    // Users and groups share one name space because grant accepts either as grantee. The group is
    // checked before anything is written.
    if (user.trimmed().isEmpty() || hasUser(user) || hasGroup(user))
        throw LoginError(UserExists, QStringLiteral("The user %1 already exists").arg(user));
    if (!group.isEmpty() && !hasGroup(group))
        throw LoginError(GroupNotFound, QStringLiteral("The group %1 does not exist").arg(group));
    store_->transaction([&] {
        // The user and the membership are written in one transaction, so a failed membership does
        // not leave the user behind.
        store_->addUser(user, password, description);
        if (!group.isEmpty())
            addMember(user, group);
    });
}

void Dictionary::setUserPassword(const QString& user, const QString& password) {
    if (!hasUser(user))
        throw LoginError(UserNotFound, QStringLiteral("The user %1 does not exist").arg(user));
    store_->setPassword(user, password);
}

void Dictionary::dropUser(const QString& user) {
    // The admin user is reported as not existing and cannot be dropped.
    if (!hasUser(user) || user.compare(kAdmin, Qt::CaseInsensitive) == 0)
        throw LoginError(UserNotFound, QStringLiteral("The user %1 does not exist").arg(user));
    store_->transaction([&] {
        run(QStringLiteral("DELETE FROM add_users WHERE name = ?"), {user});
        // user is quoted because USER is a reserved word in SQL; SQLite accepts the quoted form
        // too.
        run(QStringLiteral("DELETE FROM add_members WHERE \"user\" = ?"), {user});
        store_->dropUser(user);
    });
}

bool Dictionary::hasGroup(const QString& group) const {
    return !one(QStringLiteral("SELECT name FROM add_groups WHERE name = ?"), {group}).isEmpty();
}

void Dictionary::createGroup(const QString& group, const QString& description) {
    // A clash with an existing group or user reports UserExists for groups as well.
    if (group.trimmed().isEmpty() || hasGroup(group) || hasUser(group))
        throw LoginError(UserExists, QStringLiteral("The group %1 already exists").arg(group));
    store_->transaction([&] {
        run(QStringLiteral("INSERT INTO add_groups(name, description) VALUES(?, ?)"),
            {group, description});
        store_->addGroup(group);
    });
}

void Dictionary::addUserToGroup(const QString& user, const QString& group) {
    if (!hasUser(user))
        throw LoginError(UserNotFound, QStringLiteral("The user %1 does not exist").arg(user));
    // Built-in groups ("DB:Backup", ...) exist without being created.
    if (!hasGroup(group) && !group.startsWith(QLatin1String("DB:"), Qt::CaseInsensitive))
        throw LoginError(GroupNotFound, QStringLiteral("The group %1 does not exist").arg(group));
    store_->transaction([&] { addMember(user, group); });
}

void Dictionary::addMember(const QString& user, const QString& group) {
    // A repeated membership is ignored by the conflict clause, but the store hook still runs. The
    // caller supplies the transaction.
    run(QStringLiteral("INSERT INTO add_members(\"user\", grp) VALUES(?, ?) "
                       "ON CONFLICT DO NOTHING"),
        {user, group});
    store_->addMember(user, group);
}

QStringList Dictionary::groupsOf(const QString& user) const {
    return all(QStringLiteral("SELECT grp FROM add_members WHERE \"user\" = ? ORDER BY rowid"),
               {user});
}

void Dictionary::grant(const QString& grantee, const QString& object, const QStringList& rights) {
    if (!hasUser(grantee) && !hasGroup(grantee))
        throw LoginError(GroupNotFound,
                         QStringLiteral("The user or group %1 does not exist").arg(grantee));
    QStringList kinds;
    for (const QString& r : rights)
        kinds << r.simplified().toUpper();
    store_->transaction([&] {
        for (const QString& kind : kinds)
            run(QStringLiteral("INSERT INTO add_rights(grantee, object, kind) VALUES(?, ?, ?) "
                               "ON CONFLICT DO NOTHING"),
                {grantee, object, kind});
        store_->enforce(grantee, object, kinds);
    });
}

QStringList Dictionary::rights(const QString& grantee, const QString& object) const {
    return all(QStringLiteral("SELECT kind FROM add_rights WHERE grantee = ? AND object = ? "
                              "ORDER BY rowid"),
               {grantee, object});
}

void Dictionary::setPermission(const QStringList& arguments) {
    // All arguments are joined into one text value; each call adds a row, outside any transaction.
    run(QStringLiteral("INSERT INTO add_permissions(arguments) VALUES(?)"),
        {arguments.join(QLatin1Char('\x1f'))});
}

void Dictionary::registerTable(const QString& name, const QString& relativePath) {
    store_->transaction([&] {
        // Registering a name again replaces its path.
        run(QStringLiteral("INSERT INTO add_tables(name, path) VALUES(?, ?) "
                           "ON CONFLICT(name) DO UPDATE SET path = excluded.path"),
            {name, relativePath});
        store_->tableRegistered(name);
    });
}

QString Dictionary::tablePath(const QString& name) const {
    return one(QStringLiteral("SELECT path FROM add_tables WHERE name = ?"), {name});
}

QStringList Dictionary::tables() const {
    return all(QStringLiteral("SELECT name FROM add_tables ORDER BY rowid"), {});
}

void Dictionary::setTableProperty(const QString& table, const QString& name, const QString& value) {
    // Only a table registered with a non-empty path can take properties; setting a property again
    // replaces its value.
    if (tablePath(table).isEmpty())
        throw FileError(TableNotFound,
                        QStringLiteral("The table %1 is not in the dictionary").arg(table));
    run(QStringLiteral("INSERT INTO add_table_properties(tbl, name, value) VALUES(?, ?, ?) "
                       "ON CONFLICT(tbl, name) DO UPDATE SET value = excluded.value"),
        {table, name, value});
}

QString Dictionary::tableProperty(const QString& table, const QString& name) const {
    return one(QStringLiteral("SELECT value FROM add_table_properties WHERE tbl = ? AND name = ?"),
               {table, name});
}

void Dictionary::setFieldProperty(const QString& table, const QString& field, const QString& name,
                                  const QString& value) {
    if (tablePath(table).isEmpty())
        throw FileError(TableNotFound,
                        QStringLiteral("The table %1 is not in the dictionary").arg(table));
    run(QStringLiteral("INSERT INTO add_field_properties(tbl, field, name, value) "
                       "VALUES(?, ?, ?, ?) ON CONFLICT(tbl, field, name) DO UPDATE SET "
                       "value = excluded.value"),
        {table, field, name, value});
}

QString Dictionary::fieldProperty(const QString& table, const QString& field,
                                  const QString& name) const {
    return one(QStringLiteral("SELECT value FROM add_field_properties WHERE tbl = ? AND "
                              "field = ? AND name = ?"),
               {table, field, name});
}

void Dictionary::registerProcedure(const QString& name, const QString& parameters,
                                   const QString& function, const QString& library) {
    // Registering an existing name replaces its parameters, function and library.
    run(QStringLiteral("INSERT INTO add_procedures(name, parameters, function, library) "
                       "VALUES(?, ?, ?, ?) ON CONFLICT(name) DO UPDATE SET parameters = "
                       "excluded.parameters, function = excluded.function, library = "
                       "excluded.library"),
        {name, parameters, function, library});
}

bool Dictionary::hasProcedure(const QString& name) const {
    return !one(QStringLiteral("SELECT name FROM add_procedures WHERE name = ?"), {name}).isEmpty();
}

// Shared text for every failed login, with only the user name filled in.
QString loginFailedText(const QString& user) {
    return QStringLiteral("The user name or password is not valid (%1)").arg(user);
}

} // namespace db
