#pragma once

#include "platform/db/table_store.h"

#include <QString>

namespace db {

// The engine's record lock: one row of a table file locked for the length of an edit, against
// every other holder, in this process or another. It is a lock on a byte of a lock file beside
// the table ("name.adt.lck", byte = the row's id), bound to this object's own descriptor (an
// open-file-description lock), so the kernel drops it when the object goes or its process
// ends; the table file itself is left alone (SQLite's locks live there).
class RecordLock : public RowLock {
public:
    // Throws LockError RecordLocked when another holder has the row. Without a lock file (a
    // read-only folder) no lock is taken: nothing can be written there either.
    RecordLock(const QString& tablePath, qint64 rowId);
    ~RecordLock() override;
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace db
