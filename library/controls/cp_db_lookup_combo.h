#pragma once

#include "library/controls/cp_focus.h"
#include "platform/widgets/db_lookup_combo.h"

#include <QLabel>
#include <QPointer>
#include <functional>
class QToolButton;
namespace db {
class Connection;
}

// The library's lookup combo: a magnifier button and F6 open the database list and search
// window on the lookup table, a label shows a field of the chosen row, inactive rows can be
// kept out of the drop-down list, and a read-only lock stops every change.
class TcpDBLookupCombo : public wid::DbLookupCombo {
    Q_OBJECT

public:
    explicit TcpDBLookupCombo(QWidget* parent = nullptr);
    ~TcpDBLookupCombo() override;

    QString LocateFieldDefault;
    // Fields of the lookup dataset separated by ';'; the first one it has is the search key.
    QString LookupFieldList;
    QString SearchReturnField;
    QString ShortCuts;
    bool EditNewReturn = false;
    std::function<void(TcpDBLookupCombo&)> OnEditNewReturn;
    // Fired after the search window returned a row.
    std::function<void(TcpDBLookupCombo&)> OnCloseDialog;
    // Used when the lookup dataset is a query: the table behind it and its connection.
    QString LookupTableName;
    db::Connection* LookupTableConnection = nullptr;
    // Key fields of the table (and of the lookup query) for finding a returned row.
    QString LookupField1, LookupField2, LookupField3;
    QString LookupQueryField1, LookupQueryField2, LookupQueryField3;

    QLabel* DesciptionTag() const { return descriptionTag_; }
    void SetDesciptionTag(QLabel* label) { descriptionTag_ = label; }
    QString DescriptionField() const { return descriptionField_; }
    void SetDescriptionField(const QString& field) { descriptionField_ = field; }
    bool ShowLocate() const { return showLocate_; }
    void SetShowLocate(bool on);
    bool HideInactive() const { return hideInactive_; }
    void SetHideInactive(bool on) { hideInactive_ = on; }

    // The bound dataset cannot be changed: the buttons and keys stand still.
    void SetReadOnlyLock(bool on);
    bool Locked() const { return locked_; }
    // The bound field's record changed: a read-only table locks the combo, otherwise it
    // shows the field's value and its description.
    void DataChange();

    // Reads the lookup dataset again, then shows the text and its description.
    void RefreshAndSetText(const QString& text);
    // Opens the search window on the lookup table (the magnifier and F6).
    void Search();
    // The search window's return event.
    void ReturnRecord(const QString& v1, const QString& v2, const QString& v3,
                      db::Connection* connection, const QString& extra);
    void UpdateDescription();
    void dropDown() override;

    QToolButton* magnifier() const { return magnifier_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void afterCloseUp() override;
    void dataChange() override { DataChange(); }
    void afterSearch() override { UpdateDescription(); }

private:
    QString KeyField();
    QString LookupTable() const;
    db::Connection* LookupConnection() const;
    QString InactiveField() const;

    QToolButton* magnifier_;
    QPointer<QLabel> descriptionTag_;
    QString descriptionField_;
    bool showLocate_ = true;
    bool hideInactive_ = false;
    bool locked_ = false;
    bool facility_ = false;
    QString keyField_;
    QString savedHint_;
    bool filterSaved_ = false;
    QString originalFilter_;
    bool originalFiltered_ = false;
    FocusTracker focus_;
};
