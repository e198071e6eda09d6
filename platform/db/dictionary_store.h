#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace db {

// Where a dictionary keeps its rows and its accounts: a SQLite file, or tables of a practice's
// schema on the database server with its users as server roles. The dictionary's tables and
// their statements are the same on both ('?' placeholders, names compared ignoring case,
// "ORDER BY rowid" for the order of writing); accounts and rights are each engine's own.
class DictionaryStore {
public:
    virtual ~DictionaryStore() = default;

    // The first column of every row.
    virtual QStringList column(const QString& sql, const QVariantList& binds) const = 0;
    virtual void run(const QString& sql, const QVariantList& binds) const = 0;
    // All of the work, or none of it.
    virtual void transaction(const std::function<void()>& work) const = 0;

    // The user's row in add_users, its password kept where the engine keeps passwords.
    virtual void addUser(const QString& user, const QString& password,
                         const QString& description) const = 0;
    virtual void setPassword(const QString& user, const QString& password) const = 0;
    virtual void dropUser(const QString& user) const = 0;
    // The user's password as this engine keeps it (a verifier, never the password), and one
    // that either engine made set as the user's: how an account moves between the engines.
    virtual QString verifier(const QString& user) const = 0;
    virtual void setVerifier(const QString& user, const QString& verifier) const = 0;
    virtual bool checkPassword(const QString& user, const QString& password) const = 0;
    // Whether checkPassword found the password right earlier in the process.
    virtual bool proven(const QString&, const QString&) const { return false; }
    // Whether the session already stands for that user with that password.
    virtual bool loggedIn(const QString& user, const QString& password) const = 0;

    virtual void addGroup(const QString& group) const = 0;
    virtual void addMember(const QString& user, const QString& group) const = 0;
    // Rights recorded for grantee on object, to be given where the engine enforces them.
    virtual void enforce(const QString& grantee, const QString& object,
                         const QStringList& rights) const = 0;
    // A table came into the dictionary, or a property changed: the rights recorded for it
    // are given again.
    virtual void tableRegistered(const QString& table) const = 0;
    virtual void propertyChanged(const QString& name) const = 0;
};

} // namespace db
