// The practice dictionary's accounts and the enciphered password table "zvpwd.adt".
#include "library/data/cp_data_module.h"
#include "library/util/built_in_settings.h"
#include "library/util/pc1_cipher.h"
#include "platform/db/dictionary.h"
#include "platform/db/error.h"
#include "platform/db/exclusive_lock.h"
#include "platform/system/clock.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"

#include <QDebug>
#include <QFileInfo>

namespace {

const QString kAdmin = QStringLiteral("ADSSYS");
const QString kStartup = QStringLiteral("Startup");
const QString kServiceGroup = QStringLiteral("Jorvane");
const QString kUsersGroup = QStringLiteral("Users");
const QString kPasswordTable = QStringLiteral("zvpwd.adt");
const QString kDictionary = QStringLiteral("zvddf.add");

// Names and passwords are stored enciphered with the built-in password-table key, and decipher
// reverses this with the same key.
QString encipher(const QString& text) {
    QString out;
    PC1Encipher(text, BuiltInValue(BuiltInSecret::PasswordTableKey), out);
    return out;
}

QString decipher(const QString& text) {
    QString out;
    PC1Decipher(text, BuiltInValue(BuiltInSecret::PasswordTableKey), out);
    return out;
}

// The lookup uses the enciphered name. storedPassword and the remove in CreateAdministrators read
// the row that this finds.
bool findAccount(TcpTable& table, const QString& name) {
    return table.findKey({encipher(name)});
}

// An unknown account gives an empty text, not an error.
QString storedPassword(TcpTable& table, const QString& name) {
    return findAccount(table, name) ? decipher(table.fieldByName("Password").asString())
                                    : QString();
}

void writeAccount(TcpTable& table, const QString& name, const QString& password) {
    const QString userName = encipher(name);
    const QString enciphered = encipher(password);
    // A value cut to a narrow column would be a password nobody knows.
    for (const auto& [field, value] :
         {std::pair{"User name", &userName}, {"Password", &enciphered}}) {
        const int width = table.fieldByName(QString::fromLatin1(field)).size();
        if (width > 0 && value->size() > width)
            throw db::Error(db::ValueTooLong,
                            QStringLiteral("The column \"%1\" of the password table holds %2 "
                                           "characters; an enciphered value needs %3.")
                                .arg(QString::fromLatin1(field))
                                .arg(width)
                                .arg(value->size()));
    }
    // One timestamp serves both columns. TcpTable::post then stamps Date Modified once more.
    const QDateTime now = sys::now();
    // An existing account is edited in place, so each name keeps a single row. Date Created is
    // written only for a new row.
    if (findAccount(table, name)) {
        table.edit();
    } else {
        table.append();
        table.fieldByName("Date Created").setAsDateTime(now);
    }
    table.fieldByName("User name").setAsString(userName);
    table.fieldByName("Password").setAsString(enciphered);
    table.fieldByName("Date Modified").setAsDateTime(now);
    table.post();
}

void openPasswordTable(TcpTable& table) {
    if (table.active())
        return;
    if (!table.exists()) {
        // Two letters per enciphered character: a user code with its suffix (14) and the
        // longest random password (19) fit twice over.
        table.createFieldDefs() = {{QStringLiteral("User name"), db::FieldType::Char, 60},
                                   {QStringLiteral("Password"), db::FieldType::Char, 60},
                                   {QStringLiteral("Date Created"), db::FieldType::TimeStamp},
                                   {QStringLiteral("Date Modified"), db::FieldType::TimeStamp}};
        table.createIndexDefs() = {
            {QStringLiteral("PRIMARY"), QStringLiteral("USER NAME"), false, true}};
        table.CreateTable();
    }
    // Opened through the practice conventions. The table already has Date Modified, so no hidden
    // field is added.
    table.Open();
}

} // namespace

// Reconnects the security connection from scratch. The server type comes from the data module and
// is given to both connections, and the built-in security credentials are used. The dictionary
// file is the one in the practice connection's folder. The password table is opened at the end, so
// callers can look up accounts straight away.
void TcpDataModule::ConnectSecurity(db::Connection& connection) {
    AdsConnectionSecur.disconnect();
    ApplyServerType();
    AdsConnectionSecur.setServerType(ConnectionServerType());
    connection.setServerType(ConnectionServerType());
    AdsConnectionSecur.setUserName(BuiltInValue(BuiltInSecret::SecurityUser));
    AdsConnectionSecur.setPassword(BuiltInValue(BuiltInSecret::SecurityPassword));
    AdsConnectionSecur.setPath(JoinDataPath(connection.path(), kDictionary));
    AdsConnectionSecur.setServer(connection.serverAddress(), connection.schema());
    AdsConnectionSecur.connect();
    openPasswordTable(tblPassword);
}

