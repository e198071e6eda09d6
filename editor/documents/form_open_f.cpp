/*
 * Builds the Open Document dialog. A group of radio buttons picks a category, and the category
 * gives the folder to list. FillFileList fills two parallel lists through FillDocumentLists:
 * lbFiles shows rows formatted by SubjectRow, and lbRawFiles holds the file names at the same row
 * indexes. Selecting a row copies its raw file name into the hidden edFileName, which ChosenPath
 * checks first. The caller sets the data path and then calls PrepareOpen before showing the
 * dialog. Open and Delete are enabled only while a row is current, and deleting refills the list.
 */
#include "editor/documents/form_open_f.h"

#include "editor/documents/document_categories.h"
#include "editor/documents/document_list.h"
#include "library/controls/tab_list_box.h"
#include "platform/help/help_hook.h"
#include "platform/system/paths.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The dialog widths that ShowDocumentFileNames switches between when file names are hidden or
// shown; the dialog opens at the narrow one.
const int NarrowWidth = 533;
const int WideWidth = 625;

} // namespace

TformOpenF::TformOpenF(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("formOpenF"));
    setWindowTitle(QStringLiteral("Open Document"));
    rgFolder = new QGroupBox(QStringLiteral(" File Type "), this);
    rgFolder->setObjectName(QStringLiteral("rgFolder"));
    rgFolder->setToolTip(QStringLiteral("Select file type to open."));
    rgFolderItems = new QButtonGroup(rgFolder);
    auto* items = new QVBoxLayout(rgFolder);
    // The order matters: radio id i for 0 to 4 is also the index into category::Writable(), and id
    // 5 is the samples folder.
    const QStringList captions{QStringLiteral("Letters"),    QStringLiteral("Documents"),
                               QStringLiteral("Narratives"), QStringLiteral("Notes"),
                               QStringLiteral("Templates"),  QStringLiteral("Samples")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* item = new QRadioButton(captions[i], rgFolder);
        item->setObjectName(QStringLiteral("rgFolder") + QString::number(i));
        rgFolderItems->addButton(item, i);
        items->addWidget(item);
    }
    rgFolderItems->button(0)->setChecked(true);
    // The clicked id is not used; rgFolderClick reads the checked id itself.
    connect(rgFolderItems, &QButtonGroup::idClicked, this, [this] { rgFolderClick(); });

    MakeDocumentList(this, &lbFiles, &lhFiles, SubjectColumns(), {160, 120, 95, 94});
    SetDocumentListWidth(lbFiles, false);
    lbFiles->installEventFilter(this);
    lbRawFiles = MakeRawFileList(this);
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    // Stays hidden; it holds the file name of the selected row for ChosenPath.
    edFileName->hide();

    cbShowFileNames = new QCheckBox(QStringLiteral("Show Filenames"), this);
    cbShowFileNames->setObjectName(QStringLiteral("cbShowFileNames"));
    cbShowBackupFiles = new QCheckBox(QStringLiteral("Show Autosave Files"), this);
    cbShowBackupFiles->setObjectName(QStringLiteral("cbShowBackupFiles"));
    connect(cbShowFileNames, &QCheckBox::toggled, this, &TformOpenF::ShowFileNamesClick);
    connect(cbShowBackupFiles, &QCheckBox::toggled, this, &TformOpenF::ShowBackupFilesClick);

    btnOpen = new QPushButton(QStringLiteral("&Open"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    help::ConnectHelpButton(this, btnHelp, 16);
    connect(btnOpen, &QPushButton::clicked, this, &TformOpenF::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TformOpenF::reject);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Open1 = PopupMenu1->addAction(QStringLiteral("&Open"), this, &TformOpenF::accept);
    Open1->setObjectName(QStringLiteral("Open1"));
    Delete1 = PopupMenu1->addAction(QStringLiteral("&Delete"), this, &TformOpenF::DeleteSelected);
    Delete1->setObjectName(QStringLiteral("Delete1"));
    // The list box also gets the Delete key through eventFilter.
    Delete1->setShortcut(QKeySequence(Qt::Key_Delete));
    lbFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(lbFiles->viewport()->mapToGlobal(at)); });
    connect(lbFiles, &QListWidget::currentRowChanged, this, &TformOpenF::RowSelected);
    connect(lbFiles, &QListWidget::itemDoubleClicked, this, [this] {
        // A double-click opens only while a row is current.
        if (lbFiles->currentRow() >= 0)
            accept();
    });

    auto* list = new QVBoxLayout;
    list->setSpacing(0);
    list->addWidget(lhFiles);
    list->addWidget(lbFiles, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(rgFolder);
    side->addWidget(btnOpen);
    side->addWidget(CancelBtn);
    side->addWidget(btnHelp);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(list, 1);
    top->addLayout(side);
    auto* checks = new QHBoxLayout;
    checks->addWidget(cbShowFileNames);
    checks->addWidget(cbShowBackupFiles);
    checks->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(checks);
    layout->addWidget(lbRawFiles);
    layout->addWidget(edFileName);
    resize(NarrowWidth, 307);
    // The lists are still empty here, so Open and the menu actions start disabled.
    UpdateOpen();

    // Keys go the way the eye reads: the list, the folder, the buttons, the check boxes.
    QList<QWidget*> order{lbFiles};
    for (QAbstractButton* item : rgFolderItems->buttons())
        order << item;
    order << btnOpen << CancelBtn << btnHelp << cbShowFileNames << cbShowBackupFiles;
    // Links each widget to the next one, so Tab moves from order[0] to order[1], then to order[2],
    // and so on.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Down picks the first document, Enter opens it.
    lbFiles->setFocus();
}

