#pragma once

#include "platform/db/field_def.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What the list window's search statement is built from.
struct SearchInput {
    QString table;         // any case, without extension
    QString fieldText;     // the field combo's text: field names separated by ", "
    int selectedItem = -1; // the field combo's selected item
    QString searchText;    // the search box
    QString orderClause;
    QString extraCondition;
    bool hideInactive = false;
    QString inactiveField; // "Inactive", "Case Closed" or empty
    bool showIcd9 = false;
    bool showIcd10 = false;
    QString referenceIndex; // index name of the reference table
    // The type of a search field; nullopt when the field has no type entry.
    std::function<std::optional<db::FieldType>(const QString&)> fieldTypeOf;
    // Whether a statement compiles (time conditions are checked by compiling, never run).
    std::function<bool(const QStringList&)> compiles;
};

// The statement and what the window does with the search box afterwards.
struct SearchStatement {
    QStringList lines;
    QString indexName;
    bool clearSearchBox = false;      // the text was "*"
    std::optional<QString> shownText; // the box's text with a birth date word reformatted
    // A word that cannot become a condition safely: the window falls back to the statement
    // without search conditions and says the text is invalid.
    bool invalidWord = false;
    bool wordLeftOver = false; // more words than fields (or no field list)
    QString lastStringCondition;
    QStringList words; // the search words, upper-cased
};

// Builds the list query's statement: base statement, fixed conditions, one condition per
// search word against the fields of the sort field, and for the appointment tables the
// repeating part with its order clause. Outside text only ever reaches the SQL as a quoted
// literal or as digits.
SearchStatement BuildSearchStatement(const SearchInput& input);

// The sort field as the search uses it: the diagnosis columns by position, " DESC" dropped
// for cases.
QString SearchFieldList(const SearchInput& input);

QString EscapeQuotes(const QString& word);
// A search word as a string literal of the statement: the one way a typed word reaches it.
QString SqlText(const QString& text);
// A condition on a time field for a search word; empty when the word is not a time.
QString TimeCondition(const QString& field, const QString& word);
