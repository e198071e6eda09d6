/*
 * Stores table-file tables on PostgreSQL: each table sits in a schema with a hidden bigserial
 * rowid key, and three catalogue tables in the same schema (adt_columns, adt_indexes, adt_stamps)
 * hold its fields, its named indexes and a change counter that a statement trigger bumps. create
 * makes the schema and the catalogue on first use, then makes the table, its catalogue rows, its
 * stamp, its trigger and its indexes in one transaction; the constructor reads the catalogue back
 * into fields_ and indexes_. Listings go through run and orderBy, so rows come in index order with
 * rowid breaking ties. While the session reports a nonzero epoch, rows and lookup results are kept
 * in a Kept that tables with the same catalogue share through keptByTable, and it is emptied
 * whenever the epoch changes. Writes run inside PgTransaction, row locks are server advisory locks
 * keyed by table hash and row id, and a batch holds one outer transaction.
 */
#include "platform/db/pg_table.h"

#include "platform/db/error.h"
#include "platform/db/pg_db.h"
#include "platform/db/values.h"

namespace db {
namespace {

// The schema's catalogue and the trigger function that counts changes. The function runs
// with its owner's rights: a user who may write a table need not write the counters.
QString catalogueSql(const QString& schema) {
    const QString s = pgQuoteIdentifier(schema);
    return QStringLiteral(
               "CREATE TABLE IF NOT EXISTS %1.adt_columns(table_name text NOT NULL, "
               "position integer NOT NULL, name text NOT NULL, type text NOT NULL, "
               "size integer NOT NULL, required boolean NOT NULL, "
               "PRIMARY KEY (table_name, position));"
               "CREATE TABLE IF NOT EXISTS %1.adt_indexes(id bigserial PRIMARY KEY, "
               "table_name text NOT NULL, name text NOT NULL, fields text NOT NULL, "
               "descending boolean NOT NULL, is_unique boolean NOT NULL);"
               "CREATE UNIQUE INDEX IF NOT EXISTS adt_indexes_tag ON %1.adt_indexes"
               "(table_name, lower(name));"
               "CREATE TABLE IF NOT EXISTS %1.adt_stamps(table_name text PRIMARY KEY, "
               "stamp bigint NOT NULL);"
               "CREATE OR REPLACE FUNCTION %1.adt_bump() RETURNS trigger LANGUAGE plpgsql "
               "SECURITY DEFINER SET search_path = pg_catalog AS $f$ BEGIN "
               "EXECUTE format('UPDATE %I.adt_stamps SET stamp = stamp + 1 "
               "WHERE table_name = $1', TG_TABLE_SCHEMA) USING TG_TABLE_NAME; "
               "RETURN NULL; END $f$;"
               "GRANT USAGE ON SCHEMA %1 TO PUBLIC;"
               "GRANT SELECT ON %1.adt_columns, %1.adt_indexes, %1.adt_stamps TO PUBLIC")
        .arg(s);
}

// The in-memory value (values.h) as the server takes it: text forms of our own for the
// types whose default text would lose something.
QVariant toServer(FieldType type, const QVariant& value) {
    // Invalid and null both go out as an empty QVariant, so none of the conversions below can turn
    // a null into a typed value such as 0 or an empty text.
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case FieldType::Money:
        return values::formatMoney(value.toLongLong());
    case FieldType::Double:
        // Seventeen significant digits bring any double back unchanged: 0.1 goes out as
        // "0.10000000000000001", which parses to the same double.
        return QString::number(value.toDouble(), 'g', 17);
    case FieldType::Logical:
        return value.toBool();
    // Not a valid date or time: null, as a table file reads it back.
    case FieldType::Date: {
        const QDate d = value.toDate();
        return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant();
    }
    case FieldType::Time: {
        const QTime t = value.toTime();
        // Milliseconds are kept because the column is time(3); the timestamp below keeps them the
        // same way and carries no zone.
        return t.isValid() ? QVariant(t.toString(QStringLiteral("HH:mm:ss.zzz"))) : QVariant();
    }
    case FieldType::TimeStamp: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                            : QVariant();
    }
    case FieldType::Blob:
        return value.toByteArray();
    case FieldType::Char:
    case FieldType::Memo:
        return value.toString();
    default:
        // Integer, ShortInt and AutoInc leave as a long long; the cast that bind adds narrows it
        // to the column's type on the server.
        return value.toLongLong();
    }
}

// FNV-1a folded to 32 bits: the same in every process, unlike qHash.
quint32 stableHash(const QString& text) {
    // The standard 64-bit FNV offset basis and prime: each UTF-8 byte is XORed in and the product
    // wraps modulo 2^64, then the high half is XORed into the low half.
    quint64 h = 14695981039346656037ull;
    for (const char c : text.toUtf8()) {
        h ^= quint8(c);
        h *= 1099511628211ull;
    }
    return quint32(h ^ (h >> 32));
}

