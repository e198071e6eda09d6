#pragma once

#include <QStringList>
#include <memory>

namespace db {

class Connection;
class DictionaryStore;
class PgDb;
struct ServerAddress;

// A data dictionary "name.add": the dictionary's properties, its users, groups and
// membership, granted rights, the registry of its tables with their properties and field
// properties, and the procedures registered in it. The administrator "ADSSYS" always exists.
// Locally a SQLite file (users as salted PBKDF2 verifiers, never passwords); on the database
// server tables of the practice's schema, users and groups as server roles that the server
// checks passwords of (SCRAM) and enforces the granted rights for.
class Dictionary {
public:
    static const QString kAdmin;

    // The file. Throws FileError PathNotFound (7008), NotATableFile (7041), DamagedFile (7074).
    explicit Dictionary(const QString& path);
    // The dictionary in schema on the server db is logged into; PathNotFound when the schema
    // holds none.
    Dictionary(const PgDb& db, const ServerAddress& address, const QString& schema,
               const QString& path, bool internet = false);
    ~Dictionary();
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    // Creates the file; DictionaryExists (2102) when it is there already.
    static void create(const QString& path, const QString& adminPassword);
    // The file, or on a remote connection the dictionary in its schema.
    static void create(Connection& connection, const QString& path, const QString& adminPassword);
    // Whether the schema of a remote connection holds a dictionary (asked through a session
    // of the server's default login, as the connection's free tables are).
    static bool onServer(const Connection& connection);

    QString path() const { return path_; }
    QString folder() const;

    // Properties by name, case-insensitive. "ADMIN_PASSWORD" sets the administrator's
    // password and is not stored as a property.
    QString property(const QString& name) const;
    void setProperty(const QString& name, const QString& value);
    bool loginRequired() const;

    // LoginFailed (7016) for an unknown user or a wrong password. Without a user name the
    // login passes only when the dictionary does not require one.
    void login(const QString& user, const QString& password) const;
    bool checkPassword(const QString& user, const QString& password) const;
    // Whether checkPassword found this password right for the user earlier in the process
    // (nothing is derived here; on the server, never: the server checks every login).
    bool proven(const QString& user, const QString& password) const;

    bool hasUser(const QString& user) const;
    QStringList users() const;
    void createUser(const QString& user, const QString& password, const QString& group = {},
                    const QString& description = {});                   // UserExists, GroupNotFound
    void setUserPassword(const QString& user, const QString& password); // UserNotFound
    void dropUser(const QString& user);
    bool hasGroup(const QString& group) const;
    void createGroup(const QString& group, const QString& description = {}); // UserExists
    void addUserToGroup(const QString& user, const QString& group);
    QStringList groupsOf(const QString& user) const;

    // Rights granted to a user or group on an object ("" for database-wide rights such as
    // CREATE TABLE); rights are stored upper case.
    void grant(const QString& grantee, const QString& object, const QStringList& rights);
    QStringList rights(const QString& grantee, const QString& object) const;
    void setPermission(const QStringList& arguments); // sp_ModifyPermission, kept as given

    // Tables: name (case-insensitive) and path relative to the dictionary's folder.
    void registerTable(const QString& name, const QString& relativePath);
    QString tablePath(const QString& name) const;
    QStringList tables() const;
    void setTableProperty(const QString& table, const QString& name, const QString& value);
    QString tableProperty(const QString& table, const QString& name) const;
    void setFieldProperty(const QString& table, const QString& field, const QString& name,
                          const QString& value);
    QString fieldProperty(const QString& table, const QString& field, const QString& name) const;

    void registerProcedure(const QString& name, const QString& parameters, const QString& function,
                           const QString& library);
    bool hasProcedure(const QString& name) const;
    void grantProcedure(const QString& grantee, const QString& procedure,
                        const QStringList& rights) {
        grant(grantee, procedure, rights);
    }

    // Copies everything this dictionary holds into a new one of either engine, in one
    // transaction: properties, groups, users with their password verifiers, membership,
    // rights, tables with their properties, procedures. Make the target's tables first: the
    // rights on a table are given when it is registered.
    void copyTo(Dictionary& target) const;

private:
    QList<QStringList> rows(const QString& table, const QStringList& columns) const;
    QString one(const QString& sql, const QVariantList& binds) const;
    QStringList all(const QString& sql, const QVariantList& binds) const;
    void run(const QString& sql, const QVariantList& binds);
    void addMember(const QString& user, const QString& group);

    QString path_;
    std::unique_ptr<DictionaryStore> store_;
};

// The text of LoginFailed (7016) for a user name, the same on either engine.
QString loginFailedText(const QString& user);

} // namespace db
