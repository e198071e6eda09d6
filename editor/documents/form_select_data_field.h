#pragma once

#include "editor/documents/form_child.h"
#include "library/data/cp_table.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <array>

class QCheckBox;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace db {
class Connection;
}

// The Select Data Field window: the merge categories whose practice tables exist in an
// outline, the fields of the chosen one in a list, and Insert, which puts the field into the
// document window that opened it. It is modeless, stays on top, exists at most once, and goes
// when it is closed or when its document window goes.
class TformSelectDataField : public QDialog {
    Q_OBJECT

public:
    explicit TformSelectDataField(db::Connection* connection);
    ~TformSelectDataField() override;

    // The one open window, or none.
    static TformSelectDataField* Instance();
    // Creates the window for the document window (or shows the existing one again).
    static TformSelectDataField* ShowFor(TformChild* child, db::Connection* connection);

    QTreeWidget* olFileOutline = nullptr;
    QListWidget* lbFields = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    QCheckBox* ckSortedFields = nullptr;
    QCheckBox* cbKeepOpen = nullptr;

    // Binds the window to the document window and fills it from the practice folder.
    void DataFieldContext(TformChild* child);
    void FillCategoryOutline();
    void ListFields();
    void btnOkClick();
    TformChild* Child() const { return child_; }
    int HelpContext = 4;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum TableIndex {
        tblPatient,
        tblCustomPat,
        tblCustomCase,
        tblprovider,
        tblAddress,
        tblCase,
        tblDiagnosis,
        tblInsurance,
        tblPractice,
        tblReferringProvider,
        TableCount
    };
    // Opens the tables whose files exist; true when the set of open tables changed.
    bool OpenTables();
    QStringList FieldsOf(int table);

    db::Connection* connection_;
    std::array<TcpTable, TableCount> tables_;
    QPointer<TformChild> child_;
};
