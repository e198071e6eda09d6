#include "platform/db/dictionary.h"

#include "platform/db/error.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMutex>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSet>

namespace db {
namespace {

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

constexpr int kIterations = 4096;

QString makeVerifier(const QString& password) {
    QByteArray salt(16, '\0');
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
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(password.toUtf8());
        return hash.result();
    }

private:
    mutable QMutex mutex_;
    QSet<QByteArray> keys_;
};

bool derivesVerifier(const QString& verifier, const QString& password) {
    const QStringList parts = verifier.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray want = QByteArray::fromHex(parts[3].toLatin1());
    const QByteArray got = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, parts[1].toInt(), want.size());
    if (got.size() != want.size() || got.isEmpty())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < got.size(); ++i)
        diff |= static_cast<unsigned char>(got[i] ^ want[i]);
    return diff == 0;
}

bool matchesVerifier(const QString& verifier, const QString& password) {
    const QByteArray key = ProvenLogins::keyOf(verifier, password);
    if (ProvenLogins::instance().contains(key))
        return true;
    if (!derivesVerifier(verifier, password))
        return false;
    ProvenLogins::instance().insert(key);
    return true;
}

} // namespace

const QString Dictionary::kAdmin = QStringLiteral("ADSSYS");

void Dictionary::create(const QString& path, const QString& adminPassword) {
    if (QFileInfo::exists(path))
        throw FileError(DictionaryExists,
                        QStringLiteral("The dictionary %1 already exists").arg(path));
    createDatabaseFile(path, [&](const SqliteDb& db) {
        db.exec(QString::fromLatin1(kSchema));
        Statement admin(db, QStringLiteral("INSERT INTO add_users VALUES(?, ?, '')"));
        admin.bind(1, kAdmin);
        admin.bind(2, makeVerifier(adminPassword));
        admin.step();
    });
}

Dictionary::Dictionary(const QString& path) : path_(path) {
    if (!QFileInfo(path).isFile())
        throw FileError(PathNotFound, QStringLiteral("The dictionary %1 was not found").arg(path));
    lock_ = std::make_unique<FileLock>(path);
    db_ = SqliteDb(path, false);
    try {
        one(QStringLiteral("SELECT count(*) FROM add_users"), {});
    } catch (const Error& e) {
        if (e.code() == EngineFailure)
            throw FileError(NotATableFile,
                            QStringLiteral("%1 is not a dictionary (%2)").arg(path, e.text()));
        throw;
    }
}

Dictionary::~Dictionary() = default;

QString Dictionary::folder() const {
    return QFileInfo(path_).absolutePath();
}

QString Dictionary::one(const QString& sql, const QStringList& binds) const {
    Statement st(db_, sql);
    for (int i = 0; i < binds.size(); ++i)
        st.bind(i + 1, binds[i]);
    return st.step() ? st.column(0).toString() : QString();
}

void Dictionary::run(const QString& sql, const QVariantList& binds) {
    Statement st(db_, sql);
    for (int i = 0; i < binds.size(); ++i)
        st.bind(i + 1, binds[i]);
    st.step();
}

QString Dictionary::property(const QString& name) const {
    return one(QStringLiteral("SELECT value FROM add_properties WHERE name = ?"), {name});
}

void Dictionary::setProperty(const QString& name, const QString& value) {
    if (name.compare(QLatin1String("ADMIN_PASSWORD"), Qt::CaseInsensitive) == 0)
        return setUserPassword(kAdmin, value);
    run(QStringLiteral("INSERT OR REPLACE INTO add_properties VALUES(?, ?)"), {name, value});
}

