/*
 * Runs a four-page wizard that merges a chosen document with patient or case records, then prints
 * the result or previews it. Page 0 picks a file type and document, and Next loads the document
 * only to read its "totalpages" variable. Page 1 picks how records are chosen: patient with last
 * case, patient with first case, case, or one chart and case found through two lookups. Page 2
 * lists the records of ListedTable in a grid with search, locate and filter, and the selection
 * becomes dataset bookmarks. Page 3 runs the merge into wpPrint under a progress dialog. Data
 * holds the tables and mode flags that every step reads, and a file-wide counter tells
 * MergeRunning whether a merge is under way.
 */
#include "editor/merge/form_prep.h"

#include "editor/documents/document_categories.h"
#include "editor/documents/document_list.h"
#include "editor/merge/form_criteria.h"
#include "editor/merge/form_page_preview.h"
#include "editor/merge/form_parts.h"
#include "editor/merge/merge_run.h"
#include "editor/merge/patient_filter.h"
#include "library/controls/cp_db_lookup_combo.h"
#include "library/controls/cp_grid.h"
#include "library/controls/cp_meter.h"
#include "library/controls/tab_list_box.h"
#include "platform/db/field.h"
#include "platform/help/help_hook.h"
#include "platform/richtext/preview_view.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/system/date_text.h"
#include "platform/system/error.h"
#include "platform/system/paths.h"
#include "platform/widgets/act_on_tab.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/incremental_search.h"
#include "platform/widgets/locate_dialog.h"
#include "platform/widgets/message_dlg.h"
#include "platform/widgets/upper_case.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Counts merges in progress across all wizard windows. MergeRunning reads it.
int runningMerges = 0;

// While it lives a merge runs.
struct RunningMerge {
    // The destructor lowers the count on every way out of MergeRun, exceptions included.
    RunningMerge() { ++runningMerges; }
    ~RunningMerge() { --runningMerges; }
};

const QString SingleMessage =
    QStringLiteral("For Single Patient, you must choose\ra chart and case number.");

// Button ids equal item positions, so checkedId is the chosen item's index; for example, 3 is the
// single patient in rgHowSelect. The first item starts checked.
QGroupBox* radioGroup(QWidget* parent, const char* name, const QString& caption,
                      const QStringList& items, QButtonGroup** group) {
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(box);
    *group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items.at(i), box);
        r->setObjectName(QString::fromLatin1(name) + QString::number(i));
        layout->addWidget(r);
        (*group)->addButton(r, i);
    }
    (*group)->button(0)->setChecked(true);
    return box;
}

// Puts a caption in column 0 and an empty value label in column 1 of the row, and returns the
// value label for later setText calls.
QLabel* valueLabel(QWidget* parent, QGridLayout* grid, int row, const QString& caption,
                   const char* name) {
    grid->addWidget(new QLabel(caption, parent), row, 0);
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    grid->addWidget(l, row, 1);
    return l;
}

// Follows the order of the File Type radio items, since it is indexed by their checked id.
const char* const FolderCategories[] = {"Letter", "Document", "Narrative", "Note", "Template"};

// The folder of the file type chosen on the first page.
QString chosenFolder(const QString& dataPath, const QButtonGroup* fileTypes) {
    // If no button is checked, checkedId is -1 and the first category is used.
    const int type = std::max(fileTypes->checkedId(), 0);
    return CategoryFolder(dataPath, QString::fromLatin1(FolderCategories[type]));
}

// The lookup table behind Locate, Find Next and Filter: cases or patients, as listed.
TcpTable& lookupTable(MergeResolver& data) {
    // The grid lists ListedTable; locate and filter work on these lookup tables, and FollowLookup
    // carries the found record over to the listed table.
    return data.CaseMode ? data.tblCaseLookup : data.tblPatientLookup;
}

} // namespace

bool TFormPrep::MergeRunning() {
    // True while a MergeRun is in progress in any wizard window.
    return runningMerges > 0;
}

TFormPrep::TFormPrep(db::Connection* practice, QWidget* parent) : QDialog(parent), Data(practice) {
    setObjectName(QStringLiteral("TFormPrep"));
    setWindowTitle(QStringLiteral("Letter Wizard"));
    auto* top = new QVBoxLayout(this);
    nbWizard = new QStackedWidget(this);
    nbWizard->setObjectName(QStringLiteral("nbWizard"));
    top->addWidget(nbWizard);

    // Stack order fixes the page indices (0 document, 1 how, 2 records, 3 print) that
    // btnNext1Click, btnBackClick and the default-button switch rely on.
    buildChoosePage();
    buildHowPage();
    buildRecordsPage();
    buildPrintPage();
    TimerChart = new QTimer(this);
    TimerChart->setObjectName(QStringLiteral("TimerChart"));
    // Each key in the chart lookup restarts this single shot, so the chart's cases are shown 600
    // ms after typing stops.
    TimerChart->setInterval(600);
    TimerChart->setSingleShot(true);

    // Signals are connected only after every page exists, because the connections refer to widgets
    // on all pages.
    connectSignals();
    nbWizard->setCurrentIndex(0);
}

