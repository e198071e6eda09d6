#include "backup/main/files_in_use.h"

#include "backup/main/backup_lock_files.h"
#include "backup/main/case_resolver.h"
#include "platform/archive/archive.h"
#include "platform/archive/item_name.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cerrno>
#include <dirent.h>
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

// The inodes locked on folder's device, from the kernel's list of locks: looking at each file
// costs a second on a large practice. False where that list may miss a lock: seen from a pid
// namespace other than the first (it leaves out the locks of processes outside it), on a file
// system of another computer (the locks other computers hold on a share are not in it), or
// with something else mounted below folder. (On btrfs the list names another device than a
// file's own.)
bool listLocks(const QByteArray& folder, QSet<quint64>& inodes) {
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
        for (const QByteArray& field : line.split(' '))
            if (field.startsWith(device)) {
                bool ok = false;
                inodes.insert(field.mid(device.size()).toULongLong(&ok));
                if (!ok)
                    return false;
            }
    return true;
}

// A folder's entries: their inodes by name, and (once asked) their names in lower case.
struct Listing {
    QHash<QByteArray, quint64> inodes;
    QSet<QString> lowered;

    bool hasSpelling(const QString& name) {
        if (lowered.isEmpty())
            for (auto entry = inodes.keyBegin(); entry != inodes.keyEnd(); ++entry)
                lowered.insert(QFile::decodeName(*entry).toLower());
        return lowered.contains(name.toLower());
    }
};

Listing list(const QByteArray& folder) {
    Listing listing;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir))
            listing.inodes.insert(QByteArray(entry->d_name), entry->d_ino);
        ::closedir(dir);
    }
    return listing;
}

} // namespace

bool IsFileInUse(const QString& path) {
    return inUseAt(QFile::encodeName(path));
}

bool FindFilesInUse(const QString& archivePath, const QString& folder, QString& inUse) {
    inUse.clear();
    const zip::Archive archive(archivePath);
    const QByteArray real = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
    QSet<quint64> locked;
    const bool listed = !real.isEmpty() && listLocks(real, locked);
    if (listed && locked.isEmpty())
        return true;                  // not a lock on the drive
    QHash<QString, Listing> listings; // of the items' folders
    CaseResolver names(folder);
    bool none = true;
    for (const zip::Item& item : archive.items()) {
        if (item.directory || item.link || zip::ItemName::isUnsafe(item.name) ||
            BackupLockFiles::isLockFile(item.name))
            continue; // never looked for outside the folder; extraction refuses such names
        if (listed && item.rawName.isEmpty()) {
            // A file has no lock unless its inode has one; a name no file has in any letter
            // case is no file. Other spellings are looked at below.
            const qsizetype slash = item.name.lastIndexOf(u'/');
            const QString parent = slash < 0 ? QString() : item.name.left(slash);
            auto entries = listings.find(parent);
            if (entries == listings.end())
                entries = listings.insert(
                    parent,
                    list(QFile::encodeName(parent.isEmpty() ? folder : names.resolve(parent))));
            const QString name = item.name.mid(slash + 1);
            const auto inode = entries->inodes.constFind(QFile::encodeName(name));
            if (inode != entries->inodes.constEnd() ? !locked.contains(*inode)
                                                    : !entries->hasSpelling(name))
                continue;
        }
        // A name that is not UTF-8 is looked for by its bytes.
        if (item.rawName.isEmpty() ? IsFileInUse(names.resolve(item.name))
                                   : inUseAt(QFile::encodeName(folder) + '/' + item.rawName)) {
            none = false;
            inUse += item.name + QStringLiteral("\n\r");
        }
    }
    return none;
}
