/*
 * Makes folders and files with the group-shared modes declared in the header, working around the
 * umask and keeping the setgid bit that folders hand down. keepFilesInGroup sets the umask for
 * everything else the process creates. The other functions fix modes after creation, because open
 * and mkdir still apply the umask to the mode they are given.
 */
#include "platform/system/group_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

void keepFilesInGroup() {
    ::umask(007);
}

bool makeGroupFolders(const QString& path) {
    // The path is made absolute and cleaned, so the recursion on info.path() climbs to the root
    // and stops there.
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink() || info.isRoot() || !makeGroupFolders(info.path()))
        return false;
    const QByteArray name = QFile::encodeName(info.filePath());
    if (::mkdir(name.constData(), 0770) != 0)
        return errno == EEXIST && QFileInfo(info.filePath()).isDir();
    // Under a setgid folder the new one has its mode already; a chmod by a user outside the
    // folder's group would drop the inherited setgid bit.
    struct stat status {};
    if (::stat(name.constData(), &status) == 0 && (status.st_mode & 07777) != GroupFolderMode)
        ::chmod(name.constData(), GroupFolderMode);
    return true;
}

void setFolderMode(const QByteArray& nativePath, mode_t mode) {
    struct stat status {};
    // kept is S_ISGID when the folder has it now, else 0. If stat fails, no setgid bit is added.
    const mode_t kept = ::stat(nativePath.constData(), &status) == 0 ? status.st_mode & S_ISGID : 0;
    ::chmod(nativePath.constData(), mode | kept);
}

bool openGroupSaveFile(QSaveFile& file) {
    const bool replaces = QFileInfo::exists(file.fileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile makes a new file 0666 less the umask.
    if (!replaces)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                            QFile::WriteGroup);
    return true;
}

void setGroupFileMode(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && (status.st_mode & 07777) != GroupFileMode)
        ::fchmod(fd, GroupFileMode);
}

bool createGroupFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, GroupFileMode);
    if (fd < 0)
        return false;
    setGroupFileMode(fd);
    ::close(fd);
    return true;
}

int openGroupFile(const QString& path, int flags) {
    const QByteArray name = QFile::encodeName(path);
    for (;;) {
        // O_EXCL separates the open that creates the file, which must fix its mode, from an open
        // of an existing file, whose mode is left alone.
        int fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, GroupFileMode);
        if (fd >= 0) {
            setGroupFileMode(fd);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        fd = ::open(name.constData(), flags & ~(O_CREAT | O_EXCL));
        if (fd >= 0 || errno != ENOENT) // removed between the two: make it again
            return fd;
    }
}

} // namespace sys