// The document to merge: its file type and the documents of that type.
void TFormPrep::buildChoosePage() {
    auto* choose = new QWidget;
    choose->setObjectName(QStringLiteral("ChooseForm"));
    auto* l0 = new QVBoxLayout(choose);
    l0->addWidget(new QLabel(QStringLiteral("   Choose a document to merge with."), choose));
    rgFileType = radioGroup(choose, "rgFileType", QStringLiteral(" File Type "),
                            {QStringLiteral("Letters"), QStringLiteral("Documents"),
                             QStringLiteral("Narratives"), QStringLiteral("Notes"),
                             QStringLiteral("Templates")},
                            &fileTypes);
    rgFileType->setToolTip(QStringLiteral("Choose a type of file to print."));
    l0->addWidget(rgFileType);
    MakeDocumentList(choose, &lbFiles, &rhTabListHeader2, DatedColumns(), {168, 112, 81, 94});
    rhTabListHeader2->setObjectName(QStringLiteral("rhTabListHeader2"));
    auto* list = new QVBoxLayout;
    list->setSpacing(0);
    list->addWidget(rhTabListHeader2);
    list->addWidget(lbFiles);
    l0->addLayout(list);
    // This list is not put in a layout; FillDocumentLists fills it, and CurrentDocumentFile reads
    // it, together with lbFiles.
    lbRawFiles = MakeRawFileList(choose);
    auto* b0 = new QHBoxLayout;
    l0->addLayout(b0);
    b0->addStretch();
    btnNext1 = makeButton(choose, b0, "btnNext1", QStringLiteral("&Next"));
    btnNext1->setDefault(true);
    // Next stays disabled until a document row becomes current.
    btnNext1->setEnabled(false);
    btnCancel1 = makeButton(choose, b0, "btnCancel1", QStringLiteral("Cancel"));
    // The first help button is the one bound to F1 in connectSignals.
    helpButtons_ << makeButton(choose, b0, "btnHelp0", QStringLiteral("&Help"));
    nbWizard->addWidget(choose);
}

// How the records are picked, with the single patient's chart and case.
void TFormPrep::buildHowPage() {
    auto* how = new QWidget;
    how->setObjectName(QStringLiteral("Patient Or Case"));
    auto* l1 = new QVBoxLayout(how);
    l1->addWidget(
        new QLabel(QStringLiteral("How do you want to select the records to be merged:"), how));
    rgHowSelect = radioGroup(
        how, "rgHowSelect", QStringLiteral("  View the records to merge by:  "),
        {QStringLiteral("Patient - The last case will be automatically selected by the Letter "
                        "Wizard for merging."),
         QStringLiteral("Patient - The first case will be automatically selected by the Letter "
                        "Wizard for merging."),
         QStringLiteral("Case - Choose patients by case information."),
         QStringLiteral("Select a single patient and case.")},
        &howSelect);
    l1->addWidget(rgHowSelect);
    pnlChartCase = new QWidget(how);
    pnlChartCase->setObjectName(QStringLiteral("pnlChartCase"));
    auto* lc = new QGridLayout(pnlChartCase);
    lc->addWidget(
        new QLabel(QStringLiteral("Choose a patient and case then click Next."), pnlChartCase), 0,
        0, 1, 2);
    lucChartNumberSingle = new TcpDBLookupCombo(pnlChartCase);
    lucChartNumberSingle->setObjectName(QStringLiteral("lucChartNumberSingle"));
    lucCaseNumberSingle = new TcpDBLookupCombo(pnlChartCase);
    lucCaseNumberSingle->setObjectName(QStringLiteral("lucCaseNumberSingle"));
    // The case lookup is enabled once ShowCaseOfChart has ranged the cases to a chart.
    lucCaseNumberSingle->setEnabled(false);
    // The two lookups say what they take.
    lc->addWidget(new QLabel(QStringLiteral("Chart Number:"), pnlChartCase), 1, 0);
    lc->addWidget(new QLabel(QStringLiteral("Case Number:"), pnlChartCase), 1, 1);
    lc->addWidget(lucChartNumberSingle, 2, 0);
    lc->addWidget(lucCaseNumberSingle, 2, 1);
    labPatientName = new QLabel(pnlChartCase);
    labPatientName->setObjectName(QStringLiteral("labPatientName"));
    labPatientName->setStyleSheet(QStringLiteral("font-weight: bold; color: blue"));
    lc->addWidget(labPatientName, 3, 0);
    labCaseDescription = new QLabel(pnlChartCase);
    labCaseDescription->setObjectName(QStringLiteral("labCaseDescription"));
    lc->addWidget(labCaseDescription, 3, 1);
    // The birthdate belongs to the patient, under the name.
    auto* birth = new QHBoxLayout;
    birth->addWidget(new QLabel(QStringLiteral("Birthdate:"), pnlChartCase));
    labBirthDate = new QLabel(pnlChartCase);
    labBirthDate->setObjectName(QStringLiteral("labBirthDate"));
    birth->addWidget(labBirthDate, 1);
    lc->addLayout(birth, 4, 0);
    Data.AddCalculatedFields();
    lucChartNumberSingle->setLookupTable(&Data.tblPatientLookup);
    lucChartNumberSingle->setLookupField(QStringLiteral("Chart Number"));
    // Each entry is "field, width, title" separated by tabs, the same form that SetGridColumns
    // builds for the grid.
    lucChartNumberSingle->setSelected({QStringLiteral("Chart Number\t8\tChart Number"),
                                       QStringLiteral("Full Name\t30\tName"),
                                       QStringLiteral("Date of Birth\t10\tDate of Birth")});
    lucChartNumberSingle->SetDesciptionTag(labPatientName);
    lucChartNumberSingle->SetDescriptionField(QStringLiteral("Full Name"));
    // The chart's cases: the range set by the chart lookup.
    lucCaseNumberSingle->setLookupTable(&Data.tblCase);
    lucCaseNumberSingle->setLookupField(QStringLiteral("Case Number"));
    lucCaseNumberSingle->setSelected({QStringLiteral("Case Number\t10\tCase Number"),
                                      QStringLiteral("Description\t30\tDescription")});
    lucCaseNumberSingle->SetDesciptionTag(labCaseDescription);
    lucCaseNumberSingle->SetDescriptionField(QStringLiteral("Description"));
    // The panel shows only for the single patient choice, id 3.
    pnlChartCase->hide();
    l1->addWidget(pnlChartCase);
    l1->addStretch();
    auto* b1 = new QHBoxLayout;
    l1->addLayout(b1);
    b1->addStretch();
    btnFirstBack = makeButton(how, b1, "btnFirstBack", QStringLiteral("&Previous"));
    btnNext = makeButton(how, b1, "btnNext", QStringLiteral("&Next"));
    btnFirstCancel = makeButton(how, b1, "btnFirstCancel", QStringLiteral("Cancel"));
    helpButtons_ << makeButton(how, b1, "btnHelp1", QStringLiteral("&Help"));
    nbWizard->addWidget(how);
}

