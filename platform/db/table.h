#pragma once

#include "platform/db/dataset.h"
#include "platform/db/field_def.h"

#include <QSet>
#include <memory>

namespace db {

class RowLock;
class TableStore;

// A table opened as a dataset: browse, edit and insert; index order, key lookup,
// ranges; creation from field and index definitions.
class Table : public Dataset {
public:
    explicit Table(Connection* connection = nullptr);
    ~Table() override;

    // A table name ("zvpat", "ZVPAT.ADT"), or a path when the table has no connection.
    QString tableName() const { return tableName_; }
    void setTableName(const QString& name); // closes the table when it changes
    QString filePath() const;               // of the open table; empty on the server

    // Index order, by tag name (case-insensitive); empty for insertion order. Works open
    // or closed; an unknown tag raises IndexNotFound when set on an open table or at open.
    QString indexName() const { return indexName_; }
    void setIndexName(const QString& name);
    // The file's index tags (read from the file when the table is closed).
    IndexDefs indexDefs() const;

    // Definitions for createTable.
    FieldDefs& createFieldDefs() { return createFields_; }
    IndexDefs& createIndexDefs() { return createIndexes_; }
    // Creates the table from the definitions; TableExists (nothing truncated) when it exists.
    void createTable();
    bool exists() const;

    void append();
    void insert();
    // Locks the current row for the length of the edit (LockError RecordLocked while another
    // edit holds it) and refuses a row changed since it was read (LockError RecordChanged; the
    // row is read again). post and cancel end the lock.
    void edit();
    // Refuses (RecordChanged, the edit cancelled) a row that was changed meanwhile.
    virtual void post();
    void cancel();
    void remove(); // deletes the current row (RecordLocked while another edit holds it)
    // Fires after a new record's buffer is cleared; the default fires onNewRecord.
    virtual void doOnNewRecord();
    std::function<void(Table&)> onNewRecord;

    // Goes to the first row (in index order) whose leading index fields equal the values;
    // strings compare exactly without trailing blanks. False (and no move) when none.
    bool findKey(const QVariantList& key);
    void setRange(const QVariantList& low, const QVariantList& high);
    void cancelRange();
    bool hasRange() const { return ranged_; }
    // Many writes in one transaction (one sync instead of one per post). The batch is
    // rolled back when the table closes without commitBatch.
    void beginBatch();
    void commitBatch();
    // Makes the row current in another table on the same file current here.
    bool gotoCurrent(Table& other);

protected:
    FieldDefs openSource() override;
    void closeSource() override;
    QList<qint64> sourceKeys() override;
    QVariantList readSource(qint64 key) override;
    QList<qint64> filterKeys(const QList<qint64>& keys) override;
    qint64 firstMatch(const QList<int>& columns,
                      const std::function<bool(const QVariantList&)>& match, int from) override;
    void checkBrowseMode() override;

private:
    void endEdit();
    // Reads the current row again and raises RecordChanged.
    [[noreturn]] void changedSinceRead();
    // Calls fn(rowid, row) over the file in the order of the index (-1: storage order) with
    // only the columns filled; fn returns false to stop.
    void scanColumns(int index, QList<int> columns,
                     const std::function<bool(qint64, const QVariantList&)>& fn);
    std::unique_ptr<TableStore> openStore() const;
    // The ids of the rows the filter passes, in no order; kept while the filter, its case
    // rule and the rows stay the same.
    const QSet<qint64>& passingRows();
    int resolveIndex(const QString& name) const;

    QString tableName_;
    QString indexName_;
    int index_ = -1;
    bool ranged_ = false;
    QVariantList rangeLow_, rangeHigh_;
    qint64 editKey_ = -1;
    QVariantList editRead_; // the row as the edit found it
    std::unique_ptr<RowLock> editLock_;
    bool batch_ = false;
    FieldDefs createFields_;
    IndexDefs createIndexes_;
    std::unique_ptr<TableStore> store_;
    struct Passing {
        QString filter;
        bool caseInsensitive = false;
        qint64 stamp = -1;
        QSet<qint64> rows;
    } passing_;
};

} // namespace db