// Holds one advisory lock of the session and releases it when destroyed. held_ is the set the
// session's tables share to know which keys are already taken here.
class PgRowLock : public RowLock {
public:
    PgRowLock(const PgDb& db, QSet<qint64>* held, qint64 key) : db_(db), held_(held), key_(key) {}
    ~PgRowLock() override {
        // The key leaves the set before the unlock, so a failed unlock cannot leave the row
        // looking held in this process.
        held_->remove(key_);
        try {
            db_.advisoryUnlock(key_);
        } catch (const Error&) {
            // A lost session holds no locks any more.
        }
    }
    // A copy would remove the key and unlock it twice.
    PgRowLock(const PgRowLock&) = delete;
    PgRowLock& operator=(const PgRowLock&) = delete;

private:
    const PgDb& db_;
    QSet<qint64>* held_;
    qint64 key_;
};

} // namespace

// "C:\Data\Patients.ADT" becomes "C:/Data/Patients.ADT", then "Patients.ADT" as the last section,
// then "Patients" once the extension is chopped, and finally "patients".
QString PgTable::serverName(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    n = n.section(QLatin1Char('/'), -1);
    if (n.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
        n.chop(4);
    return n.toLower();
}

// Char and Memo use collation "C", which compares byte by byte; Money keeps four decimals; AutoInc
// is a serial, so the server fills it in when an insert omits it.
QString PgTable::columnType(FieldType type) {
    switch (type) {
    case FieldType::Char:
    case FieldType::Memo:
        return QStringLiteral("text COLLATE \"C\"");
    case FieldType::Integer:
        return QStringLiteral("integer");
    case FieldType::ShortInt:
        return QStringLiteral("smallint");
    case FieldType::AutoInc:
        return QStringLiteral("serial");
    case FieldType::Double:
        return QStringLiteral("double precision");
    case FieldType::Money:
        return QStringLiteral("numeric(19,4)");
    case FieldType::Logical:
        return QStringLiteral("boolean");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::Time:
        return QStringLiteral("time(3)");
    case FieldType::TimeStamp:
        return QStringLiteral("timestamp(3)");
    case FieldType::Blob:
        return QStringLiteral("bytea");
    }
    // Reached only by a value outside the enumerators listed above.
    return QStringLiteral("text");
}

namespace {

// The type a bound value is cast to (no collation: the column's decides).
QString castType(FieldType type) {
    // Casts carry no collation, so comparisons take the column's own "C" collation; serial cannot
    // be used in a cast, so AutoInc is cast to integer.
    switch (type) {
    case FieldType::Char:
    case FieldType::Memo:
        return QStringLiteral("text");
    case FieldType::AutoInc:
        return QStringLiteral("integer");
    default:
        return PgTable::columnType(type);
    }
}

} // namespace

// The name is reduced by serverName first, so "Patients.adt" and "patients" are the same table;
// the schema is compared exactly as given.
bool PgTable::exists(const PgDb& db, const QString& schema, const QString& name) {
    return db.exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_tables "
                                  "WHERE schemaname = $1 AND tablename = $2"),
                   {schema, serverName(name)})
               .rows() > 0;
}

