/*
 * Lists the files of one folder that match a ';'-separated mask and reports selection changes.
 * SetDirectory and SetMask both reread the folder through Update, and FileName joins the folder
 * with the selected item's text.
 */
#include "backup/main/file_list_box.h"

#include "platform/system/paths.h"

#include <QDir>
#include <QKeyEvent>

tcpFileListBox::tcpFileListBox(QWidget* parent) : CpFocusPosting<QListWidget>(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::currentRowChanged, this, &tcpFileListBox::Change);
    connect(this, &QListWidget::itemClicked, this, &tcpFileListBox::Clicked);
    connect(this, &QListWidget::itemDoubleClicked, this, &tcpFileListBox::Clicked);
}

bool tcpFileListBox::SetDirectory(const QString& folder) {
    const QString resolved = sys::resolvePath(folder);
    // On failure the list is emptied and directory_ cleared, so FileName returns empty rather than
    // a path in a stale folder.
    if (resolved.isEmpty() || !QFileInfo(resolved).isDir() || !QDir::setCurrent(resolved)) {
        directory_.clear();
        clear();
        return false;
    }
    directory_ = QDir(resolved).absolutePath();
    Update();
    return true;
}

void tcpFileListBox::SetMask(const QString& mask) {
    mask_ = mask;
    Update();
}

QString tcpFileListBox::FileName() const {
    const QListWidgetItem* item = currentItem();
    if (!item || directory_.isEmpty())
        return QString();
    return sys::joinPath(directory_, item->text());
}

bool tcpFileListBox::SelectFile(const QString& name) {
    // The match is exact and case-sensitive, so a name that differs only in letter case is not
    // found.
    const auto found = findItems(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (found.isEmpty())
        return false;
    setCurrentItem(found.first());
    return true;
}

void tcpFileListBox::Update() {
    // Signals are blocked so that clearing and refilling the list does not emit Change for rows
    // that are only being rebuilt.
    const QSignalBlocker blocker(this);
    clear();
    if (directory_.isEmpty())
        return;
    QDir folder(directory_);
    // e.g. "*.qzv;*.qzh" becomes two name filters; hidden and system files are listed too, sorted
    // without regard to letter case.
    folder.setNameFilters(mask_.split(u';', Qt::SkipEmptyParts));
    folder.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    folder.setSorting(QDir::Name | QDir::IgnoreCase);
    addItems(folder.entryList());
}

void tcpFileListBox::focusOutEvent(QFocusEvent* event) {
    CpFocusPosting<QListWidget>::focusOutEvent(event);
    emit Exited();
}

// Choosing a file with the arrow keys takes it as a click does, so that Start works on the
// file the list shows selected.
void tcpFileListBox::keyPressEvent(QKeyEvent* event) {
    const int before = currentRow();
    CpFocusPosting<QListWidget>::keyPressEvent(event);
    if (currentRow() != before && currentItem())
        emit Clicked();
}
