/*
 * Save As dialog that turns a typed name and a chosen category into a path inside that category's
 * folder. Changing the combo box runs cbFileTypeChange, which derives folder_ from dataPath_ and
 * refills both the visible document list and the raw file-name list, whose rows line up by index.
 * Clicking a row copies that row's file name, without its extension, into the name field. accept
 * closes the dialog only when TargetPath resolves, so callers can read TargetPath afterwards.
 * SetDataPath must be called before PrepareFolders, which does the first listing.
 */
#include "editor/documents/form_save_as.h"

#include "editor/documents/document_categories.h"
#include "editor/documents/document_list.h"
#include "library/controls/cp_vedit.h"
#include "library/controls/tab_list_box.h"
#include "platform/help/help_hook.h"
#include "platform/widgets/message_dlg.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

TFormSaveAs::TFormSaveAs(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSaveAs"));
    setWindowTitle(QStringLiteral("Save Document As"));
    edFilename = new TcpVEdit(this);
    edFilename->setObjectName(QStringLiteral("edFilename"));
    edFilename->setMaxLength(128);
    edFilename->SetValidChars(QStringLiteral("[a..z,A...Z,0..9_]"));
    cbFileType = new QComboBox(this);
    cbFileType->setObjectName(QStringLiteral("cbFileType"));
    cbFileType->addItems(category::Writable());
    cbFileType->setToolTip(QStringLiteral("Type of file to save."));
    // Sets lbFiles and lhFiles through their addresses; the four widths go with the DatedColumns
    // columns.
    MakeDocumentList(this, &lbFiles, &lhFiles, DatedColumns(), {200, 120, 80, 120});
    // Holds each listed document's file name at the same row as lbFiles; RowSelected and
    // CurrentDocumentFile rely on that pairing.
    lbRawFiles = MakeRawFileList(this);
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    // Stays off until the name field has text, through the textChanged connection below, or until
    // a row is picked.
    btnSave->setEnabled(false);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CPButton1 = new QPushButton(QStringLiteral("Help"), this);
    CPButton1->setObjectName(QStringLiteral("CPButton1"));
    help::ConnectHelpButton(this, CPButton1, 25);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Save1 = PopupMenu1->addAction(QStringLiteral("&Save"), this, &TFormSaveAs::accept);
    Save1->setObjectName(QStringLiteral("Save1"));
    Delete1 = PopupMenu1->addAction(QStringLiteral("&Delete"), this, &TFormSaveAs::DeleteSelected);
    Delete1->setObjectName(QStringLiteral("Delete1"));
    lbFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both actions apply to the current row, so they are disabled when no row is current; the
    // click point is given in viewport coordinates and is mapped to the screen.
    connect(lbFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const bool selected = lbFiles->currentRow() >= 0;
        Save1->setEnabled(selected);
        Delete1->setEnabled(selected);
        PopupMenu1->popup(lbFiles->viewport()->mapToGlobal(at));
    });

    // A listed document's name may hold what a new name may not; it is no error.
    connect(edFilename, &TcpVEdit::validationFailed, this, [this] {
        if (!TargetPath().isEmpty())
            edFilename->setPalette(QPalette());
    });
    connect(edFilename, &QLineEdit::textChanged, this,
            [this](const QString& text) { btnSave->setEnabled(!text.isEmpty()); });
    connect(cbFileType, &QComboBox::currentIndexChanged, this, &TFormSaveAs::cbFileTypeChange);
    connect(lbFiles, &QListWidget::itemClicked, this, &TFormSaveAs::RowSelected);
    // Clearing or refilling the list reports row -1, which must not copy a name.
    connect(lbFiles, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            RowSelected();
    });
    connect(lbFiles, &QListWidget::itemDoubleClicked, this, &TFormSaveAs::accept);
    connect(btnSave, &QPushButton::clicked, this, &TFormSaveAs::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TFormSaveAs::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("File Name:"), edFilename);
    form->addRow(QStringLiteral("Save as:"), cbFileType);
    auto* list = new QVBoxLayout;
    list->setSpacing(0);
    list->addWidget(lhFiles);
    list->addWidget(lbFiles);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(CPButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(list, 1);
    layout->addLayout(buttons);
    layout->addWidget(lbRawFiles);
    resize(560, 260);
    edFilename->setFocus();
}

