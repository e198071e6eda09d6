/*
 * existingPath returns the path resolved and cleaned only when it is non-blank and exists
 * case-insensitively; tableFileName trims a name and adds '.adt' when it has no suffix.
 */
#include "platform/db/file_names.h"

#include "platform/system/paths.h"

#include <QDir>
#include <QFileInfo>

namespace db {

QString existingPath(const QString& path) {
    const QString p = sys::fromOutsidePath(path);
    if (p.trimmed().isEmpty() || !sys::existsCaseInsensitive(p))
        return {};
    return QDir::cleanPath(sys::resolvePath(p));
}

QString tableFileName(const QString& tableName) {
    QString name = tableName.trimmed();
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1String(".adt");
    return name;
}

} // namespace db
