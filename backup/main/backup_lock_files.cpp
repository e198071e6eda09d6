#include "backup/main/backup_lock_files.h"

#include "platform/system/error.h"
#include "platform/system/group_files.h"
#include "platform/system/paths.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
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
                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, sys::GroupFileMode);
}

// A program ended by a signal (a scheduler stopping a run, the session ending) takes its lock
// files with it too. The handler only unlinks what was set up before it was armed.
char signalMain[PATH_MAX];
char signalMessage[PATH_MAX];
volatile std::sig_atomic_t signalArmed = 0;

extern "C" void removeOnSignal(int signal) {
    if (signalArmed) {
        ::unlink(signalMessage);
        ::unlink(signalMain);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void armSignals(const QString& main, const QString& message) {
    const QByteArray mainName = QFile::encodeName(main);
    const QByteArray messageName = QFile::encodeName(message);
    if (mainName.size() >= PATH_MAX || messageName.size() >= PATH_MAX)
        return;
    std::memcpy(signalMain, mainName.constData(), size_t(mainName.size()) + 1);
    std::memcpy(signalMessage, messageName.constData(), size_t(messageName.size()) + 1);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, removeOnSignal);
    signalArmed = 1;
}

// Holds the stopping signals back while the files are made, so that one arriving in between
// is handled only once the handler knows what to remove.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

} // namespace

bool BackupLockFiles::isLockFile(const QString& itemName) {
    const QString name = itemName.section(u'/', -1);
    return name.compare(QLatin1String(MainName), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String(MessageName), Qt::CaseInsensitive) == 0;
}

BackupLockFiles::BackupLockFiles(const QString& folder)
    : mainPath_(sys::joinPath(folder, QString::fromLatin1(MainName))),
      messagePath_(sys::joinPath(folder, QString::fromLatin1(MessageName))) {
    const StopSignalsHeld held;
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
    armSignals(mainPath_, messagePath_);
}

BackupLockFiles::~BackupLockFiles() {
    release();
}

void BackupLockFiles::release() {
    if (fd_ < 0)
        return;
    signalArmed = 0;
    if (messageMade_)
        ::unlink(QFile::encodeName(messagePath_).constData());
    ::unlink(QFile::encodeName(mainPath_).constData());
    ::close(fd_);
    fd_ = -1;
    messageMade_ = false;
}