// The records to merge, with search, locate and filter.
void TFormPrep::buildRecordsPage() {
    auto* data = new QWidget;
    data->setObjectName(QStringLiteral("ChooseData"));
    auto* l2 = new QVBoxLayout(data);
    l2->addWidget(
        new QLabel(QStringLiteral("Select patients to merge with the document.  "), data));
    l2->addWidget(new QLabel(QStringLiteral("Choose filter to modify the selection list."), data));
    auto* searchRow = new QHBoxLayout;
    l2->addLayout(searchRow);
    searchRow->addWidget(new QLabel(QStringLiteral("Search:"), data));
    edSearch = new wid::IncrementalSearch(data);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    // The dataset to search is set in ArriveOnChooseData, once the listed table is known.
    edSearch->setSearchField(QStringLiteral("Chart Number"));
    searchRow->addWidget(edSearch);
    sbLocate = new QToolButton(data);
    sbLocate->setObjectName(QStringLiteral("sbLocate"));
    sbLocate->setText(QStringLiteral("&Locate..."));
    searchRow->addWidget(sbLocate);
    SpeedButton1 = new QToolButton(data);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Find Ne&xt"));
    SpeedButton1->setToolTip(QStringLiteral("Locate"));
    searchRow->addWidget(SpeedButton1);
    searchRow->addStretch();
    grdPatients = new TCPGrid(data);
    grdPatients->setObjectName(QStringLiteral("grdPatients"));
    grdPatients->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The filter lets Space toggle rows and enables Next when the grid gets the focus.
    grdPatients->installEventFilter(this);
    l2->addWidget(grdPatients);
    // The dialog's dataset is bound in sbLocateClick, to the lookup table of the current mode.
    wwLocateDialog1 = new wid::LocateDialog(this);
    wwLocateDialog1->setObjectName(QStringLiteral("wwLocateDialog1"));
    wwLocateDialog1->setWindowTitle(QStringLiteral("Locate Patient"));
    wwLocateDialog1->setSearchField(QStringLiteral("Last Name"));
    wwLocateDialog1->setMatch(wid::LocateDialog::Match::Anywhere);
    wwLocateDialog1->setCaseSensitive(false);
    auto* b2 = new QHBoxLayout;
    l2->addLayout(b2);
    b2->addStretch();
    btnChoose = makeButton(data, b2, "btnChoose", QStringLiteral("&Filter"));
    btnChoose->setToolTip(QStringLiteral("Set criteria for the list of patients to choose from."));
    brnSelectAll = makeButton(data, b2, "brnSelectAll", QStringLiteral("Select &All"));
    btnBack = makeButton(data, b2, "btnBack", QStringLiteral("&Previous"));
    btnNext2 = makeButton(data, b2, "btnNext2", QStringLiteral("&Next"));
    btnCancel = makeButton(data, b2, "btnCancel", QStringLiteral("Cancel"));
    helpButtons_ << makeButton(data, b2, "btnHelp2", QStringLiteral("&Help"));
    nbWizard->addWidget(data);
}