// The blocker stops setCurrentIndex from listing once through the signal. The explicit call then
// lists exactly once, even when index 0 was already current and no signal would fire.
void TFormSaveAs::PrepareFolders() {
    CreateCategoryFolders(dataPath_);
    const QSignalBlocker block(cbFileType);
    cbFileType->setCurrentIndex(0);
    cbFileTypeChange();
}

// An unknown name gives -1 and changes nothing; a new index fires currentIndexChanged, which
// switches folder_ and relists through cbFileTypeChange.
void TFormSaveAs::SelectCategory(const QString& name) {
    const int index = int(category::Writable().indexOf(name));
    if (index >= 0 && index != cbFileType->currentIndex())
        cbFileType->setCurrentIndex(index);
}

void TFormSaveAs::SetFileNameText(const QString& name) {
    edFilename->setText(name);
    // The proposed name is typed over, as in every save dialog.
    edFilename->selectAll();
}

QString TFormSaveAs::FileNameText() const {
    return edFilename->text();
}

QString TFormSaveAs::ChosenCategory() const {
    return cbFileType->currentText();
}

// The pattern is anchored at both ends and uses +, so an empty name, or one with a blank, dot or
// slash, fails.
bool TFormSaveAs::IsValidFileName(const QString& name) {
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]+$"));
    return valid.match(name).hasMatch();
}

QString TFormSaveAs::TargetPath() const {
    if (folder_.isEmpty())
        return QString();
    // Only .skd files are matched, so the typed name always gains that extension.
    const QString wanted = FileNameText() + QStringLiteral(".skd");
    // A document of the folder is saved over whatever its name holds (a name with blanks came
    // from elsewhere); one of another letter case is the same document. Compared with the
    // folder's own names, so nothing typed can lead out of it.
    const QStringList existing =
        QDir(folder_).entryList({QStringLiteral("*.skd")}, QDir::Files | QDir::Hidden);
    // Example: typing "report" where the folder holds Report.skd misses here, and the case-blind
    // loop below then returns the folder's own spelling.
    if (existing.contains(wanted))
        return QDir(folder_).filePath(wanted);
    for (const QString& name : existing)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return QDir(folder_).filePath(name);
    // A new file takes a name of letters, digits and underscores only.
    return IsValidFileName(FileNameText()) ? QDir(folder_).filePath(wanted) : QString();
}

// Every category switch recomputes folder_ from dataPath_, so a data path set later takes effect
// only on the next switch or on PrepareFolders.
void TFormSaveAs::cbFileTypeChange() {
    folder_ = CategoryFolder(dataPath_, cbFileType->currentText());
    FillFileList();
}

void TFormSaveAs::FillFileList() {
    FillDocumentLists(lbFiles, lbRawFiles, folder_, QStringLiteral("*.skd"), &DatedRow);
}

void TFormSaveAs::RowSelected() {
    // A row beyond the raw list is ignored, so a length mismatch between the two lists never reads
    // past the raw one.
    const int row = lbFiles->currentRow();
    if (row < 0 || row >= lbRawFiles->count())
        return;
    lbRawFiles->setCurrentRow(row);
    const QString name = lbRawFiles->item(row)->text();
    // Drops the last four characters, the .skd extension: "Smith_01.skd" becomes "Smith_01".
    SetFileNameText(name.left(name.size() - 4));
    btnSave->setEnabled(true);
}

void TFormSaveAs::DeleteSelected() {
    const QString name = CurrentDocumentFile(lbFiles, lbRawFiles);
    // The list is refilled only when AskDeleteDocumentFile returns true, so a declined prompt
    // leaves the rows and the selection as they were.
    if (!name.isEmpty() && AskDeleteDocumentFile(QDir(folder_).filePath(name), this))
        FillFileList();
}

void TFormSaveAs::accept() {
    // Any empty TargetPath is refused with the name-rule message, including a new name such as "my
    // file" and the case where no folder is set; the dialog then stays open.
    if (TargetPath().isEmpty()) {
        wid::messageDlg(
            QStringLiteral("A file name may hold only the letters A to Z, digits and \"_\"."),
            wid::MsgType::Information, QMessageBox::Ok, this);
        return;
    }
    QDialog::accept();
}
