/*
 * Runs the query's text on a connection and serves the resulting rows to Dataset. runAll splits
 * the text into statements and runs each through an SqlRunner, keeping the result of the last one
 * that returns rows. That result is kept either as values in rows_ or as row ids into file_, a
 * table opened on the connection whose rows readSource reads one at a time. The keys handed to
 * Dataset are positions 0..n-1 in whichever list holds the rows. On a file-backed query, filtering
 * and searching scan the file once instead of reading each row.
 */
#include "platform/db/query.h"

#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/sql_runner.h"
#include "platform/db/table_store.h"

#include <QSet>
#include <algorithm>

namespace db {

Query::Query(Connection* connection) {
    setConnection(connection);
}

Query::~Query() {
    close();
}

void Query::setSql(const QStringList& lines) {
    close();
    prepared_ = false;
    sql_ = lines;
}

Connection& Query::target() {
    if (connection())
        return *connection();
    // Falls back to the connection registered under databaseName_; with neither, NotConnected is
    // thrown.
    if (Connection* c = Connection::find(databaseName_))
        return *c;
    throw Error(NotConnected,
                QStringLiteral("The query has no connection (%1)").arg(databaseName_));
}

FieldDefs Query::runAll(bool keepRows) {
    Connection& c = target();
    SqlRunner runner(c);
    FieldDefs fields;
    rowsAffected_ = 0;
    // Row ids are asked for only when rows are kept and read-when-needed is on, so execSql never
    // opens a table.
    runner.setRowIdsForWholeRows(keepRows && readWhenNeeded_);
    for (const SqlStatement& st : SqlTranslator::split(sqlText())) {
        SqlRunner::Result r = runner.run(st, params_);
        // Overwritten by each statement, so it holds the count of the last one run, not a sum.
        rowsAffected_ = r.rowsAffected;
        if (r.hasRows && keepRows) {
            fields = r.fields;
            rows_ = std::move(r.rows);
            rowIds_ = std::move(r.rowIds);
            // An empty rowFile means the runner returned values; otherwise the rows stay in that
            // table and are read later by id.
            file_ = r.rowFile.isEmpty() ? nullptr : c.openTable(r.rowFile);
        }
    }
    // Reached only when every statement ran; an error leaves prepared_ as it was.
    prepared_ = true;
    return fields;
}

FieldDefs Query::prepare() {
    close();
    Connection& c = target();
    SqlRunner runner(c);
    FieldDefs fields;
    for (const SqlStatement& st : SqlTranslator::split(sqlText())) {
        SqlRunner::Result r = runner.prepare(st, params_);
        if (r.hasRows)
            fields = r.fields;
    }
    prepared_ = true;
    return fields;
}

void Query::execSql() {
    close();
    runAll(false);
}

void Query::closeStatement() {
    close();
    prepared_ = false;
}

FieldDefs Query::openSource() {
    closeSource();
    try {
        return runAll(true);
    } catch (...) {
        // Drops the rows or table that an earlier statement of the text may have kept before the
        // failing one.
        closeSource();
        throw;
    }
}

void Query::closeSource() {
    rows_.clear();
    rowIds_.clear();
    file_.reset();
}

QList<qint64> Query::sourceKeys() {
    // Keys are positions in the row-id list or the value list; for example, three rows give keys
    // 0, 1 and 2.
    const qsizetype count = file_ ? rowIds_.size() : rows_.size();
    QList<qint64> keys;
    keys.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        keys << i;
    return keys;
}

QVariant Query::rowIdentity() {
    if (!active() || !hasCurrent())
        return {};
    const qint64 key = currentKey();
    if (file_)
        return key >= 0 && key < rowIds_.size() ? QVariant(rowIds_[key]) : QVariant();
    return key >= 0 && key < rows_.size() ? QVariant(rows_[key]) : QVariant();
}

bool Query::gotoRowIdentity(const QVariant& identity) {
    if (!active() || !identity.isValid())
        return false;
    checkBrowseMode();
    const qsizetype count = file_ ? rowIds_.size() : rows_.size();
    for (qsizetype k = 0; k < count; ++k) {
        // Matches the kind of identity rowIdentity gives; with rows of equal values, the first one
        // that moveToKey accepts wins.
        const bool same = file_ ? QVariant(rowIds_[k]) == identity : QVariant(rows_[k]) == identity;
        if (same && moveToKey(k))
            return true;
    }
    return false;
}

QVariantList Query::readSource(qint64 key) {
    if (!file_)
        return rows_.value(key);
    if (key < 0 || key >= rowIds_.size())
        return {};
    return file_->read(rowIds_[key]);
}

QSet<qint64> Query::fileRowsWhere(QList<int> columns,
                                  const std::function<bool(const QVariantList&)>& accept) const {
    // One pass over the file reading only those columns, instead of a read per row.
    std::sort(columns.begin(), columns.end());
    // Each column is read once, and values[i] then fills row[columns[i]].
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    QSet<qint64> out;
    QVariantList row;
    // Every field has a slot, but columns not read stay null, so accept can rely only on the
    // columns it named.
    row.resize(file_->fields().size());
    file_->scan(-1, columns, [&](qint64 rowId, const QVariantList& values) {
        for (int i = 0; i < columns.size(); ++i)
            row[columns[i]] = values[i];
        if (accept(row))
            out.insert(rowId);
        return true;
    });
    return out;
}

QList<qint64> Query::filterKeys(const QList<qint64>& keys) {
    if (!file_)
        return Dataset::filterKeys(keys);
    const QSet<qint64> passing = fileRowsWhere(
        activeFilter().columns(), [this](const QVariantList& row) { return passesFilter(row); });
    QList<qint64> kept;
    for (qint64 k : keys)
        if (passing.contains(rowIds_.value(k, -1)))
            kept << k;
    return kept;
}

qint64 Query::firstMatch(const QList<int>& columns,
                         const std::function<bool(const QVariantList&)>& match, int from) {
    if (!file_)
        return Dataset::firstMatch(columns, match, from);
    const QSet<qint64> matching = fileRowsWhere(columns, match);
    const QList<Bookmark> keys = bookmarks();
    // Walks the bookmarks from position from (at least 0), so the first match comes in the
    // dataset's order, not the file's; -1 when none matches.
    for (int p = std::max(from, 0); p < keys.size(); ++p)
        if (matching.contains(rowIds_.value(keys[p], -1)))
            return keys[p];
    return -1;
}

} // namespace db