void TcpDataModule::SyncDictionaryUsers(db::Connection& connection) {
    // A lock file of its own beside the password table (not the table: the process's shared
    // in-use locks live there).
    const db::ExclusiveLock lock(JoinDataPath(connection.path(), QStringLiteral("zvpwd.lck")));
    // Without the lock the work still goes on; only a warning is logged.
    if (!lock.held())
        qWarning() << "No lock for the dictionary accounts at" << connection.path();
    // Everything below is looked at only now that the lock is held: another workstation may
    // have finished the same work meanwhile.
    ConnectSecurity(connection);
    // A stored Startup account means the dictionary was set up before, so the practice connection
    // is switched to log in as Startup. Otherwise the administrator account and the Startup
    // account are made first.
    if (findAccount(tblPassword, kStartup)) {
        connection.disconnect();
        connection.setUserName(kStartup);
        connection.setPassword(storedPassword(tblPassword, kStartup));
    } else {
        CreateAdministrators(connection, true);
    }
    // Not forced, so only the missing accounts of practice users are added.
    SyncSecurityUsers(connection, false);
    tblPassword.close();
    AdsDictionary.disconnect();
    AdsConnectionSecur.disconnect();
    connection.disconnect();
}

void TcpDataModule::SyncSecurityUsers(db::Connection& connection, bool force) {
    openPasswordTable(tblPassword);
    // Without a Startup account there are no credentials to log in to the dictionary with, so the
    // connection is dropped and no accounts are made.
    if (!findAccount(tblPassword, kStartup)) {
        connection.disconnect();
        return;
    }
    connection.disconnect();
    connection.setUserName(kStartup);
    connection.setPassword(storedPassword(tblPassword, kStartup));
    // From here the practice connection logs in as Startup to the dictionary file of the security
    // connection.
    connection.setPath(AdsConnectionSecur.path());
    connection.connect();
    ConnectDictionary();
    const auto done = [&] {
        tblPassword.close();
        AdsDictionary.disconnect();
        connection.disconnect();
    };
    // SecurityTableReadable is false only for the one error code it is given, so each call checks
    // for one kind of damage. Any other failure lets the sync go on.
    if (!SecurityTableReadable(connection, QStringLiteral("ZVSEC"), db::NotATableFile) ||
        !SecurityTableReadable(connection, QStringLiteral("ZVSEC"), db::DamagedFile)) {
        wid::showError(QStringLiteral("Error in security table. Please run Clinova Utilities"));
        RequestTerminate();
        done();
        return;
    }
    TcpTable users(&connection);
    users.setTableName(QStringLiteral("zvsec.adt"));
    // A practice without a user table has no users to give accounts (the login asks nobody).
    if (!users.exists()) {
        done();
        return;
    }
    users.Open();
    // Rows with a blank code are skipped.
    for (users.first(); !users.eof(); users.next()) {
        const QString code = users.fieldByName("Code").asString().trimmed();
        if (code.isEmpty())
            continue;
        QString random;
        RandomPassword(random);
        // Each practice user gets three accounts. The first is the code itself in the users group,
        // with the password from the user table. The other two are suffixed service accounts that
        // share one random password, made fresh for this user.
        const struct {
            QString name, group, password;
        } accounts[] = {{code, kUsersGroup, users.fieldByName("Password").asString()},
                        {code + UserAccountSuffix, kServiceGroup, random},
                        {code + SecondAccountSuffix, kServiceGroup, random}};
        for (const auto& account : accounts) {
            // Without force, an account already in the password table is left alone, so repeated
            // syncs keep existing passwords. With force, every account is made or has its password
            // reset.
            if (!force && findAccount(tblPassword, account.name))
                continue;
            try {
                CreateDictionaryUser(account.name, account.password, account.group, tblPassword,
                                     AdsDictionary, true);
            } catch (const std::exception& error) {
                // A failed account is logged, and the remaining accounts are still made.
                qWarning() << "Dictionary account not made for a practice user:" << error.what();
            }
        }
    }
    users.close();
    done();
}

