#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db {

// The column types of a table file, as the practice data knows them.
enum class FieldType {
    Char,
    Integer,
    ShortInt,
    AutoInc,
    Double,
    Money,
    Logical,
    Date,
    Time,
    TimeStamp,
    Memo,
    Blob
};

// The type's name as the catalogue and the SQL dialect spell it ("Char", "AutoInc", ...).
QString typeName(FieldType type);
// A SQL or catalogue type name, case-insensitive, with its aliases (VARCHAR, CURRENCY,
// BOOLEAN, DATETIME, ...). False when the name is unknown.
bool parseTypeName(const QString& name, FieldType* type);
bool isIntegerType(FieldType type);
bool isTextType(FieldType type);

struct FieldDef {
    QString name;
    FieldType type = FieldType::Char;
    int size = 0; // characters of a Char column; 0 for the other types
    bool required = false;
};

struct IndexDef {
    QString name;   // case-insensitive, may hold blanks
    QString fields; // ';'-separated field names
    bool descending = false;
    bool unique = false;

    QStringList fieldList() const;
};

using FieldDefs = QList<FieldDef>;
using IndexDefs = QList<IndexDef>;

} // namespace db
