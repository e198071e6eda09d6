/*
 * Moves a root data folder and its practice folders between table files and PostgreSQL schemas.
 * places lists the folders with their schemas. refuseWhenOpen stops the move before any change
 * while a file lock, a fresh logged-in entry or a server session shows the practice in use.
 * toServer or toFiles then copies each table with copyRows and compares it with checkSame. The
 * root's connection file is the switch: toServer writes it only after everything is copied, and
 * toFiles removes it only after the staged files are renamed into place.
 */
#include "tools/practice_move/practice_move.h"

#include "library/data/logged_in_users.h"
#include "library/data/server_root.h"
#include "platform/db/connection.h"
#include "platform/db/dictionary.h"
#include "platform/db/error.h"
#include "platform/db/pg_db.h"
#include "platform/db/pg_dictionary.h"
#include "platform/db/pg_table.h"
#include "platform/db/table_file.h"
#include "platform/system/error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <fcntl.h>
#include <libpq-fe.h>
#include <memory>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace tools {
namespace {

// The logged-in users table of the root's shared data, either a file in the root or a table in the
// shared schema.
const QString kLoggedInTable = QStringLiteral("zvusr");
// Name given to a practice folder's dictionary when toFiles brings one back and the folder had
// none; kSharedDictionary is the root's name for the same case.
const QString kDefaultDictionary = QStringLiteral("zvddf.add");
const QString kSharedDictionary = QStringLiteral("SharedData.add");
// Folder made inside each place for toFiles' new files; it is cleared before use and removed
// afterwards, whether or not the move worked.
const QString kStaging = QStringLiteral(".skmove-new");

// A random 64-bit number written in base 36, at most 13 characters, passed to the dictionary
// creators as their last argument.
QString throwaway() {
    return QString::number(QRandomGenerator::system()->generate64(), 36);
}

// Where conninfo's server is, as the connection file writes it: no login.
db::ServerAddress addressOf(const QString& conninfo) {
    // libpq's own parser reads the text, so any keyword form libpq accepts works. Only host, port,
    // dbname and the two TLS keys are kept; user and password are dropped.
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        // A null message becomes an empty text.
        const QString text = error ? QString::fromUtf8(error) : QString();
        PQfreemem(error);
        throw std::invalid_argument(("The connection text is not usable: " + text).toStdString());
    }
    db::ServerAddress address;
    // The option array ends at the entry with a null keyword; options the text leaves out have a
    // null val and are skipped.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString key = QString::fromLatin1(o->keyword);
        const QString value = QString::fromUtf8(o->val);
        // A port that is not a number becomes 0 through toInt.
        if (key == QLatin1String("host"))
            address.host = value;
        else if (key == QLatin1String("port"))
            address.port = value.toInt();
        else if (key == QLatin1String("dbname"))
            address.database = value;
        else if (key == QLatin1String("sslmode"))
            address.sslMode = value;
        else if (key == QLatin1String("sslrootcert"))
            address.sslRootCert = value;
    }
    PQconninfoFree(options);
    // Either one missing means no usable address: "dbname=x" alone throws.
    if (address.host.isEmpty() || address.database.isEmpty())
        throw std::invalid_argument("The connection text names no host or no database");
    return address;
}

