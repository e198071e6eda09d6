#pragma once

#include "tools/demo_practice/practice_schema.h"

#include <QVariantMap>
#include <memory>

namespace db {
class Connection;
class Table;
} // namespace db

namespace tools {

// Creates one table file from its schema through the engine and fills it with rows in a single
// batch (one sync for the whole table rather than one per row). Rows name their columns; a
// column they leave out, or give an empty text, stays null.
class TableWriter {
public:
    // Throws db::Error (TableExists when the file is there already).
    TableWriter(db::Connection& connection, const TableSchema& schema);
    ~TableWriter(); // what was not committed is rolled back
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // Throws std::invalid_argument for a column the table lacks or a text longer than its
    // column: the demo's data must fit its schema rather than be cut.
    void add(const QVariantMap& row);
    void commit();
    int rowCount() const { return rows_; }

private:
    const TableSchema& schema_;
    std::unique_ptr<db::Table> table_;
    int rows_ = 0;
};

} // namespace tools
