#pragma once

#include <QString>

namespace db {

// An exclusive advisory lock (flock LOCK_EX) on a lock file of its own, held while the object
// lives, so that one process at a time does what several workstations must not do at once
// (making the shared data of a root folder, syncing a dictionary's accounts). The file is
// created when missing and never removed: removing it would let two holders lock two files.
// Never a table file: the process's shared in-use locks live there.
class ExclusiveLock {
public:
    // Waits at most waitMs for the lock (-1: as long as it takes); held() says whether it came.
    explicit ExclusiveLock(const QString& path, int waitMs = -1);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

} // namespace db
