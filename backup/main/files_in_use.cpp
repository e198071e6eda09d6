#include "backup/main/files_in_use.h"

#include "backup/main/backup_lock_files.h"
#include "backup/main/case_resolver.h"
#include "platform/archive/archive.h"
#include "platform/archive/item_name.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

} // namespace

bool IsFileInUse(const QString& path) {
    return inUseAt(QFile::encodeName(path));
}

bool FindFilesInUse(const QString& archivePath, const QString& folder, QString& inUse) {
    inUse.clear();
    const zip::Archive archive(archivePath);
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
