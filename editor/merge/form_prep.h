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
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class TCPGrid;
class TcpDBLookupCombo;
class TrhTabListBox;
class TrhTabListHeader;
namespace wid {
class IncrementalSearch;
class LocateDialog;
} // namespace wid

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
    static constexpr int HelpContext = 15;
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
    // Template insertion: the merge context of one chart and case. tblCase is restricted to
    // exactly that pair, so a pair that does not exist leaves it empty (every field then fails)
    // and never another patient's case; false then.
    bool PrepareForRecord(const QString& chartNumber, const QString& caseNumber);
    void btnNext1Click();
    void btnBackClick();
    void btnFirstBackClick();
    void BtnPrintClick();
    void btnPrintPreviewClick();
    void btnChooseClick();
    void brnSelectAllClick();
    // The locate dialog on the lookup table; the grid's table follows the row it finds.
    void sbLocateClick();
    // The next match, or the dialog when nothing was searched yet.
    void SpeedButton1Click();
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

    // --- components
    QStackedWidget* nbWizard = nullptr; // the four pages: choose, how, records, print
    QGroupBox* rgFileType = nullptr;    // choose page: the document category
    QButtonGroup* fileTypes = nullptr;
    TrhTabListBox* lbFiles = nullptr;             // choose page: the documents of the category
    TrhTabListHeader* rhTabListHeader2 = nullptr; // lbFiles' column header
    QListWidget* lbRawFiles = nullptr; // choose page: the files without document information
    QPushButton* btnNext1 = nullptr;   // choose page: Next
    QPushButton* btnCancel1 = nullptr; // choose page: Cancel
    QGroupBox* rgHowSelect = nullptr;  // how page: by patient, by case or one patient and case
    QButtonGroup* howSelect = nullptr;
    QWidget* pnlChartCase = nullptr; // how page: the one record by chart and case
    TcpDBLookupCombo* lucChartNumberSingle = nullptr;
    TcpDBLookupCombo* lucCaseNumberSingle = nullptr;
    QLabel* labPatientName = nullptr;
    QLabel* labBirthDate = nullptr;
    QLabel* labCaseDescription = nullptr;
    QPushButton* btnNext = nullptr;               // how page: Next
    QPushButton* btnFirstBack = nullptr;          // how page: Previous
    QPushButton* btnFirstCancel = nullptr;        // how page: Cancel
    wid::IncrementalSearch* edSearch = nullptr;   // records page: incremental search
    QToolButton* sbLocate = nullptr;              // records page: Locate
    QToolButton* SpeedButton1 = nullptr;          // records page: Find Next of the locate
    TCPGrid* grdPatients = nullptr;               // records page: the records to merge
    wid::LocateDialog* wwLocateDialog1 = nullptr; // the Locate dialog
    QPushButton* btnNext2 = nullptr;              // records page: Next
    QPushButton* btnBack = nullptr;               // records page: Previous
    QPushButton* btnCancel = nullptr;             // records page: Cancel
    QPushButton* btnChoose = nullptr;             // records page: Filter
    QPushButton* brnSelectAll = nullptr;          // records page: Select All
    QLabel* lblFile = nullptr;                    // print page: the document chosen
    QLabel* lblTitle = nullptr;
    QLabel* lblAuthor = nullptr;
    QLabel* lblLastModified = nullptr;
    QLabel* lblNoRecords = nullptr; // print page: how many records
    QLabel* lblPrinter = nullptr;
    QCheckBox* cbNoPrintMissing = nullptr;  // print page: skip records with missing fields
    QPushButton* btnPrintPreview = nullptr; // print page: Preview
    QPushButton* BtnPrint = nullptr;        // print page: Print
    QPushButton* btnBack3 = nullptr;        // print page: Previous
    QPushButton* btnCancel3 = nullptr;      // print page: Cancel
    QTimer* TimerChart = nullptr;           // shows the chart's cases once typing stops

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The wizard's four pages, then what their controls do.
    void buildChoosePage();
    void buildHowPage();
    void buildRecordsPage();
    void buildPrintPage();
    void connectSignals();
    QList<QPushButton*> helpButtons_; // one per page, all asking for the same topic
    void SetLabels();
    void SetGridColumns();
    // The grid's table moves to the row the locate dialog found in the lookup table.
    void FollowLookup();
    // Shows the grid's table's current row without touching the selection.
    void ShowCurrentRow();
    void ArriveOnChooseData();
    TcpTable& ListedTable();
    void MergeAndPrint(bool preview);
    QStringList rows_; // the document list's rows, in the order of lbRawFiles
};
