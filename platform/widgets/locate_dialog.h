#pragma once

#include "platform/db/dataset.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace wid {

// Finds a row of a dataset by the text of one field: exact, at the beginning or anywhere in
// the text, with or without regard to case. Shown as a dialog ("First" finds from the top,
// "Next" from the row after the current one) or used without showing it.
class LocateDialog : public QDialog {
    Q_OBJECT

public:
    enum class Match { Exact, Beginning, Anywhere };

    explicit LocateDialog(QWidget* parent = nullptr);

    db::Dataset* dataset() const { return dataset_; }
    void setDataset(db::Dataset* dataset);
    QString searchField() const;
    void setSearchField(const QString& field);
    QString searchValue() const;
    void setSearchValue(const QString& value);
    Match match() const;
    void setMatch(Match match);
    bool caseSensitive() const;
    void setCaseSensitive(bool on);
    // Says "No match found" when a search in the dialog finds nothing.
    void setShowMessages(bool on) { showMessages_ = on; }

    // Shows the dialog; true when it closed on a found row (the dataset stands on it).
    bool execute();
    // Searches without the dialog; false leaves the dataset where it was.
    bool findFirst();
    bool findNext();

private:
    bool find(bool fromTop);
    bool matches(const QString& text) const;
    void fillFields();
    void findClicked(bool fromTop);

    db::Dataset* dataset_ = nullptr;
    QComboBox* fields_;
    QLineEdit* value_;
    QCheckBox* caseSensitive_;
    QRadioButton* exact_;
    QRadioButton* beginning_;
    QRadioButton* anywhere_;
    QString wantedField_;
    bool showMessages_ = true;
};

} // namespace wid
