/*
 * Moves a dataset to the first row whose search field starts with the typed text, ignoring case;
 * each user edit starts a search, and found() reports a hit.
 */
#include "platform/widgets/incremental_search.h"

#include "platform/db/field.h"

namespace wid {

IncrementalSearch::IncrementalSearch(QWidget* parent) : QLineEdit(parent) {
    // textEdited fires only for the user's edits, so setText from code starts no search.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { search(text); });
}

bool IncrementalSearch::search(const QString& text) {
    if (!dataset_ || !dataset_->active() || text.isEmpty() || dataset_->isEmpty())
        return false;
    if (!dataset_->findText(field_, true, [&](const QString& value) {
            return value.startsWith(text, Qt::CaseInsensitive);
        }))
        return false;
    emit found();
    return true;
}

} // namespace wid
