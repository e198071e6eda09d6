#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QListWidget;

// The folder and file lists of the file dialogs. The file system has no drive letters, so the
// drive box lists the root folder, the home folder and the folders above the current one.
// Fills the three lists for the folder (files matching one of the masks, "*.*" for all,
// any letter case); returns the folder, cleaned and absolute.
QString FillFolderLists(const QString& folder, const QStringList& masks, QComboBox* drives,
                        QListWidget* folders, QListWidget* files);

// A double click on a folder of the list, or Enter on it, opens it (the folder, made absolute
// against the list's current folder, goes to open). Enter is kept from the dialog's default
// button, which would otherwise take the file chosen before.
void OpenFoldersOfList(QListWidget* folders, std::function<QString()> currentFolder,
                       std::function<void(const QString&)> open);

// The folder a file dialog starts in: where the dialog of that name (a registry value under the
// editor's key) last took a file from, while that folder exists; else the working folder.
QString StartFolder(const char* dialogName);
// Remembers the folder a file was taken from for the next StartFolder of the dialog. A setting
// that cannot be written leaves the next start in the working folder; the file is still taken.
void RememberFolder(const char* dialogName, const QString& folder);
