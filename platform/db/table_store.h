#pragma once

#include "platform/db/field_def.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

namespace db {

// The lock of one row for the length of an edit; released when it goes.
class RowLock {
public:
    virtual ~RowLock() = default;
};

// Where a table's rows live: a table file of the folder, or a table on the database server.
// Table and Query work through this alone. Values cross it in their in-memory form
// (values.h); row ids are the rows' insertion order.
class TableStore {
public:
    virtual ~TableStore() = default;

    // The table's name for messages, upper case ("ZVPAT").
    virtual QString label() const = 0;
    // The same for every store opened on one table (a file's path, the server's table).
    virtual QString identity() const = 0;
    virtual const FieldDefs& fields() const = 0;
    virtual const IndexDefs& indexes() const = 0;
    int fieldIndex(const QString& name) const; // case-insensitive; -1 when missing
    int indexIndex(const QString& name) const; // case-insensitive, blanks kept; -1

    // Adds an index tag (IndexNotFound/KeyViolation when its fields or keys do not fit).
    virtual void addIndex(const IndexDef& index) = 0;

    virtual QVariantList read(qint64 rowId) = 0; // empty when the row is gone
    // Grows whenever the rows change, by this store or by any other connection.
    virtual qint64 changeStamp() const = 0;
    virtual qint64 insert(QVariantList row) = 0; // assigns AutoInc values; returns the row id
    virtual void update(qint64 rowId, const QVariantList& row) = 0;
    // Writes the row only while it still reads as expected (no writer comes between the look
    // and the write); false, and nothing written, when it changed or is gone.
    virtual bool updateIfUnchanged(qint64 rowId, const QVariantList& expected,
                                   const QVariantList& row) = 0;
    virtual void remove(qint64 rowId) = 0;
    // Adds rows as they are, AutoInc values kept (their counters then follow the largest), all
    // in one transaction: a table brought over from the other engine. next fills the next row
    // and returns false after the last.
    using NextRowFn = std::function<bool(QVariantList&)>;
    virtual void copyIn(const NextRowFn& next) = 0;

    // Row ids in the order of an index (-1: insertion order), optionally within a range of
    // key values for a prefix of the index's fields. Strings compare without trailing blanks,
    // nulls first, a descending tag reversed.
    virtual QList<qint64> rowIds(int index, const QVariantList& low = {},
                                 const QVariantList& high = {}) const = 0;
    // Row ids in index order whose leading key fields equal the values.
    virtual QList<qint64> findKeys(int index, const QVariantList& key) const = 0;
    // Reads chosen columns of the rows in index order: fn(rowid, values) per row, until it
    // returns false.
    using ScanFn = std::function<bool(qint64, const QVariantList&)>;
    virtual void scan(int index, const QList<int>& columns, const ScanFn& fn) const = 0;

    // The row's edit lock, against every other holder in this process or another; LockError
    // RecordLocked while another holds it.
    virtual std::unique_ptr<RowLock> lockRow(qint64 rowId) = 0;

    // Many writes in one transaction; a batch not committed is rolled back.
    virtual void beginBatch() = 0;
    virtual void commitBatch() = 0;
    virtual void rollbackBatch() noexcept = 0;

protected:
    // Throws DataError FieldNotFound for a field the index names that the table lacks.
    QList<int> keyColumns(int index) const;
    // " WHERE (k1, k2) >= (..) AND (k1, k2) <= (..)" over the index's leading key fields ("" for
    // no range); mark binds a key column's normalized value and gives its placeholder.
    using MarkFn = std::function<QString(int column, const QVariant& value)>;
    QString rangeWhere(int index, const QVariantList& low, const QVariantList& high,
                       const MarkFn& mark) const;
};

// "Record locked: another workstation is changing this row of ZVPAT. ..."
[[noreturn]] void throwRecordLocked(const QString& label);

} // namespace db
