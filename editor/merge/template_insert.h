#pragma once

#include "editor/merge/merge_errors.h"

#include <QString>
#include <functional>

class TformChild;

namespace db {
class Connection;
}

// Insert Template: a template of the practice's Template folder, merged with the data of one
// patient and case, goes into a document window at its caret with its formatting; its fill-in
// marks are then walked in the fill-in window.
namespace template_insert {

inline const QString FillinMark = QStringLiteral("[Template Fillin]");

// What the main window lends the command.
struct Context {
    db::Connection* practice = nullptr;
    // The main window's flag choosing the heading of the Merge Errors document.
    bool* emptyFieldsHeading = nullptr;
    // Writes failed fields into the Merge Errors document.
    std::function<void(const QList<MergeFailure>&)> addMergeErrors;
    // Reconnects the practice connection to the practice's dictionary when it has one.
    std::function<void()> connectPracticeDictionary;
    int helpContext = 9;
};

// The command on a document window (its data path, caret and merge chart and case).
void InsertTemplate(TformChild& child, const Context& context);

} // namespace template_insert
