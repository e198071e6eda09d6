#include "tools/demo_practice/table_writer.h"

#include "platform/db/connection.h"
#include "platform/db/sqlite_db.h"
#include "platform/db/table.h"
#include "platform/db/table_file.h"
#include "platform/db/values.h"

#include <stdexcept>

namespace tools {

TableWriter::TableWriter(db::Connection& connection, const TableSchema& schema) : schema_(schema) {
    {
        db::Table table(&connection);
        table.setTableName(schema.name);
        table.createFieldDefs() = schema.fields;
        table.createIndexDefs() = schema.indexes;
        table.createTable();
    }
    path_ = connection.tablePath(schema.name);
    file_ = std::make_unique<db::TableFile>(path_);
    transaction_ = std::make_unique<db::Transaction>(file_->sqlite());
    QStringList marks;
    for (int i = 0; i < schema.fields.size(); ++i)
        marks << QStringLiteral("?");
    // The rows of a table file live in its table "data", one column per field in file order.
    insert_ = std::make_unique<db::Statement>(
        file_->sqlite(),
        QStringLiteral("INSERT INTO data VALUES(%1)").arg(marks.join(QLatin1Char(','))));
}

TableWriter::~TableWriter() {
    insert_.reset();
    transaction_.reset();
}

void TableWriter::add(const QVariantMap& row) {
    QVariantList values(schema_.fields.size());
    for (auto it = row.begin(); it != row.end(); ++it) {
        int column = -1;
        for (int i = 0; i < schema_.fields.size(); ++i)
            if (schema_.fields[i].name.compare(it.key(), Qt::CaseInsensitive) == 0)
                column = i;
        if (column < 0)
            throw std::invalid_argument(QStringLiteral("%1 has no column \"%2\"")
                                            .arg(schema_.name, it.key())
                                            .toStdString());
        const db::FieldDef& f = schema_.fields[column];
        QVariant v = it.value();
        if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
            v = QVariant();
        if (f.type == db::FieldType::Char && v.isValid() && v.toString().size() > f.size)
            throw std::invalid_argument(QStringLiteral("\"%1\" is too long for %2.\"%3\"")
                                            .arg(v.toString(), schema_.name, f.name)
                                            .toStdString());
        values[column] = db::values::normalize(f, v);
    }
    insert_->reset();
    for (int i = 0; i < schema_.fields.size(); ++i)
        insert_->bind(i + 1, db::values::toStorage(schema_.fields[i].type, values[i]));
    insert_->step();
    ++rows_;
}

void TableWriter::commit() {
    insert_.reset();
    transaction_->commit();
    transaction_.reset();
}

} // namespace tools
