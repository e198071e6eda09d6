/*
 * Finds files and folders when the case of names on disk differs from the case in the given path.
 * resolvePath walks the path one part at a time, using the exact name when it exists and otherwise
 * the first directory entry that matches without regard to case. The exists functions and
 * ensureFolder build on it. programFolder answers from a test override, then the running
 * application, then the link to the executable.
 */
#include "platform/system/paths.h"

#include "platform/system/error.h"
#include "platform/system/group_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace sys {
namespace {

QString& programFolderOverride() {
    static QString folder;
    return folder;
}

} // namespace

QString fromOutsidePath(const QString& text) {
    QString path = text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QString joinPath(const QString& folder, const QString& name) {
    QString tail = name;
    // Leading slashes are stripped from name, so it is always joined under folder and never taken
    // as absolute.
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    if (folder.isEmpty())
        return tail;
    if (tail.isEmpty())
        return folder;
    return folder.endsWith(QLatin1Char('/')) ? folder + tail : folder + QLatin1Char('/') + tail;
}

QString findInFolder(const QString& folder, const QString& name) {
    if (name.isEmpty())
        return QString();
    const QString exact = joinPath(folder, name);
    if (QFileInfo::exists(exact))
        return exact;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // Entries are sorted by name, so when several differ only in case, the first in that order is
    // used. The exact name was already tried above.
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return joinPath(folder, entry);
    return QString();
}

QString resolvePath(const QString& path) {
    const QString given = fromOutsidePath(path);
    // A path that exists is returned as given, so the walk only runs when the exact path is
    // missing.
    if (given.isEmpty() || QFileInfo::exists(given))
        return given;
    QString current = given.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    bool matching = true;
    for (const QString& part : given.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QString found;
        // After the first part that matches nothing, the remaining parts are joined as written,
        // since nothing can be found under a missing folder. '.' and '..' are joined as written
        // without ending the matching.
        if (matching && part != QLatin1String(".") && part != QLatin1String(".."))
            found = findInFolder(current, part);
        if (found.isEmpty()) {
            if (part != QLatin1String(".") && part != QLatin1String(".."))
                matching = false;
            found = joinPath(current, part);
        }
        current = found;
    }
    return current;
}

bool existsCaseInsensitive(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(resolvePath(path));
}

bool fileExistsCaseInsensitive(const QString& path) {
    return !path.isEmpty() && QFileInfo(resolvePath(path)).isFile();
}

bool folderExistsCaseInsensitive(const QString& path) {
    return !path.isEmpty() && QFileInfo(resolvePath(path)).isDir();
}

QString ensureFolder(const QString& parent, const QString& name) {
    const QString base = resolvePath(parent);
    const QString found = findInFolder(base, name);
    // A matching entry that is not a folder throws below, rather than leading to a second entry
    // that differs only in case.
    if (!found.isEmpty() && QFileInfo(found).isDir())
        return found;
    const QString folder = joinPath(base, name);
    if (!found.isEmpty() || !makeGroupFolders(folder))
        throw Error(
            QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(folder)));
    return folder;
}

QString programFolder() {
    if (!programFolderOverride().isEmpty())
        return programFolderOverride();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without a QCoreApplication, the executable's folder comes from the /proc/self/exe link.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
}

void setProgramFolderForTesting(const QString& folder) {
    QString f = folder;
    // Trailing slashes are removed but a lone '/' stays. An empty folder turns the override off.
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    programFolderOverride() = f;
}

} // namespace sys