void PgTable::create(const PgDb& db, const QString& schema, const QString& name,
                     const FieldDefs& fields, const IndexDefs& indexes) {
    if (exists(db, schema, name))
        throw FileError(TableExists, QStringLiteral("The table %1 already exists").arg(name));
    if (fields.isEmpty())
        throw DataError(FieldNotFound, QStringLiteral("A table needs at least one field"));
    const QString server = serverName(name);
    QStringList names, columns;
    for (const FieldDef& f : fields) {
        // rowid is refused because every table gets its own rowid column; names are compared
        // ignoring case, so "Name" and "NAME" together are refused.
        if (f.name.trimmed().isEmpty() || names.contains(f.name, Qt::CaseInsensitive) ||
            f.name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
            throw DataError(FieldNotFound,
                            QStringLiteral("Invalid or duplicate field name '%1'").arg(f.name));
        names << f.name;
        columns << pgQuoteIdentifier(f.name) + QLatin1Char(' ') + columnType(f.type);
    }
    const QString s = pgQuoteIdentifier(schema);
    const QString t = s + QLatin1Char('.') + pgQuoteIdentifier(server);
    // Made once, by whoever makes the schema's first table: a user allowed to make tables
    // may neither make schemas (the server asks for that right before it looks whether the
    // schema is there) nor replace the administrator's function.
    if (db.exec(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = $1"), {schema}).rows() ==
        0)
        db.exec(QStringLiteral("CREATE SCHEMA ") + s);
    // to_regprocedure gives null when adt_bump is missing, so the catalogue script runs only for a
    // schema that has none yet.
    if (!db.exec(QStringLiteral("SELECT to_regprocedure($1) IS NOT NULL"),
                 {s + QStringLiteral(".adt_bump()")})
             .value(0, 0)
             .toBool())
        db.execScript(catalogueSql(schema));
    // Table, catalogue rows, stamp, trigger and indexes are made in one transaction, so a failure
    // at any step leaves none of them.
    PgTransaction tx(db);
    db.exec(QStringLiteral("CREATE TABLE %1 (rowid bigserial PRIMARY KEY, %2)")
                .arg(t, columns.join(QLatin1String(", "))));
    // Whatever a table of that name dropped behind our back left in the catalogue goes.
    for (const char* catalogue : {"adt_columns", "adt_indexes"})
        db.exec(QStringLiteral("DELETE FROM %1.%2 WHERE table_name = $1")
                    .arg(s, QLatin1String(catalogue)),
                {server});
    // position is the field's 0-based order, which loadCatalogue reads back through ORDER BY; size
    // is stored only for Char and is 0 for every other type.
    for (int i = 0; i < fields.size(); ++i)
        db.exec(QStringLiteral("INSERT INTO %1.adt_columns VALUES ($1, $2, $3, $4, $5, $6)").arg(s),
                {server, i, fields[i].name, typeName(fields[i].type),
                 fields[i].type == FieldType::Char ? fields[i].size : 0, fields[i].required});

    // The stamp starts at 1, or goes up when an earlier table of this name left its row, so a
    // reader holding the old stamp still sees a change.
    db.exec(QStringLiteral("INSERT INTO %1.adt_stamps VALUES ($1, 1) ON CONFLICT (table_name) "
                           "DO UPDATE SET stamp = %1.adt_stamps.stamp + 1")
                .arg(s),
            {server});
    // FOR EACH STATEMENT bumps the stamp once per statement, however many rows it touches,
    // TRUNCATE included.
    db.exec(QStringLiteral("CREATE TRIGGER adt_stamp AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE "
                           "ON %1 FOR EACH STATEMENT EXECUTE FUNCTION %2.adt_bump()")
                .arg(t, s));
    {
        // A temporary PgTable with an empty held set, made inside the transaction so that it sees
        // the new table; each addIndex reloads its catalogue.
        QSet<qint64> none;
        PgTable table(db, schema, name, &none);
        for (const IndexDef& ix : indexes)
            table.addIndex(ix);
    }
    tx.commit();
}

// epoch is the one the contents were gathered under; rows holds read rows by rowid, keys holds
// findKeys results by lookup text, and indexes holds per index number the keys loaded by
// loadIndexKeys.
struct PgTable::Kept {
    qint64 epoch = 0;
    QHash<qint64, QVariantList> rows;
    QHash<QString, QList<qint64>> keys;
    QHash<int, KeptIndex> indexes;
};

// name_ is always the server name. Opening throws TableNotFound first, then whatever loadCatalogue
// throws, then whatever the empty select raises.
PgTable::PgTable(const PgDb& db, const QString& schema, const QString& name, QSet<qint64>* heldRows,
                 KeptByTable* keptByTable)
    : keptByTable_(keptByTable), db_(db), schema_(schema), name_(serverName(name)),
      heldRows_(heldRows) {
    if (!exists(db, schema, name))
        throw FileError(TableNotFound, QStringLiteral("The table %1 does not exist").arg(name));
    loadCatalogue();
    // As a table file is read at its opening: a table another workstation holds, or one the
    // user may not read, refuses the opening itself.
    run(QStringLiteral("SELECT FROM %1 LIMIT 0").arg(table()));
}

PgTable::~PgTable() = default;

// Throws NotATableFile when any of the three catalogue tables is missing or the table has no
// column rows, and DamagedFile for a type name parseTypeName does not know.
void PgTable::loadCatalogue() {
    fields_.clear();
    indexes_.clear();
    const QString s = pgQuoteIdentifier(schema_);
    const auto noCatalogue = [&] {
        return FileError(NotATableFile,
                         QStringLiteral("%1 has no catalogue on the server").arg(label()));
    };
    // Exactly three rows: a schema missing even one catalogue table is refused.
    if (db_.exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = $1 "
                                "AND tablename IN ('adt_columns', 'adt_indexes', 'adt_stamps')"),
                 {schema_})
            .rows() != 3)
        throw noCatalogue();
    const PgResult cols = run(QStringLiteral("SELECT name, type, size, required FROM "
                                             "%1.adt_columns WHERE table_name = $1 "
                                             "ORDER BY position")
                                  .arg(s),
                              {name_});
    for (int r = 0; r < cols.rows(); ++r) {
        FieldDef f;
        f.name = cols.value(r, 0).toString();
        if (!parseTypeName(cols.value(r, 1).toString(), &f.type))
            throw FileError(DamagedFile, QStringLiteral("Unknown column type in %1").arg(label()));
        f.size = cols.value(r, 2).toInt();
        f.required = cols.value(r, 3).toBool();
        fields_ << f;
    }
    if (fields_.isEmpty())
        throw noCatalogue();
    const PgResult ix = run(QStringLiteral("SELECT name, fields, descending, is_unique FROM "
                                           "%1.adt_indexes WHERE table_name = $1 ORDER BY id")
                                .arg(s),
                            {name_});
    // Indexes are numbered in id order. addIndex on an existing name gives that index a new id, so
    // it moves to the end and the later indexes' numbers drop by one.
    for (int r = 0; r < ix.rows(); ++r)
        indexes_ << IndexDef{ix.value(r, 0).toString(), ix.value(r, 1).toString(),
                             ix.value(r, 2).toBool(), ix.value(r, 3).toBool()};
    // Run after every reload, since index numbers and fields may have changed and kept data is in
    // terms of them.
    shareKept();
}

