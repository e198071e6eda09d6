#include "editor/merge/form_prep.h"

#include "editor/documents/document_categories.h"
#include "editor/documents/document_list.h"
#include "editor/merge/form_criteria.h"
#include "editor/merge/form_page_preview.h"
#include "editor/merge/form_parts.h"
#include "editor/merge/merge_run.h"
#include "editor/merge/patient_filter.h"
#include "library/controls/cp_meter.h"
#include "library/controls/tab_list_box.h"
#include "platform/db/field.h"
#include "platform/richtext/preview_view.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/system/date_text.h"
#include "platform/system/paths.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/message_dlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

int runningMerges = 0;

// While it lives a merge runs.
struct RunningMerge {
    RunningMerge() { ++runningMerges; }
    ~RunningMerge() { --runningMerges; }
};

const QString SingleMessage =
    QStringLiteral("For Single Patient, you must choose\ra chart and case number.");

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

QLabel* valueLabel(QWidget* parent, QGridLayout* grid, int row, const QString& caption,
                   const char* name) {
    grid->addWidget(new QLabel(caption, parent), row, 0);
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    grid->addWidget(l, row, 1);
    return l;
}

const char* const FolderCategories[] = {"Letter", "Document", "Narrative", "Note", "Template"};

} // namespace

bool TFormPrep::MergeRunning() {
    return runningMerges > 0;
}

