/*
 * Stores one table in its own SQLite file: a "data" table whose rowids give insertion order, plus
 * catalogue tables for column definitions, index tags and counters. create writes the schema and
 * catalogue, then adds each index through an open TableFile. The constructor loads the catalogue,
 * and every read and write converts values to and from their stored form by the column's field
 * type. Writes run in their own transactions, or inside a batch opened with beginBatch. Each write
 * bumps writes_, which changeStamp adds to SQLite's data_version so that callers can tell when
 * cached row sets are stale.
 */
#include "platform/db/table_file.h"

#include "platform/db/error.h"
#include "platform/db/record_lock.h"
#include "platform/db/values.h"

#include <QFileInfo>

namespace db {
namespace {

const char kSchema[] =
    "CREATE TABLE adt_columns(position INTEGER PRIMARY KEY, name TEXT NOT NULL, "
    "type TEXT NOT NULL, size INTEGER NOT NULL, required INTEGER NOT NULL);"
    "CREATE TABLE adt_indexes(name TEXT PRIMARY KEY COLLATE NOCASE, fields TEXT NOT NULL, "
    "descending INTEGER NOT NULL, is_unique INTEGER NOT NULL);"
    "CREATE TABLE adt_meta(key TEXT PRIMARY KEY, value);";

// Lower-cases the tag so that "Name" and "NAME" map to one SQLite index, just as the NOCASE
// collation on adt_indexes.name treats them as one catalogue entry.
QString tagName(const QString& index) {
    return QStringLiteral("tag:") + index.toLower();
}

// Resets a kept statement when a use of it ends, also by an exception, so that it holds
// nothing open when its transaction ends.
class ResetOnExit {
public:
    explicit ResetOnExit(Statement& st) : st_(st) {}
    ~ResetOnExit() { st_.reset(); }

private:
    Statement& st_;
};

QString autoIncKey(const FieldDef& f) {
    return QStringLiteral("autoinc:") + f.name.toLower();
}

} // namespace

// Char uses SQLite's RTRIM collation, so "AB " and "AB" compare equal in lookups, ranges and index
// order. Date and time values are stored as text, and every type not listed here, AutoInc
// included, is stored as INTEGER.
QString TableFile::columnSql(const FieldDef& f) {
    QString type;
    switch (f.type) {
    case FieldType::Char:
        type = QStringLiteral("TEXT COLLATE RTRIM");
        break;
    case FieldType::Memo:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::TimeStamp:
        type = QStringLiteral("TEXT");
        break;
    case FieldType::Double:
        type = QStringLiteral("REAL");
        break;
    case FieldType::Blob:
        type = QStringLiteral("BLOB");
        break;
    default:
        type = QStringLiteral("INTEGER");
    }
    return quoteIdentifier(f.name) + QLatin1Char(' ') + type;
}

void TableFile::create(const QString& path, const FieldDefs& fields, const IndexDefs& indexes) {
    // The check comes before any file is written, so an existing table is never touched.
    if (QFileInfo::exists(path))
        throw FileError(TableExists, QStringLiteral("The table %1 already exists").arg(path));
    if (fields.isEmpty())
        throw DataError(FieldNotFound, QStringLiteral("A table needs at least one field"));
    QStringList names;
    QStringList columns;
    for (const FieldDef& f : fields) {
        // The duplicate test is case-insensitive to match fieldIndex, which resolves names without
        // regard to case.
        if (f.name.trimmed().isEmpty() || names.contains(f.name, Qt::CaseInsensitive))
            throw DataError(FieldNotFound,
                            QStringLiteral("Invalid or duplicate field name '%1'").arg(f.name));
        names << f.name;
        columns << columnSql(f);
    }
    createDatabaseFile(path, [&](const SqliteDb& db) {
        db.exec(QString::fromLatin1(kSchema));
        db.exec(QStringLiteral("CREATE TABLE data(%1)").arg(columns.join(QLatin1String(", "))));
        Statement col(db, QStringLiteral("INSERT INTO adt_columns VALUES(?,?,?,?,?)"));
        // Each column's position is its order in fields. loadCatalogue reads them back by
        // position, so the catalogue order matches the column order that SELECT * returns from
        // data.
        for (int i = 0; i < fields.size(); ++i) {
            col.reset();
            col.bind(1, i);
            col.bind(2, fields[i].name);
            col.bind(3, typeName(fields[i].type));
            // Only Char keeps a size; every other type records 0.
            col.bind(4, fields[i].type == FieldType::Char ? fields[i].size : 0);
            col.bind(5, fields[i].required);
            col.step();
        }
        db.exec(QStringLiteral("INSERT INTO adt_meta VALUES('format', 1)"));
    });
    // Indexes are added through a normal open, so they follow the same validation and catalogue
    // path as a later addIndex.
    TableFile file(path);
    for (const IndexDef& ix : indexes) {
        try {
            file.addIndex(ix);
        } catch (...) {
            // A failed index deletes the new file before rethrowing, so the caller is not left
            // with a half-built table.
            QFile::remove(path);
            throw;
        }
    }
}

TableFile::TableFile(const QString& path) : path_(path) {
    if (!QFileInfo(path).isFile())
        throw FileError(TableNotFound, QStringLiteral("The table %1 does not exist").arg(path));
    // The file lock is taken before the database opens. The member order in the header makes it
    // the last thing released.
    lock_ = std::make_unique<FileLock>(path);
    db_ = SqliteDb(path, false);
    try {
        loadCatalogue();
    } catch (const Error& e) {
        // An engine failure while reading the catalogue means the file is not a usable SQLite
        // table file, for example some other file carrying the name. It is reported as
        // NotATableFile. Other errors, such as DamagedFile, pass through unchanged.
        if (e.code() == EngineFailure)
            throw FileError(NotATableFile,
                            QStringLiteral("%1 is not a table file (%2)").arg(path, e.text()));
        throw;
    }
}

TableFile::~TableFile() = default;

void TableFile::loadCatalogue() {
    // Clearing first lets addIndex call this again to refresh the in-memory catalogue after a
    // change.
    fields_.clear();
    indexes_.clear();
    Statement cols(
        db_,
        QStringLiteral("SELECT name, type, size, required FROM adt_columns ORDER BY position"));
    while (cols.step()) {
        FieldDef f;
        f.name = cols.column(0).toString();
        if (!parseTypeName(cols.column(1).toString(), &f.type))
            throw FileError(DamagedFile, QStringLiteral("Unknown column type in %1").arg(path_));
        f.size = cols.column(2).toInt();
        f.required = cols.column(3).toBool();
        fields_ << f;
    }
    if (fields_.isEmpty())
        throw FileError(NotATableFile, QStringLiteral("%1 has no columns").arg(path_));
    // Indexes come back in the order their catalogue rows were inserted. Because addIndex deletes
    // and re-inserts, a redefined tag moves to the end.
    Statement ix(db_, QStringLiteral("SELECT name, fields, descending, is_unique FROM adt_indexes "
                                     "ORDER BY rowid"));
    while (ix.step())
        indexes_ << IndexDef{ix.column(0).toString(), ix.column(1).toString(),
                             ix.column(2).toBool(), ix.column(3).toBool()};
}

QString TableFile::label() const {
    // For "/data/zvpat.adt" the label is "ZVPAT".
    return QFileInfo(path_).completeBaseName().toUpper();
}

QString TableFile::identity() const {
    return QFileInfo(path_).canonicalFilePath();
}

void TableFile::addIndex(const IndexDef& index) {
    // The name and field checks run before the transaction starts, so a bad definition changes
    // nothing.
    if (index.name.trimmed().isEmpty() || index.fieldList().isEmpty())
        throw DataError(IndexNotFound, QStringLiteral("An index needs a name and fields"));
    QStringList cols;
    for (const QString& f : index.fieldList()) {
        const int c = fieldIndex(f);
        if (c < 0)
            throw DataError(FieldNotFound, QStringLiteral("Field '%1' not found").arg(f));
        // The descending flag applies to every column of the index, not just the first.
        cols << quoteIdentifier(fields_[c].name) +
                    (index.descending ? QStringLiteral(" DESC") : QString());
    }
    // The catalogue row and the SQLite index are replaced together and committed only after all
    // steps succeed. Defining an existing tag again replaces it.
    Transaction t(db_);
    {
        Statement del(db_, QStringLiteral("DELETE FROM adt_indexes WHERE name = ?"));
        del.bind(1, index.name);
        del.step();
    }
    db_.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoteIdentifier(tagName(index.name))));
    db_.exec(QStringLiteral("CREATE %1INDEX %2 ON data(%3)")
                 .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
                      quoteIdentifier(tagName(index.name)), cols.join(QLatin1String(", "))));
    Statement ins(db_, QStringLiteral("INSERT INTO adt_indexes VALUES(?,?,?,?)"));
    ins.bind(1, index.name);
    ins.bind(2, index.fields);
    ins.bind(3, index.descending);
    ins.bind(4, index.unique);
    ins.step();
    t.commit();
    loadCatalogue();
}

