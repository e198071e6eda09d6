/*
 * Keeps a table of which user runs which program: it creates the table when absent, claims an
 * entry at start-up, stamps it as a sign of life, locks it and removes it. Every time comes from
 * the database server through a one-row query, so all programs measure staleness against the same
 * clock. A claim is made by conditional SQL statements whose affected-row count says whether this
 * caller won. The other routines find the entry by its User;Program key on the table object and
 * edit, insert or remove it there.
 */
#include "library/data/logged_in_users.h"

#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/db/values.h"
#include "platform/system/paths.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// 3 × 60 × 1000 = 180000 ms; an entry untouched for longer than this may be taken over by
// ClaimLoggedInUser.
constexpr qint64 kStaleAfterMs = 3 * 60 * 1000;

// The table's name for statements: its file name without the extension, a plain word.
QString statementName(const db::Table& table) {
    // completeBaseName drops only the last extension, so "zvusr.adt" becomes "zvusr", and the
    // result is "[zvusr]".
    const QString name = QFileInfo(table.tableName()).completeBaseName();
    // The name is spliced into the SQL text rather than bound, so anything but letters, digits and
    // underscores is refused with TableNotFound before a statement is built.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!word.match(name).hasMatch())
        throw db::DataError(db::TableNotFound,
                            QStringLiteral("The logged-in users table name %1 is not usable")
                                .arg(table.tableName()));
    return QLatin1Char('[') + name + QLatin1Char(']');
}

// A time as the table files hold it, so that a statement compares it with the stored one.
QVariant stored(const QDateTime& time) {
    return db::values::toStorage(db::FieldType::TimeStamp, time);
}

// Runs one parameterised statement on the table's own connection and returns its affected-row
// count; the callers compare it with 1 to learn whether their write took effect.
int execute(db::Table& table, const QString& sql, const QMap<QString, QVariant>& params) {
    db::Query query(table.connection());
    query.setSqlText(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.setParam(it.key(), it.value());
    query.execSql();
    const int rows = query.rowsAffected();
    query.closeStatement();
    return rows;
}

} // namespace

void CreateLoggedInTable(const QString& folder, const QString& fileName,
                         db::Connection& connection) {
    // An empty file name falls back to the default, and that name is also what the existence test
    // looks for.
    const QString name = fileName.isEmpty() ? QStringLiteral("zvusr.adt") : fileName;
    // On a database server the table is in the root's schema, not a file of the folder.
    if (connection.remote()
            ? connection.hasTable(name)
            : sys::existsCaseInsensitive(sys::joinPath(sys::fromOutsidePath(folder), name)))
        return;
    db::Table table(&connection);
    table.setName(QStringLiteral("zvusr"));
    table.setTableName(name.toLower());
    // User is 10 characters and Program 15; the "Primary" index on User;Program is the key that
    // every findKey below searches.
    table.createFieldDefs() = {{QStringLiteral("User"), db::FieldType::Char, 10},
                               {QStringLiteral("Program"), db::FieldType::Char, 15},
                               {QStringLiteral("Modified"), db::FieldType::TimeStamp},
                               {QStringLiteral("Locked"), db::FieldType::Logical}};
    table.createIndexDefs() = {{QStringLiteral("Primary"), QStringLiteral("User;Program")}};
    table.createTable();
}

QDateTime LoggedInServerTime(db::Connection& connection) {
    // A source of exactly one row: an empty table still tells the time.
    db::Query query(&connection);
    query.setSqlText(QStringLiteral("select now() as [Time]"));
    query.open();
    // No row gives an invalid QDateTime rather than an error.
    const QDateTime time = query.isEmpty() ? QDateTime() : query.fieldByName("Time").asDateTime();
    query.closeStatement();
    return time;
}