// Without a map each table keeps its data alone. With one, tables share a Kept only when schema,
// name, fields and index definitions all match; after a catalogue change a new entry is used and
// the old one stays in the map.
void PgTable::shareKept() {
    if (!keptByTable_) {
        kept_ = std::make_shared<Kept>();
        return;
    }
    // Kept rows and lookups are in terms of the columns and index numbers.
    QString catalogue = identity();
    for (const FieldDef& f : fields_)
        catalogue += QLatin1Char('\x1f') + f.name + QLatin1Char('\x1e') + typeName(f.type);
    for (const IndexDef& ix : indexes_)
        catalogue += QStringLiteral("\x1d%1\x1e%2\x1e%3%4")
                         .arg(ix.name, ix.fields)
                         .arg(int(ix.descending))
                         .arg(int(ix.unique));
    // operator[] inserts an empty pointer for a catalogue not seen before, which is filled just
    // below.
    std::shared_ptr<Kept>& shared = (*keptByTable_)[catalogue];
    if (!shared)
        shared = std::make_shared<Kept>();
    kept_ = shared;
}

// The name as shown in messages: "patients" appears as "PATIENTS".
QString PgTable::label() const {
    return name_.toUpper();
}

// Unquoted "schema.name": used as the sharing key and hashed for row locks, never placed in SQL.
QString PgTable::identity() const {
    return schema_ + QLatin1Char('.') + name_;
}

QString PgTable::table() const {
    return pgQuoteIdentifier(schema_) + QLatin1Char('.') + pgQuoteIdentifier(name_);
}

// A TableInUse lock error is raised again with text that names this table; every other error
// passes through unchanged.
PgResult PgTable::run(const QString& sql, const QVariantList& params) const {
    try {
        return db_.exec(sql, params);
    } catch (const LockError& e) {
        if (e.code() == TableInUse)
            throw LockError(TableInUse, tableInUseText(QStringLiteral("The table ") + label()));
        throw;
    }
}

// Every field named must exist. descending applies to all key columns, with nulls placed as
// orderBy places them, so the server can read a listing straight from the index.
void PgTable::addIndex(const IndexDef& index) {
    if (index.name.trimmed().isEmpty() || index.fieldList().isEmpty())
        throw DataError(IndexNotFound, QStringLiteral("An index needs a name and fields"));
    QStringList cols;
    for (const QString& f : index.fieldList()) {
        const int c = fieldIndex(f);
        if (c < 0)
            throw DataError(FieldNotFound, QStringLiteral("Field '%1' not found").arg(f));
        cols << pgQuoteIdentifier(fields_[c].name) + (index.descending
                                                          ? QStringLiteral(" DESC NULLS LAST")
                                                          : QStringLiteral(" NULLS FIRST"));
    }
    // Equal keys in insertion order, read from the index itself; a unique index keeps to its
    // own fields.
    if (!index.unique)
        cols << QStringLiteral("rowid");
    const QString s = pgQuoteIdentifier(schema_);
    {
        PgTransaction tx(db_);
        // An index of the same name, compared ignoring case, is replaced. Server index names are
        // "<table>_ix<id>": table patients with catalogue id 7 gives "patients_ix7", which is how
        // the old ones are found and dropped.
        const PgResult old = run(QStringLiteral("DELETE FROM %1.adt_indexes WHERE table_name = $1 "
                                                "AND lower(name) = lower($2) RETURNING id")
                                     .arg(s),
                                 {name_, index.name});
        for (int r = 0; r < old.rows(); ++r)
            run(QStringLiteral("DROP INDEX IF EXISTS %1.%2")
                    .arg(s, pgQuoteIdentifier(QStringLiteral("%1_ix%2").arg(name_).arg(
                                old.value(r, 0).toLongLong()))));
        const PgResult id =
            run(QStringLiteral("INSERT INTO %1.adt_indexes (table_name, name, fields, descending, "
                               "is_unique) VALUES ($1, $2, $3, $4, $5) RETURNING id")
                    .arg(s),
                {name_, index.name, index.fields, index.descending, index.unique});
        // A unique index covers only the index's fields, so equal keys are refused rather than
        // told apart by rowid.
        run(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
                     pgQuoteIdentifier(
                         QStringLiteral("%1_ix%2").arg(name_).arg(id.value(0, 0).toLongLong())),
                     table(), cols.join(QLatin1String(", "))));
        tx.commit();
    }
    // Reloaded after the commit so the new index is numbered and the kept data is shared again
    // under the new catalogue.
    loadCatalogue();
}