QVariant TableFile::fromStorage(int column, const QVariant& stored) const {
    return values::fromStorage(fields_.at(column).type, stored);
}

QVariantList TableFile::read(qint64 rowId) {
    if (!readStmt_)
        readStmt_ =
            std::make_unique<Statement>(db_, QStringLiteral("SELECT * FROM data WHERE rowid = ?"));
    // The statement is reset on every exit path, so the kept statement does not hold a read open
    // past its transaction.
    const ResetOnExit reset(*readStmt_);
    readStmt_->bind(1, rowId);
    QVariantList row;
    // When no row has this id the result is an empty list.
    if (readStmt_->step()) {
        row.reserve(fields_.size());
        for (int i = 0; i < fields_.size(); ++i)
            row << fromStorage(i, readStmt_->column(i));
    }
    return row;
}

qint64 TableFile::changeStamp() const {
    // data_version moves when another connection commits; writes_ counts this one's.
    Statement& st = kept(QStringLiteral("PRAGMA data_version"));
    const ResetOnExit reset(st);
    st.step();
    return st.column(0).toLongLong() + writes_;
}

Statement& TableFile::kept(const QString& sql) const {
    // Statements are cached by their exact SQL text. Each distinct text, such as a findKeys query
    // for one key length and index, is prepared only once.
    std::unique_ptr<Statement>& st = kept_[sql];
    if (!st)
        st = std::make_unique<Statement>(db_, sql);
    return *st;
}

