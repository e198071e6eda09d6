#include "backup/main/backup_lock_files.h"

#include "platform/system/error.h"
#include "platform/system/paths.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

sys::Error createError(const QString& path, int error) {
    return sys::Error(QStringLiteral("Cannot create file \"%1\". %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// A planted link must not turn the lock into a write somewhere else.
int openReplacing(const QString& path) {
    return ::open(QFile::encodeName(path).constData(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

} // namespace

BackupLockFiles::BackupLockFiles(const QString& folder)
    : mainPath_(sys::joinPath(folder, QString::fromLatin1(MainName))),
      messagePath_(sys::joinPath(folder, QString::fromLatin1(MessageName))) {
    const int fd = openReplacing(mainPath_);
    if (fd < 0)
        throw createError(mainPath_, errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd); // the file belongs to the copy that holds it: leave it
        if (error == EWOULDBLOCK)
            throw sys::Error(QStringLiteral("Cannot create file \"%1\". It is in use by another "
                                            "copy of the program.")
                                 .arg(mainPath_));
        throw createError(mainPath_, error);
    }
    fd_ = fd;

    const int message = openReplacing(messagePath_);
    const qsizetype size = static_cast<qsizetype>(std::strlen(Message));
    bool written = message >= 0 && ::write(message, Message, size) == size;
    const int error = errno;
    if (message >= 0 && ::close(message) != 0)
        written = false;
    messageMade_ = message >= 0;
    if (!written) {
        release();
        throw createError(messagePath_, error ? error : EIO);
    }
}

BackupLockFiles::~BackupLockFiles() {
    release();
}

void BackupLockFiles::release() {
    if (fd_ < 0)
        return;
    if (messageMade_)
        ::unlink(QFile::encodeName(messagePath_).constData());
    ::unlink(QFile::encodeName(mainPath_).constData());
    ::close(fd_);
    fd_ = -1;
    messageMade_ = false;
}
