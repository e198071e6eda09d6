#include "platform/widgets/incremental_search.h"

#include "platform/db/field.h"

namespace wid {

IncrementalSearch::IncrementalSearch(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { search(text); });
}

bool IncrementalSearch::search(const QString& text) {
    if (!dataset_ || !dataset_->active() || text.isEmpty() || dataset_->isEmpty())
        return false;
    db::Field* field = dataset_->findField(field_);
    if (!field)
        return false;
    const db::Dataset::Bookmark start = dataset_->bookmark();
    for (dataset_->first(); !dataset_->eof(); dataset_->next()) {
        if (field->asString().startsWith(text, Qt::CaseInsensitive)) {
            emit found();
            return true;
        }
    }
    dataset_->gotoBookmark(start);
    return false;
}

} // namespace wid
