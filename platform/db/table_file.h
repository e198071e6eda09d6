#pragma once

#include "platform/db/field_def.h"
#include "platform/db/file_lock.h"
#include "platform/db/sqlite_db.h"

#include <QList>
#include <QVariantList>
#include <map>
#include <memory>

namespace db {

// One table file "name.adt": a SQLite database holding the table's rows (in the table
// "data", in insertion order by rowid) and its catalogue (adt_columns: names as given,
// original types and sizes in order; adt_indexes: index tags; adt_meta: counters).
// Values cross this class in their in-memory form (values.h).
class TableFile {
public:
    // Throws FileError: TableNotFound, NotATableFile (7041), DamagedFile (7074).
    explicit TableFile(const QString& path);
    ~TableFile();
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    // Creates the file; TableExists when it is there already (nothing is truncated).
    static void create(const QString& path, const FieldDefs& fields, const IndexDefs& indexes);

    const QString& path() const { return path_; }
    const FieldDefs& fields() const { return fields_; }
    const IndexDefs& indexes() const { return indexes_; }
    int fieldIndex(const QString& name) const; // case-insensitive; -1 when missing
    int indexIndex(const QString& name) const; // case-insensitive, blanks kept; -1
    const SqliteDb& sqlite() const { return db_; }

    // Adds an index tag (IndexNotFound/KeyViolation when its fields or keys do not fit).
    void addIndex(const IndexDef& index);

    QVariantList read(qint64 rowId); // empty when the row is gone
    // Grows whenever the rows change, by this file object or by any other connection.
    qint64 changeStamp() const;
    qint64 insert(QVariantList row); // assigns AutoInc values; returns the rowid
    void update(qint64 rowId, const QVariantList& row);
    void remove(qint64 rowId);

    // Row ids in the order of an index (-1: insertion order), optionally within a range of
    // key values for a prefix of the index's fields.
    QList<qint64> rowIds(int index, const QVariantList& low = {},
                         const QVariantList& high = {}) const;
    // The SQL order clause of an index, "" for insertion order.
    QString orderBy(int index) const;
    // Row ids in index order whose leading key fields equal the values.
    QList<qint64> findKeys(int index, const QVariantList& key) const;
    // Reads chosen columns of the rows in index order: fn(rowid, values) per row, until it
    // returns false.
    template <typename Fn> void scan(int index, const QList<int>& columns, Fn&& fn) const {
        Statement st(db_, scanSql(index, columns));
        QVariantList vals;
        while (st.step()) {
            vals.clear();
            for (int i = 0; i < columns.size(); ++i)
                vals << fromStorage(columns[i], st.column(i + 1));
            if (!fn(st.column(0).toLongLong(), vals))
                return;
        }
    }
    // The SQL text of a column definition (for CREATE TABLE of the "data" table).
    static QString columnSql(const FieldDef& field);

private:
    QString scanSql(int index, const QList<int>& columns) const;
    QVariant fromStorage(int column, const QVariant& stored) const;
    QList<int> keyColumns(int index) const;
    void loadCatalogue();

    QString path_;
    FieldDefs fields_;
    IndexDefs indexes_;
    std::unique_ptr<FileLock> lock_; // declared before db_: released after SQLite closed
    SqliteDb db_;
    std::unique_ptr<Statement> readStmt_, insertStmt_, updateStmt_; // kept prepared
    // Other statements asked again and again (key lookups, the change stamp), by their text.
    Statement& kept(const QString& sql) const;
    mutable std::map<QString, std::unique_ptr<Statement>> kept_;
    qint64 writes_ = 0;
};

} // namespace db
