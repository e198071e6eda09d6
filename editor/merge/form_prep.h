#pragma once

#include "editor/merge/merge_resolver.h"
#include "platform/richtext/document.h"

#include <QDialog>
#include <QList>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;
class TrhTabListBox;

// The Letter Wizard: choose a document, how the records are picked and which, then merge it
// with them and print or preview the result.
class TFormPrep : public QDialog {
    Q_OBJECT

public:
    explicit TFormPrep(db::Connection* practice, QWidget* parent = nullptr);
    ~TFormPrep() override;

    // The resolver holds the practice tables and the state of the merge.
    MergeResolver Data;
    QString DataPath;
    QString TemplatePath;
    bool Cancelled = false;
    int TotalPages = 0;

    // --- what the opener gives
    // The main window's flag for the heading of the Merge Errors document.
    bool* EmptyFieldsHeading = nullptr;
    // The permission gate (item, ask); allows everything when not given.
    std::function<bool(int item, bool ask)> CheckPermission;
    // Prints the merged output through the print dialog (proposed first page).
    std::function<void(const rich::Document& output, int fromPage)> PrintMerged;
    // Reconnects the practice connection to the practice's dictionary when it has one.
    std::function<void()> ConnectPracticeDictionary;

    // The merged output.
    rich::Document wpPrint;

    void FormShow();
    void FillDocumentList();
    void OpenPracticeTables() { Data.OpenPracticeTables(); }
    void btnNext1Click();
    void btnBackClick();
    void btnFirstBackClick();
    void BtnPrintClick();
    void btnPrintPreviewClick();
    void btnChooseClick();
    void brnSelectAllClick();
    // Shows the chart's last case in the case field (after the chart field changed).
    void ShowCaseOfChart(bool on);
    // Runs the merge with the progress dialog; false when cancelled.
    bool MergeRun();
    // The grid's selected records (bookmarks of the listed table), in grid order.
    QList<qint64> SelectedRecords() const;
    // Refills the grid from the listed table (under its filter).
    void FillGrid();
    // Whether a merge runs (log-off and reconnects wait for its end).
    static bool MergeRunning();

    QStackedWidget* nbWizard = nullptr;
    QGroupBox* rgFileType = nullptr;
    QButtonGroup* fileTypes = nullptr;
    TrhTabListBox* lbFiles = nullptr;
    QListWidget* lbRawFiles = nullptr;
    QPushButton* btnNext1 = nullptr;
    QPushButton* btnCancel1 = nullptr;
    QGroupBox* rgHowSelect = nullptr;
    QButtonGroup* howSelect = nullptr;
    QWidget* pnlChartCase = nullptr;
    QLineEdit* lucChartNumberSingle = nullptr;
    QLineEdit* lucCaseNumberSingle = nullptr;
    QLabel* labPatientName = nullptr;
    QLabel* labBirthDate = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnFirstBack = nullptr;
    QPushButton* btnFirstCancel = nullptr;
    QTableWidget* grdPatients = nullptr;
    QPushButton* btnNext2 = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnChoose = nullptr;
    QPushButton* brnSelectAll = nullptr;
    QLabel* lblFile = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblAuthor = nullptr;
    QLabel* lblLastModified = nullptr;
    QLabel* lblNoRecords = nullptr;
    QLabel* lblPrinter = nullptr;
    QCheckBox* cbNoPrintMissing = nullptr;
    QPushButton* btnPrintPreview = nullptr;
    QPushButton* BtnPrint = nullptr;
    QPushButton* btnBack3 = nullptr;
    QPushButton* btnCancel3 = nullptr;
    QTimer* TimerChart = nullptr;

private:
    void SetLabels();
    void ArriveOnChooseData();
    TcpTable& ListedTable();
    void MergeAndPrint(bool preview);
    QStringList rows_; // the document list's rows, in the order of lbRawFiles
};