// What is merged and where it prints.
void TFormPrep::buildPrintPage() {
    auto* print = new QWidget;
    print->setObjectName(QStringLiteral("Print"));
    auto* l3 = new QVBoxLayout(print);
    l3->addWidget(new QLabel(
        QStringLiteral("Begin merging the documents by clicking on Print, or Preview"), print));
    auto* g3 = new QGridLayout;
    l3->addLayout(g3);
    lblFile = valueLabel(print, g3, 0, QStringLiteral("File:"), "lblFile");
    lblTitle = valueLabel(print, g3, 1, QStringLiteral("Title:"), "lblTitle");
    lblAuthor = valueLabel(print, g3, 2, QStringLiteral("Author:"), "lblAuthor");
    lblLastModified = valueLabel(print, g3, 3, QStringLiteral("Last Modified:"), "lblLastModified");
    lblNoRecords = valueLabel(print, g3, 4, QStringLiteral("Number of Records:"), "lblNoRecords");
    lblPrinter = valueLabel(print, g3, 5, QStringLiteral("Printer:"), "lblPrinter");
    g3->setColumnStretch(1, 1); // the values stand next to their captions
    l3->addWidget(new QLabel(
        QStringLiteral("Make sure the printer is on and there is enough paper."), print));
    cbNoPrintMissing =
        new QCheckBox(QStringLiteral("Do not print patients if there is a missing field."), print);
    cbNoPrintMissing->setObjectName(QStringLiteral("cbNoPrintMissing"));
    // Checked by default; MergeAndPrint copies it into Data.NoPrintMissing and writes its inverse
    // to EmptyFieldsHeading.
    cbNoPrintMissing->setChecked(true);
    cbNoPrintMissing->setToolTip(
        QStringLiteral("Requires all fields in document to be filled in order to print."));
    l3->addWidget(cbNoPrintMissing);
    l3->addStretch();
    auto* b3 = new QHBoxLayout;
    l3->addLayout(b3);
    b3->addStretch();
    btnBack3 = makeButton(print, b3, "btnBack3", QStringLiteral("&Previous"));
    btnPrintPreview = makeButton(print, b3, "btnPrintPreview", QStringLiteral("Pre&view"));
    BtnPrint = makeButton(print, b3, "BtnPrint", QStringLiteral("P&rint"));
    btnCancel3 = makeButton(print, b3, "btnCancel3", QStringLiteral("Cancel"));
    helpButtons_ << makeButton(print, b3, "btnHelp3", QStringLiteral("&Help"));
    nbWizard->addWidget(print);
}

void TFormPrep::connectSignals() {
    // Enter goes on to the next page from every page that has one.
    connect(nbWizard, &QStackedWidget::currentChanged, this, [this](int page) {
        // The list index matches the page index. On page 2, btnNext2 becomes the default; on page
        // 3 none of these buttons is the default, so Enter does not go on past the records.
        const QList<QPushButton*> next{btnNext1, btnNext, btnNext2};
        for (int i = 0; i < next.size(); ++i)
            next[i]->setDefault(i == page);
    });

    // Every page has its Help; F1 asks for the same topic from any page.
    for (QPushButton* button : helpButtons_)
        connect(button, &QPushButton::clicked, this, [] { help::ShowHelpTopic(HelpContext); });
    help::BindHelpKey(this, helpButtons_.first());

    for (QPushButton* b : {btnNext1, btnNext, btnNext2})
        connect(b, &QPushButton::clicked, this, &TFormPrep::btnNext1Click);
    // A double-click on a document acts like Next.
    connect(lbFiles, &QListWidget::itemDoubleClicked, this, &TFormPrep::btnNext1Click);
    connect(lbFiles, &QListWidget::currentRowChanged, this,
            [this](int row) { btnNext1->setEnabled(row >= 0); });
    for (QPushButton* b : {btnBack, btnBack3})
        connect(b, &QPushButton::clicked, this, &TFormPrep::btnBackClick);
    connect(btnFirstBack, &QPushButton::clicked, this, &TFormPrep::btnFirstBackClick);
    for (QPushButton* b : {btnCancel1, btnFirstCancel, btnCancel, btnCancel3})
        connect(b, &QPushButton::clicked, this, &QDialog::reject);
    // A new file type empties the list's choice, so Next waits for a new document.
    connect(fileTypes, &QButtonGroup::idClicked, this, [this] {
        btnNext1->setEnabled(false);
        FillDocumentList();
    });
    // A single patient goes on with both a chart and a case.
    const auto chartAndCase = [this] {
        return !lucChartNumberSingle->text().isEmpty() && !lucCaseNumberSingle->text().isEmpty();
    };
    connect(howSelect, &QButtonGroup::idClicked, this, [this, chartAndCase](int id) {
        // For the three list choices the chart text is cleared, which restarts the chart timer;
        // ShowCaseOfChart(false) then clears the case and the labels.
        if (id < 3) {
            lucChartNumberSingle->setText(QString());
            pnlChartCase->hide();
            btnNext->setEnabled(true);
        } else {
            pnlChartCase->show();
            btnNext->setEnabled(chartAndCase());
        }
    });
    connect(lucChartNumberSingle, &TcpDBLookupCombo::textChanged, this, [this] {
        // Next waits until the timer has shown the chart's cases.
        TimerChart->start();
        btnNext->setEnabled(false);
    });
    connect(lucCaseNumberSingle, &TcpDBLookupCombo::textChanged, this, [this, chartAndCase] {
        // Outside the single patient choice, the case lookup does not touch Next.
        if (howSelect->checkedId() == 3)
            btnNext->setEnabled(chartAndCase());
    });
    const auto showCases = [this] {
        // An empty chart clears the panel; any other chart ranges the cases to it.
        ShowCaseOfChart(!lucChartNumberSingle->text().trimmed().isEmpty());
    };
    connect(TimerChart, &QTimer::timeout, this, showCases);
    wid::actOnTab(lucChartNumberSingle->editor(), TimerChart, showCases);
    // The record count on the print page follows the grid selection.
    connect(grdPatients->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { lblNoRecords->setText(QString::number(SelectedRecords().size())); });
    // Chart numbers are written in upper case.
    wid::typeUpperCase(edSearch);
    wid::typeUpperCase(lucChartNumberSingle->editor());
    // A search hit moves the grid's current row to the dataset row that was found.
    connect(edSearch, &wid::IncrementalSearch::found, this, &TFormPrep::ShowCurrentRow);
    connect(sbLocate, &QToolButton::clicked, this, &TFormPrep::sbLocateClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFormPrep::SpeedButton1Click);
    connect(brnSelectAll, &QPushButton::clicked, this, &TFormPrep::brnSelectAllClick);
    connect(btnChoose, &QPushButton::clicked, this, &TFormPrep::btnChooseClick);
    connect(BtnPrint, &QPushButton::clicked, this, &TFormPrep::BtnPrintClick);
    connect(btnPrintPreview, &QPushButton::clicked, this, &TFormPrep::btnPrintPreviewClick);
}