// The columns in field order, which rowFrom relies on when it reads a row back.
QString PgTable::columnList() const {
    QStringList cols;
    for (const FieldDef& f : fields_)
        cols << pgQuoteIdentifier(f.name);
    return cols.join(QLatin1String(", "));
}

// Appends the converted value and returns its placeholder numbered by the new list size: the
// second parameter, for a Char column, gives "$2::text". The statement must run with this same
// params list.
QString PgTable::bind(int c, const QVariant& value, QVariantList* params) const {
    *params << toServer(fields_.at(c).type, value);
    return QStringLiteral("$%1::%2").arg(params->size()).arg(castType(fields_.at(c).type));
}

// firstColumn skips leading columns such as the rowid that read selects ahead of the fields.
QVariantList PgTable::rowFrom(const PgResult& result, int row, int firstColumn) const {
    QVariantList out;
    out.reserve(fields_.size());
    for (int i = 0; i < fields_.size(); ++i)
        out << values::fromServer(fields_[i].type, result.value(row, firstColumn + i));
    return out;
}

// Checks the epoch db_ reports on every call. On a change the shared Kept is emptied for every
// table that shares it; an epoch of 0 means nothing is kept.
bool PgTable::keeping() const {
    const qint64 epoch = db_.readEpoch();
    if (epoch != kept_->epoch) {
        *kept_ = Kept();
        kept_->epoch = epoch;
    }
    return epoch != 0;
}

// A new listing invalidates the position map, which listedAt rebuilds when next asked.
void PgTable::remember(const QList<qint64>& ids) const {
    listed_ = ids;
    listedAt_.clear();
}

// When a find lands inside the last listing, that wider listing is kept, so read can still fetch
// ahead through it.
void PgTable::rememberFound(const QList<qint64>& ids) const {
    if (ids.isEmpty())
        return; // nothing to read
    if (listedAt(ids.first()) < 0)
        remember(ids);
}

// -1 when the row is not in the last listing.
qsizetype PgTable::listedAt(qint64 rowId) const {
    if (listedAt_.isEmpty())
        for (qsizetype i = 0; i < listed_.size(); ++i)
            listedAt_.insert(listed_[i], i);
    return listedAt_.value(rowId, -1);
}

namespace {

// The types whose "=" on the server a lookup in kept keys gives exactly.
bool comparedHere(FieldType type) {
    switch (type) {
    case FieldType::Char:
    case FieldType::Memo:
    case FieldType::Integer:
    case FieldType::ShortInt:
    case FieldType::AutoInc:
        return true;
    default:
        return false;
    }
}

} // namespace

// Encodes one key part for the kept lookups. The length prefix keeps joined parts apart: "ab","c"
// gives "s2:abs1:c" and "a","bc" gives "s1:as2:bc". stored is true for values read from the
// server, which skip the checks meant for looked-up values.
std::optional<QString> PgTable::keyText(int column, const QVariant& value, bool stored) const {
    // A looked-up value that is not valid is asked for with IS NULL; one that is valid but
    // null reaches the server as a null, which "=" matches nowhere.
    if (!value.isValid())
        return QStringLiteral("n");
    if (!stored && value.isNull())
        return std::nullopt;
    const FieldType type = fields_.at(column).type;
    if (!comparedHere(type))
        return std::nullopt;
    switch (type) {
    case FieldType::Char:
    case FieldType::Memo: {
        // The columns compare byte by byte (collation "C"), as QString's equality does.
        // The server takes a text up to its first null character.
        const QString text = value.toString();
        // An empty text or one holding a null character is not looked up here; nullopt sends the
        // lookup to the server.
        if (!stored && (text.isEmpty() || text.contains(QChar(0))))
            return std::nullopt;
        return QStringLiteral("s%1:").arg(text.size()) + text;
    }
    case FieldType::Integer:
    case FieldType::ShortInt:
    case FieldType::AutoInc: {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        // Beyond the bound type the server refuses the value: left to it.
        const qlonglong limit = type == FieldType::ShortInt ? 32767 : 2147483647;
        if (!stored && (n > limit || n < -limit - 1))
            return std::nullopt;
        return QStringLiteral("i%1").arg(n);
    }
    default:
        return std::nullopt;
    }
}