TFormPrep::TFormPrep(db::Connection* practice, QWidget* parent) : QDialog(parent), Data(practice) {
    setObjectName(QStringLiteral("TFormPrep"));
    setWindowTitle(QStringLiteral("Letter Wizard"));
    auto* top = new QVBoxLayout(this);
    nbWizard = new QStackedWidget(this);
    nbWizard->setObjectName(QStringLiteral("nbWizard"));
    top->addWidget(nbWizard);

    // Page 0: the document.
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
    lbFiles = new TrhTabListBox(choose);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    l0->addWidget(lbFiles);
    lbRawFiles = new QListWidget(choose);
    lbRawFiles->setObjectName(QStringLiteral("lbRawFiles"));
    lbRawFiles->hide();
    auto* b0 = new QHBoxLayout;
    l0->addLayout(b0);
    btnNext1 = makeButton(choose, b0, "btnNext1", QStringLiteral("&Next"));
    btnNext1->setDefault(true);
    btnNext1->setEnabled(false);
    btnCancel1 = makeButton(choose, b0, "btnCancel1", QStringLiteral("Cancel"));
    nbWizard->addWidget(choose);

    // Page 1: how the records are picked.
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
    lucChartNumberSingle = new QLineEdit(pnlChartCase);
    lucChartNumberSingle->setObjectName(QStringLiteral("lucChartNumberSingle"));
    lucCaseNumberSingle = new QLineEdit(pnlChartCase);
    lucCaseNumberSingle->setObjectName(QStringLiteral("lucCaseNumberSingle"));
    lucCaseNumberSingle->setEnabled(false);
    lc->addWidget(lucChartNumberSingle, 1, 0);
    lc->addWidget(lucCaseNumberSingle, 1, 1);
    labPatientName = new QLabel(pnlChartCase);
    labPatientName->setObjectName(QStringLiteral("labPatientName"));
    labPatientName->setStyleSheet(QStringLiteral("font-weight: bold; color: blue"));
    lc->addWidget(labPatientName, 2, 0);
    lc->addWidget(new QLabel(QStringLiteral("Birthdate:"), pnlChartCase), 3, 0);
    labBirthDate = new QLabel(pnlChartCase);
    labBirthDate->setObjectName(QStringLiteral("labBirthDate"));
    lc->addWidget(labBirthDate, 3, 1);
    pnlChartCase->hide();
    l1->addWidget(pnlChartCase);
    auto* b1 = new QHBoxLayout;
    l1->addLayout(b1);
    btnFirstBack = makeButton(how, b1, "btnFirstBack", QStringLiteral("&Previous"));
    btnNext = makeButton(how, b1, "btnNext", QStringLiteral("&Next"));
    btnFirstCancel = makeButton(how, b1, "btnFirstCancel", QStringLiteral("Cancel"));
    nbWizard->addWidget(how);

    // Page 2: the records.
    auto* data = new QWidget;
    data->setObjectName(QStringLiteral("ChooseData"));
    auto* l2 = new QVBoxLayout(data);
    l2->addWidget(
        new QLabel(QStringLiteral("Select patients to merge with the document.  "), data));
    l2->addWidget(new QLabel(QStringLiteral("Choose filter to modify the selection list."), data));
    grdPatients = new QTableWidget(data);
    grdPatients->setObjectName(QStringLiteral("grdPatients"));
    grdPatients->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPatients->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdPatients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l2->addWidget(grdPatients);
    auto* b2 = new QHBoxLayout;
    l2->addLayout(b2);
    btnChoose = makeButton(data, b2, "btnChoose", QStringLiteral("&Filter"));
    btnChoose->setToolTip(QStringLiteral("Set criteria for the list of patients to choose from."));
    brnSelectAll = makeButton(data, b2, "brnSelectAll", QStringLiteral("Select &All"));
    btnBack = makeButton(data, b2, "btnBack", QStringLiteral("&Previous"));
    btnNext2 = makeButton(data, b2, "btnNext2", QStringLiteral("&Next"));
    btnCancel = makeButton(data, b2, "btnCancel", QStringLiteral("Cancel"));
    nbWizard->addWidget(data);

    // Page 3: print.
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
    l3->addWidget(new QLabel(
        QStringLiteral("Make sure the printer is on and there is enough paper."), print));
    cbNoPrintMissing =
        new QCheckBox(QStringLiteral("Do not print patients if there is a missing field."), print);
    cbNoPrintMissing->setObjectName(QStringLiteral("cbNoPrintMissing"));
    cbNoPrintMissing->setChecked(true);
    cbNoPrintMissing->setToolTip(
        QStringLiteral("Requires all fields in document to be filled in order to print."));
    l3->addWidget(cbNoPrintMissing);
    auto* b3 = new QHBoxLayout;
    l3->addLayout(b3);
    btnBack3 = makeButton(print, b3, "btnBack3", QStringLiteral("&Previous"));
    btnPrintPreview = makeButton(print, b3, "btnPrintPreview", QStringLiteral("Pre&view"));
    BtnPrint = makeButton(print, b3, "BtnPrint", QStringLiteral("P&rint"));
    btnCancel3 = makeButton(print, b3, "btnCancel3", QStringLiteral("Cancel"));
    nbWizard->addWidget(print);

    TimerChart = new QTimer(this);
    TimerChart->setObjectName(QStringLiteral("TimerChart"));
    TimerChart->setInterval(600);
    TimerChart->setSingleShot(true);

    for (QPushButton* b : {btnNext1, btnNext, btnNext2})
        connect(b, &QPushButton::clicked, this, &TFormPrep::btnNext1Click);
    connect(lbFiles, &QListWidget::itemDoubleClicked, this, &TFormPrep::btnNext1Click);
    connect(lbFiles, &QListWidget::currentRowChanged, this,
            [this](int row) { btnNext1->setEnabled(row >= 0); });
    for (QPushButton* b : {btnBack, btnBack3})
        connect(b, &QPushButton::clicked, this, &TFormPrep::btnBackClick);
    connect(btnFirstBack, &QPushButton::clicked, this, &TFormPrep::btnFirstBackClick);
    for (QPushButton* b : {btnCancel1, btnFirstCancel, btnCancel, btnCancel3})
        connect(b, &QPushButton::clicked, this, &QDialog::reject);
    connect(fileTypes, &QButtonGroup::idClicked, this, [this] {
        btnNext1->setEnabled(false);
        FillDocumentList();
    });
    connect(howSelect, &QButtonGroup::idClicked, this, [this](int id) {
        if (id < 3) {
            lucChartNumberSingle->clear();
            pnlChartCase->hide();
            btnNext->setEnabled(true);
        } else {
            pnlChartCase->show();
            btnNext->setEnabled(!lucChartNumberSingle->text().isEmpty() &&
                                !lucCaseNumberSingle->text().isEmpty());
        }
    });
    connect(lucChartNumberSingle, &QLineEdit::textChanged, this, [this] {
        TimerChart->start();
        btnNext->setEnabled(false);
    });
    connect(lucCaseNumberSingle, &QLineEdit::textChanged, this, [this] {
        if (howSelect->checkedId() == 3)
            btnNext->setEnabled(!lucChartNumberSingle->text().isEmpty() &&
                                !lucCaseNumberSingle->text().isEmpty());
    });
    connect(TimerChart, &QTimer::timeout, this,
            [this] { ShowCaseOfChart(!lucChartNumberSingle->text().trimmed().isEmpty()); });
    connect(grdPatients->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { lblNoRecords->setText(QString::number(SelectedRecords().size())); });
    connect(brnSelectAll, &QPushButton::clicked, this, &TFormPrep::brnSelectAllClick);
    connect(btnChoose, &QPushButton::clicked, this, &TFormPrep::btnChooseClick);
    connect(BtnPrint, &QPushButton::clicked, this, &TFormPrep::BtnPrintClick);
    connect(btnPrintPreview, &QPushButton::clicked, this, &TFormPrep::btnPrintPreviewClick);
    nbWizard->setCurrentIndex(0);
}