qint64 TableFile::insert(QVariantList row) {
    // writes_ moves even if the insert later fails. That only makes changeStamp report a change
    // that did not happen.
    ++writes_;
    Transaction t(db_);
    for (int i = 0; i < fields_.size(); ++i) {
        if (fields_[i].type != FieldType::AutoInc)
            continue;
        // adt_meta keeps the next number to hand out for each AutoInc field. When there is no
        // counter yet, it falls back to max+1 from the data. For example, with a maximum of 41 and
        // no counter, the row gets 42 and the counter becomes 43. A later insert then gets 43 even
        // if row 42 was deleted.
        Statement get(db_, QStringLiteral("SELECT value FROM adt_meta WHERE key = ?"));
        get.bind(1, autoIncKey(fields_[i]));
        qint64 next = get.step() ? get.column(0).toLongLong() : 0;
        if (next == 0) {
            Statement max(db_, QStringLiteral("SELECT ifnull(max(%1), 0) + 1 FROM data")
                                   .arg(quoteIdentifier(fields_[i].name)));
            max.step();
            next = max.column(0).toLongLong();
        }
        // Any value the caller gave for an AutoInc column is overwritten.
        row[i] = next;
        Statement put(db_, QStringLiteral("INSERT OR REPLACE INTO adt_meta VALUES(?, ?)"));
        put.bind(1, autoIncKey(fields_[i]));
        put.bind(2, next + 1);
        put.step();
    }
    if (!insertStmt_) {
        QStringList marks;
        for (int i = 0; i < fields_.size(); ++i)
            marks << QStringLiteral("?");
        insertStmt_ = std::make_unique<Statement>(
            db_, QStringLiteral("INSERT INTO data VALUES(%1)").arg(marks.join(QLatin1Char(','))));
    }
    {
        const ResetOnExit reset(*insertStmt_);
        for (int i = 0; i < fields_.size(); ++i)
            insertStmt_->bind(i + 1, values::toStorage(fields_[i].type, row.value(i)));
        insertStmt_->step();
    }
    // SQLite keeps the last inserted rowid per connection, so resetting the statement first does
    // not lose it.
    const qint64 id = insertStmt_->lastInsertRowId();
    t.commit();
    return id;
}