// One query in index order; ids and keys are parallel lists. A stored value keyText cannot encode
// becomes "?", which no looked-up part (always starting with n, s or i) can equal.
void PgTable::loadIndexKeys(int index, KeptIndex& kept) const {
    const QList<int> cols = keyColumns(index);
    QString sql = QStringLiteral("SELECT rowid");
    for (int c : cols)
        sql += QStringLiteral(", ") + pgQuoteIdentifier(fields_.at(c).name);
    const PgResult r = run(sql + QStringLiteral(" FROM ") + table() + orderBy(index));
    kept.ids.reserve(r.rows());
    kept.keys.reserve(r.rows());
    for (int row = 0; row < r.rows(); ++row) {
        kept.ids << r.value(row, 0).toLongLong();
        QStringList parts;
        for (int i = 0; i < cols.size(); ++i)
            // A stored value no lookup can equal.
            parts << keyText(cols[i], r.value(row, i + 1), true).value_or(QStringLiteral("?"));
        kept.keys << parts;
    }
    kept.loaded = true;
}

// nullptr means "ask the server"; a pointer to an empty list means no row matches. While the keys
// are not loaded, each call is counted, and only at 16, 32, 64... calls is the row count weighed
// against calls × 256.
const QList<qint64>* PgTable::keptLookup(int index, const QVariantList& key) const {
    const QList<int> cols = keyColumns(index);
    KeptIndex& kept = kept_->indexes[index];
    if (!kept.loaded) {
        for (int c : cols)
            if (!comparedHere(fields_.at(c).type))
                return nullptr;
        // Worth it once the lookups are many for the table's size: weighed again at 16, 32,
        // 64... lookups.
        ++kept.lookups;
        if (kept.lookups < 16 || (kept.lookups & (kept.lookups - 1)) != 0)
            return nullptr;
        const qint64 rows =
            run(QStringLiteral("SELECT count(*) FROM %1").arg(table())).value(0, 0).toLongLong();
        // A 10000-row table is not loaded at 16 calls (limit 4096) or at 32 (8192), but is at 64
        // (16384).
        if (rows > qint64(kept.lookups) * 256)
            return nullptr;
        loadIndexKeys(index, kept);
    }
    QString text;
    for (int i = 0; i < key.size(); ++i) {
        const std::optional<QString> part = keyText(cols[i], key[i], false);
        if (!part)
            return nullptr;
        text += *part;
    }
    // Grouped by how many key parts are given: a one-part key on a two-column index groups rows by
    // the first column only. Each group is built once, in row order, so its ids keep index order.
    QHash<QString, QList<qint64>>& found = kept.byPrefix[int(key.size())];
    if (found.isEmpty())
        for (qsizetype row = 0; row < kept.ids.size(); ++row)
            found[QStringList(kept.keys[row].mid(0, key.size())).join(QString())] << kept.ids[row];
    static const QList<qint64> none;
    const auto it = found.constFind(text);
    // The pointer refers into the kept data; findKeys copies it at once, and it must not be held
    // across an epoch change, which replaces the Kept.
    return it == found.cend() ? &none : &*it;
}