TFormPrep::~TFormPrep() = default;

void TFormPrep::FormShow() {
    Data.DataPath = DataPath;
    CreateCategoryFolders(DataPath);
    FillDocumentList();
    if (ConnectPracticeDictionary)
        ConnectPracticeDictionary();
    OpenPracticeTables();
}

void TFormPrep::FillDocumentList() {
    const int type = std::max(fileTypes->checkedId(), 0);
    const QString folder = CategoryFolder(DataPath, QString::fromLatin1(FolderCategories[type]));
    rows_.clear();
    FillDocumentLists(lbFiles, lbRawFiles, folder, QStringLiteral("*.skd"),
                      [](const DocumentRow& d) {
                          return d.header.title + QLatin1Char('\t') + d.header.author +
                                 QLatin1Char('\t') + d.header.date + QLatin1Char('\t') + d.fileName;
                      });
    lbFiles->setCurrentRow(-1);
    btnNext1->setEnabled(false);
}

TcpTable& TFormPrep::ListedTable() {
    return Data.CaseMode ? Data.tblCase : Data.tblPatient;
}

void TFormPrep::ShowCaseOfChart(bool on) {
    const QString chart = lucChartNumberSingle->text().trimmed();
    if (!on || !Data.tblCaseLookup.active()) {
        lucCaseNumberSingle->clear();
        lucCaseNumberSingle->setEnabled(false);
        labBirthDate->clear();
        labPatientName->clear();
        btnNext->setEnabled(howSelect->checkedId() != 3);
        return;
    }
    lucCaseNumberSingle->setEnabled(true);
    btnNext->setEnabled(true);
    QString last;
    if (Data.tblCaseLookup.findKey({chart})) {
        while (
            !Data.tblCaseLookup.eof() &&
            Data.tblCaseLookup.fieldByName(QStringLiteral("Chart Number")).asString().trimmed() ==
                chart) {
            last = Data.tblCaseLookup.fieldByName(QStringLiteral("Case Number")).asString();
            Data.tblCaseLookup.next();
        }
    }
    lucCaseNumberSingle->setText(last);
    if (Data.tblPatientLookup.active() && Data.tblPatientLookup.findKey({chart})) {
        labBirthDate->setText(
            Data.tblPatientLookup.fieldByName(QStringLiteral("Date of Birth")).asString());
        labPatientName->setText(
            Data.tblPatientLookup.fieldByName(QStringLiteral("Last Name")).asString().trimmed() +
            QStringLiteral(", ") +
            Data.tblPatientLookup.fieldByName(QStringLiteral("First Name")).asString().trimmed());
    } else {
        labBirthDate->clear();
        labPatientName->clear();
    }
}