QStringList filesOf(const QString& folder, const QString& pattern) {
    // Plain files only, sorted by name, matched with QDir's name filters.
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

// Every column index from 0 to the field count minus one, for scans that read whole rows.
QList<int> allColumns(const db::TableStore& table) {
    QList<int> columns;
    for (int i = 0; i < table.fields().size(); ++i)
        columns << i;
    return columns;
}

QList<QVariantList> rowsOf(const db::TableStore& table) {
    QList<QVariantList> rows;
    // Returning true keeps the scan going, so every row is collected in scan order.
    table.scan(-1, allColumns(table), [&](qint64, const QVariantList& row) {
        rows << row;
        return true;
    });
    return rows;
}

void copyRows(const db::TableStore& from, db::TableStore& to) {
    // All rows are read into memory first and then fed to copyIn one at a time; returning false
    // tells copyIn the rows are done.
    const QList<QVariantList> rows = rowsOf(from);
    qsizetype next = 0;
    to.copyIn([&](QVariantList& row) {
        if (next == rows.size())
            return false;
        row = rows[next++];
        return true;
    });
}

// The copy against its original: the same columns, the same rows in the same order.
void checkSame(const db::TableStore& original, const db::TableStore& copy) {
    // Every difference throws sys::Error with the original's label, so the first difference found
    // ends the check.
    const auto fail = [&](const QString& what) {
        throw sys::Error(QStringLiteral("The copy of the table %1 differs from the original: %2")
                             .arg(original.label(), what));
    };
    const db::FieldDefs& a = original.fields();
    const db::FieldDefs& b = copy.fields();
    if (a.size() != b.size())
        fail(QStringLiteral("%1 columns against %2").arg(b.size()).arg(a.size()));
    // Columns must match in order by name, type and size; index tags are compared only by their
    // count.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].size != b[i].size)
            fail(QStringLiteral("the column %1").arg(a[i].name));
    if (original.indexes().size() != copy.indexes().size())
        fail(QStringLiteral("the index tags"));
    const QList<QVariantList> rows = rowsOf(original);
    qsizetype n = 0;
    bool same = true;
    // The scan stops at the first unequal row, and n is then 1-based: a difference in the first
    // row reports "row 1". A copy with extra rows also fails here, as the row just past the
    // original's last.
    copy.scan(-1, allColumns(copy), [&](qint64, const QVariantList& row) {
        same = n < rows.size() && rows[n] == row;
        ++n;
        return same;
    });
    if (!same)
        fail(QStringLiteral("row %1").arg(n));
    // Reached when the copy has fewer rows, for example "8 rows against 10".
    if (n != rows.size())
        fail(QStringLiteral("%1 rows against %2").arg(n).arg(rows.size()));
}

// A table file some program has open (its shared lock, taken by every holder of the file).
bool fileInUse(const QString& path) {
    // A file that cannot be opened counts as not in use.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // An exclusive lock cannot be had while another open of the file holds its lock, and with
    // LOCK_NB the call fails at once instead of waiting; any failure counts as busy.
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd); // drops the lock again: holding it would shut out our own reading of the file
    return busy;
}

bool schemaExists(const db::PgDb& db, const QString& schema) {
    return db.exec(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = $1"), {schema})
               .rows() > 0;
}

QStringList serverTables(const db::PgDb& db, const QString& schema) {
    // to_regclass gives null rather than an error for a missing table, so a schema without
    // adt_columns yields no tables.
    if (!db.exec(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"),
                 {db::pgQuoteIdentifier(schema) + QStringLiteral(".adt_columns")})
             .value(0, 0)
             .toBool())
        return {};
    // Each distinct table_name in adt_columns is one table, in name order.
    const db::PgResult r = db.exec(QStringLiteral("SELECT DISTINCT table_name FROM %1.adt_columns "
                                                  "ORDER BY 1")
                                       .arg(db::pgQuoteIdentifier(schema)));
    QStringList out;
    for (int i = 0; i < r.rows(); ++i)
        out << r.value(i, 0).toString();
    return out;
}

// Roles of the whole server; toServer takes them before making anything, so dropFromServer can
// tell which roles are new.
QSet<QString> roleNames(const db::PgDb& db) {
    const db::PgResult r = db.exec(QStringLiteral("SELECT rolname FROM pg_roles"));
    QSet<QString> out;
    for (int i = 0; i < r.rows(); ++i)
        out.insert(r.value(i, 0).toString());
    return out;
}

// Removes what a move to the server made before it failed: the schemas, and the roles of their
// dictionaries that were not there before (roles belong to the whole server).
void dropFromServer(const db::PgDb& db, const QStringList& schemas, const QStringList& dictionaries,
                    const QSet<QString>& rolesBefore) noexcept {
    // Errors during cleanup are swallowed, so the caller's rethrow of the first failure still goes
    // ahead.
    try {
        // IF EXISTS covers a schema that was recorded before its first table created it; CASCADE
        // drops everything inside the schema.
        for (const QString& schema : schemas)
            db.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE")
                        .arg(db::pgQuoteIdentifier(schema)));
        // A role counts as made by the move when it is new and is named exactly after a dictionary
        // schema, or after it followed by "_": for schema p1, both p1 and p1_x.
        QStringList made;
        for (const QString& role : roleNames(db))
            for (const QString& schema : dictionaries)
                if (!rolesBefore.contains(role) &&
                    (role == schema || role.startsWith(schema + QLatin1Char('_'))))
                    made << role;
        // Members before the groups they belong to.
        std::sort(made.begin(), made.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        // Longer names sort first, so p1_x goes before p1. DROP OWNED BY runs first because
        // PostgreSQL refuses to drop a role that still owns objects or holds privileges.
        for (const QString& role : made) {
            db.exec(QStringLiteral("DROP OWNED BY %1").arg(db::pgQuoteIdentifier(role)));
            db.exec(QStringLiteral("DROP ROLE %1").arg(db::pgQuoteIdentifier(role)));
        }
    } catch (const std::exception&) {
        // Left for the administrator: the practice did not switch.
    }
}

} // namespace

