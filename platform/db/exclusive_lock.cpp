/*
 * Takes an exclusive flock on a lock file, either blocking or polling until a deadline; held_
 * records success, and closing the descriptor releases the lock.
 */
#include "platform/db/exclusive_lock.h"

#include "platform/system/group_files.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace db {

ExclusiveLock::ExclusiveLock(const QString& path, int waitMs) {
    fd_ = sys::openGroupFile(path, O_RDWR | O_CLOEXEC);
    // If the file cannot be opened, held_ stays false and the destructor has nothing to close.
    if (fd_ < 0)
        return;
    if (waitMs < 0) {
        while (::flock(fd_, LOCK_EX) != 0)
            if (errno != EINTR)
                return;
        held_ = true;
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // Polls every 20 ms: waitMs 0 makes a single attempt, and any error other than a busy lock
        // or an interruption gives up at once.
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= end)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    held_ = true;
}

ExclusiveLock::~ExclusiveLock() {
    if (fd_ >= 0)
        ::close(fd_); // also releases the lock
}

} // namespace db
