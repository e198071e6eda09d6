/*
 * Creates a table file from a TableSchema and fills it inside one batch. The constructor creates
 * the table, opens it and starts the batch, add posts one row at a time, and commit ends the batch
 * and closes the table, so every add belongs between the two.
 */
#include "tools/demo_practice/table_writer.h"

#include "platform/db/table.h"

#include <stdexcept>

namespace tools {

TableWriter::TableWriter(db::Connection& connection, const TableSchema& schema)
    : schema_(schema), table_(std::make_unique<db::Table>(&connection)) {
    table_->setTableName(schema.name);
    // Columns and index tags must be set before createTable, which makes the file from them.
    table_->createFieldDefs() = schema.fields;
    table_->createIndexDefs() = schema.indexes;
    table_->createTable();
    table_->open();
    table_->beginBatch();
}

TableWriter::~TableWriter() = default;

void TableWriter::add(const QVariantMap& row) {
    table_->append();
    for (auto it = row.begin(); it != row.end(); ++it) {
        const db::FieldDef* f = schema_.field(it.key());
        if (!f)
            throw std::invalid_argument(QStringLiteral("%1 has no column \"%2\"")
                                            .arg(schema_.name, it.key())
                                            .toStdString());
        QVariant v = it.value();
        // An empty text is stored as null, the same as a column the row leaves out.
        if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
            v = QVariant();
        // Only Char columns are checked: with size 10, an 11-character text throws rather than
        // being cut.
        if (f->type == db::FieldType::Char && v.isValid() && v.toString().size() > f->size)
            throw std::invalid_argument(QStringLiteral("\"%1\" is too long for %2.\"%3\"")
                                            .arg(v.toString(), schema_.name, f->name)
                                            .toStdString());
        table_->fieldByName(f->name).setValue(v);
    }
    table_->post();
    // Counts posted rows, whether or not commit follows.
    ++rows_;
}

void TableWriter::commit() {
    table_->commitBatch();
    table_->close();
}

} // namespace tools
