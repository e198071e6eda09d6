/*
 * Keeps one table of type names for turning FieldType values into text and back, alongside two
 * small type predicates and the splitting of an index's field list.
 */
#include "platform/db/field_def.h"

#include <array>

namespace db {
namespace {

struct TypeName {
    const char* name;
    FieldType type;
};

// The first name of each type is its own; the others are accepted aliases.
constexpr std::array<TypeName, 22> kTypeNames = {{
    {"Char", FieldType::Char},         {"Integer", FieldType::Integer},
    {"ShortInt", FieldType::ShortInt}, {"AutoInc", FieldType::AutoInc},
    {"Double", FieldType::Double},     {"Money", FieldType::Money},
    {"Logical", FieldType::Logical},   {"Date", FieldType::Date},
    {"Time", FieldType::Time},         {"TimeStamp", FieldType::TimeStamp},
    {"Memo", FieldType::Memo},         {"Blob", FieldType::Blob},
    {"VarChar", FieldType::Char},      {"CiChar", FieldType::Char},
    {"String", FieldType::Char},       {"Int", FieldType::Integer},
    {"Float", FieldType::Double},      {"Currency", FieldType::Money},
    {"Boolean", FieldType::Logical},   {"DateTime", FieldType::TimeStamp},
    {"Binary", FieldType::Blob},       {"Image", FieldType::Blob},
}};

} // namespace

// Returns the first table entry for the type, which is its own name because all twelve own names
// come before every alias; a type absent from the table gives an empty string.
QString typeName(FieldType type) {
    for (const auto& t : kTypeNames)
        if (t.type == type)
            return QString::fromLatin1(t.name);
    return {};
}

// On no match *type is left unchanged and false is returned; the first case-insensitive match
// wins.
bool parseTypeName(const QString& name, FieldType* type) {
    for (const auto& t : kTypeNames) {
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) {
            *type = t.type;
            return true;
        }
    }
    return false;
}

bool isIntegerType(FieldType type) {
    return type == FieldType::Integer || type == FieldType::ShortInt || type == FieldType::AutoInc;
}

bool isTextType(FieldType type) {
    return type == FieldType::Char || type == FieldType::Memo;
}

// Pieces are trimmed after the split, so "Name; Date" gives Name and Date and "A;;B" gives A and
// B, but "A; ;B" keeps an empty name between them.
QStringList IndexDef::fieldList() const {
    QStringList out;
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out << f.trimmed();
    return out;
}

} // namespace db
