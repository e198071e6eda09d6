#include "platform/db/file_names.h"

#include <QDir>
#include <QFileInfo>

namespace db {

QString resolveEntry(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(name)))
        return dir.filePath(name);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return {};
}

QString resolvePath(const QString& path) {
    QString p = QDir::fromNativeSeparators(path);
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty())
        return {};
    if (QFileInfo::exists(p))
        return QDir::cleanPath(p);
    const QStringList parts = QDir::cleanPath(p).split(QLatin1Char('/'));
    QString current = p.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral(".");
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        const QString next = resolveEntry(current, part);
        if (next.isEmpty())
            return {};
        current = next;
    }
    return QDir::cleanPath(current);
}

QString tableFileName(const QString& tableName) {
    QString name = tableName.trimmed();
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1String(".adt");
    return name;
}

} // namespace db
