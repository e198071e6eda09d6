/*
 * Fills a file dialog's folder list, place box and file list from one folder, turns a double click
 * or Enter on the folder list into a call to the caller's open function, and keeps each dialog's
 * last folder in the registry. OpenFoldersOfList attaches a helper object to the folder list. That
 * helper resolves the chosen entry against the folder the caller reports and hands the absolute
 * path to open. StartFolder and RememberFolder share one registry value for each dialog name under
 * the program's key.
 */
#include "editor/documents/folder_browser.h"

#include "editor/documents/program_key.h"
#include "library/util/function_lib.h"
#include "platform/system/paths.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>

namespace {

// The helper's QObject parent is the list, so Qt deletes it along with the list.
class FolderOpener : public QObject {
public:
    FolderOpener(QListWidget* folders, std::function<QString()> currentFolder,
                 std::function<void(const QString&)> open)
        : QObject(folders), folders_(folders), currentFolder_(std::move(currentFolder)),
          open_(std::move(open)) {
        connect(folders, &QListWidget::itemDoubleClicked, this,
                [this](QListWidgetItem* item) { openItem(item); });
        folders->installEventFilter(this);
    }

protected:
    // Enter is taken whether or not an item is current, so the key never reaches the list or the
    // dialog. Every other event goes to the base filter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return QObject::eventFilter(watched, event);
        if (QListWidgetItem* item = folders_->currentItem())
            openItem(item);
        return true;
    }

private:
    void openItem(QListWidgetItem* item) {
        // The path is joined but not cleaned: with current folder "/home/u", the item ".." gives
        // "/home/u/..".
        open_(QDir(currentFolder_()).absoluteFilePath(item->text()));
    }

    QListWidget* folders_;
    std::function<QString()> currentFolder_;
    std::function<void(const QString&)> open_;
};

} // namespace

void OpenFoldersOfList(QListWidget* folders, std::function<QString()> currentFolder,
                       std::function<void(const QString&)> open) {
    // No owner is kept here; the list owns the helper through its parent.
    new FolderOpener(folders, std::move(currentFolder), std::move(open));
}

QString FillFolderLists(const QString& folder, const QStringList& masks, QComboBox* drives,
                        QListWidget* folders, QListWidget* files) {
    // Cleaning and making the path absolute lets the root test, the place entries and the findData
    // lookup below compare plain strings; "docs/../x" becomes the working folder's "x".
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QDir dir(clean);
    folders->clear();
    if (!dir.isRoot())
        folders->addItem(QStringLiteral(".."));
    folders->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));

    drives->clear();
    QStringList places{QDir::rootPath(), QDir::homePath()};
    // Goes from the folder itself up to, but not including, the root. For "/home/u/docs" it adds
    // "/home/u/docs", "/home/u" and "/home". When home is "/home/u", the duplicate is dropped and
    // its first place in the list is kept.
    for (QDir up(clean); !up.isRoot(); up.cdUp())
        places << up.absolutePath();
    places.removeDuplicates();
    for (const QString& place : places)
        drives->addItem(QDir::toNativeSeparators(place), place);
    drives->setCurrentIndex(drives->findData(clean));

    files->clear();
    QDir listed(clean);
    // A "*.*" mask becomes "*" so that files without an extension are listed too; other masks are
    // used as given.
    listed.setNameFilters(masks.contains(QStringLiteral("*.*")) ? QStringList{QStringLiteral("*")}
                                                                : masks);
    listed.setFilter(QDir::Files);
    listed.setSorting(QDir::Name | QDir::IgnoreCase);
    files->addItems(listed.entryList());
    return clean;
}

QString StartFolder(const char* dialogName) {
    QString remembered;
    try {
        remembered = sys::fromOutsidePath(RegReadStringNoCreate(
            sys::RegistryRoot::CurrentUser, QString::fromLatin1(ProgramRegistryKey),
            QString::fromLatin1(dialogName)));
    } catch (const std::exception&) {
        // An unreadable setting is no setting.
    }
    // An empty value, a failed read or a folder that no longer exists all fall back to the working
    // folder.
    return !remembered.isEmpty() && QDir(remembered).exists() ? remembered : QDir::currentPath();
}

void RememberFolder(const char* dialogName, const QString& folder) {
    try {
        RegWriteString(sys::RegistryRoot::CurrentUser, QString::fromLatin1(ProgramRegistryKey),
                       QString::fromLatin1(dialogName), folder);
    } catch (const std::exception&) {
        // Only the next start's folder is lost.
    }
}
