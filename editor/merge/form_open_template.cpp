/*
 * Builds the Insert Template dialog: a list of .skd templates from the data path's Template
 * folder, a chart number lookup over the patient table and a case lookup over the case table.
 * SetDataPath must come before FillTemplateList, which opens the tables the folder holds and fills
 * the lists. Typing a chart restarts a 600 ms wait, after which ShowCaseOfChart narrows the case
 * table to that chart and fills in its last case and the birth date. Insert is enabled only with a
 * template row, a chart and a case. On Insert the pair is checked again against the case table
 * before the dialog accepts, and done closes both tables.
 */
#include "editor/merge/form_open_template.h"

#include "editor/documents/document_categories.h"
#include "editor/documents/document_list.h"
#include "editor/merge/form_parts.h"
#include "editor/merge/merge_resolver.h"
#include "library/controls/cp_db_lookup_combo.h"
#include "library/controls/tab_list_box.h"
#include "library/data/cp_data_module.h"
#include "platform/db/field.h"
#include "platform/help/help_hook.h"
#include "platform/system/paths.h"
#include "platform/widgets/act_on_tab.h"
#include "platform/widgets/message_dlg.h"
#include "platform/widgets/upper_case.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The dialog's starting width, and the two widths ShowDocumentFileNames switches between as file
// names are hidden or shown.
const int NarrowWidth = 528;
const int WideWidth = 620;

} // namespace

