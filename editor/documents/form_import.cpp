/*
 * Builds the File Import dialog, which browses the file system for one file. Each file type entry
 * keeps its masks, separated by semicolons, as item data. FillFiles passes those masks and folder_
 * to FillFolderLists, which fills the drive, folder and file lists and returns the folder to keep.
 * The folder changes when the user opens an entry in the folder list, picks a drive, or at
 * start-up, when it is read from the "Import Folder" setting. OK is enabled only while a file is
 * selected. accept stores the file's full path in result_ and saves the folder under the same
 * setting.
 */
#include "editor/documents/form_import.h"

#include "editor/documents/folder_browser.h"
#include "platform/help/help_hook.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One filter entry: its caption and its semicolon-separated masks.
struct FileType {
    const char* text;
    const char* masks;
};
constexpr FileType FileTypes[] = {
    {"RTF format or Scrivora 3.x", "*.rtf;*.cwb;*.cwd"},
    {"Scrivora 3.x", "*.cwd;*.cwb"},
    {"Scrivora 4.0 -  Windows", "*.skd"},
    {"RTF format", "*.rtf"},
    {"Text Files", "*.txt"},
    {"All Files", "*.*"},
};

// The one settings key read by StartFolder and written by RememberFolder.
const char* const FolderSetting = "Import Folder";

} // namespace

TformImport::TformImport(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("formImport"));
    setWindowTitle(QStringLiteral("File Import"));
    cbDrive = new QComboBox(this);
    cbDrive->setObjectName(QStringLiteral("cbDrive"));
    DirectoryList = new QListWidget(this);
    DirectoryList->setObjectName(QStringLiteral("DirectoryList"));
    FileList = new QListWidget(this);
    FileList->setObjectName(QStringLiteral("FileList"));
    cbFileType = new QComboBox(this);
    cbFileType->setObjectName(QStringLiteral("cbFileType"));
    // The masks are stored as item data and split on ';' in FillFiles; for example,
    // "*.rtf;*.cwb;*.cwd" becomes three masks.
    for (const FileType& type : FileTypes)
        cbFileType->addItem(QString::fromLatin1(type.text), QString::fromLatin1(type.masks));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    help::ConnectHelpButton(this, btnHelp, 30);

    auto* lists = new QHBoxLayout;
    auto* files = new QVBoxLayout;
    files->addWidget(new QLabel(QStringLiteral("File Name:"), this));
    files->addWidget(FileList);
    files->addWidget(new QLabel(QStringLiteral("List Files of Type:"), this));
    files->addWidget(cbFileType);
    auto* folders = new QVBoxLayout;
    folders->addWidget(new QLabel(QStringLiteral("Folders:"), this));
    folders->addWidget(DirectoryList);
    folders->addWidget(new QLabel(QStringLiteral("Drives:"), this));
    folders->addWidget(cbDrive);
    lists->addLayout(files);
    lists->addLayout(folders);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    lists->addLayout(buttons);
    setLayout(lists);

    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOK, &QPushButton::clicked, this, &TformImport::accept);
    connect(FileList, &QListWidget::itemSelectionChanged, this, &TformImport::FileListChange);
    // A double-click goes through the same accept as the OK button, including its check for a
    // selection.
    connect(FileList, &QListWidget::itemDoubleClicked, this, &TformImport::accept);
    // Changing the filter refills the lists for the same folder.
    connect(cbFileType, &QComboBox::currentIndexChanged, this, &TformImport::FillFiles);
    // The getter lambda reads folder_ each time it is called, so it always sees the folder
    // currently in use.
    OpenFoldersOfList(
        DirectoryList, [this] { return folder_; }, [this](const QString& f) { SetFolder(f); });
    connect(cbDrive, &QComboBox::activated, this,
            [this](int index) { SetFolder(cbDrive->itemData(index).toString()); });
    // This runs after all the connections are made. With no file selected yet, the FileListChange
    // call inside it leaves OK disabled.
    SetFolder(StartFolder(FolderSetting));
}

void TformImport::SetFolder(const QString& folder) {
    folder_ = folder;
    FillFiles();
}

void TformImport::FillFiles() {
    // folder_ takes the folder that FillFolderLists returns, so later paths are built from that
    // folder.
    folder_ = FillFolderLists(folder_, cbFileType->currentData().toString().split(u';'), cbDrive,
                              DirectoryList, FileList);
    FileListChange();
}

void TformImport::FileListChange() {
    btnOK->setEnabled(!FileList->selectedItems().isEmpty());
}

void TformImport::accept() {
    // With no selection, for example on a double-click over empty space, nothing happens and the
    // dialog stays open.
    const QList<QListWidgetItem*> chosen = FileList->selectedItems();
    if (chosen.isEmpty())
        return;
    // Only the first selected item is used.
    result_ = QDir(folder_).absoluteFilePath(chosen.first()->text());
    RememberFolder(FolderSetting, folder_);
    QDialog::accept();
}