bool IsLoggedInEntryStale(const QDateTime& modified, const QDateTime& serverTime) {
    if (!modified.isValid())
        return true;
    // With modified at 10:00:00.000 and server time 10:03:00.000: 180000 − 180000 = 0, not stale;
    // at 10:03:00.001 the result is 1, stale. An invalid server time makes msecsTo return 0, so
    // nothing counts as stale against it.
    return modified.msecsTo(serverTime) - kStaleAfterMs >= 1;
}

bool ClaimLoggedInUser(const QString& user, const QString& program, db::Table& table) {
    // A closed table object claims nothing.
    if (!table.active())
        return false;
    const QString name = statementName(table);
    // One server time serves as both the stamp written and the time the staleness test compares
    // with.
    const QDateTime now = LoggedInServerTime(*table.connection());
    QMap<QString, QVariant> params{{QStringLiteral("u"), user},
                                   {QStringLiteral("p"), program},
                                   {QStringLiteral("t"), stored(now)},
                                   {QStringLiteral("f"), false}};
    // Either no entry: insert one, unless another program inserted it meanwhile.
    bool claimed =
        execute(table,
                QStringLiteral("insert into %1 (User, Program, Modified, Locked) select :u, :p, "
                               ":t, :f where not exists (select * from %1 where User = :u and "
                               "Program = :p)")
                    .arg(name),
                params) == 1;
    // The table object is refreshed so findKey sees the row just inserted, or the one another
    // program holds.
    table.refresh();
    // A refused insert (0 rows) means an entry already exists; it is read to judge whether it has
    // gone stale.
    if (!claimed && table.findKey({user, program})) {
        // Or a stale entry: take it over, unless it was touched since it was read.
        const QVariant modified = table.fieldByName("Modified").value();
        if (!IsLoggedInEntryStale(modified.toDateTime(), now))
            return false;
        // The update's condition repeats the Modified value just read, so a program that stamped
        // the entry in between makes it change 0 rows and the claim fails. A null Modified needs
        // "is null", because "= :m" never matches a null.
        QString unchanged = QStringLiteral("Modified is null");
        if (!modified.isNull()) {
            unchanged = QStringLiteral("Modified = :m");
            params.insert(QStringLiteral("m"), stored(modified.toDateTime()));
        }
        claimed = execute(table,
                          QStringLiteral("update %1 set Modified = :t where User = :u and Program "
                                         "= :p and %2")
                              .arg(name, unchanged),
                          params) == 1;
        table.refresh();
    }
    // The table object is left on the entry whether or not the claim succeeded.
    table.findKey({user, program});
    return claimed;
}

void UpdateLoggedInUser(const QString& user, const QString& program, db::Table& table) {
    if (!table.active())
        return;
    const QDateTime now = LoggedInServerTime(*table.connection());
    // An existing entry keeps its Locked value; only Modified is rewritten.
    if (table.findKey({user, program})) {
        table.edit();
    } else {
        // A new entry starts unlocked.
        table.insert();
        table.fieldByName("User").setValue(user);
        table.fieldByName("Program").setValue(program);
        table.fieldByName("Locked").setValue(false);
    }
    table.fieldByName("Modified").setValue(now);
    table.post();
}

void RemoveLoggedInUser(const QString& user, const QString& program, db::Table& table) {
    // A missing entry or a closed table leaves nothing to remove.
    if (table.active() && table.findKey({user, program}))
        table.remove();
}

bool IsLoggedInUserLocked(const QString& user, const QString& program, db::Table& table) {
    // Short-circuits, so a missing entry or a closed table counts as not locked.
    return table.active() && table.findKey({user, program}) &&
           table.fieldByName("Locked").value().toBool();
}

void LockLoggedInUser(const QString& user, const QString& program, db::Table& table) {
    if (!table.active())
        return;
    // A missing entry is first inserted by UpdateLoggedInUser, then sought again so the edit below
    // works on that entry.
    if (!table.findKey({user, program})) {
        UpdateLoggedInUser(user, program, table);
        table.findKey({user, program});
    }
    table.edit();
    table.fieldByName("Locked").setValue(true);
    table.post();
}