TFormPrep::~TFormPrep() {
    // Focus leaves the lookups while the tables they read still exist.
    hide();
}

void TFormPrep::FormShow() {
    // DataPath must be set before this call. Folders are created before the list is filled, and
    // the dictionary is connected before the tables open.
    Data.DataPath = DataPath;
    CreateCategoryFolders(DataPath);
    FillDocumentList();
    if (ConnectPracticeDictionary)
        ConnectPracticeDictionary();
    OpenPracticeTables();
}

// Sets up a single chart and case without the wizard pages. The cases are ranged to the exact
// (chart, case) pair, and a case number that is not a number enters the range as -1. The result is
// true only when the chart is not empty, the number parses and FindCase finds the pair, and then
// that case's grid row is selected. If the case table is not active, the result is false before
// any range is set.
bool TFormPrep::PrepareForRecord(const QString& chartNumber, const QString& caseNumber) {
    Data.DataPath = DataPath;
    OpenPracticeTables();
    Data.SingleMode = Data.CaseMode = true;
    Data.LastCaseMode = false;
    Data.RecordNo = Data.RecordCount = 1;
    TcpTable& cases = Data.tblCase;
    if (!cases.active())
        return false;
    bool number = false;
    const qint64 value = caseNumber.trimmed().toLongLong(&number);
    const QVariantList pair{chartNumber.trimmed(), number ? value : qint64(-1)};
    cases.cancelRange();
    cases.setRange(pair, pair);
    FillGrid();
    const bool found = number && !chartNumber.trimmed().isEmpty() &&
                       MergeResolver::FindCase(caseNumber, chartNumber, cases);
    if (found)
        grdPatients->selectRow(grdPatients->currentDatasetRow());
    return found;
}

void TFormPrep::FillDocumentList() {
    const QString folder = chosenFolder(DataPath, fileTypes);
    rows_.clear();
    FillDocumentLists(lbFiles, lbRawFiles, folder, QStringLiteral("*.skd"), &DatedRow);
    // No document is current after a refill, so Next is disabled until the user picks one.
    lbFiles->setCurrentRow(-1);
    btnNext1->setEnabled(false);
}

TcpTable& TFormPrep::ListedTable() {
    // The case choices (how 2 and 3) list cases; the patient choices list patients.
    return Data.CaseMode ? Data.tblCase : Data.tblPatient;
}

