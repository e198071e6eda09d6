#pragma once

#include "platform/db/field_def.h"
#include "platform/db/file_lock.h"
#include "platform/db/sqlite_db.h"
#include "platform/db/table_store.h"

#include <QList>
#include <QVariantList>
#include <map>
#include <memory>

namespace db {

// One table file "name.adt": a SQLite database holding the table's rows (in the table
// "data", in insertion order by rowid) and its catalogue (adt_columns: names as given,
// original types and sizes in order; adt_indexes: index tags; adt_meta: counters).
// Values cross this class in their in-memory form (values.h).
class TableFile : public TableStore {
public:
    // Throws FileError: TableNotFound, NotATableFile (7041), DamagedFile (7074).
    explicit TableFile(const QString& path);
    ~TableFile() override;
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    // Creates the file; TableExists when it is there already (nothing is truncated).
    static void create(const QString& path, const FieldDefs& fields, const IndexDefs& indexes);

    const QString& path() const { return path_; }
    QString label() const override;
    QString identity() const override; // the canonical path
    const FieldDefs& fields() const override { return fields_; }
    const IndexDefs& indexes() const override { return indexes_; }
    const SqliteDb& sqlite() const { return db_; }

    void addIndex(const IndexDef& index) override;
    QVariantList read(qint64 rowId) override;
    qint64 changeStamp() const override;
    qint64 insert(QVariantList row) override;
    void update(qint64 rowId, const QVariantList& row) override;
    bool updateIfUnchanged(qint64 rowId, const QVariantList& expected,
                           const QVariantList& row) override;
    void remove(qint64 rowId) override;
    void copyIn(const NextRowFn& next) override;
    QList<qint64> rowIds(int index, const QVariantList& low = {},
                         const QVariantList& high = {}) const override;
    // The SQL order clause of an index, "" for insertion order.
    QString orderBy(int index) const;
    QList<qint64> findKeys(int index, const QVariantList& key) const override;
    void scan(int index, const QList<int>& columns, const ScanFn& fn) const override;
    // A byte of the lock file beside the table (record_lock.h).
    std::unique_ptr<RowLock> lockRow(qint64 rowId) override;
    void beginBatch() override;
    void commitBatch() override;
    void rollbackBatch() noexcept override;

    // The SQL text of a column definition (for CREATE TABLE of the "data" table).
    static QString columnSql(const FieldDef& field);

private:
    QString scanSql(int index, const QList<int>& columns) const;
    QVariant fromStorage(int column, const QVariant& stored) const;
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
