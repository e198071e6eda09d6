#pragma once

#include <QString>

namespace db {

// A shared advisory lock (flock LOCK_SH) on a file the process has open, so that another
// program (the backup's in-use test) can see the file is in use. The lock lives on its own
// descriptor, one per file and process, counted: closing any descriptor of a file drops the
// process's POSIX locks on it, which SQLite relies on, so the descriptor must be opened
// before SQLite opens the file and closed only after every SQLite handle on it is closed.
// Holders therefore take a FileLock before opening the file with SQLite and destroy it after.
class FileLock {
public:
    explicit FileLock(const QString& path); // no lock when the file cannot be opened
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return key_ != 0; }

private:
    unsigned long long key_ = 0;
};

} // namespace db
