#pragma once

#include "platform/db/dataset.h"

#include <QLineEdit>

namespace wid {

// A search box over a dataset: as the user types, the dataset moves to the first row whose
// search field begins with the text (without regard to case).
class IncrementalSearch : public QLineEdit {
    Q_OBJECT

public:
    explicit IncrementalSearch(QWidget* parent = nullptr);

    void setDataset(db::Dataset* dataset) { dataset_ = dataset; }
    db::Dataset* dataset() const { return dataset_; }
    void setSearchField(const QString& field) { field_ = field; }
    QString searchField() const { return field_; }

    // Moves to the first row that begins with the text; false (no move) when none does.
    bool search(const QString& text);

signals:
    void found();

private:
    db::Dataset* dataset_ = nullptr;
    QString field_;
};

} // namespace wid
