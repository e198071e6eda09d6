/*
 * Builds a practice folder for security tests and reads its tables back. make creates the
 * transactions table only when it is absent, then creates the user, rights, rules, history and
 * login-log tables, adds users through addUser and the rules row through setRules. Unless the
 * dictionary is turned off, make then creates a dictionary file, logs into it as its
 * administrator, and sets two properties, two groups and the security account. Every helper opens
 * its own db::Table on the caller's connection, and attach decides whether that connection points
 * at the folder alone or also at a server schema. rows reads a table back through a new
 * connection.
 */
#pragma once

#include "library/util/built_in_settings.h"
#include "platform/db/connection.h"
#include "platform/db/dictionary.h"
#include "platform/db/table.h"
#include "tests/support/engines.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

// A small practice folder with its dictionary and the tables of users and rights: the
// dictionary (administrator with the fallback password, the security account, the groups
// "Users" and "Jorvane"), the transactions table, zvsec (users), zvper (rights), zvLPM
// (rules, one row), zvPSW (history), zvLIO (login log) and an empty zvpwd.
namespace security_practice {

// One zvsec row as a test wants it. The constructor takes only code, password, level and the
// inactive flag, so expire stays invalid and question and answer stay empty unless set afterwards.
struct User {
    User(QString c, QString p, int l = 1, bool off = false)
        : code(std::move(c)), password(std::move(p)), level(l), inactive(off) {}
    // addUser writes this into both the Name and the Code column.
    QString code;
    QString password;
    // addUser writes it with QString::number into an Access Level column one character wide.
    int level = 1;
    bool inactive = false;
    // A default QDate is invalid, and addUser writes an invalid date as a null value instead of a
    // date.
    QDate expire;
    QString question;
    QString answer;
};

// Values for the single zvLPM row. The defaults give a minimum of 8 characters, zero for every
// other number, and alphanumeric off.
struct Rules {
    int renewal = 0, reuse = 0, minimum = 8, maximum = 0;
    bool alphanumeric = false;
    int attempts = 0, disable = 0;
};

// Creates one table under the given name on the connection. With the default empty index list no
// index is declared, which is how zvper and zvLPM are made.
inline void makeTable(db::Connection& c, const char* name, const db::FieldDefs& fields,
                      const db::IndexDefs& indexes = {}) {
    db::Table t(&c);
    t.setTableName(QString::fromLatin1(name));
    t.createFieldDefs() = fields;
    t.createIndexDefs() = indexes;
    t.createTable();
}

// Appends one row and sets only the fields named in the map; the others keep whatever the table
// gives a new row. QVariantMap keeps its keys sorted, so fields are set in key order, not in the
// order written at the call.
inline void addRow(db::Connection& c, const char* table, const QVariantMap& values) {
    db::Table t(&c);
    t.setTableName(QString::fromLatin1(table));
    t.open();
    t.append();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.fieldByName(it.key()).setValue(it.value());
    t.post();
}

// Example: level 3 is stored as the text "3".
inline void addUser(db::Connection& c, const User& u) {
    addRow(c, "zvsec",
           {{"Name", u.code},
            {"Code", u.code},
            {"Password", u.password},
            {"Access Level", QString::number(u.level)},
            {"Inactive", u.inactive},
            {"Expire Date", u.expire.isValid() ? QVariant(u.expire) : QVariant()},
            {"Question", u.question},
            {"Answer", u.answer}});
}

// Items not named keep no row (allowed at every level).
inline void addRight(db::Connection& c, int item, const QList<bool>& levels) {
    // QList::value returns false past the list's end, so addRight(c, 12, {true, true}) allows
    // levels 1 and 2 and denies levels 3 to 5.
    QVariantMap row{{"Item Number", item}};
    for (int i = 0; i < 5; ++i)
        row.insert(QStringLiteral("Level %1").arg(i + 1), levels.value(i));
    addRow(c, "zvper", row);
}

// Keeps zvLPM at one row. An existing first row is edited, otherwise a row is appended, so a
// second call overwrites the rules instead of adding a row.
inline void setRules(db::Connection& c, const Rules& r) {
    db::Table t(&c);
    t.setTableName(QStringLiteral("zvLPM"));
    t.open();
    // Positions on the first row so that edit changes that row.
    t.first();
    if (t.isEmpty())
        t.append();
    else
        t.edit();
    t.fieldByName("Renewal Interval").setValue(r.renewal);
    t.fieldByName("Reuse Period").setValue(r.reuse);
    t.fieldByName("Min Characters").setValue(r.minimum);
    t.fieldByName("Max Characters").setValue(r.maximum);
    t.fieldByName("Alphanumeric").setValue(r.alphanumeric);
    t.fieldByName("Max Attempts").setValue(r.attempts);
    t.fieldByName("Disable Period").setValue(r.disable);
    t.post();
}

// A connection on the practice folder, or on the practice's schema of the server.
inline void attach(db::Connection& c, const QString& folder, const EnginePractice* server,
                   const QString& file = {}) {
    // With a file name, the path is that file inside the folder, which the dictionary connection
    // uses; without one, it is the folder. Example: folder /tmp/p and file zvddf.add give
    // /tmp/p/zvddf.add.
    c.setPath(file.isEmpty() ? folder : QDir(folder).filePath(file));
    // Without a server the tables stay as files in the folder.
    if (server)
        c.setServer(server->address(), server->schema());
}

// Users and rules are written through the plain folder connection before any dictionary exists.
// With dictionary false, make returns right after the rules and leaves no dictionary file.
inline void make(const QString& folder, const QList<User>& users, const Rules& rules = {},
                 bool dictionary = true, const EnginePractice* server = nullptr) {
    using db::FieldType;
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    QDir().mkpath(folder);
    db::Connection c;
    attach(c, folder, server);
    db::Table transactions(&c);
    transactions.setTableName(QStringLiteral("zvtrn"));
    // Created only when absent, so a transactions table left in the folder by earlier setup keeps
    // its rows.
    if (!transactions.exists())
        makeTable(c, "ZvTrn", {{"Chart Number", FieldType::Char, 8}});
    makeTable(c, "zvsec",
              {{"Name", FieldType::Char, 30},
               {"Code", FieldType::Char, 10},
               {"Password", FieldType::Char, 8},
               {"Access Level", FieldType::Char, 1},
               {"Expire Date", FieldType::Date},
               {"Inactive", FieldType::Logical},
               {"Question", FieldType::Char, 75},
               {"Answer", FieldType::Char, 25},
               {"Date Modified", FieldType::TimeStamp}},
              {{"PRIMARY", "CODE", false, true}});
    makeTable(c, "zvper",
              {{"Item Number", FieldType::Integer},
               {"Window", FieldType::Char, 100},
               {"Process", FieldType::Char, 100},
               {"Level 1", FieldType::Logical},
               {"Level 2", FieldType::Logical},
               {"Level 3", FieldType::Logical},
               {"Level 4", FieldType::Logical},
               {"Level 5", FieldType::Logical},
               {"Date Modified", FieldType::TimeStamp}});
    makeTable(c, "zvLPM",
              {{"Renewal Interval", FieldType::Integer},
               {"Reuse Period", FieldType::Integer},
               {"Min Characters", FieldType::Integer},
               {"Max Characters", FieldType::Integer},
               {"Alphanumeric", FieldType::Logical},
               {"Max Attempts", FieldType::Integer},
               {"Disable Period", FieldType::Integer},
               {"Date Modified", FieldType::Date}});
    makeTable(c, "zvPSW",
              {{"User", FieldType::Char, 10},
               {"Password", FieldType::Char, 75},
               {"Date Used", FieldType::Date},
               {"Date Modified", FieldType::Date},
               {"Active", FieldType::Logical}},
              {{"User", "USER"}});
    makeTable(c, "zvLIO",
              {{"User", FieldType::Char, 10},
               {"In Out", FieldType::Char, 4},
               {"Date", FieldType::Date},
               {"Successful", FieldType::Logical},
               {"Time", FieldType::Time},
               {"Note", FieldType::Char, 50},
               {"Update User", FieldType::Char, 10},
               {"MachineName", FieldType::Char, 50}},
              {{"User", "USER"}});
    for (const User& u : users)
        addUser(c, u);
    // Runs even with default Rules, so zvLPM always ends up with one row.
    setRules(c, rules);
    if (!dictionary)
        return;
    const QString file = QStringLiteral("zvddf.add");
    // The dictionary is created with the built-in fallback administrator password, and the
    // administrator connection below logs in with that same value.
    db::Dictionary::create(c, QDir(folder).filePath(file),
                           BuiltInValue(BuiltInSecret::FallbackAdminPassword));
    // The properties, groups and account are set through this administrator login on the
    // dictionary file, not through the folder connection.
    db::Connection admin;
    attach(admin, folder, server, file);
    admin.setUserName(db::Dictionary::kAdmin);
    admin.setPassword(BuiltInValue(BuiltInSecret::FallbackAdminPassword));
    admin.connect();
    db::Dictionary& d = *admin.dictionary();
    d.setProperty(QStringLiteral("Log_In_Required"), QStringLiteral("True"));
    // As the demo's: every account of the dictionary reaches every table.
    d.setProperty(QStringLiteral("Verify_Access_Rights"), QStringLiteral("False"));
    // Both groups exist before createUser runs, because createUser names one of them as the
    // account's group.
    d.createGroup(QStringLiteral("Users"));
    d.createGroup(QStringLiteral("Jorvane"));
    d.createUser(BuiltInValue(BuiltInSecret::SecurityUser),
                 BuiltInValue(BuiltInSecret::SecurityPassword), QStringLiteral("Jorvane"));
}

// The rows of a table, each as its field values by name.
inline QList<QVariantMap> rows(const QString& folder, const char* table,
                               const EnginePractice* server = nullptr) {
    // Every field of every row is read by name, from first to eof; an empty table gives an empty
    // list.
    db::Connection c;
    attach(c, folder, server);
    db::Table t(&c);
    t.setTableName(QString::fromLatin1(table));
    t.open();
    QList<QVariantMap> result;
    for (t.first(); !t.eof(); t.next()) {
        QVariantMap row;
        for (const QString& name : t.fieldNames())
            row.insert(name, t.fieldByName(name).value());
        result << row;
    }
    return result;
}

} // namespace security_practice
