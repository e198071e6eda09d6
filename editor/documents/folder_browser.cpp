#include "editor/documents/folder_browser.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>

QString FillFolderLists(const QString& folder, const QStringList& masks, QComboBox* drives,
                        QListWidget* folders, QListWidget* files) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QDir dir(clean);
    folders->clear();
    if (!dir.isRoot())
        folders->addItem(QStringLiteral(".."));
    folders->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));

    drives->clear();
    QStringList places{QDir::rootPath(), QDir::homePath()};
    for (QDir up(clean); !up.isRoot(); up.cdUp())
        places << up.absolutePath();
    places.removeDuplicates();
    for (const QString& place : places)
        drives->addItem(QDir::toNativeSeparators(place), place);
    drives->setCurrentIndex(drives->findData(clean));

    files->clear();
    QDir listed(clean);
    listed.setNameFilters(masks.contains(QStringLiteral("*.*")) ? QStringList{QStringLiteral("*")}
                                                                : masks);
    listed.setFilter(QDir::Files);
    listed.setSorting(QDir::Name | QDir::IgnoreCase);
    files->addItems(listed.entryList());
    return clean;
}
