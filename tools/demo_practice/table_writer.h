#pragma once

#include "tools/demo_practice/practice_schema.h"

#include <QVariantMap>
#include <memory>

namespace db {
class Connection;
class Statement;
class TableFile;
class Transaction;
} // namespace db

namespace tools {

// Creates one table file from its schema through the engine and fills it with rows in a single
// transaction, so that a large practice is written in seconds rather than one commit per row.
// Rows name their columns; a column they leave out, or give an empty text, stays null.
class TableWriter {
public:
    // Throws db::Error (TableExists when the file is there already).
    TableWriter(db::Connection& connection, const TableSchema& schema);
    ~TableWriter(); // rolls back what was not committed
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // Throws std::invalid_argument for a column the table lacks or a text longer than its
    // column: the demo's data must fit its schema rather than be cut.
    void add(const QVariantMap& row);
    void commit();
    int rowCount() const { return rows_; }
    QString path() const { return path_; }

private:
    const TableSchema& schema_;
    QString path_;
    std::unique_ptr<db::TableFile> file_;
    std::unique_ptr<db::Transaction> transaction_;
    std::unique_ptr<db::Statement> insert_;
    int rows_ = 0;
};

} // namespace tools