QVariantList PgTable::read(qint64 rowId) {
    if (!keeping()) {
        const PgResult r =
            run(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = $1").arg(columnList(), table()),
                {rowId});
        // Without keeping, a missing row comes back as an empty list.
        return r.rows() ? rowFrom(r, 0, 0) : QVariantList();
    }
    if (const auto it = kept_->rows.constFind(rowId); it != kept_->rows.cend())
        return *it;
    // In a snapshot the rows that follow in the last listing are likely read next: one trip
    // fetches them all.
    QStringList ids{QString::number(rowId)};
    if (const qsizetype at = listedAt(rowId); at >= 0)
        for (qsizetype i = at + 1; i < listed_.size() && ids.size() < 100; ++i)
            if (!kept_->rows.contains(listed_[i]))
                ids << QString::number(listed_[i]);
    const PgResult r =
        run(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid = ANY($1::bigint[])")
                .arg(columnList(), table()),
            {QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}')});
    // An empty entry goes in first, so a row that no longer exists is kept as empty and is not
    // asked for again.
    kept_->rows.insert(rowId, {});
    for (int i = 0; i < r.rows(); ++i)
        kept_->rows.insert(r.value(i, 0).toLongLong(), rowFrom(r, i, 1));
    return kept_->rows.value(rowId);
}

// 0 when the table has no stamp row.
qint64 PgTable::changeStamp() const {
    const PgResult r = run(QStringLiteral("SELECT stamp FROM %1.adt_stamps WHERE table_name = $1")
                               .arg(pgQuoteIdentifier(schema_)),
                           {name_});
    return r.rows() ? r.value(0, 0).toLongLong() : 0;
}

void PgTable::write(const QString& sql, const QVariantList& params) {
    // Inside a batch a failed write must not end the batch's transaction: a savepoint.
    PgTransaction tx(db_);
    run(sql, params);
    tx.commit();
}

// AutoInc columns are left out so the serial fills them; values missing from a short row go out as
// null. A table of only AutoInc columns uses DEFAULT VALUES.
qint64 PgTable::insert(QVariantList row) {
    QStringList cols, marks;
    QVariantList params;
    for (int i = 0; i < fields_.size(); ++i) {
        if (fields_[i].type == FieldType::AutoInc)
            continue;
        cols << pgQuoteIdentifier(fields_[i].name);
        marks << bind(i, row.value(i), &params);
    }
    const QString sql =
        cols.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING rowid").arg(table())
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING rowid")
                  .arg(table(), cols.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    PgTransaction tx(db_);
    const qint64 id = run(sql, params).value(0, 0).toLongLong();
    tx.commit();
    return id;
}

// Every field is set, AutoInc included. The rowid is bound last: with three fields it is $4.
void PgTable::update(qint64 rowId, const QVariantList& row) {
    QStringList sets;
    QVariantList params;
    for (int i = 0; i < fields_.size(); ++i)
        sets << pgQuoteIdentifier(fields_[i].name) + QStringLiteral(" = ") +
                    bind(i, row.value(i), &params);
    params << rowId;
    write(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = $%3")
              .arg(table(), sets.join(QLatin1String(", ")))
              .arg(params.size()),
          params);
}

// FOR UPDATE holds the row until the transaction ends, so no other session changes it between the
// compare and the update. The compare uses the converted row; on false the transaction is left
// uncommitted.
bool PgTable::updateIfUnchanged(qint64 rowId, const QVariantList& expected,
                                const QVariantList& row) {
    PgTransaction tx(db_);
    const PgResult r = run(
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = $1 FOR UPDATE").arg(columnList(), table()),
        {rowId});
    if (!r.rows() || rowFrom(r, 0, 0) != expected)
        return false;
    update(rowId, row);
    tx.commit();
    return true;
}

void PgTable::remove(qint64 rowId) {
    write(QStringLiteral("DELETE FROM %1 WHERE rowid = $1").arg(table()), {rowId});
}

// Every column is bound, AutoInc included, so copied numbers are kept. A statement is sent after
// 200 rows or once the parameters reach 20000: with 150 fields that is after 134 rows (20100
// parameters).
void PgTable::copyIn(const NextRowFn& next) {
    QStringList cols;
    for (const FieldDef& f : fields_)
        cols << pgQuoteIdentifier(f.name);
    const QString head =
        QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table(), cols.join(QLatin1String(", ")));
    PgTransaction tx(db_);
    // Many rows a statement: one round trip per row would make a large practice's move slow.
    QStringList tuples;
    QVariantList params;
    const auto flush = [&] {
        if (!tuples.isEmpty())
            run(head + tuples.join(QLatin1String(", ")), params);
        tuples.clear();
        params.clear();
    };
    QVariantList row;
    while (next(row)) {
        QStringList marks;
        for (int i = 0; i < fields_.size(); ++i)
            marks << bind(i, row.value(i), &params);
        tuples << QLatin1Char('(') + marks.join(QLatin1String(", ")) + QLatin1Char(')');
        row.clear();
        if (tuples.size() >= 200 || params.size() >= 20000)
            flush();
    }
    flush();
    // With is_called false the next serial value is exactly max + 1: a highest value of 57 gives
    // 58, and an empty table gives 1.
    for (const FieldDef& f : fields_)
        if (f.type == FieldType::AutoInc)
            run(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), "
                               "COALESCE((SELECT max(%1) FROM %2), 0) + 1, false)")
                    .arg(pgQuoteIdentifier(f.name), table()),
                {table(), f.name});
    tx.commit();
}

// A negative index lists in insertion order. rowid closes every order, matching the tie-break the
// index itself keeps.
QString PgTable::orderBy(int index) const {
    if (index < 0)
        return QStringLiteral(" ORDER BY rowid");
    QStringList parts;
    // Nulls first as locally, and so last in a descending tag.
    for (int c : keyColumns(index))
        parts << pgQuoteIdentifier(fields_[c].name) + (indexes_[index].descending
                                                           ? QStringLiteral(" DESC NULLS LAST")
                                                           : QStringLiteral(" NULLS FIRST"));
    parts << QStringLiteral("rowid");
    return QStringLiteral(" ORDER BY ") + parts.join(QLatin1String(", "));
}