void TformOpenF::PrepareOpen() {
    // The check ignores case, as the function's name and the folder test suggest.
    samples_ = sys::folderExistsCaseInsensitive(SampleFolder(sys::programFolder()));
    if (!samples_) {
        // Without a samples folder, the radio button with id 5 is removed and deleted. After that,
        // button(5) returns null and no id can be 5.
        QAbstractButton* item = rgFolderItems->button(5);
        rgFolderItems->removeButton(item);
        delete item;
    }
    // Always runs rgFolderClick, even when index 0 is already checked, so the list is filled.
    SetFolderIndex(0);
}

int TformOpenF::FolderIndex() const {
    return rgFolderItems->checkedId();
}

void TformOpenF::SetFolderIndex(int index) {
    if (QAbstractButton* item = rgFolderItems->button(index))
        item->setChecked(true);
    rgFolderClick();
}

void TformOpenF::rgFolderClick() {
    const int index = FolderIndex();
    // Ids 0 to 4 map through category::Writable(), and id 5 maps to the samples folder under the
    // program folder.
    folder_ = index == 5 ? SampleFolder(sys::programFolder())
                         : CategoryFolder(dataPath_, category::Writable().value(index));
    FillFileList();
}

void TformOpenF::FillFileList() {
    FillDocumentLists(lbFiles, lbRawFiles, folder_, mask_, &SubjectRow);
    // Clears the old choice so it cannot carry over into a different folder.
    edFileName->clear();
    UpdateOpen();
}

void TformOpenF::UpdateOpen() {
    const bool selected = lbFiles->currentRow() >= 0;
    btnOpen->setEnabled(selected);
    Open1->setEnabled(selected);
    Delete1->setEnabled(selected);
}

void TformOpenF::RowSelected() {
    const int row = lbFiles->currentRow();
    // The check keeps a row from lbFiles off indexes that lbRawFiles does not have.
    if (row >= 0 && row < lbRawFiles->count()) {
        lbRawFiles->setCurrentRow(row);
        edFileName->setText(lbRawFiles->item(row)->text());
    }
    UpdateOpen();
}

QString TformOpenF::ChosenCategory() const {
    const int index = FolderIndex();
    return index == 5 ? category::Sample : category::Writable().value(index);
}

// Uses edFileName when it names an existing file in folder_. Otherwise it falls back to the
// current raw item, and returns an empty string when there is none.
QString TformOpenF::ChosenPath() const {
    const QString name = edFileName->text();
    if (!name.isEmpty() && QFileInfo(QDir(folder_).filePath(name)).isFile())
        return QDir(folder_).filePath(name);
    const QListWidgetItem* raw = lbRawFiles->currentItem();
    return raw ? QDir(folder_).filePath(raw->text()) : QString();
}

void TformOpenF::DeleteSelected() {
    const QString name = CurrentDocumentFile(lbFiles, lbRawFiles);
    // The list is refilled only when AskDeleteDocumentFile returns true.
    if (!name.isEmpty() && AskDeleteDocumentFile(QDir(folder_).filePath(name), this))
        FillFileList();
}

void TformOpenF::ShowFileNamesClick() {
    ShowDocumentFileNames(this, lbFiles, cbShowFileNames->isChecked(), NarrowWidth, WideWidth);
}

void TformOpenF::ShowBackupFilesClick() {
    // Autosave files are shown with their file names. setChecked emits toggled, which runs
    // ShowFileNamesClick before the list is refilled.
    if (!cbShowFileNames->isChecked())
        cbShowFileNames->setChecked(true);
    // The mask switches between "*.fbk" for autosave copies and "*.skd" for documents.
    mask_ = cbShowBackupFiles->isChecked() ? QStringLiteral("*.fbk") : QStringLiteral("*.skd");
    FillFileList();
}

bool TformOpenF::eventFilter(QObject* watched, QEvent* event) {
    // Consumes the Delete key press on the list so it goes no further.
    if (watched == lbFiles && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeleteSelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