void TFormPrep::ShowCaseOfChart(bool on) {
    TcpTable& cases = Data.tblCase;
    if (!on) {
        // Only a lookup that is not empty is cleared, so a repeated call emits no textChanged and
        // does not restart the chart timer.
        for (TcpDBLookupCombo* lookup : {lucChartNumberSingle, lucCaseNumberSingle})
            if (!lookup->text().isEmpty())
                lookup->setText(QString());
        lucCaseNumberSingle->setEnabled(false);
        labBirthDate->clear();
        labPatientName->clear();
        labCaseDescription->clear();
        if (cases.active())
            cases.cancelRange();
        // With the panel cleared, Next stays enabled only when a single patient is not being
        // chosen.
        btnNext->setEnabled(howSelect->checkedId() != 3);
        return;
    }
    if (!cases.active())
        return;
    const QString chart = lucChartNumberSingle->text().trimmed();
    cases.cancelRange();
    btnNext->setEnabled(true);
    lucCaseNumberSingle->setEnabled(true);
    // The case lookup lists the chart's cases only; the last one is proposed.
    cases.setRange({chart}, {chart});
    cases.last();
    // A change to the case text runs its textChanged handler, which in single mode sets Next from
    // both texts again.
    lucCaseNumberSingle->setText(
        cases.isEmpty() ? QString()
                        : cases.fieldByName(QStringLiteral("Case Number")).asString().trimmed());
    lucCaseNumberSingle->UpdateDescription();
    TcpTable& patients = Data.tblPatientLookup;
    // Birthdate and name come from the patient lookup by chart key; a chart that is not found
    // clears them.
    if (patients.active() && patients.findKey({chart})) {
        labBirthDate->setText(patients.fieldByName(QStringLiteral("Date of Birth")).asString());
        labPatientName->setText(patients.fieldByName(QStringLiteral("Full Name")).asString());
    } else {
        labBirthDate->clear();
        labPatientName->clear();
    }
}

void TFormPrep::SetLabels() {
    // A document row holds tab-separated columns: title, author, last modified, file name. value()
    // returns empty for a missing column or when no row is current.
    const QStringList columns = lbFiles->currentItem()
                                    ? lbFiles->currentItem()->text().split(QLatin1Char('\t'))
                                    : QStringList();
    lblFile->setText(columns.value(3));
    lblTitle->setText(columns.value(0));
    lblAuthor->setText(columns.value(1));
    lblLastModified->setText(columns.value(2));
    lblPrinter->setText(QPrinterInfo::defaultPrinterName());
}

// Serves every Next button and the document double-click, and acts on the current page index. The
// single-patient check comes first, then the check that a record is selected, then the step to the
// next page. Any std::exception is shown as an error, and the page stays as it was.
void TFormPrep::btnNext1Click() {
    try {
        const int page = nbWizard->currentIndex();
        if (page == 1 && howSelect->checkedId() == 3) {
            const QString chart = lucChartNumberSingle->text().trimmed();
            const QString caseNumber = lucCaseNumberSingle->text().trimmed();
            // Only a pair that exists: never another patient's case.
            if (chart.isEmpty() || caseNumber.isEmpty() ||
                !MergeResolver::FindCase(caseNumber, chart, Data.tblCase)) {
                wid::messageDlg(SingleMessage, wid::MsgType::Information, QMessageBox::Ok, this);
                return;
            }
        }
        if (page == 2 && SelectedRecords().isEmpty()) {
            wid::messageDlg(
                QStringLiteral("You must select at least one patient\rbefore continuing."),
                wid::MsgType::Information, QMessageBox::Ok, this);
            return;
        }
        if (page == 0) {
            const QString name = CurrentDocumentFile(lbFiles, lbRawFiles);
            if (name.isEmpty()) {
                wid::messageDlg(QStringLiteral("Choose a document to print."),
                                wid::MsgType::Information, QMessageBox::Ok, this);
                return;
            }
            TemplatePath = sys::joinPath(chosenFolder(DataPath, fileTypes), name);
            // The template is loaded only to read its page count variable and is then cleared, so
            // wpPrint is empty again before any merge.
            rich::RtfReader::load(TemplatePath, wpPrint);
            const QString pages = wpPrint.variables().value(QStringLiteral("totalpages"));
            wpPrint.clear();
            if (pages.trimmed().isEmpty()) {
                wid::messageDlg(
                    QStringLiteral("Missing Data.  Please Open and Save the document to update."),
                    wid::MsgType::Error, QMessageBox::Ok, this);
                // Without a page count the wizard closes rather than going on.
                reject();
                return;
            }
            TotalPages = pages.trimmed().toInt();
            SetLabels();
            nbWizard->setCurrentIndex(1);
        } else if (page == 1) {
            ArriveOnChooseData();
        } else if (page == 2) {
            nbWizard->setCurrentIndex(3);
        }
        // Refreshed after every step, because page 3 shows the number of selected records.
        lblNoRecords->setText(QString::number(SelectedRecords().size()));
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
    }
}

