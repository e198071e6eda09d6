#pragma once

#include "platform/db/field_def.h"

#include <QList>
#include <QString>

namespace tools {

// The layout of one table of the practice data: columns in file order and index tags. Index
// field lists are written in capitals, as the practice program's own files spell them, since
// the lookup combo matches a key field against them upper-cased.
struct TableSchema {
    QString name; // as the programs name it ("ZVPAT", "zvLIO")
    db::FieldDefs fields;
    db::IndexDefs indexes;

    // The file a new table gets: the name in lower case with ".adt".
    QString fileName() const;
    const db::FieldDef* field(const QString& name) const; // case-insensitive; null when none
};

// Every table a practice folder holds, in the order the demo creates them.
const QList<TableSchema>& practiceTables();
// The practice list of the root data folder.
const TableSchema& practiceListTable();
// A table of either list by name, case-insensitive, with or without ".adt"; null when none.
const TableSchema* findTableSchema(const QString& name);

} // namespace tools
