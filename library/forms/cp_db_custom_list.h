#pragma once

#include "library/data/cp_query.h"
#include "library/data/cp_table.h"
#include "library/forms/cp_db_form.h"
#include "library/forms/list_table_traits.h"
#include "library/forms/search_statement.h"

#include <QElapsedTimer>
#include <QList>
#include <QPair>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class TCPGrid;
class TcpCheckbox;
namespace db {
class LockError;
}
namespace wid {
class LocateDialog;
}

// The database list and search window: the rows of one practice table in a grid, narrowed by
// a search text against the chosen sort field; OK hands the key values of the chosen row to
// the opener through OnReturnRecord. Opened modally by ShowLookupList.
class TFormdbcustomList : public TcpdbForm {
    Q_OBJECT

public:
    TFormdbcustomList(QWidget* owner, const QString& tableName);
    ~TFormdbcustomList() override;

    virtual void LoadTable(const QString& name, bool saveLayout);
    virtual void RunSearch(const QString& sortField);
    void ApplySortField();
    void SetupLocate(const QString& table, db::Connection* connection);
    void UpdateButtons();
    void SetRecordCaptions(bool searchBox);
    // The key values of the current row (up to three; none for a key of four or more fields).
    QStringList GetReturnValues();

    void BtnOkClick();
    void BtnCancelClick();
    void SBFindClick();
    void SBFindNextClick();
    // F2: the next sort field, after the last the first.
    void NextSortField();

    // Turns a field list ("LAST NAME;FIRST NAME") into a combo caption ("Last Name, First
    // Name").
    static QString IndexCaption(const QString& fields);
    std::optional<db::FieldType> FieldTypeOf(const QString& name) const;
    // While set, the check boxes' clicks do nothing.
    void setUpdating(bool on) { updating_ = on; }
    QString InactiveFieldName() const;

    // Components, by the names the window gives them.
    QLineEdit* edSearch = nullptr;
    QToolButton* SBFind = nullptr;
    QToolButton* SBFindNext = nullptr;
    QComboBox* cbField = nullptr;
    TCPGrid* CPGridMain = nullptr;
    QFrame* panelGridCover = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnprintGrid = nullptr;
    TcpCheckbox* chkShowICD9 = nullptr;
    TcpCheckbox* chkShowICD10 = nullptr;
    TcpCheckbox* chkPartialMatch = nullptr;
    wid::LocateDialog* wwLocateDialog1 = nullptr;
    TcpQuery Query;
    TcpQuery QueryLocate;
    TcpTable AdsTableReference;

    // Window state the entry sets.
    QString extraCondition;
    QString orderClause;
    bool hideInactive = false;
    bool showIcd9 = false;
    bool showIcd10 = false;
    bool searchCaption = false;
    int helpContext = 0;
    QString refreshMarker;
    QString hint;
    // Index definitions of the list query and the one it is ordered by.
    db::IndexDefs queryIndexDefs;
    QString queryIndexName;

protected:
    void TableRefreshNotice(const QString& tableName) override;
    void DatasetRefreshed(db::Dataset* dataset) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void done(int result) override;

private:
    const ListTableTraits& traits() const { return ListTableTraitsOf(TableName()); }
    void FillFieldCombo();
    void BuildFieldTypes();
    void RestoreSortField();
    void SetCurrencyFields();
    void AddCalculatedField();
    void QueryCalcFields(db::Dataset& dataset);
    void SetTempIndexes();
    void UpdateTitleAttributes();
    void ApplyFilter();
    QString IndexOrderLine() const;
    bool Compiles(const QStringList& lines);
    // A search found the table held by another workstation: tries again shortly, and says
    // so once the wait is over.
    void WaitForTable(const db::LockError& error);
    void SaveSortField();

    // How long one try of a search waits for a table that another workstation holds.
    static constexpr int TableTryMs = 50;
    bool busy_ = false;
    QTimer* tableRetry_ = nullptr;
    QElapsedTimer tableWait_; // since a search first found the table held; invalid otherwise
    int searches_ = 0;        // searches run, so loading knows whether one opened the list
    bool updating_ = false;
    bool calcAdded_ = false;
    bool closing_ = false;
    bool forwarding_ = false;
    QList<QPair<QString, db::FieldType>> fieldTypes_;
    QList<int> itemIndexDef_; // combo item -> position in queryIndexDefs (-1: none)
};

// The tables of users, rights and passwords (zvsec, zvper, zvPSW, zvLPM, zvpwd), however the
// name is written: never shown in a list.
bool IsSecurityTable(const QString& tableName);

// Opens the list window for a practice table and waits until it closes; the chosen row goes
// to onReturn. Returns false (and shows nothing) for the security tables, which are never
// listed.
bool ShowLookupList(const QString& tableName, db::Connection* connection, const QString& caption,
                    int helpContext, TcpdbForm::RecordEvent onReturn,
                    TcpdbForm::RecordEvent onNewRecord, const QString& filter, bool firstFlag,
                    bool hideInactive, bool secondFlag);

// The window ShowLookupList has open (tests and the focus hint use it); null when none.
TFormdbcustomList* ActiveLookupList();
