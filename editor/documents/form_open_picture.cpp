/*
 * Builds the Insert Picture dialog, which browses folders like File Import and fills its lists
 * through FillFolderLists using the chosen filter's masks. Selecting a file loads it with
 * rich::pictureFromFile. On success the dialog keeps the picture, its image and its path, and
 * enables OK. ShowPreview draws the image into a fixed 200 by 200 label, stretched to that size
 * when Stretch is checked. The folder is saved under the "Picture Folder" setting only when the
 * dialog is accepted.
 */
#include "editor/documents/form_open_picture.h"

#include "editor/documents/folder_browser.h"
#include "platform/system/error.h"
#include "platform/widgets/message_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

namespace {

// The one settings key read by StartFolder and written on acceptance.
const char* const FolderSetting = "Picture Folder";

} // namespace

TformOpenPicture::TformOpenPicture(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("formOpenPicture"));
    setWindowTitle(QStringLiteral("Insert Picture"));
    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DirectoryListBox1 = new QListWidget(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    flbPictures = new QListWidget(this);
    flbPictures->setObjectName(QStringLiteral("flbPictures"));
    FilterComboBox1 = new QComboBox(this);
    FilterComboBox1->setObjectName(QStringLiteral("FilterComboBox1"));
    FilterComboBox1->addItem(QStringLiteral("All Pictures"),
                             QStringLiteral("*.bmp;*.wmf;*.gif;*.jpg;*.pcx;*.tif;*.png"));
    FilterComboBox1->addItem(QStringLiteral("All Files"), QStringLiteral("*.*"));
    pmiPicture = new QLabel(this);
    pmiPicture->setObjectName(QStringLiteral("pmiPicture"));
    // A stretched preview is scaled to exactly this size.
    pmiPicture->setFixedSize(200, 200);
    // An unstretched image is drawn from the top left corner, and the label cuts off whatever does
    // not fit.
    pmiPicture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pmiPicture->setFrameShape(QFrame::Box);
    cbStretch = new QCheckBox(QStringLiteral("Stretch"), this);
    cbStretch->setObjectName(QStringLiteral("cbStretch"));
    btnInsert = new QPushButton(QStringLiteral("OK"), this);
    btnInsert->setObjectName(QStringLiteral("btnInsert"));
    // OK stays disabled until a picture has loaded.
    btnInsert->setEnabled(false);
    btnInsert->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Files:"), this), 0, 0);
    grid->addWidget(flbPictures, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("File Types:"), this), 2, 0);
    grid->addWidget(FilterComboBox1, 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("Directory:"), this), 0, 1);
    grid->addWidget(DirectoryListBox1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Drive:"), this), 2, 1);
    grid->addWidget(DriveComboBox1, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Picture:"), this), 0, 2);
    grid->addWidget(pmiPicture, 1, 2);
    grid->addWidget(cbStretch, 2, 2);
    grid->addWidget(btnInsert, 0, 3);
    grid->addWidget(btnCancel, 1, 3, Qt::AlignTop);

    connect(btnInsert, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(flbPictures, &QListWidget::itemSelectionChanged, this, &TformOpenPicture::FileChanged);
    connect(flbPictures, &QListWidget::itemDoubleClicked, this, [this] {
        // A double-click inserts only when a picture is loaded.
        if (picture_)
            accept();
    });
    connect(cbStretch, &QCheckBox::toggled, this, &TformOpenPicture::ShowPreview);
    connect(FilterComboBox1, &QComboBox::currentIndexChanged, this, &TformOpenPicture::FillFiles);
    OpenFoldersOfList(
        DirectoryListBox1, [this] { return folder_; }, [this](const QString& f) { SetFolder(f); });
    connect(DriveComboBox1, &QComboBox::activated, this,
            [this](int index) { SetFolder(DriveComboBox1->itemData(index).toString()); });
    // The OK button and the double-click both go through accept, so either one saves the folder;
    // cancelling leaves the setting unchanged.
    connect(this, &QDialog::accepted, this, [this] { RememberFolder(FolderSetting, folder_); });
    SetFolder(StartFolder(FolderSetting));
}

void TformOpenPicture::SetFolder(const QString& folder) {
    folder_ = folder;
    FillFiles();
}

void TformOpenPicture::FillFiles() {
    // folder_ takes the folder that FillFolderLists returns, so later paths use that folder.
    folder_ = FillFolderLists(folder_, FilterComboBox1->currentData().toString().split(u';'),
                              DriveComboBox1, DirectoryListBox1, flbPictures);
    FileChanged();
}

void TformOpenPicture::FileChanged() {
    const QList<QListWidgetItem*> chosen = flbPictures->selectedItems();
    // With no selection, the picture, image and path are cleared, OK is disabled and the preview
    // is emptied.
    if (chosen.isEmpty()) {
        picture_.reset();
        image_ = QImage();
        fileName_.clear();
        btnInsert->setEnabled(false);
        ShowPreview();
        return;
    }
    const QString path = QDir(folder_).absoluteFilePath(chosen.first()->text());
    try {
        // The members change only after both the load and the image conversion succeed. On an
        // exception they keep their previous values and the error is shown.
        rich::Picture picture = rich::pictureFromFile(path);
        image_ = rich::pictureImage(picture);
        picture_ = std::move(picture);
        fileName_ = path;
        btnInsert->setEnabled(true);
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
    }
    // The preview is redrawn whether or not the load succeeded.
    ShowPreview();
}

void TformOpenPicture::ShowPreview() {
    // A null image, after a cleared selection for example, empties the label.
    if (image_.isNull()) {
        pmiPicture->clear();
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(image_);
    // IgnoreAspectRatio fills the whole label, so a 400 by 100 image is drawn at 200 by 200.
    pmiPicture->setPixmap(
        cbStretch->isChecked()
            ? pixmap.scaled(pmiPicture->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            : pixmap);
}
