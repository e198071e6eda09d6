#pragma once

#include "platform/db/data_link.h"
#include "platform/db/dataset.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLineEdit;
class QTimer;
class QToolButton;

namespace wid {

class DataGrid;

// A combo box whose list is the rows of a lookup dataset: the text is the value of the
// lookup field of the chosen row, the list shows the column lines of `selected`. It may be
// bound to a field of another dataset (the data source), which receives the chosen value.
class DbLookupCombo : public QWidget {
    Q_OBJECT

public:
    explicit DbLookupCombo(QWidget* parent = nullptr);
    ~DbLookupCombo() override;

    db::Dataset* lookupTable() const { return lookup_; }
    void setLookupTable(db::Dataset* dataset) { lookup_ = dataset; }
    // Field names separated by ';'; the first one is the combo's value.
    QString lookupField() const { return lookupField_; }
    void setLookupField(const QString& fields) { lookupField_ = fields; }
    QStringList selected() const { return selected_; }
    void setSelected(const QStringList& lines) { selected_ = lines; }

    db::Dataset* dataSource() const { return source_; }
    QString dataField() const { return dataField_; }
    // Binds the combo to a field of a dataset: its value follows the dataset's current record.
    void setDataSource(db::Dataset* dataset, const QString& field);

    // Delete or Backspace on the whole text clears the value, the bound field's too.
    bool allowClearKey() const { return allowClearKey_; }
    void setAllowClearKey(bool on) { allowClearKey_ = on; }
    // Typing drops the list down; the list follows what is typed.
    bool autoDropDown() const { return autoDropDown_; }
    void setAutoDropDown(bool on) { autoDropDown_ = on; }
    // The pause after the last key before the typed text is looked up in the list.
    static constexpr int SearchDelayMs = 300;

    QString text() const;
    void setText(const QString& text);
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool on);
    QLineEdit* editor() const { return edit_; }
    QToolButton* dropDownButton() const { return dropButton_; }
    bool isDroppedDown() const;

    // Moves the lookup dataset to the row whose lookup field equals the text (case
    // insensitive); false when there is none (the dataset stays where it was).
    bool lookupText(const QString& text);
    // The lookup field's value of the lookup dataset's current row.
    QString currentLookupValue() const;
    // Writes the value into the bound field, putting a table into edit state when needed.
    void updateDataField(const QString& value);
    // Reads the bound field's value into the text.
    void refreshFromField();

    virtual void dropDown();
    void closeUp(bool accept);

signals:
    void textChanged(const QString& text);
    // A row was picked in the list (or the value set through the data field).
    void valueChosen(const QString& value);
    void droppedDown();
    void closedUp();

protected:
    // Room to the right of the edit for buttons of a derived combo.
    QHBoxLayout* buttonLayout() const { return buttons_; }
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void afterCloseUp() {}
    // The bound field's record changed (or the binding was made): shows the field's value.
    virtual void dataChange();
    // The typed text was looked up in the list (found or not).
    virtual void afterSearch() {}

private:
    class SourceLink : public db::DataLink {
    public:
        explicit SourceLink(DbLookupCombo& combo) : combo_(combo) {}

    protected:
        void recordChanged() override;

    private:
        DbLookupCombo& combo_;
    };

    QString firstLookupField() const;
    void finishCloseUp(bool accept, bool refocus);
    void searchTyped();
    void showListRow();

    db::Dataset* lookup_ = nullptr;
    QString lookupField_;
    QStringList selected_;
    db::Dataset* source_ = nullptr;
    QString dataField_;
    bool readOnly_ = false;
    QLineEdit* edit_;
    QToolButton* dropButton_;
    QHBoxLayout* buttons_;
    QPointer<QFrame> popup_;
    DataGrid* list_ = nullptr;
    bool allowClearKey_ = false;
    bool autoDropDown_ = false;
    bool open_ = false;                    // dropped down, not yet closed up
    bool closing_ = false;                 // closeUp hides the list itself
    bool updating_ = false;                // writing the bound field
    const QObject* popupObject_ = nullptr; // compared while the list may be going
    QTimer* searchTimer_;
    SourceLink link_{*this};
};

} // namespace wid