void TFormPrep::SetLabels() {
    const QStringList columns = lbFiles->currentItem()
                                    ? lbFiles->currentItem()->text().split(QLatin1Char('\t'))
                                    : QStringList();
    lblFile->setText(columns.value(3));
    lblTitle->setText(columns.value(0));
    lblAuthor->setText(columns.value(1));
    lblLastModified->setText(columns.value(2));
    lblPrinter->setText(QPrinterInfo::defaultPrinterName());
}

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
            const int row = lbFiles->currentRow();
            if (row < 0 || row >= lbRawFiles->count())
                throw std::runtime_error("no document");
            const int type = std::max(fileTypes->checkedId(), 0);
            TemplatePath =
                sys::joinPath(CategoryFolder(DataPath, QString::fromLatin1(FolderCategories[type])),
                              lbRawFiles->item(row)->text());
            rich::RtfReader::load(TemplatePath, wpPrint);
            const QString pages = wpPrint.variables().value(QStringLiteral("totalpages"));
            wpPrint.clear();
            if (pages.trimmed().isEmpty()) {
                wid::messageDlg(
                    QStringLiteral("Missing Data.  Please Open and Save the document to update."),
                    wid::MsgType::Error, QMessageBox::Ok, this);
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
        lblNoRecords->setText(QString::number(SelectedRecords().size()));
    } catch (const std::exception&) {
        wid::messageDlg(QStringLiteral("Choose a document to print."), wid::MsgType::Information,
                        QMessageBox::Ok, this);
    }
}

void TFormPrep::ArriveOnChooseData() {
    const int how = howSelect->checkedId();
    Data.LastCaseMode = how == 0;
    Data.CaseMode = how >= 2;
    Data.SingleMode = how == 3;
    OpenPracticeTables();
    FillGrid();
    if (how == 3) {
        // The case found by both key values at Next.
        const qint64 chosen = Data.tblCase.bookmark();
        for (int r = 0; r < grdPatients->rowCount(); ++r)
            if (grdPatients->item(r, 0)->data(Qt::UserRole).toLongLong() == chosen) {
                grdPatients->selectRow(r);
                break;
            }
        Data.tblCase.gotoBookmark(chosen);
        nbWizard->setCurrentIndex(3);
    } else {
        ListedTable().first();
        nbWizard->setCurrentIndex(2);
    }
}

