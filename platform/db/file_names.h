#pragma once

#include <QString>

namespace db {

// The path of an existing entry of folder named name: the exact name first, then a
// case-insensitive match in that folder. Empty when there is none.
QString resolveEntry(const QString& folder, const QString& name);
// An existing path, resolved component by component case-insensitively; empty when missing.
QString resolvePath(const QString& path);
// A table's file name with the ".adt" extension added when it has none.
QString tableFileName(const QString& tableName);

} // namespace db