void TFormPrep::ArriveOnChooseData() {
    // The choice sets the flags: 0 last case of each patient; 1 first case (no flag); 2 cases; 3
    // cases plus SingleMode.
    const int how = howSelect->checkedId();
    Data.LastCaseMode = how == 0;
    Data.CaseMode = how >= 2;
    Data.SingleMode = how == 3;
    OpenPracticeTables();
    if (how != 3 && Data.tblCase.active())
        Data.tblCase.cancelRange(); // the single patient's range lists only his cases
    FillGrid();
    if (how == 3) {
        // The case found by both key values at Next.
        const qint64 chosen = Data.tblCase.bookmark();
        const int row = grdPatients->datasetModel()->rowOfBookmark(chosen);
        if (row >= 0)
            grdPatients->selectionModel()->select(grdPatients->model()->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
        Data.tblCase.gotoBookmark(chosen);
        // The single patient skips the records page and goes straight to print.
        nbWizard->setCurrentIndex(3);
    } else {
        ListedTable().first();
        ShowCurrentRow();
        // The search is bound to the listed table and emptied, so it starts fresh for each mode.
        edSearch->setDataset(&ListedTable());
        edSearch->clear();
        nbWizard->setCurrentIndex(2);
    }
}

void TFormPrep::SetGridColumns() {
    // Builds "field, width, field" lines, so each patient column's title is its field name; for
    // example, "City\t20\tCity".
    auto lines = [](std::initializer_list<std::pair<const char*, int>> fields) {
        QStringList out;
        for (const auto& [field, width] : fields)
            out << QString::fromLatin1(field) + QLatin1Char('\t') + QString::number(width) +
                       QLatin1Char('\t') + QString::fromLatin1(field);
        return out;
    };
    if (!Data.CaseMode) {
        grdPatients->setSelected(lines({{"Chart Number", 8},
                                        {"Full Name", 20},
                                        {"Street 1", 30},
                                        {"Street 2", 30},
                                        {"City", 20},
                                        {"State", 2},
                                        {"Zip Code", 10},
                                        {"Patient ID #2", 15},
                                        {"Phone 1", 13},
                                        {"Phone 2", 13},
                                        {"Sex", 6},
                                        {"Date of Birth", 10},
                                        {"Last Name", 20},
                                        {"First Name", 15},
                                        {"Middle Initial", 1}}));
        return;
    }
    // Case mode uses its own titles for the calculated patient columns, such as "PName" shown as
    // "Name".
    grdPatients->setSelected(
        {QStringLiteral("Chart Number\t8\tChart Number"),
         QStringLiteral("Case Number\t10\tCase Number"),
         QStringLiteral("Description\t30\tDescription"), QStringLiteral("PName\t65\tName"),
         QStringLiteral("pStreet\t35\tStreet"), QStringLiteral("pCity\t20\tCity"),
         QStringLiteral("pState\t2\tState"), QStringLiteral("pZip\t10\tZip"),
         QStringLiteral("pDateBirth\t20\tDate of Birth"),
         QStringLiteral("Assigned Provider\t5\tAssigned Provider")});
}

void TFormPrep::FillGrid() {
    wid::BusyCursor busy;
    // The selection is cleared on both sides of the rebind, so no row stays selected from the
    // earlier dataset or model.
    grdPatients->clearSelection();
    SetGridColumns();
    grdPatients->setDataset(&ListedTable());
    grdPatients->clearSelection();
}

void TFormPrep::ShowCurrentRow() {
    // -1 when the dataset has no current row; nothing moves then.
    const int row = grdPatients->currentDatasetRow();
    if (row < 0)
        return;
    const QModelIndex index =
        grdPatients->model()->index(row, std::max(grdPatients->currentIndex().column(), 0));
    // NoUpdate moves only the current index and keeps the selection, which Space and the mouse
    // control. The current column stays as it is.
    grdPatients->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    grdPatients->scrollTo(index);
}

QList<qint64> TFormPrep::SelectedRecords() const {
    QList<int> rows;
    for (const QModelIndex& index : grdPatients->selectionModel()->selectedRows())
        rows << index.row();
    // Sorting by grid row gives the merge the records in grid order, not click order. Selecting
    // rows 5 then 2 yields the bookmarks of rows 2 and 5.
    std::sort(rows.begin(), rows.end());
    QList<qint64> out;
    for (int r : rows)
        out << grdPatients->datasetModel()->bookmarkAt(r);
    return out;
}

bool TFormPrep::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grdPatients && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // A blank toggles the current row.
        const QModelIndex current = grdPatients->currentIndex();
        if (current.isValid())
            grdPatients->selectionModel()->select(current, QItemSelectionModel::Toggle |
                                                               QItemSelectionModel::Rows);
        // Space is consumed even without a current row, so the grid never handles it.
        return true;
    }
    if (watched == grdPatients && event->type() == QEvent::FocusIn)
        btnNext2->setEnabled(true);
    return QDialog::eventFilter(watched, event);
}

void TFormPrep::btnBackClick() {
    // The single patient skipped page 2, so Back returns to page 1 and drops the selection that
    // ArriveOnChooseData made.
    if (howSelect->checkedId() == 3) {
        grdPatients->clearSelection();
        nbWizard->setCurrentIndex(1);
    } else {
        // Otherwise one page back: from records to how, or from print to records.
        nbWizard->setCurrentIndex(std::max(nbWizard->currentIndex() - 1, 0));
    }
}

void TFormPrep::btnFirstBackClick() {
    nbWizard->setCurrentIndex(0);
}

void TFormPrep::brnSelectAllClick() {
    wid::BusyCursor busy;
    const QList<QPushButton*> panel{btnNext2, btnBack, btnCancel, btnChoose, brnSelectAll};
    // The page's buttons are disabled while selectAll runs and are enabled again afterwards.
    for (QPushButton* b : panel)
        b->setEnabled(false);
    grdPatients->selectAll();
    for (QPushButton* b : panel)
        b->setEnabled(true);
}

