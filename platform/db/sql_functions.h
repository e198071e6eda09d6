#pragma once

struct sqlite3;

namespace db {

// The functions of the practice SQL dialect that SQLite lacks or spells otherwise:
// now(), curdate(), Month, DayOfMonth, Year (of "yyyy-mm-dd..." texts), IsNull(x, y), and
// UPPER/LOWER over the whole code page rather than ASCII only.
void registerSqlFunctions(sqlite3* db);

} // namespace db
