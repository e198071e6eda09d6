#pragma once

#include "library/data/cp_table.h"

#include <QDialog>
#include <QStringList>

class QListWidget;
class TcpButton;
class TformSKWMain;

// Select Practice: the practices of the practice list; OK makes the chosen one the main
// window's practice (or, after a warning, a folder without practice data).
class TformOpenDatabase : public QDialog {
    Q_OBJECT

public:
    explicit TformOpenDatabase(TformSKWMain* main);

    QListWidget* lbDataSets = nullptr;
    TcpButton* btnOK = nullptr;
    TcpButton* btnCancel = nullptr;
    TcpButton* btnHelp = nullptr;
    TcpTable tblDataSet;

    static constexpr int HelpContext = 17;
    QStringList DataPaths() const { return paths_; }

public slots:
    void btnOKClick();
    void btnCancelClick();
    void lbDataSetsDblClick();

    void reject() override { btnCancelClick(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();

    TformSKWMain* main_;
    QStringList paths_;
    QString firstName_;
    QString firstPath_;
};