void TFormPrep::FillGrid() {
    wid::BusyCursor busy;
    grdPatients->clearSelection();
    grdPatients->setRowCount(0);
    TcpTable& table = ListedTable();
    if (!table.active())
        return;
    const QStringList columns =
        Data.CaseMode ? QStringList{QStringLiteral("Chart Number"), QStringLiteral("Case Number"),
                                    QStringLiteral("Description"), QStringLiteral("Name"),
                                    QStringLiteral("Assigned Provider")}
                      : QStringList{QStringLiteral("Chart Number"), QStringLiteral("Full Name"),
                                    QStringLiteral("Street 1"),     QStringLiteral("City"),
                                    QStringLiteral("State"),        QStringLiteral("Zip Code"),
                                    QStringLiteral("Date of Birth")};
    grdPatients->setColumnCount(int(columns.size()));
    grdPatients->setHorizontalHeaderLabels(columns);
    auto text = [](TcpTable& t, const QString& field) {
        db::Field* f = t.findField(field);
        return f ? f->asString().trimmed() : QString();
    };
    auto name = [&](TcpTable& t) {
        return text(t, QStringLiteral("Last Name")) + QStringLiteral(", ") +
               text(t, QStringLiteral("First Name")) + QLatin1Char(' ') +
               text(t, QStringLiteral("Middle Initial"));
    };
    const qint64 keep = table.isEmpty() ? -1 : table.bookmark();
    int row = 0;
    for (table.first(); !table.eof(); table.next(), ++row) {
        grdPatients->insertRow(row);
        for (int c = 0; c < columns.size(); ++c) {
            QString value;
            const QString& column = columns.at(c);
            if (column == QLatin1String("Full Name"))
                value = name(table);
            else if (column == QLatin1String("Name"))
                value = Data.tblPatientLookup.active() &&
                                Data.tblPatientLookup.findKey(
                                    {text(table, QStringLiteral("Chart Number"))})
                            ? name(Data.tblPatientLookup)
                            : QString();
            else
                value = text(table, column);
            auto* item = new QTableWidgetItem(value);
            if (c == 0)
                item->setData(Qt::UserRole, table.bookmark());
            grdPatients->setItem(row, c, item);
        }
    }
    if (keep >= 0 && table.bookmarkValid(keep))
        table.gotoBookmark(keep);
}

QList<qint64> TFormPrep::SelectedRecords() const {
    QList<int> rows;
    for (const QModelIndex& index : grdPatients->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QList<qint64> out;
    for (int r : rows)
        out << grdPatients->item(r, 0)->data(Qt::UserRole).toLongLong();
    return out;
}

void TFormPrep::btnBackClick() {
    if (howSelect->checkedId() == 3) {
        grdPatients->clearSelection();
        nbWizard->setCurrentIndex(1);
    } else {
        nbWizard->setCurrentIndex(std::max(nbWizard->currentIndex() - 1, 0));
    }
}

void TFormPrep::btnFirstBackClick() {
    nbWizard->setCurrentIndex(0);
}

void TFormPrep::brnSelectAllClick() {
    wid::BusyCursor busy;
    grdPatients->selectAll();
}

void TFormPrep::btnChooseClick() {
    TFormCriteria criteria(Data.CaseMode ? Data.tblCaseLookup : Data.tblPatientLookup, this);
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
    FillGrid();
}

bool TFormPrep::MergeRun() {
    RunningMerge running;
    const QList<qint64> records = SelectedRecords();
    TDlgPrintCancel dialog(this);
    dialog.mProgress->SetMinValue(0);
    dialog.mProgress->SetMaxValue(std::max(int(records.size()), 1));
    connect(&dialog, &TDlgPrintCancel::cancelled, this, [this] { Cancelled = true; });
    dialog.show();
    const bool done = merge_run::MergeRun(Data, TemplatePath, ListedTable(), records, wpPrint,
                                          [&](int record, int) {
                                              dialog.mProgress->SetValue(record);
                                              QApplication::processEvents();
                                              return Cancelled;
                                          });
    dialog.close();
    return done && !Cancelled;
}

void TFormPrep::MergeAndPrint(bool preview) {
    Data.PreviewRun = preview;
    Data.MissingField = false;
    Data.NoPrintMissing = cbNoPrintMissing->isChecked();
    Cancelled = false;
    if (EmptyFieldsHeading)
        *EmptyFieldsHeading = !cbNoPrintMissing->isChecked();
    if (CheckPermission && !CheckPermission(251, true))
        return;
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
            PrintMerged(wpPrint, 1);
        return;
    }
    wid::BusyCursor busy;
    TFormSkwzPrev preview_(this);
    preview_.SetMemo(&wpPrint);
    preview_.setWindowTitle(lblTitle->text());
    preview_.wpPrev->setZoomPercent(100);
    preview_.CurrentPage = 0;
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
