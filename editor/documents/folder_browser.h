#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;

// The folder and file lists of the file dialogs. The file system has no drive letters, so the
// drive box lists the root folder, the home folder and the folders above the current one.
// Fills the three lists for the folder (files matching one of the masks, "*.*" for all,
// any letter case); returns the folder, cleaned and absolute.
QString FillFolderLists(const QString& folder, const QStringList& masks, QComboBox* drives,
                        QListWidget* folders, QListWidget* files);