void TableFile::update(qint64 rowId, const QVariantList& row) {
    ++writes_;
    if (!updateStmt_) {
        QStringList sets;
        for (const FieldDef& f : fields_)
            sets << quoteIdentifier(f.name) + QStringLiteral(" = ?");
        updateStmt_ =
            std::make_unique<Statement>(db_, QStringLiteral("UPDATE data SET %1 WHERE rowid = ?")
                                                 .arg(sets.join(QLatin1String(", "))));
    }
    Transaction t(db_);
    {
        const ResetOnExit reset(*updateStmt_);
        for (int i = 0; i < fields_.size(); ++i)
            updateStmt_->bind(i + 1, values::toStorage(fields_[i].type, row.value(i)));
        // The rowid is bound last, after one placeholder per column in the SET list.
        updateStmt_->bind(int(fields_.size()) + 1, rowId);
        updateStmt_->step();
    }
    t.commit();
}

void TableFile::remove(qint64 rowId) {
    ++writes_;
    Transaction t(db_);
    Statement del(db_, QStringLiteral("DELETE FROM data WHERE rowid = ?"));
    del.bind(1, rowId);
    del.step();
    t.commit();
}

void TableFile::copyIn(const NextRowFn& next) {
    ++writes_;
    Transaction t(db_);
    QStringList marks;
    for (int i = 0; i < fields_.size(); ++i)
        marks << QStringLiteral("?");
    Statement put(db_,
                  QStringLiteral("INSERT INTO data VALUES(%1)").arg(marks.join(QLatin1Char(','))));
    QVariantList row;
    // The callback fills row and returns false when there are no more rows. Clearing row after
    // each pass means every call starts from an empty list.
    while (next(row)) {
        const ResetOnExit reset(put);
        for (int i = 0; i < fields_.size(); ++i)
            put.bind(i + 1, values::toStorage(fields_[i].type, row.value(i)));
        put.step();
        row.clear();
    }
    // Copied rows keep their own AutoInc values. Afterwards each counter is set to max+1, so the
    // next insert does not reuse a copied number.
    for (const FieldDef& f : fields_) {
        if (f.type != FieldType::AutoInc)
            continue;
        Statement counter(db_, QStringLiteral("INSERT OR REPLACE INTO adt_meta VALUES(?, "
                                              "(SELECT ifnull(max(%1), 0) + 1 FROM data))")
                                   .arg(quoteIdentifier(f.name)));
        counter.bind(1, autoIncKey(f));
        counter.step();
    }
    t.commit();
}

QString TableFile::orderBy(int index) const {
    if (index < 0)
        return QStringLiteral(" ORDER BY rowid");
    QStringList parts;
    for (int c : keyColumns(index))
        parts << quoteIdentifier(fields_[c].name) +
                     (indexes_[index].descending ? QStringLiteral(" DESC") : QString());
    // rowid breaks ties, so rows with equal keys keep their insertion order. An index on NAME
    // descending gives " ORDER BY <NAME> DESC, rowid", with the name quoted.
    parts << QStringLiteral("rowid");
    return QStringLiteral(" ORDER BY ") + parts.join(QLatin1String(", "));
}

