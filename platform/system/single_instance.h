#pragma once

#include <QString>

namespace sys {

// Decides which process of a program serves: the first to hold the lock file
// "<name>.lock" in the window folder. The lock is an flock, so it ends with the process
// even when the process crashes. The others find the serving process's window with
// findWindow and post to it.
class SingleInstance {
public:
    // Tries to take the lock at once; throws WindowError when the name is not valid or the
    // lock file cannot be opened.
    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process holds the lock and so is the one that serves.
    bool isPrimary() const { return primary_; }

    // Tries again, for a process that found no window although the lock was taken (the
    // serving process was just ending).
    bool tryAcquire();

private:
    int fd_ = -1;
    bool primary_ = false;
};

} // namespace sys
