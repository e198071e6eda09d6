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

    QStackedWidget* nbWizard = nullptr;
    QGroupBox* rgFileType = nullptr;
    QButtonGroup* fileTypes = nullptr;
    TrhTabListBox* lbFiles = nullptr;
    TrhTabListHeader* rhTabListHeader2 = nullptr;
    QListWidget* lbRawFiles = nullptr;
    QPushButton* btnNext1 = nullptr;
    QPushButton* btnCancel1 = nullptr;
    QGroupBox* rgHowSelect = nullptr;
    QButtonGroup* howSelect = nullptr;
    QWidget* pnlChartCase = nullptr;
    TcpDBLookupCombo* lucChartNumberSingle = nullptr;
    TcpDBLookupCombo* lucCaseNumberSingle = nullptr;
    QLabel* labPatientName = nullptr;
    QLabel* labBirthDate = nullptr;
    QLabel* labCaseDescription = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnFirstBack = nullptr;
    QPushButton* btnFirstCancel = nullptr;
    wid::IncrementalSearch* edSearch = nullptr;
    QToolButton* sbLocate = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    TCPGrid* grdPatients = nullptr;
    wid::LocateDialog* wwLocateDialog1 = nullptr;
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
