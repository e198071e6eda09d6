#pragma once

#include "platform/db/field_def.h"

#include <QVariantList>
#include <memory>

namespace db {

// A filter expression of the practice data, parsed into a tree and evaluated in C++ (the
// text never becomes SQL). Grammar, case-insensitive keywords:
//   expr    := and ( ("or" | ".or.") and )*
//   and     := not ( ("and" | ".and.") not )*
//   not     := ("not" | ".not.") not | compare
//   compare := operand ( ("=" | "==" | "<>" | "!=" | "#" | ">=" | "<=" | ">" | "<") operand )?
//   operand := "(" expr ")" | 'text' | "text" | number | .t. | .f. | True | False | null
//            | CTOD( text ) | Month( operand ) | DayOfMonth(..) | Year(..) | Upper(..)
//            | field name (as written, blanks and '#' included: the longest name of the
//              table's fields that the text begins with; [name] and "name" also work)
// String "=" is exact, ignoring trailing blanks; case-insensitive on request. A comparison
// with null is true only for "=" against a null (or empty) value and "<>" against a set one.
class Filter {
public:
    // The quoted text that begins at `at` (a ' or a "), read as the parser reads it: a doubled
    // quote inside stands for one. Returns the position after the closing quote, or -1 when
    // there is none; `content` receives the text between the quotes.
    static qsizetype scanQuoted(const QString& text, qsizetype at, QString* content = nullptr);

    Filter();
    // Throws FilterError (7200) naming the position of the fault.
    static Filter parse(const QString& text, const FieldDefs& fields);

    bool isEmpty() const { return !root_; }
    bool matches(const QVariantList& row, Qt::CaseSensitivity cs) const;
    // The columns the expression reads.
    const QList<int>& columns() const { return columns_; }

    struct Node;

private:
    std::shared_ptr<const Node> root_;
    QList<int> columns_;
};

} // namespace db
