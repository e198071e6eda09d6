#include "backup/main/files_in_use.h"

#include "backup/main/backup_lock_files.h"
#include "backup/main/case_resolver.h"
#include "platform/archive/archive.h"
#include "platform/archive/item_name.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

bool inUseAt(const QByteArray& path) {
    const int fd =
        ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    bool inUse = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // drops the probe's own lock
    return inUse;
}

// Whether no file in folder can be locked, as the kernel's list of locks tells at once (looking
// at each file costs a second on a large practice). Only where that list is complete: seen from
// the first pid namespace (a child's leaves out the locks of processes outside it), on a file
// system of this machine (the locks other computers hold on a network share are not in it),
// with nothing else mounted below folder.
bool noLockNear(const QByteArray& folder) {
    constexpr ino_t FirstPidNamespace = 0xEFFFFFFCu;
    struct stat own {};
    if (::stat("/proc/self/ns/pid", &own) != 0 || own.st_ino != FirstPidNamespace)
        return false;
    struct statfs system {};
    struct stat info {};
    if (::statfs(folder.constData(), &system) != 0 || ::stat(folder.constData(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(system.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // f2fs
        break;
    default:
        return false;
    }
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    QByteArray below = folder; // as mountinfo writes it
    below.replace('\\', "\\134").replace(' ', "\\040").replace('\t', "\\011");
    below.replace('\n', "\\012").append('/');
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields[4].startsWith(below))
            return false;
    }
    // A line such as "1: FLOCK  ADVISORY  WRITE 4321 fe:00:1234567 0 EOF".
    const QByteArray device =
        QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') + ':' +
        QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') + ':';
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains(' ' + device))
            return false;
    return true;
}

} // namespace

bool IsFileInUse(const QString& path) {
    return inUseAt(QFile::encodeName(path));
}

bool FindFilesInUse(const QString& archivePath, const QString& folder, QString& inUse) {
    inUse.clear();
    const zip::Archive archive(archivePath);
    const QByteArray real = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
    if (!real.isEmpty() && noLockNear(real))
        return true;
    CaseResolver names(folder);
    bool none = true;
    for (const zip::Item& item : archive.items()) {
        if (item.directory || item.link || zip::ItemName::isUnsafe(item.name) ||
            BackupLockFiles::isLockFile(item.name))
            continue; // never looked for outside the folder; extraction refuses such names
        // A name that is not UTF-8 is looked for by its bytes.
        if (item.rawName.isEmpty() ? IsFileInUse(names.resolve(item.name))
                                   : inUseAt(QFile::encodeName(folder) + '/' + item.rawName)) {
            none = false;
            inUse += item.name + QStringLiteral("\n\r");
        }
    }
    return none;
}