TformOpenTemplate::TformOpenTemplate(db::Connection* practice, QWidget* parent)
    : QDialog(parent), tblPat(practice), tblCase(practice), practice_(practice) {
    setObjectName(QStringLiteral("formOpenTemplate"));
    setWindowTitle(QStringLiteral("  Insert Template"));

    tblPat.setTableName(QStringLiteral("ZVPAT.Adt"));
    tblPat.setIndexName(QStringLiteral("PRIMARY"));
    tblPat.addCalculatedField(QStringLiteral("Name"), db::FieldType::Char, 40);
    // Name is computed for each row from the name fields, keeping only the first letter of the
    // middle initial. Last Name Smith, First Name John and Middle Initial Quincy give "Smith, John
    // Q"; an empty middle initial leaves a trailing space.
    tblPat.onCalcFields = [](db::Dataset& d) {
        const QString middle = fieldText(d, "Middle Initial");
        d.fieldByName(QStringLiteral("Name"))
            .setAsString(
                QStringLiteral("%1, %2 %3")
                    .arg(fieldText(d, "Last Name"), fieldText(d, "First Name"), middle.left(1)));
    };
    tblCase.setTableName(QStringLiteral("ZVCAS.adt"));
    tblCase.setIndexName(QStringLiteral("PRIMARY"));

    auto* lookups = new QGridLayout;
    lookups->addWidget(new QLabel(QStringLiteral("Chart Number:"), this), 0, 0);
    lucChartNumber = new TcpDBLookupCombo(this);
    lucChartNumber->setObjectName(QStringLiteral("lucChartNumber"));
    lucChartNumber->setToolTip(QStringLiteral("Enter the chart number here."));
    lucChartNumber->setLookupTable(&tblPat);
    lucChartNumber->setLookupField(QStringLiteral("Chart Number"));
    lucChartNumber->setSelected({QStringLiteral("Chart Number\t8\tChart Number"),
                                 QStringLiteral("Name\t20\tName"),
                                 QStringLiteral("Date of Birth\t10\tDate of Birth")});
    lucChartNumber->LookupFieldList =
        QStringLiteral("Last Name;First Name;Chart Number;Date of Birth;Phone 1;Patient ID #2");
    lucChartNumber->ShortCuts = QStringLiteral("F1=Help;F6=Search");
    // Chart numbers are at most 8 characters and are typed in upper case.
    lucChartNumber->editor()->setMaxLength(8);
    wid::typeUpperCase(lucChartNumber->editor());
    lookups->addWidget(lucChartNumber, 0, 1);
    labPatientName = new QLabel(this);
    labPatientName->setObjectName(QStringLiteral("labPatientName"));
    lookups->addWidget(labPatientName, 0, 2);
    // The label beside the chart lookup shows the chosen patient's Name; the case lookup does the
    // same with Description further down.
    lucChartNumber->SetDesciptionTag(labPatientName);
    lucChartNumber->SetDescriptionField(QStringLiteral("Name"));
    lookups->addWidget(new QLabel(QStringLiteral("Birthdate:"), this), 1, 1, Qt::AlignRight);
    labBirthDate = new QLabel(this);
    labBirthDate->setObjectName(QStringLiteral("labBirthDate"));
    lookups->addWidget(labBirthDate, 1, 2);

    lookups->addWidget(new QLabel(QStringLiteral("Case Number:"), this), 2, 0);
    lucCaseNumber = new TcpDBLookupCombo(this);
    lucCaseNumber->setObjectName(QStringLiteral("lucCaseNumber"));
    lucCaseNumber->setLookupTable(&tblCase);
    lucCaseNumber->setLookupField(QStringLiteral("Case Number"));
    lucCaseNumber->setSelected({QStringLiteral("Case Number\t10\tCase Number"),
                                QStringLiteral("Description\t30\tDescription")});
    lucCaseNumber->LookupFieldList = QStringLiteral("Description;Case Number;Case Closed");
    // The case lookup stays disabled until ShowCaseOfChart finds a chart.
    lucCaseNumber->setEnabled(false);
    lookups->addWidget(lucCaseNumber, 2, 1);
    labCaseDescription = new QLabel(this);
    labCaseDescription->setObjectName(QStringLiteral("labCaseDescription"));
    lookups->addWidget(labCaseDescription, 2, 2);
    lucCaseNumber->SetDesciptionTag(labCaseDescription);
    lucCaseNumber->SetDescriptionField(QStringLiteral("Description"));
    // The names take the room that is left; the lookups keep their width when a name appears.
    lookups->setColumnStretch(2, 1);

    MakeDocumentList(this, &lbFiles, &lhFiles, SubjectColumns(), {20, 28, 13, 12},
                     TWidthCalc::wcAverageChar);
    SetDocumentListWidth(lbFiles, false);
    // Lets eventFilter turn the Delete key on the list into deleting the template file.
    lbFiles->installEventFilter(this);
    // lbRawFiles follows lbFiles row by row; lbFilesClick keeps its current row in step, and
    // CurrentDocumentFile reads the file from the pair.
    lbRawFiles = MakeRawFileList(this);

    btnInsert = new QPushButton(QStringLiteral("Insert"), this);
    btnInsert->setObjectName(QStringLiteral("btnInsert"));
    btnInsert->setDefault(true);
    // Disabled until UpdateInsert finds a template row, a chart and a case; as the default button
    // it answers Enter.
    btnInsert->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    cbShowFileNames = new QCheckBox(QStringLiteral("Show Filenames"), this);
    cbShowFileNames->setObjectName(QStringLiteral("cbShowFileNames"));

    TimerChart = new QTimer(this);
    TimerChart->setObjectName(QStringLiteral("TimerChart"));
    // A single-shot timer that each chart edit restarts, so the case lookup runs 600 ms after the
    // last keystroke.
    TimerChart->setInterval(600);
    TimerChart->setSingleShot(true);

    auto* list = new QVBoxLayout;
    list->setSpacing(0);
    list->addWidget(lhFiles);
    list->addWidget(lbFiles, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(btnInsert);
    side->addWidget(btnCancel);
    side->addWidget(btnHelp);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addLayout(list, 1);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lookups);
    layout->addLayout(middle, 1);
    layout->addWidget(cbShowFileNames);
    layout->addWidget(lbRawFiles);
    // Starts at the narrow width, which matches the hidden file names.
    resize(NarrowWidth, 310);

    connect(lbFiles, &QListWidget::currentRowChanged, this, &TformOpenTemplate::lbFilesClick);
    connect(lbFiles, &QListWidget::itemDoubleClicked, this, &TformOpenTemplate::btnInsertClick);
    connect(lucChartNumber, &TcpDBLookupCombo::textChanged, this,
            &TformOpenTemplate::lucChartNumberChange);
    // A case typed or chosen by hand checks again whether Insert can be enabled.
    connect(lucCaseNumber, &TcpDBLookupCombo::textChanged, this, &TformOpenTemplate::UpdateInsert);
    connect(TimerChart, &QTimer::timeout, this, &TformOpenTemplate::TimerChartTimer);
    wid::actOnTab(lucChartNumber->editor(), TimerChart, [this] { TimerChartTimer(); });
    connect(btnInsert, &QPushButton::clicked, this, &TformOpenTemplate::btnInsertClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { help::ShowHelpTopic(HelpContext); });
    help::BindHelpKey(this, btnHelp);
    connect(cbShowFileNames, &QCheckBox::toggled, this, &TformOpenTemplate::cbShowFileNamesClick);
}

TformOpenTemplate::~TformOpenTemplate() {
    // Focus leaves the lookups while the tables they read still exist.
    hide();
}

QString TformOpenTemplate::TemplateFolder() const {
    return CategoryFolder(dataPath_, category::Template);
}

// A table is opened only when TableInFolder finds it in the data path. A table left closed makes
// ShowCaseOfChart clear the chart instead of looking it up.
void TformOpenTemplate::FillTemplateList() {
    if (!tblPat.active() &&
        TcpDataModule::TableInFolder(tblPat.connection(), dataPath_, tblPat.tableName()))
        tblPat.Open();
    if (!tblCase.active() &&
        TcpDataModule::TableInFolder(tblCase.connection(), dataPath_, tblCase.tableName()))
        tblCase.Open();
    FillDocumentLists(lbFiles, lbRawFiles, TemplateFolder(), QStringLiteral("*.skd"), &SubjectRow);
    UpdateInsert();
}

QString TformOpenTemplate::ChartNumber() const {
    return lucChartNumber->text().trimmed();
}