bool TcpDataModule::ConnectDictionary() {
    AdsDictionary.disconnect();
    AdsDictionary.setServerType(AdsConnection.serverType());
    AdsDictionary.setUserName(kAdmin);
    openPasswordTable(tblPassword);
    // With no stored administrator account the built-in fallback password is used. The function
    // then returns true, which tells CreateAdministrators to set a new password.
    const bool fallback = !findAccount(tblPassword, kAdmin);
    AdsDictionary.setPassword(fallback ? BuiltInValue(BuiltInSecret::FallbackAdminPassword)
                                       : storedPassword(tblPassword, kAdmin));
    AdsDictionary.setPath(AdsConnectionSecur.path());
    AdsDictionary.setServer(AdsConnectionSecur.serverAddress(), AdsConnectionSecur.schema());
    AdsDictionary.connect();
    return fallback;
}

void TcpDataModule::CreateAdministrators(db::Connection& connection, bool withStartup) {
    // Only a dictionary still on the fallback administrator password gets a new random one.
    if (ConnectDictionary()) {
        QString password;
        RandomPassword(password);
        // Stored first: a dictionary whose new password is not stored would lock everyone out.
        writeAccount(tblPassword, kAdmin, password);
        try {
            AdsDictionary.dictionary()->setUserPassword(kAdmin, password);
        } catch (...) {
            // The stored row is removed again, so the table never keeps a password the dictionary
            // did not accept.
            if (findAccount(tblPassword, kAdmin))
                tblPassword.remove();
            throw;
        }
    }
    if (withStartup)
        CreateStartupUser(connection);
    AdsDictionary.disconnect();
}

void TcpDataModule::CreateDictionaryUser(const QString& name, const QString& password,
                                         const QString& group, TcpTable& table,
                                         db::Connection& dictionary, bool create) {
    if (!dictionary.connected())
        ConnectDictionary();
    db::Dictionary* d = dictionary.dictionary();
    if (!d)
        throw db::Error(db::NotConnected, QStringLiteral("The dictionary is not connected."));
    bool created = false;
    // A new user is placed in its group. A user that already exists (UserExists) falls through to
    // a password reset, as does every call with create false.
    if (create) {
        // A dictionary made without the practice system's groups gets them with the first user.
        if (!group.isEmpty() && !d->hasGroup(group))
            d->createGroup(group);
        try {
            d->createUser(name, password, group);
            created = true;
        } catch (const db::Error& error) {
            if (error.code() != db::UserExists)
                throw;
        }
    }
    if (!created)
        d->setUserPassword(name, password);
    // The row in the password table is written only after the dictionary has accepted the user or
    // the password.
    openPasswordTable(table);
    writeAccount(table, name, password);
}

void TcpDataModule::CreateStartupUser(db::Connection& connection) {
    QString password;
    RandomPassword(password);
    CreateDictionaryUser(kStartup, password, kServiceGroup, tblPassword, AdsDictionary, true);
    // The connection only receives the Startup credentials here; it is left disconnected for the
    // caller to connect.
    connection.disconnect();
    connection.setUserName(kStartup);
    connection.setPassword(password);
}

QString TcpDataModule::GetUserPassword(const QString& userName, bool asIs) {
    // When no stored account is found, the administrator gets the built-in fallback password and
    // every other user gets an empty text.
    QString result =
        userName == kAdmin ? BuiltInValue(BuiltInSecret::FallbackAdminPassword) : QString();
    db::Connection* security = tblPassword.connection();
    // On a database server the table is in the practice's schema, not a file of the folder.
    const bool present =
        security &&
        (security->remote()
             ? security->hasTable(kPasswordTable)
             : sys::fileExistsCaseInsensitive(JoinDataPath(security->path(), kPasswordTable)));
    if (present) {
        try {
            openPasswordTable(tblPassword);
            // Practice users are looked up under their suffixed account, that is, the code with
            // UserAccountSuffix appended. The administrator, Startup and any name passed with asIs
            // are looked up as given.
            const QString account = userName == kAdmin || userName == kStartup || asIs
                                        ? userName
                                        : userName + UserAccountSuffix;
            if (findAccount(tblPassword, account))
                result = storedPassword(tblPassword, account);
        } catch (...) {
            tblPassword.close();
            AdsConnectionSecur.disconnect();
            throw;
        }
    }
    // Both the normal path and the failing path close the table and the security connection, so
    // each call starts from a fresh connection.
    tblPassword.close();
    AdsConnectionSecur.disconnect();
    return result;
}

// Runs SELECT * FROM the table and returns false only when the open fails with a db::Error whose
// code equals code. Other errors, and other exceptions, count as readable.
bool TcpDataModule::SecurityTableReadable(db::Connection& connection, const QString& table,
                                          int code) {
    TcpQuery probe(&connection);
    try {
        probe.setSqlText(QStringLiteral("SELECT * FROM ") + table);
        probe.open();
    } catch (const db::Error& error) {
        return error.code() != code;
    } catch (const std::exception&) {
    }
    return true;
}
