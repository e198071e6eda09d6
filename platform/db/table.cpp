/*
 * Table is a Dataset over one stored table reached through a TableStore: a table file found by
 * name when no Connection is set, otherwise whatever the connection's openTable returns.
 * openSource and closeSource bracket the store's life, and keys come from the store in the active
 * index's order, optionally cut to a range. Filters are applied by scanning only the columns they
 * use, with the passing rows cached against the store's change stamp. Edits are optimistic: edit
 * locks the row and keeps what it read, post writes only if the stored row still matches, and
 * otherwise the row is reloaded and RecordChanged thrown.
 */
#include "platform/db/table.h"

#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/file_names.h"
#include "platform/db/table_file.h"

#include <algorithm>

namespace db {

Table::Table(Connection* connection) {
    setConnection(connection);
}

Table::~Table() {
    close();
}

// An open store belongs to the old name, so a new name closes the table; setting the same name
// keeps it open.
void Table::setTableName(const QString& name) {
    if (name != tableName_)
        close();
    tableName_ = name;
}

// Empty while closed and when the store is not a TableFile, for example a store from a connection.
QString Table::filePath() const {
    const auto* file = dynamic_cast<const TableFile*>(store_.get());
    return file ? file->path() : QString();
}

namespace {

[[noreturn]] void noTableName() {
    throw FileError(TableNotFound, QStringLiteral("No table name given"));
}

} // namespace

// A name of only blanks counts as none. Without a connection, the file named by tableFileName must
// already exist, otherwise TableNotFound is thrown.
std::unique_ptr<TableStore> Table::openStore() const {
    if (tableName_.trimmed().isEmpty())
        noTableName();
    if (connection()) {
        connection()->connect();
        return connection()->openTable(tableName_);
    }
    const QString path = existingPath(tableFileName(tableName_));
    if (path.isEmpty())
        throw FileError(TableNotFound,
                        QStringLiteral("The table %1 does not exist").arg(tableName_));
    return std::make_unique<TableFile>(path);
}

bool Table::exists() const {
    if (tableName_.trimmed().isEmpty())
        noTableName();
    if (connection()) {
        connection()->connect();
        return connection()->hasTable(tableName_);
    }
    return !existingPath(tableFileName(tableName_)).isEmpty();
}

// An empty name means storage order (-1); an unknown name throws rather than falling back to
// storage order.
int Table::resolveIndex(const QString& name) const {
    if (name.isEmpty())
        return -1;
    const int i = store_->indexIndex(name);
    if (i < 0)
        throw DataError(
            IndexNotFound,
            QStringLiteral("The index '%1' does not exist in %2").arg(name, tableName_));
    return i;
}

// A failed index lookup drops the store again, so a failed open leaves nothing half open.
FieldDefs Table::openSource() {
    store_ = openStore();
    try {
        index_ = resolveIndex(indexName_);
    } catch (...) {
        store_.reset();
        throw;
    }
    return store_->fields();
}

// The edit lock and filter cache are dropped and an open batch rolled back before the store
// closes, so uncommitted batch writes never outlive a close.
void Table::closeSource() {
    endEdit();
    passing_ = {};
    if (batch_) {
        batch_ = false;
        store_->rollbackBatch();
    }
    store_.reset();
}

// Range bounds are keys of the active index, so the range applies only while one is set.
QList<qint64> Table::sourceKeys() {
    if (ranged_ && index_ >= 0)
        return store_->rowIds(index_, rangeLow_, rangeHigh_);
    return store_->rowIds(index_);
}

QVariantList Table::readSource(qint64 key) {
    return store_->read(key);
}

// The store passes values in the order of the requested columns, so these are sorted and
// deduplicated, then spread into a full-width row that callers index by field number. Columns
// {3,1,3} become {1,3}; values[0] goes to row[1] and values[1] to row[3], while the rest stay
// null.
void Table::scanColumns(int index, QList<int> columns,
                        const std::function<bool(qint64, const QVariantList&)>& fn) {
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    QVariantList row;
    row.resize(store_->fields().size());
    store_->scan(index, columns, [&](qint64 rowId, const QVariantList& values) {
        for (int i = 0; i < columns.size(); ++i)
            row[columns[i]] = values[i];
        return fn(rowId, row);
    });
}

// With a range the Dataset's general filtering is used; otherwise keys are kept in their given
// order when their ids passed the filter.
QList<qint64> Table::filterKeys(const QList<qint64>& keys) {
    if (ranged_)
        return Dataset::filterKeys(keys);
    const QSet<qint64>& passing = passingRows();
    QList<qint64> kept;
    for (qint64 k : keys)
        if (passing.contains(k))
            kept << k;
    return kept;
}

// The cached set is reused only while the store's change stamp, the filter text and the case
// setting all match what built it.
const QSet<qint64>& Table::passingRows() {
    const qint64 stamp = store_->changeStamp();
    if (passing_.stamp == stamp && passing_.filter == filter() &&
        passing_.caseInsensitive == filterCaseInsensitive())
        return passing_.rows;
    // One pass over the file in storage order, reading only the columns the filter uses.
    passing_ = {};
    // Returning true makes the scan visit every row.
    scanColumns(-1, activeFilter().columns(), [&](qint64 rowId, const QVariantList& row) {
        if (passesFilter(row))
            passing_.rows.insert(rowId);
        return true;
    });
    passing_.filter = filter();
    passing_.caseInsensitive = filterCaseInsensitive();
    passing_.stamp = stamp;
    return passing_.rows;
}

// Returns -1 when no row matches.
qint64 Table::firstMatch(const QList<int>& columns,
                         const std::function<bool(const QVariantList&)>& match, int from) {
    if (ranged_)
        return Dataset::firstMatch(columns, match, from);
    qint64 found = -1;
    // The scan runs in the visible rows' order, so the first accepted row at or after from is
    // the one wanted.
    scanColumns(index_, columns, [&](qint64 rowId, const QVariantList& row) {
        // Returning false stops the scan at the first hit.
        if (match(row) && visiblePosition(rowId) >= from) {
            found = rowId;
            return false;
        }
        return true;
    });
    return found;
}

// Works on a closed table by opening a temporary store; a missing table has no indexes instead of
// throwing.
IndexDefs Table::indexDefs() const {
    if (store_)
        return store_->indexes();
    if (!exists())
        return {};
    return openStore()->indexes();
}

// While closed only the name is stored. While open, a pending edit is posted and an unknown name
// throws before anything changes; the range is dropped because its bounds belong to the old index.
void Table::setIndexName(const QString& name) {
    if (!active()) {
        indexName_ = name;
        return;
    }
    checkBrowseMode();
    const int index = resolveIndex(name);
    const qint64 current = currentKey();
    indexName_ = name;
    index_ = index;
    ranged_ = false;
    rangeLow_.clear();
    rangeHigh_.clear();
    // The rows are put in the new order when they are next needed; the record stays.
    invalidateKeys(current);
}

void Table::createTable() {
    if (tableName_.trimmed().isEmpty())
        throw FileError(TableNotFound, QStringLiteral("No table name given"));
    if (connection()) {
        connection()->connect();
        connection()->createTable(tableName_, createFields_, createIndexes_);
    } else {
        TableFile::create(tableFileName(tableName_), createFields_, createIndexes_);
    }
}

// A pending edit or insert is posted, which can throw, so the operation that follows starts from
// browse mode.
void Table::checkBrowseMode() {
    requireActive();
    if (state() == State::Edit || state() == State::Insert)
        post();
}

void Table::append() {
    checkBrowseMode();
    setState(State::Insert);
    clearBuffer();
    doOnNewRecord();
}

void Table::insert() {
    append();
}

void Table::doOnNewRecord() {
    if (onNewRecord)
        onNewRecord(*this);
}

// Editing with no current row turns into an append.
void Table::edit() {
    requireActive();
    if (state() == State::Edit || state() == State::Insert)
        return;
    if (!hasCurrent())
        return append();
    const qint64 key = currentKey();
    // The lock is taken before the read and kept until post, cancel or close ends the edit.
    std::unique_ptr<RowLock> lock = store_->lockRow(key);
    // What the caller read is what the edit changes: a row changed since then is refused
    // rather than overwritten with values decided on the old ones.
    QVariantList stored = store_->read(key);
    if (stored.isEmpty())
        throw DataError(RecordNotFound,
                        QStringLiteral("The row of %1 was deleted by another workstation")
                            .arg(store_->label()));
    // Only the stored fields are compared; the buffer may hold more values than the store has
    // fields.
    if (stored != buffer().mid(0, store_->fields().size()))
        changedSinceRead();
    editKey_ = key;
    editRead_ = std::move(stored);
    editLock_ = std::move(lock);
    setState(State::Edit);
}

void Table::endEdit() {
    editKey_ = -1;
    editRead_.clear();
    editLock_.reset();
}

// The state is reset and the row reread before throwing, so the caller finds the current values in
// the buffer.
void Table::changedSinceRead() {
    endEdit();
    setState(State::Browse);
    reloadCurrent();
    throw LockError(RecordChanged,
                    QStringLiteral("The row of %1 was changed by another workstation since it "
                                   "was read. It has been read again; please make the change "
                                   "again.")
                        .arg(store_->label()));
}

void Table::post() {
    requireActive();
    if (state() == State::Browse)
        return;
    if (state() != State::Edit && state() != State::Insert)
        throw DataError(DatasetState, QStringLiteral("Dataset not in edit or insert mode"));
    // AutoInc fields are exempt, since the store supplies their values.
    QVariantList row = buffer().mid(0, store_->fields().size());
    for (int i = 0; i < store_->fields().size(); ++i) {
        const FieldDef& f = store_->fields()[i];
        if (f.required && (!row[i].isValid() || row[i].isNull()) && f.type != FieldType::AutoInc)
            throw DataError(TypeMismatch,
                            QStringLiteral("Field '%1' must have a value").arg(f.name));
    }
    qint64 key = editKey_;
    if (state() == State::Insert) {
        key = store_->insert(row);
    } else if (!store_->updateIfUnchanged(editKey_, editRead_, row)) {
        changedSinceRead();
    }
    setState(State::Browse);
    endEdit();
    invalidateKeys(key);
    // The written row stays current, with what the file made of it (AutoInc, cut texts).
    const QVariantList stored = store_->read(key);
    clearBuffer();
    for (int i = 0; i < stored.size(); ++i)
        buffer()[i] = stored[i];
    calculate();
}

void Table::cancel() {
    requireActive();
    if (state() != State::Edit && state() != State::Insert)
        return;
    setState(State::Browse);
    endEdit();
    reloadCurrent();
}

// In insert mode a delete just discards the new row; an edit is cancelled first. The neighbour's
// key is taken before the delete, so the cursor lands next to the removed row.
void Table::remove() {
    requireActive();
    if (state() == State::Insert) {
        cancel();
        return;
    }
    if (state() == State::Edit)
        cancel();
    if (!hasCurrent())
        throw DataError(DatasetState, QStringLiteral("Cannot delete from an empty dataset"));
    const qint64 key = currentKey();
    const qint64 next = neighbourKey();
    {
        // Only for the delete itself: once the row is gone its id may be given to a new row.
        const std::unique_ptr<RowLock> lock = store_->lockRow(key);
        store_->remove(key);
    }
    invalidateKeys(next);
    ensureKeys();
}

bool Table::findKey(const QVariantList& key) {
    checkBrowseMode();
    if (index_ < 0)
        throw DataError(IndexNotFound,
                        QStringLiteral("No index currently active (%1)").arg(tableName_));
    // The store may give several ids for one key; the first that moveToKey accepts becomes
    // current.
    for (qint64 k : store_->findKeys(index_, key))
        if (moveToKey(k))
            return true;
    return false;
}

// Bounds are keys of the active index; after setting them the first row in range becomes current.
void Table::setRange(const QVariantList& low, const QVariantList& high) {
    checkBrowseMode();
    if (index_ < 0)
        throw DataError(IndexNotFound,
                        QStringLiteral("No index currently active (%1)").arg(tableName_));
    ranged_ = true;
    rangeLow_ = low;
    rangeHigh_ = high;
    invalidateKeys(-1);
    first();
}

void Table::cancelRange() {
    if (!ranged_)
        return;
    ranged_ = false;
    rangeLow_.clear();
    rangeHigh_.clear();
    // On a closed table only the bounds are cleared.
    if (active()) {
        invalidateKeys(currentKey());
        first();
    }
}

void Table::beginBatch() {
    requireActive();
    // Batches do not nest: a second begin throws.
    if (batch_)
        throw DataError(DatasetState,
                        QStringLiteral("A batch is already open (%1)").arg(tableName_));
    store_->beginBatch();
    batch_ = true;
}

void Table::commitBatch() {
    requireActive();
    if (!batch_)
        return;
    // A pending edit is posted first, so it is part of what the batch commits.
    checkBrowseMode();
    store_->commitBatch();
    batch_ = false;
}

bool Table::gotoCurrent(Table& other) {
    // Both tables must be open on the same stored file, judged by the stores' identity, before the
    // other's current key can be looked up here.
    if (!active() || !other.active() || other.store_->identity() != store_->identity())
        throw DataError(DatasetState, QStringLiteral("The tables do not share a file"));
    return moveToKey(other.currentKey());
}

} // namespace db
