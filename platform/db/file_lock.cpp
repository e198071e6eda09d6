/*
 * Keeps a process-wide map, guarded by gMutex, from a file's device and inode to one read-only
 * descriptor holding a shared flock. Each FileLock adds one to the entry's count, so different
 * paths to one file share a descriptor, and the last destructor closes it.
 */
#include "platform/db/file_lock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {
namespace {

struct Entry {
    int fd = -1;
    int count = 0;
};

std::mutex gMutex;
std::map<unsigned long long, Entry>& entries() {
    static std::map<unsigned long long, Entry> map;
    return map;
}

unsigned long long keyOf(const struct stat& st) {
    return (static_cast<unsigned long long>(st.st_dev) << 40) ^
           static_cast<unsigned long long>(st.st_ino);
}

} // namespace

FileLock::FileLock(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return;
    // The top bit makes every key non-zero, since a key_ of zero means no lock is held.
    const unsigned long long key = keyOf(st) | 1ull << 63;
    std::lock_guard guard(gMutex);
    Entry& e = entries()[key];
    if (e.count == 0) {
        e.fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (e.fd < 0) {
            // operator[] created the entry, so it is removed here to keep a failed open from
            // leaving a zero-count entry behind.
            entries().erase(key);
            return;
        }
        // Shared with every other reader; a writer's exclusive test fails while we hold it.
        while (::flock(e.fd, LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    ++e.count;
    key_ = key;
}

FileLock::~FileLock() {
    if (!key_)
        return;
    std::lock_guard guard(gMutex);
    auto it = entries().find(key_);
    // A key missing from the map is ignored; the descriptor is closed only when the count falls to
    // zero.
    if (it != entries().end() && --it->second.count == 0) {
        ::close(it->second.fd);
        entries().erase(it);
    }
}

} // namespace db