// Without a server entry for path, the connection stays on the table files at path; with one, it
// also gets the server address and the schema found for path.
void placeOnEngine(db::Connection& connection, const QString& path) {
    connection.setPath(path);
    if (const auto place = db::findServer(path))
        connection.setServer(place->address, place->schema);
}

// The root is made absolute once, so every folder and staging path built from it is absolute.
PracticeMove::PracticeMove(const QString& rootFolder, const QString& conninfo)
    : root_(QDir(rootFolder).absolutePath()), conninfo_(conninfo) {}

QString PracticeMove::usage() {
    return QStringLiteral(
        "Usage: SkMove --to-server ROOT CONNINFO\n"
        "       SkMove --to-files ROOT CONNINFO\n"
        "Moves the tables of the root data folder ROOT and of every practice folder in it to\n"
        "the database server CONNINFO names (libpq's keyword form, a superuser's login), or\n"
        "brings them back into the folders. Each table is checked row for row before the\n"
        "practice switches; the move is refused while a workstation has the practice open.\n");
}

PracticeMove PracticeMove::parse(const QStringList& arguments, bool* toServer) {
    // Exactly three arguments: the direction first, then ROOT and CONNINFO.
    if (arguments.size() != 3 || (arguments[0] != QLatin1String("--to-server") &&
                                  arguments[0] != QLatin1String("--to-files")))
        throw std::invalid_argument("SkMove: give --to-server or --to-files, ROOT and CONNINFO");
    *toServer = arguments[0] == QLatin1String("--to-server");
    if (!QFileInfo(arguments[1]).isDir())
        throw std::invalid_argument(
            QStringLiteral("SkMove: no folder %1").arg(arguments[1]).toStdString());
    // Parsed only as a check: a bad connection text throws std::invalid_argument here, before any
    // work. Each move parses it again.
    addressOf(arguments[2]);
    return PracticeMove(arguments[1], arguments[2]);
}