bool Dictionary::loginRequired() const {
    return property(QStringLiteral("Log_In_Required"))
               .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

QString Dictionary::verifierOf(const QString& user) const {
    return one(QStringLiteral("SELECT verifier FROM add_users WHERE name = ?"), {user});
}

bool Dictionary::checkPassword(const QString& user, const QString& password) const {
    const QString verifier = verifierOf(user);
    return !verifier.isEmpty() && matchesVerifier(verifier, password);
}

bool Dictionary::proven(const QString& user, const QString& password) const {
    const QString verifier = verifierOf(user);
    return !verifier.isEmpty() &&
           ProvenLogins::instance().contains(ProvenLogins::keyOf(verifier, password));
}

void Dictionary::login(const QString& user, const QString& password) const {
    if (user.isEmpty() && !loginRequired())
        return;
    if (!checkPassword(user, password))
        throw LoginError(LoginFailed,
                         QStringLiteral("The user name or password is not valid (%1)").arg(user));
}

bool Dictionary::hasUser(const QString& user) const {
    return !one(QStringLiteral("SELECT name FROM add_users WHERE name = ?"), {user}).isEmpty();
}

QStringList Dictionary::users() const {
    Statement st(db_, QStringLiteral("SELECT name FROM add_users ORDER BY rowid"));
    QStringList out;
    while (st.step())
        out << st.column(0).toString();
    return out;
}

void Dictionary::createUser(const QString& user, const QString& password, const QString& group,
                            const QString& description) {
    if (user.trimmed().isEmpty() || hasUser(user) || hasGroup(user))
        throw LoginError(UserExists, QStringLiteral("The user %1 already exists").arg(user));
    if (!group.isEmpty() && !hasGroup(group))
        throw LoginError(GroupNotFound, QStringLiteral("The group %1 does not exist").arg(group));
    Transaction t(db_);
    run(QStringLiteral("INSERT INTO add_users VALUES(?, ?, ?)"),
        {user, makeVerifier(password), description});
    if (!group.isEmpty())
        run(QStringLiteral("INSERT OR IGNORE INTO add_members VALUES(?, ?)"), {user, group});
    t.commit();
}

void Dictionary::setUserPassword(const QString& user, const QString& password) {
    if (!hasUser(user))
        throw LoginError(UserNotFound, QStringLiteral("The user %1 does not exist").arg(user));
    run(QStringLiteral("UPDATE add_users SET verifier = ? WHERE name = ?"),
        {makeVerifier(password), user});
}

void Dictionary::dropUser(const QString& user) {
    if (!hasUser(user) || user.compare(kAdmin, Qt::CaseInsensitive) == 0)
        throw LoginError(UserNotFound, QStringLiteral("The user %1 does not exist").arg(user));
    Transaction t(db_);
    run(QStringLiteral("DELETE FROM add_users WHERE name = ?"), {user});
    run(QStringLiteral("DELETE FROM add_members WHERE user = ?"), {user});
    t.commit();
}

bool Dictionary::hasGroup(const QString& group) const {
    return !one(QStringLiteral("SELECT name FROM add_groups WHERE name = ?"), {group}).isEmpty();
}

void Dictionary::createGroup(const QString& group, const QString& description) {
    if (group.trimmed().isEmpty() || hasGroup(group) || hasUser(group))
        throw LoginError(UserExists, QStringLiteral("The group %1 already exists").arg(group));
    run(QStringLiteral("INSERT INTO add_groups VALUES(?, ?)"), {group, description});
}

void Dictionary::addUserToGroup(const QString& user, const QString& group) {
    if (!hasUser(user))
        throw LoginError(UserNotFound, QStringLiteral("The user %1 does not exist").arg(user));
    // Built-in groups ("DB:Backup", ...) exist without being created.
    if (!hasGroup(group) && !group.startsWith(QLatin1String("DB:"), Qt::CaseInsensitive))
        throw LoginError(GroupNotFound, QStringLiteral("The group %1 does not exist").arg(group));
    run(QStringLiteral("INSERT OR IGNORE INTO add_members VALUES(?, ?)"), {user, group});
}

QStringList Dictionary::groupsOf(const QString& user) const {
    Statement st(db_, QStringLiteral("SELECT grp FROM add_members WHERE user = ? ORDER BY rowid"));
    st.bind(1, user);
    QStringList out;
    while (st.step())
        out << st.column(0).toString();
    return out;
}

void Dictionary::grant(const QString& grantee, const QString& object, const QStringList& rights) {
    if (!hasUser(grantee) && !hasGroup(grantee))
        throw LoginError(GroupNotFound,
                         QStringLiteral("The user or group %1 does not exist").arg(grantee));
    Transaction t(db_);
    for (const QString& r : rights)
        run(QStringLiteral("INSERT OR IGNORE INTO add_rights VALUES(?, ?, ?)"),
            {grantee, object, r.simplified().toUpper()});
    t.commit();
}

QStringList Dictionary::rights(const QString& grantee, const QString& object) const {
    Statement st(
        db_, QStringLiteral(
                 "SELECT kind FROM add_rights WHERE grantee = ? AND object = ? ORDER BY rowid"));
    st.bind(1, grantee);
    st.bind(2, object);
    QStringList out;
    while (st.step())
        out << st.column(0).toString();
    return out;
}

void Dictionary::setPermission(const QStringList& arguments) {
    run(QStringLiteral("INSERT INTO add_permissions VALUES(?)"),
        {arguments.join(QLatin1Char('\x1f'))});
}

void Dictionary::registerTable(const QString& name, const QString& relativePath) {
    run(QStringLiteral("INSERT OR REPLACE INTO add_tables VALUES(?, ?)"), {name, relativePath});
}

QString Dictionary::tablePath(const QString& name) const {
    return one(QStringLiteral("SELECT path FROM add_tables WHERE name = ?"), {name});
}

QStringList Dictionary::tables() const {
    Statement st(db_, QStringLiteral("SELECT name FROM add_tables ORDER BY rowid"));
    QStringList out;
    while (st.step())
        out << st.column(0).toString();
    return out;
}

void Dictionary::setTableProperty(const QString& table, const QString& name, const QString& value) {
    if (tablePath(table).isEmpty())
        throw FileError(TableNotFound,
                        QStringLiteral("The table %1 is not in the dictionary").arg(table));
    run(QStringLiteral("INSERT OR REPLACE INTO add_table_properties VALUES(?, ?, ?)"),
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
    run(QStringLiteral("INSERT OR REPLACE INTO add_field_properties VALUES(?, ?, ?, ?)"),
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
    run(QStringLiteral("INSERT OR REPLACE INTO add_procedures VALUES(?, ?, ?, ?)"),
        {name, parameters, function, library});
}

bool Dictionary::hasProcedure(const QString& name) const {
    return !one(QStringLiteral("SELECT name FROM add_procedures WHERE name = ?"), {name}).isEmpty();
}

} // namespace db
