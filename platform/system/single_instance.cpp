/*
 * Decides which process serves by a non-blocking exclusive flock on a per-name lock file in the
 * window folder. The descriptor stays open for the object's life, so closing it in the destructor
 * releases the lock.
 */
#include "platform/system/single_instance.h"

#include "platform/system/window_directory.h"
#include "platform/system/window_wire.h"

#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sys {

SingleInstance::SingleInstance(const QString& name) {
    wire::checkName(name);
    const QString path = windowFolder() + QLatin1Char('/') + name + QStringLiteral(".lock");
    // Close-on-exec: a program started from here must not keep the lock alive.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw WindowError("Cannot open the instance lock " + path);
    tryAcquire();
}

SingleInstance::~SingleInstance() {
    ::close(fd_);
}

bool SingleInstance::tryAcquire() {
    // LOCK_NB makes a held lock fail at once instead of waiting; once this process holds the lock,
    // no further attempt is made.
    if (!primary_)
        primary_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return primary_;
}

} // namespace sys