QList<PracticeMove::Place> PracticeMove::places(bool onServer) const {
    // The root comes first, under the shared schema, so the shared data is copied before the
    // practices.
    QList<Place> out{{root_, db::sharedSchema()}};
    std::unique_ptr<db::PgDb> db;
    if (onServer)
        db = std::make_unique<db::PgDb>(conninfo_);
    for (const QString& name :
         QDir(root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = QDir(root_).filePath(name);
        const QString schema = db::practiceSchema(name);
        // On the server, a subfolder is a practice when its schema exists. On files, it is one
        // when it holds any .adt or .add file, so other folders are passed over.
        const bool practice = onServer ? schemaExists(*db, schema)
                                       : !filesOf(folder, QStringLiteral("*.adt")).isEmpty() ||
                                             !filesOf(folder, QStringLiteral("*.add")).isEmpty();
        if (practice)
            out << Place{folder, schema};
    }
    return out;
}

void PracticeMove::refuseWhenOpen(const QList<Place>& places, bool onServer) const {
    // The file test runs in both directions and comes before the logged-in and session checks.
    for (const Place& place : places)
        for (const QString& pattern : {QStringLiteral("*.adt"), QStringLiteral("*.add")})
            for (const QString& file : filesOf(place.folder, pattern))
                if (fileInUse(QDir(place.folder).filePath(file)))
                    throw sys::Error(QStringLiteral("The practice is open on a workstation (%1 "
                                                    "is in use): nothing was moved")
                                         .arg(QDir(place.folder).filePath(file)));
    // Users still signed in to a program.
    std::unique_ptr<db::TableStore> loggedIn;
    QDateTime now;
    std::unique_ptr<db::PgDb> db;
    if (onServer) {
        db = std::make_unique<db::PgDb>(conninfo_);
        // When the table is missing, only the server sessions are checked below.
        if (db::PgTable::exists(*db, db::sharedSchema(), kLoggedInTable))
            loggedIn =
                std::make_unique<db::PgTable>(*db, db::sharedSchema(), kLoggedInTable, nullptr);
        // Stale entries are judged against the server's local time, not this machine's clock.
        now = db->exec(QStringLiteral("SELECT localtimestamp")).value(0, 0).toDateTime();
    } else {
        const QStringList files = filesOf(root_, kLoggedInTable + QStringLiteral(".adt"));
        if (!files.isEmpty())
            loggedIn = std::make_unique<db::TableFile>(QDir(root_).filePath(files.first()));
        db::Connection connection;
        connection.setPath(root_);
        // On files, the time comes from LoggedInServerTime on a connection placed at the root.
        now = LoggedInServerTime(connection);
    }
    if (loggedIn) {
        const int user = loggedIn->fieldIndex(QStringLiteral("User"));
        const int program = loggedIn->fieldIndex(QStringLiteral("Program"));
        const int modified = loggedIn->fieldIndex(QStringLiteral("Modified"));
        // All three columns must exist before the scan reads them by index.
        if (user < 0 || program < 0 || modified < 0)
            throw sys::Error(QStringLiteral("The logged-in users table is not one of ours"));
        loggedIn->scan(-1, {user, program, modified}, [&](qint64, const QVariantList& row) {
            // An entry that is not stale means a user is still signed in; the throw ends the scan
            // at the first such entry.
            if (!IsLoggedInEntryStale(row[2].toDateTime(), now))
                throw sys::Error(
                    QStringLiteral("The practice is open on a workstation (%1 runs "
                                   "%2): nothing was moved")
                        .arg(row[0].toString().trimmed(), row[1].toString().trimmed()));
            return true;
        });
    }
    if (!onServer)
        return;
    // Sessions of the practices' roles, and edit locks of any session but ours.
    QStringList schemas;
    for (const Place& place : places)
        schemas << place.schema;
    // One query checks both cases: other sessions in this database whose role is named after a
    // listed schema, or after it followed by "_", and advisory locks held by other backends. The
    // schemas go in as one array text such as "{a,b}". LIMIT 1 applies to the whole union, so the
    // first row names either a role or "advisory".
    const db::PgResult sessions = db->exec(
        QStringLiteral("SELECT usename FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
                       "datname = current_database() AND (usename = ANY($1::text[]) OR "
                       "EXISTS (SELECT 1 FROM unnest($1::text[]) s WHERE "
                       "starts_with(usename, s || '_'))) UNION ALL SELECT 'advisory' FROM "
                       "pg_locks WHERE locktype = 'advisory' AND pid <> pg_backend_pid() AND "
                       "database = (SELECT oid FROM pg_database WHERE datname = "
                       "current_database()) LIMIT 1"),
        {QStringLiteral("{") + schemas.join(QLatin1Char(',')) + QStringLiteral("}")});
    if (sessions.rows())
        throw sys::Error(QStringLiteral("The practice is open on a workstation (a session of "
                                        "%1 on the server): nothing was moved")
                             .arg(sessions.value(0, 0).toString()));
}

void PracticeMove::toServer(const Report& report) {
    const auto say = [&](const QString& line) {
        if (report)
            report(line);
    };
    // Refused when the root already has a connection file.
    if (db::readServerFile(root_))
        throw sys::Error(
            QStringLiteral("The practice in %1 is on a database server already").arg(root_));
    const db::ServerAddress address = addressOf(conninfo_);
    server_root::BuildAs(conninfo_);
    // The places come from the folders, since nothing is on the server yet.
    const QList<Place> all = places(false);
    refuseWhenOpen(all, false);
    const db::PgDb db(conninfo_);
    // Any schema already there stops the move before a change, so the cleanup never drops a schema
    // the move did not make.
    for (const Place& place : all)
        if (schemaExists(db, place.schema))
            throw sys::Error(QStringLiteral("The server holds the schema %1 already: nothing was "
                                            "moved")
                                 .arg(place.schema));
    const QSet<QString> rolesBefore = roleNames(db);
    // Only places with a dictionary get roles, so only those are tested, using the admin role
    // serverRole names for the schema.
    for (const Place& place : all)
        if (!filesOf(place.folder, QStringLiteral("*.add")).isEmpty() &&
            rolesBefore.contains(db::serverRole(place.schema, db::Dictionary::kAdmin)))
            throw sys::Error(QStringLiteral("The server has the roles of %1 already: nothing was "
                                            "moved")
                                 .arg(place.schema));
    QStringList made, withDictionary;
    try {
        for (const Place& place : all) {
            // Recorded before its first table is created, so a failure inside this place still
            // drops the schema.
            made << place.schema;
            // One set per schema, shared by all of that schema's PgTable objects.
            QSet<qint64> held;
            for (const QString& file : filesOf(place.folder, QStringLiteral("*.adt"))) {
                const db::TableFile from(QDir(place.folder).filePath(file));
                // completeBaseName strips only the last suffix: "Abc.adt" becomes the table "Abc".
                const QString name = QFileInfo(file).completeBaseName();
                // Each table is created with the file's columns and index tags, then filled and
                // compared before the next file is read.
                db::PgTable::create(db, place.schema, name, from.fields(), from.indexes());
                db::PgTable to(db, place.schema, name, &held);
                copyRows(from, to);
                checkSame(from, to);
                say(QStringLiteral("%1: %2 copied and checked").arg(place.schema, from.label()));
            }
            const QStringList dictionaries = filesOf(place.folder, QStringLiteral("*.add"));
            // A folder with two dictionaries is refused after its tables are copied; the catch
            // below then drops all that was made.
            if (dictionaries.size() > 1)
                throw sys::Error(
                    QStringLiteral("%1 holds more than one dictionary").arg(place.folder));
            if (dictionaries.isEmpty())
                continue;
            const QString path = QDir(place.folder).filePath(dictionaries.first());
            // Recorded before creation, so cleanup also drops roles that a partly finished
            // createPgDictionary made.
            withDictionary << place.schema;
            db::createPgDictionary(db, place.schema, path, throwaway());
            const db::Dictionary from(path);
            db::Dictionary to(db, address, place.schema, path);
            from.copyTo(to);
            say(QStringLiteral("%1: the dictionary %2 copied")
                    .arg(place.schema, dictionaries.first()));
        }
        // The switch: the root points at the server only after every place is copied and checked.
        db::writeServerFile(root_, address);
        // What a workstation's first start would make, which its own role may not.
        if (!withDictionary.contains(db::sharedSchema()))
            withDictionary << db::sharedSchema();
        // Still inside the try, so a failure here also removes the connection file and drops the
        // schemas and new roles.
        server_root::Prepare(root_);
    } catch (...) {
        // Removing a connection file that was never written does nothing. Then the schemas made
        // and the new dictionary roles are dropped, and the first failure is rethrown.
        QFile::remove(db::serverFilePath(root_));
        dropFromServer(db, made, withDictionary, rolesBefore);
        throw;
    }
    say(QStringLiteral("The practice in %1 now works on the server %2").arg(root_, address.host));
}

void PracticeMove::toFiles(const Report& report) {
    const auto say = [&](const QString& line) {
        if (report)
            report(line);
    };
    // Refused unless the root's connection file exists.
    if (!db::readServerFile(root_))
        throw sys::Error(
            QStringLiteral("The practice in %1 is not on a database server").arg(root_));
    // The places come from the server's schemas, not from whatever files the folders still hold.
    const QList<Place> all = places(true);
    refuseWhenOpen(all, true);
    const db::PgDb db(conninfo_);
    // The server dictionaries need the address as well as the open connection.
    const db::ServerAddress address = addressOf(conninfo_);
    // Made beside the old files, put in their place only when every table is checked.
    QList<QPair<QString, QString>> staged; // new file, its place
    // Removes each place's staging folder, together with any new file not yet renamed out of it.
    const auto unstage = [&] {
        for (const Place& place : all)
            QDir(QDir(place.folder).filePath(kStaging)).removeRecursively();
    };
    try {
        for (const Place& place : all) {
            const QDir folder(place.folder);
            const QString staging = folder.filePath(kStaging);
            // Leftovers from an earlier run are cleared first.
            QDir(staging).removeRecursively();
            if (!QDir().mkpath(staging))
                throw sys::Error(QStringLiteral("Cannot make %1").arg(staging));
            // Old files keep their names' spelling; the dictionary its registered paths.
            QMap<QString, QString> spelled;
            // Maps the lower-cased base name to the existing file name, so a server table named
            // zvlio goes back into "zvLIO.adt" when that file is there. A table with no file gets
            // its server name plus ".adt".
            for (const QString& file : filesOf(place.folder, QStringLiteral("*.adt")))
                spelled.insert(QFileInfo(file).completeBaseName().toLower(), file);
            QSet<qint64> held;
            for (const QString& name : serverTables(db, place.schema)) {
                const db::PgTable from(db, place.schema, name, &held);
                const QString file = spelled.value(name, name + QStringLiteral(".adt"));
                const QString path = QDir(staging).filePath(file);
                // Each file is created in the staging folder, filled, checked and queued with its
                // final path.
                db::TableFile::create(path, from.fields(), from.indexes());
                db::TableFile to(path);
                copyRows(from, to);
                checkSame(from, to);
                staged << qMakePair(path, folder.filePath(file));
                say(QStringLiteral("%1: %2 copied and checked").arg(place.schema, from.label()));
            }
            if (!db::hasPgDictionary(db, place.schema))
                continue;
            // An existing dictionary file keeps its name; otherwise the root gets SharedData.add
            // and a practice gets zvddf.add.
            const QStringList old = filesOf(place.folder, QStringLiteral("*.add"));
            // The root's own dictionary is its shared data.
            const QString file = !old.isEmpty()          ? old.first()
                                 : place.folder == root_ ? kSharedDictionary
                                                         : kDefaultDictionary;
            const QString path = QDir(staging).filePath(file);
            db::Dictionary::create(path, throwaway());
            {
                // The inner scope ends both dictionaries before their file is queued for renaming.
                const db::Dictionary from(db, address, place.schema, folder.filePath(file));
                db::Dictionary to(path);
                from.copyTo(to);
            }
            staged << qMakePair(path, folder.filePath(file));
            say(QStringLiteral("%1: the dictionary %2 copied").arg(place.schema, file));
        }
        // Renaming starts only after every place is staged; each old file is removed, then the new
        // one is renamed into its place.
        for (const auto& [from, to] : staged) {
            QFile::remove(to);
            if (!QFile::rename(from, to))
                throw sys::Error(QStringLiteral("Cannot put %1 in place of %2").arg(from, to));
        }
        // The switch: once the connection file is gone, the programs read the files.
        if (!QFile::remove(db::serverFilePath(root_)))
            throw sys::Error(QStringLiteral("Cannot remove %1").arg(db::serverFilePath(root_)));
    } catch (...) {
        // toFiles never changes the server, so only the staging folders need removing before the
        // rethrow.
        unstage();
        throw;
    }
    // After a successful move, the staging folders are removed as well.
    unstage();
    say(QStringLiteral("The practice in %1 now works on its table files; the schemas stay on "
                       "the server")
            .arg(root_));
}

} // namespace tools