void TFormPrep::FollowLookup() {
    // Moves the listed table to the record the lookup table stands on. In case mode the match is
    // by case and chart; in patient mode it is by the trimmed chart key.
    if (Data.CaseMode) {
        TcpTable& lookup = Data.tblCaseLookup;
        MergeResolver::FindCase(lookup.fieldByName(QStringLiteral("Case Number")).asString(),
                                lookup.fieldByName(QStringLiteral("Chart Number")).asString(),
                                Data.tblCase);
    } else {
        Data.tblPatient.findKey({Data.tblPatientLookup.fieldByName(QStringLiteral("Chart Number"))
                                     .asString()
                                     .trimmed()});
    }
    ShowCurrentRow();
}

void TFormPrep::sbLocateClick() {
    TcpTable& lookup = lookupTable(Data);
    // If the lookup table is not open, Locate does nothing.
    if (!lookup.active())
        return;
    // The dialog is bound again only when the mode has switched to the other lookup table.
    if (wwLocateDialog1->dataset() != &lookup)
        wwLocateDialog1->setDataset(&lookup);
    if (wwLocateDialog1->execute())
        FollowLookup();
}

void TFormPrep::SpeedButton1Click() {
    TcpTable& lookup = lookupTable(Data);
    // Find Next falls back to a full Locate when there is nothing to continue: the dialog is bound
    // to the other table or has no search value.
    if (wwLocateDialog1->dataset() != &lookup || wwLocateDialog1->searchValue().isEmpty()) {
        sbLocateClick();
        return;
    }
    if (wwLocateDialog1->findNext())
        FollowLookup();
}

void TFormPrep::btnChooseClick() {
    TFormCriteria criteria(lookupTable(Data), this);
    // The criteria dialog runs before the waiting window opens.
    const bool ok = criteria.exec() == QDialog::Accepted;
    // The waiting window closes whatever happens.
    TFormMeter meter(this);
    meter.SetText(QStringLiteral("Sorting.  Please wait."));
    meter.show();
    QApplication::processEvents();
    if (!ok)
        return;
    try {
        patient_filter::SetFilter(criteria.GetFilterInfo(), ListedTable(), Data.tblPatientLookup,
                                  Data.tblCaseLookup);
    } catch (const FilterValueError& e) {
        meter.close();
        wid::messageDlg(e.message(), wid::MsgType::Information, QMessageBox::Ok, this);
    }
    // The grid is rebuilt from the table as the filter left it.
    FillGrid();
}

bool TFormPrep::MergeRun() {
    RunningMerge running;
    // The bookmarks are taken before the progress dialog opens.
    const QList<qint64> records = SelectedRecords();
    TDlgPrintCancel dialog(this);
    dialog.mProgress->SetMinValue(0);
    // The maximum is at least 1, so an empty selection still gives the progress a valid range.
    dialog.mProgress->SetMaxValue(std::max(int(records.size()), 1));
    connect(&dialog, &TDlgPrintCancel::cancelled, this, [this] { Cancelled = true; });
    dialog.show();
    // The callback shows progress and processes events, so a Cancel click gets through; returning
    // Cancelled asks the merge to stop.
    const bool done = merge_run::MergeRun(Data, TemplatePath, ListedTable(), records, wpPrint,
                                          [&](int record, int) {
                                              dialog.mProgress->SetValue(record);
                                              QApplication::processEvents();
                                              return Cancelled;
                                          });
    dialog.close();
    // False when the merge fails or when the user cancelled it.
    return done && !Cancelled;
}

void TFormPrep::MergeAndPrint(bool preview) {
    Data.PreviewRun = preview;
    Data.MissingField = false;
    Data.NoPrintMissing = cbNoPrintMissing->isChecked();
    Cancelled = false;
    if (EmptyFieldsHeading)
        *EmptyFieldsHeading = !cbNoPrintMissing->isChecked();
    // A refusal stops before anything is merged or cleared.
    if (CheckPermission && !CheckPermission(251, true))
        return;
    // Cleared so that wpPrint holds only this run's output.
    wpPrint.clear();
    if (!MergeRun())
        return;
    if (wpPrint.isEmpty()) {
        // Every record was left out: no blank page.
        wid::messageDlg(QStringLiteral("No records were merged: every record has a missing field."),
                        wid::MsgType::Information, QMessageBox::Ok, this);
        return;
    }
    if (!preview) {
        if (PrintMerged)
            PrintMerged(wpPrint, 0);
        return;
    }
    wid::BusyCursor busy;
    TFormSkwzPrev preview_(this);
    preview_.SetMemo(&wpPrint);
    preview_.setWindowTitle(lblTitle->text());
    preview_.wpPrev->setZoomPercent(100);
    preview_.CurrentPage = 0;
    // Print from the preview passes the preview's 1-based current page as the first page to print.
    preview_.OnPrintMerged = [this](int fromPage, int) {
        if (PrintMerged)
            PrintMerged(wpPrint, fromPage);
    };
    preview_.exec();
}

void TFormPrep::BtnPrintClick() {
    MergeAndPrint(false);
}

void TFormPrep::btnPrintPreviewClick() {
    MergeAndPrint(true);
}
