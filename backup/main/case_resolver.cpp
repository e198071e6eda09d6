/*
 * Caches each folder's listing in folders_, keyed by the cleaned base plus '/'-joined components
 * exactly as resolve builds them. added and removed find a cached folder only under a path of that
 * same form, so callers must pass paths that resolve produced.
 */
#include "backup/main/case_resolver.h"

#include <QDir>
#include <QFileInfo>

CaseResolver::CaseResolver(const QString& base) : base_(QDir::cleanPath(base)) {}

CaseResolver::Folder* CaseResolver::folder(const QString& path) {
    auto found = folders_.find(path);
    if (found != folders_.end())
        return &found.value();
    const QFileInfo info(path);
    // Links and non-folders are not cached, so each later lookup checks them again.
    if (!info.isDir() || info.isSymLink())
        return nullptr;
    Folder entries;
    const QStringList names = QDir(path).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        entries.names.insert(name);
        entries.byLowerCase[name.toLower()].append(name);
    }
    return &folders_.insert(path, entries).value();
}

QString CaseResolver::resolve(const QString& relative) {
    QString current = base_;
    bool matching = true;
    for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
        // Once one component is missing, nothing below it can exist, so no more folders are read.
        const Folder* entries = matching ? folder(current) : nullptr;
        QString name = part;
        if (entries && !entries->names.contains(part)) {
            const auto other = entries->byLowerCase.constFind(part.toLower());
            if (other != entries->byLowerCase.constEnd())
                name = other.value().first();
            else
                matching = false;
        } else if (!entries) {
            matching = false;
        }
        current += u'/' + name;
    }
    return current;
}

void CaseResolver::added(const QString& path) {
    const QFileInfo info(path);
    auto found = folders_.find(info.path());
    if (found == folders_.end() || found->names.contains(info.fileName()))
        return;
    found->names.insert(info.fileName());
    found->byLowerCase[info.fileName().toLower()].append(info.fileName());
}

void CaseResolver::removed(const QString& path) {
    const QFileInfo info(path);
    // A removed folder's own listing goes too, so a later folder of that name is read afresh.
    folders_.remove(path);
    auto found = folders_.find(info.path());
    if (found == folders_.end() || !found->names.remove(info.fileName()))
        return;
    const QString lower = info.fileName().toLower();
    QStringList& spellings = found->byLowerCase[lower];
    spellings.removeOne(info.fileName());
    if (spellings.isEmpty())
        found->byLowerCase.remove(lower);
}
