#pragma once

#include "platform/db/field_def.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What the list window does differently for one practice table: one row per table, so each of
// its methods looks the row up once instead of comparing names.
struct ListTableTraits {
    // A field of the row being calculated, by name ("" when missing).
    using FieldText = std::function<QString(const char*)>;

    QString table{}; // upper case, no extension

    // Locate dialog: its title and the field it searches (empty: the sort field's caption).
    // Tables without a title leave the dialog as it was.
    QString locateCaption{};
    QString locateField{};
    // The noun of the status hint ("F8 New Patient"); empty: no hint.
    QString recordNoun{};
    // The refresh notice of this table reaches the window only once it is active again.
    bool refreshOnActivate = false;

    // The order the list opens in, and the index whose fields are the key handed back on OK.
    // They differ where the list opens in another order than its key.
    QString openIndex = QStringLiteral("PRIMARY");
    QString keyIndex = QStringLiteral("PRIMARY");
    // The diagnosis key: the "Code" order when it comes first, else the second order.
    bool keyFromCodeIndex = false;
    // A single field handed back instead of the key index's fields.
    QString returnField{};
    // How many of the key values OK hands on, and whether the window title goes with them.
    int returnedValues = 3;
    bool returnsTitle = false;

    // Orders made in the statement for tables whose files have none worth offering.
    db::IndexDefs tempIndexes{};
    // Fixed sort captions instead of the orders; the fields the search looks at when fixed.
    QStringList fixedSortCaptions{};
    QStringList fixedSearchFields{};
    // Sort captions from the order's name rather than its fields, and the order each caption
    // names (the diagnosis orders).
    bool captionFromIndexName = false;
    QStringList sortIndexNames{};
    // A descending order shown under its own caption at this combo item.
    int descendingItem = -1;
    QString descendingCaption{};
    // The sort caption chosen when none is stored.
    int defaultSortItem = 0;
    // Sorting by the caption's fields in the statement, joined by this (none: by the order).
    // Tables that do not sort by order leave the list's order alone when the caption changes.
    std::optional<QString> sortJoin{};
    bool sortsByIndex = true;
    // The statement's own order line from the index (the scheduling tables order otherwise).
    bool indexOrderLine = true;
    // The grid's column layout is kept at each search.
    bool savesLayoutOnSearch = true;
    // The list's filter is applied.
    bool appliesFilter = true;
    // Caption (upper case) -> field made bold in the grid's titles.
    QHash<QString, QString> boldFieldOf{};

    // A calculated column and its value for the current row (nullopt: left as it is).
    QString calcField{};
    std::function<std::optional<QString>(const FieldText&)> calcValue{};

    // Rows edited in the grid itself; ICD-9 / ICD-10 check boxes.
    bool gridEdit = false;
    bool icdChoice = false;
};

// The row of a table, by a name such as "zvpat" or "ZVPAT.adt"; a row of defaults for any
// other table.
const ListTableTraits& ListTableTraitsOf(const QString& tableName);