// The result becomes the listing that read fetches ahead through.
QList<qint64> PgTable::rowIds(int index, const QVariantList& low, const QVariantList& high) const {
    QVariantList params;
    const QString where = rangeWhere(
        index, low, high, [&](int c, const QVariant& value) { return bind(c, value, &params); });
    const PgResult r =
        run(QStringLiteral("SELECT rowid FROM %1").arg(table()) + where + orderBy(index), params);
    QList<qint64> out;
    out.reserve(r.rows());
    for (int i = 0; i < r.rows(); ++i)
        out << r.value(i, 0).toLongLong();
    remember(out);
    return out;
}

// A key shorter than the index matches on a prefix of its columns; a value that normalizes to
// invalid is looked for with IS NULL.
QList<qint64> PgTable::findKeys(int index, const QVariantList& key) const {
    const QList<int> keys = keyColumns(index);
    if (key.size() > keys.size())
        throw DataError(ValueTooLong, QStringLiteral("Too many key values"));
    QStringList conds;
    QVariantList params, normalized;
    for (int i = 0; i < key.size(); ++i) {
        const FieldDef& f = fields_[keys[i]];
        const QVariant v = values::normalize(f, key[i]);
        normalized << v;
        conds << pgQuoteIdentifier(f.name) +
                     (v.isValid() ? QStringLiteral(" = ") + bind(keys[i], v, &params)
                                  : QStringLiteral(" IS NULL"));
    }
    const QString where = conds.isEmpty()
                              ? QString()
                              : QStringLiteral(" WHERE ") + conds.join(QLatin1String(" AND "));
    QString lookup;
    const bool keep = keeping();
    if (keep) {
        // The lookup text joins index number, parameter texts and the WHERE clause, so the same
        // values under a different condition never share a result.
        lookup = QString::number(index);
        for (const QVariant& p : params)
            lookup += QLatin1Char('\x1f') + p.toString();
        lookup += QLatin1Char('\x1e') + where;
        if (const auto it = kept_->keys.constFind(lookup); it != kept_->keys.cend()) {
            rememberFound(*it);
            return *it;
        }
        // Asked only after the exact earlier result misses; nullptr falls through to the server
        // query.
        if (const QList<qint64>* found = keptLookup(index, normalized)) {
            rememberFound(*found);
            return *found;
        }
    }
    const PgResult r =
        run(QStringLiteral("SELECT rowid FROM %1").arg(table()) + where + orderBy(index), params);
    QList<qint64> out;
    out.reserve(r.rows());
    for (int i = 0; i < r.rows(); ++i)
        out << r.value(i, 0).toLongLong();
    rememberFound(out);
    if (keep)
        kept_->keys.insert(lookup, out);
    return out;
}

// One query for every row in index order, reading only the columns asked for and keeping nothing;
// fn returning false stops the walk.
void PgTable::scan(int index, const QList<int>& columns, const ScanFn& fn) const {
    QString sql = QStringLiteral("SELECT rowid");
    for (int c : columns)
        sql += QStringLiteral(", ") + pgQuoteIdentifier(fields_.at(c).name);
    const PgResult r = run(sql + QStringLiteral(" FROM ") + table() + orderBy(index));
    QVariantList vals;
    for (int row = 0; row < r.rows(); ++row) {
        vals.clear();
        for (int i = 0; i < columns.size(); ++i)
            vals << values::fromServer(fields_[columns[i]].type, r.value(row, i + 1));
        if (!fn(r.value(row, 0).toLongLong(), vals))
            return;
    }
}

// The hash sits in the high 32 bits and the row id's low 32 bits below. The local set catches a
// second lock of the same row through this session before the server is asked.
std::unique_ptr<RowLock> PgTable::lockRow(qint64 rowId) {
    // The table's hash above, the row id below: two rows of one table never share a key.
    const qint64 key = qint64((quint64(stableHash(identity())) << 32) | quint32(rowId));
    if (heldRows_->contains(key) || !db_.tryAdvisoryLock(key))
        throwRecordLocked(label());
    heldRows_->insert(key);
    return std::make_unique<PgRowLock>(db_, heldRows_, key);
}

// A second beginBatch replaces the first, whose destruction rolls back what it had not committed.
void PgTable::beginBatch() {
    batch_ = std::make_unique<PgTransaction>(db_);
}

// batch_ is released after the commit, so later writes run in their own transactions again.
void PgTable::commitBatch() {
    if (batch_)
        batch_->commit();
    batch_.reset();
}

// Never throws, so it can run while an error is being handled.
void PgTable::rollbackBatch() noexcept {
    batch_.reset(); // rolls back what was not committed
}

} // namespace db
