#pragma once

#include <QString>

namespace db {

// An existing file or folder found case-insensitively (through the program's one resolver);
// empty when there is none. '\' and '/' both separate.
QString existingPath(const QString& path);
// A table's file name with the ".adt" extension added when it has none.
QString tableFileName(const QString& tableName);

} // namespace db
