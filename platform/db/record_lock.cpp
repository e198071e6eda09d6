/*
 * Locks one byte of the table's lock file, the byte at the row id, for as long as this object's
 * descriptor stays open.
 */
#include "platform/db/record_lock.h"

#include "platform/db/error.h"
#include "platform/system/group_files.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace db {

RecordLock::RecordLock(const QString& tablePath, qint64 rowId) {
    fd_ = sys::openGroupFile(tablePath + QStringLiteral(".lck"), O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        return;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(rowId);
    lock.l_len = 1;
    int rc;
    // Retries when a signal interrupts the call.
    while ((rc = ::fcntl(fd_, F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
    }
    if (rc == 0)
        return;
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    // Only a conflicting holder raises an error; other failures leave the row unlocked without
    // one.
    if (error == EAGAIN || error == EACCES)
        throwRecordLocked(QFileInfo(tablePath).completeBaseName().toUpper());
}

RecordLock::~RecordLock() {
    if (fd_ >= 0)
        ::close(fd_); // drops the lock
}

} // namespace db