QList<qint64> TableFile::rowIds(int index, const QVariantList& low,
                                const QVariantList& high) const {
    QVariantList binds;
    // The mark callback records each bound value in the same order as its placeholder in the WHERE
    // clause, low's values before high's.
    const QString where = rangeWhere(index, low, high, [&](int c, const QVariant& value) {
        binds << values::toStorage(fields_[c].type, value);
        return QStringLiteral("?");
    });
    Statement st(db_, QStringLiteral("SELECT rowid FROM data") + where + orderBy(index));
    for (int i = 0; i < binds.size(); ++i)
        st.bind(i + 1, binds[i]);
    QList<qint64> out;
    while (st.step())
        out << st.column(0).toLongLong();
    return out;
}

QList<qint64> TableFile::findKeys(int index, const QVariantList& key) const {
    const QList<int> keys = keyColumns(index);
    if (key.size() > keys.size())
        throw DataError(ValueTooLong, QStringLiteral("Too many key values"));
    QStringList conds;
    for (int i = 0; i < key.size(); ++i)
        conds << quoteIdentifier(fields_[keys[i]].name) + QStringLiteral(" IS ?");
    // An empty key is a prefix of every key.
    Statement& st = kept(QStringLiteral("SELECT rowid FROM data") +
                         (conds.isEmpty() ? QString()
                                          : QStringLiteral(" WHERE ") +
                                                conds.join(QLatin1String(" AND "))) +
                         orderBy(index));
    const ResetOnExit reset(st);
    for (int i = 0; i < key.size(); ++i) {
        const FieldDef& f = fields_[keys[i]];
        st.bind(i + 1, values::toStorage(f.type, values::normalize(f, key[i])));
    }
    QList<qint64> out;
    while (st.step())
        out << st.column(0).toLongLong();
    return out;
}

bool TableFile::updateIfUnchanged(qint64 rowId, const QVariantList& expected,
                                  const QVariantList& row) {
    Transaction t(db_);
    // The re-read and the update run under one transaction. A row that differs from expected is
    // left as it is, and the result is false.
    if (read(rowId) != expected)
        return false;
    update(rowId, row);
    t.commit();
    return true;
}

void TableFile::scan(int index, const QList<int>& columns, const ScanFn& fn) const {
    Statement st(db_, scanSql(index, columns));
    QVariantList vals;
    while (st.step()) {
        vals.clear();
        // Result column 0 is the rowid, so the requested column columns[i] sits at result column
        // i+1.
        for (int i = 0; i < columns.size(); ++i)
            vals << fromStorage(columns[i], st.column(i + 1));
        if (!fn(st.column(0).toLongLong(), vals))
            return;
    }
}

std::unique_ptr<RowLock> TableFile::lockRow(qint64 rowId) {
    return std::make_unique<RecordLock>(path_, rowId);
}

void TableFile::beginBatch() {
    // IMMEDIATE takes the write lock at the start, so later writes in the batch cannot fail to get
    // it midway.
    db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

void TableFile::commitBatch() {
    db_.exec(QStringLiteral("COMMIT"));
}

void TableFile::rollbackBatch() noexcept {
    // Errors are swallowed to keep the noexcept promise, for example when no batch is open.
    try {
        db_.exec(QStringLiteral("ROLLBACK"));
    } catch (const Error&) {
    }
}

QString TableFile::scanSql(int index, const QList<int>& columns) const {
    QString sql = QStringLiteral("SELECT rowid");
    for (int c : columns)
        sql += QStringLiteral(", ") + quoteIdentifier(fields_.at(c).name);
    return sql + QStringLiteral(" FROM data") + orderBy(index);
}

} // namespace db
