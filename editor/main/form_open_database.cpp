/*
 * Lists the practices from zvdblist.adt in the root data folder so that the user can pick one. The
 * constructor builds the list and buttons, then reads the table at once through FormCreate, which
 * stores each row's data path in paths_ at the same index as its list row. OK or a double-click
 * checks that the chosen folder holds ZvTrn.Adt. It then sets the main window's data path, title
 * and practice name, and turns data functions on, or off once the user agrees to go on without
 * data. Cancel with an empty list closes the main window.
 */
#include "editor/main/form_open_database.h"

#include "editor/main/form_skw_main.h"
#include "library/controls/cp_button.h"
#include "library/data/skw_main_data.h"
#include "platform/help/help_hook.h"
#include "platform/system/error.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

TformOpenDatabase::TformOpenDatabase(TformSKWMain* main) : QDialog(main), main_(main) {
    setObjectName(QStringLiteral("formOpenDatabase"));
    setWindowTitle(QStringLiteral("Select Practice"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(379, 208);
    lbDataSets = new QListWidget(this);
    lbDataSets->setObjectName(QStringLiteral("lbDataSets"));
    // A click beside the names leaves the chosen practice chosen, so that OK still takes it.
    connect(lbDataSets, &QListWidget::itemSelectionChanged, this, [this] {
        if (lbDataSets->selectedItems().isEmpty() && lbDataSets->currentItem())
            lbDataSets->currentItem()->setSelected(true);
    });
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new TcpButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnOK = button("btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = button("btnCancel", QStringLiteral("Cancel"));
    btnHelp = button("btnHelp", QStringLiteral("&Help"));
    help::ConnectHelpButton(this, btnHelp, HelpContext);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (TcpButton* b : {btnOK, btnCancel, btnHelp})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbDataSets);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TformOpenDatabase::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformOpenDatabase::btnCancelClick);
    connect(lbDataSets, &QListWidget::itemDoubleClicked, this,
            &TformOpenDatabase::lbDataSetsDblClick);

    tblDataSet.setName(QStringLiteral("tblDataSet"));
    tblDataSet.setTableName(QStringLiteral("zvdblist.adt"));
    tblDataSet.setFieldNames({QStringLiteral("DataSet Name"), QStringLiteral("Data Path")});
    tblDataSet.setDontAddDateModified(true);
    FormCreate();
}

void TformOpenDatabase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen, also at start-up, before the main window is shown.
    if (QScreen* where = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TformOpenDatabase::FormCreate() {
    try {
        TformSkwMainData* data = formSkwMainData();
        if (!data)
            return;
        db::Connection& root = data->AdsConnectionRoot;
        // The root path comes from the main window only when the connection has none yet.
        if (root.path().isEmpty())
            root.setPath(sys::fromOutsidePath(main_->RootDataPath));
        tblDataSet.setConnection(&root);
        tblDataSet.Open();
        tblDataSet.first();
        // The first row's name and path, cut to 35 and 50 characters, mark which list row starts
        // as current. A later row with the same name and path takes that mark instead.
        if (!tblDataSet.eof()) {
            firstName_ = tblDataSet.fieldByName("DataSet Name").asString().left(35);
            firstPath_ = tblDataSet.fieldByName("Data Path").asString().left(50);
        }
        for (; !tblDataSet.eof(); tblDataSet.next()) {
            const QString name = tblDataSet.fieldByName("DataSet Name").asString();
            const QString path = tblDataSet.fieldByName("Data Path").asString();
            // The item and its path are added one after the other, after both fields were read, so
            // a failing read never leaves the list and paths_ out of step.
            lbDataSets->addItem(name);
            paths_ << path;
            if (name == firstName_ && path == firstPath_)
                lbDataSets->setCurrentRow(lbDataSets->count() - 1);
        }
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
    }
    // Runs after an error too, so the table is closed either way; the list keeps the rows read
    // before the failure.
    tblDataSet.close();
}

void TformOpenDatabase::lbDataSetsDblClick() {
    btnOKClick();
}

void TformOpenDatabase::btnOKClick() {
    const int row = lbDataSets->currentRow();
    // No current row, or a current row that is not selected, means nothing is chosen, and OK does
    // nothing.
    if (row < 0 || !lbDataSets->currentItem()->isSelected())
        return;
    // value() gives an empty path instead of failing when the row has no stored path.
    const QString path = sys::fromOutsidePath(paths_.value(row));
    const QString name = lbDataSets->item(row)->text();
    // Without the data module the folder counts as lacking the table, and the user is asked
    // instead.
    if (formSkwMainData() && formSkwMainData()->FolderHasTable(path, QStringLiteral("ZvTrn.Adt"))) {
        main_->DataPath = path;
        tblDataSet.close();
        accept();
        main_->SetDataFunctionsOn();
        main_->setWindowTitle(QStringLiteral("Scrivora - ") + name);
        main_->PracticeName = name;
        return;
    }
    if (wid::messageDlg(QStringLiteral("These data files do not exist.  If you continue\rdata "
                                       "capabilites of Scrivora will be disabled."),
                        wid::MsgType::Information, QMessageBox::Ok | QMessageBox::Cancel,
                        this) != QMessageBox::Ok)
        return;
    // The path is stored even though its data is missing; the title then carries no practice name.
    main_->SetDataFunctionsOff();
    main_->DataPath = path;
    accept();
    main_->setWindowTitle(QStringLiteral("Scrivora"));
    main_->PracticeName.clear();
}

void TformOpenDatabase::btnCancelClick() {
    // The dialog closes first, and the main window closes too only when there was no practice to
    // choose.
    done(QDialog::Rejected);
    if (lbDataSets->count() == 0) {
        // Nothing to choose from: the program ends.
        if (!main_->isVisible())
            main_->Terminating = true;
        main_->close();
    }
}