QString TformOpenTemplate::CaseNumber() const {
    return lucCaseNumber->text().trimmed();
}

// The texts are trimmed, so a chart or a case made only of spaces counts as empty.
void TformOpenTemplate::UpdateInsert() {
    btnInsert->setEnabled(lbFiles->currentRow() >= 0 && !ChartNumber().isEmpty() &&
                          !CaseNumber().isEmpty());
}

// Moves the raw list to the same row when it has one, then updates Insert.
void TformOpenTemplate::lbFilesClick() {
    const int row = lbFiles->currentRow();
    if (row >= 0 && row < lbRawFiles->count())
        lbRawFiles->setCurrentRow(row);
    UpdateInsert();
}

void TformOpenTemplate::lucChartNumberChange() {
    // Insert stays off while the chart is being typed, so a half-typed chart cannot go with the
    // previous chart's case.
    TimerChart->start();
    btnInsert->setEnabled(false);
}

void TformOpenTemplate::TimerChartTimer() {
    // Stopped here as well because this also runs without the timeout, and a pending timeout would
    // run the lookup a second time.
    TimerChart->stop();
    ShowCaseOfChart(!ChartNumber().isEmpty());
    UpdateInsert();
}

void TformOpenTemplate::ShowCaseOfChart(bool on) {
    // Without both tables the chart cannot be looked up, so it is treated as absent and cleared.
    if (!tblCase.active() || !tblPat.active())
        on = false;
    if (on) {
        const QString chart = ChartNumber();
        // The old range is dropped before the chart's own is set, leaving the case table with only
        // this chart's rows on its primary index. last then picks the final one in index order, or
        // nothing when the chart has no case.
        tblCase.CancelRange();
        lucCaseNumber->setEnabled(true);
        tblCase.SetRange({chart}, {chart});
        tblCase.last();
        lucCaseNumber->setText(tblCase.isEmpty() ? QString() : fieldText(tblCase, "Case Number"));
        lucCaseNumber->UpdateDescription();
        lucChartNumber->UpdateDescription();
        // The birth date is read from the patient table only when the lookup finds the chart;
        // otherwise it is left blank.
        labBirthDate->setText(lucChartNumber->lookupText(chart) ? fieldText(tblPat, "Date of Birth")
                                                                : QString());
        return;
    }
    // Signals of the emptied chart would start the wait again.
    const QSignalBlocker quiet(lucChartNumber);
    lucChartNumber->setText(QString());
    lucCaseNumber->setText(QString());
    labPatientName->clear();
    labCaseDescription->clear();
    labBirthDate->clear();
    lucCaseNumber->setEnabled(false);
    // The case table is left limited to the empty key rather than opened to every case.
    if (tblCase.active())
        tblCase.SetRange({QString()}, {QString()});
}

void TformOpenTemplate::btnInsertClick() {
    // templatePath_ changes only when a row is chosen, so an earlier choice survives an empty
    // selection.
    const QString name = CurrentDocumentFile(lbFiles, lbRawFiles);
    if (!name.isEmpty())
        templatePath_ = QDir(TemplateFolder()).filePath(name);
    // Only a chart and case that belong together: another patient's case would fill the
    // template with the wrong data.
    TcpTable exact(practice_);
    // A separate table, so the check moves neither tblCase's range nor its current row.
    exact.setTableName(tblCase.tableName());
    exact.setIndexName(QStringLiteral("PRIMARY"));
    if (ChartNumber().isEmpty() || CaseNumber().isEmpty() || !tblCase.active() ||
        !MergeResolver::FindCase(CaseNumber(), ChartNumber(), exact)) {
        wid::messageDlg(ChooseChartAndCase, wid::MsgType::Information, QMessageBox::Ok, this);
        return;
    }
    // A valid pair with no template chosen returns without a message.
    if (templatePath_.isEmpty())
        return;
    accept();
}

void TformOpenTemplate::DeleteSelected() {
    // After a confirmed delete the lists are filled again, which also updates Insert.
    const QString name = CurrentDocumentFile(lbFiles, lbRawFiles);
    if (!name.isEmpty() && AskDeleteDocumentFile(QDir(TemplateFolder()).filePath(name), this,
                                                 wid::MsgType::Information))
        FillTemplateList();
}

void TformOpenTemplate::cbShowFileNamesClick() {
    ShowDocumentFileNames(this, lbFiles, cbShowFileNames->isChecked(), NarrowWidth, WideWidth);
}

bool TformOpenTemplate::eventFilter(QObject* watched, QEvent* event) {
    // Delete on the template list deletes the file, and the key is consumed.
    if (watched == lbFiles && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            DeleteSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TformOpenTemplate::done(int result) {
    // done runs for Insert, for Cancel and for closing the window. The timer is stopped so no
    // lookup fires against closed tables, and FillTemplateList must reopen the tables before the
    // dialog is used again.
    TimerChart->stop();
    tblPat.close();
    tblCase.close();
    QDialog::done(result);
}
