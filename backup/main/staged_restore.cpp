#include "backup/main/staged_restore.h"

#include "backup/main/case_resolver.h"
#include "platform/archive/item_name.h"
#include "platform/system/error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

dev_t deviceOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(-1);
}

// A temporary folder beside target, on the same device so that files move by renaming;
// inside target when its parent cannot hold one.
std::unique_ptr<QTemporaryDir> makeBeside(const QString& target, const QString& purpose) {
    const QFileInfo info(target);
    const QString beside =
        info.absolutePath() + QStringLiteral("/.%1-%2-XXXXXX").arg(info.fileName(), purpose);
    auto folder = std::make_unique<QTemporaryDir>(beside);
    if (folder->isValid() && deviceOf(folder->path()) == deviceOf(target))
        return folder;
    folder = std::make_unique<QTemporaryDir>(target +
                                             QStringLiteral("/.vaultix-%1-XXXXXX").arg(purpose));
    if (!folder->isValid())
        throw sys::Error(
            QStringLiteral("Cannot create a temporary folder beside \"%1\".").arg(target));
    return folder;
}

bool isRealFolder(const QFileInfo& info) {
    return info.isDir() && !info.isSymLink();
}

} // namespace

StagedRestore::StagedRestore(const QString& target)
    : target_(QDir::cleanPath(QDir(target).absolutePath())),
      staging_(makeBeside(target_, QStringLiteral("restore"))),
      replaced_(makeBeside(target_, QStringLiteral("replaced"))) {}

StagedRestore::~StagedRestore() = default;

void StagedRestore::move(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw sys::Error(QStringLiteral("Cannot move \"%1\" to \"%2\". %3")
                             .arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
    journal_.push_back({from, to, false});
}

void StagedRestore::replace(const QString& staged, const QString& existing) {
    // The old file takes the staged one's place and goes with the staging folder.
    if (::renameat2(AT_FDCWD, QFile::encodeName(staged).constData(), AT_FDCWD,
                    QFile::encodeName(existing).constData(), RENAME_EXCHANGE) == 0) {
        journal_.push_back({staged, existing, true});
        return;
    }
    moveAside(existing);
    move(staged, existing);
}

void StagedRestore::moveAside(const QString& path) {
    move(path, replaced_->filePath(QString::number(++asideCount_)));
}

void StagedRestore::rollback() {
    for (auto move = journal_.rbegin(); move != journal_.rend(); ++move) {
        const QByteArray to = QFile::encodeName(move->to);
        const QByteArray from = QFile::encodeName(move->from);
        if (move->exchanged)
            ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE);
        else
            std::rename(to.constData(), from.constData());
    }
    journal_.clear();
    for (auto folder = createdFolders_.crbegin(); folder != createdFolders_.crend(); ++folder)
        QDir().rmdir(*folder);
    createdFolders_.clear();
}

void StagedRestore::commit(const QStringList& removeMasks, bool recurse) {
    try {
        CaseResolver names(target_);
        const QDir target(target_);
        for (const QString& mask : removeMasks) {
            const QFileInfoList entries = target.entryInfoList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo& entry : entries) {
                if (!zip::ItemName::matches(entry.fileName(), mask))
                    continue;
                if (isRealFolder(entry))
                    throw sys::Error(QStringLiteral("\"%1\" is a folder.").arg(entry.filePath()));
                moveAside(entry.filePath());
                names.removed(entry.filePath());
            }
        }

        // Folders come before what they hold.
        QStringList staged;
        QDirIterator walk(staging_->path(),
                          QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        while (walk.hasNext())
            staged << QDir(staging_->path()).relativeFilePath(walk.next());
        std::sort(staged.begin(), staged.end());

        QSet<QString> checkedFolders;
        QString movedFolder; // a whole staged folder that went in with one rename
        for (const QString& relative : staged) {
            if (!movedFolder.isEmpty() && relative.startsWith(movedFolder))
                continue;
            const QFileInfo source(staging_->filePath(relative));
            if (!recurse && source.isDir())
                continue;
            const QString destination = names.resolve(relative);
            // Nothing may be carried out of the folder by a link already in it.
            for (QString folder = QFileInfo(destination).path();
                 folder.size() > target_.size() && !checkedFolders.contains(folder);
                 folder = QFileInfo(folder).path()) {
                if (QFileInfo(folder).isSymLink())
                    throw sys::Error(QStringLiteral("\"%1\" is a link.").arg(folder));
                checkedFolders.insert(folder);
            }
            const QFileInfo existing(destination);
            if (source.isDir()) {
                if (isRealFolder(existing))
                    continue;
                if (existing.exists() || existing.isSymLink()) {
                    moveAside(destination);
                    names.removed(destination);
                }
                if (recurse) { // nothing of the target lies below: take the folder as it is
                    move(source.filePath(), destination);
                    names.added(destination);
                    movedFolder = relative + u'/';
                    continue;
                }
                if (!QDir().mkdir(destination))
                    throw sys::Error(QStringLiteral("Cannot create \"%1\".").arg(destination));
                createdFolders_ << destination;
                names.added(destination);
                continue;
            }
            if (isRealFolder(existing))
                throw sys::Error(QStringLiteral("\"%1\" is a folder.").arg(destination));
            if (existing.exists() || existing.isSymLink()) {
                replace(source.filePath(), destination); // the new file takes the same name
            } else {
                move(source.filePath(), destination);
                names.added(destination);
            }
        }
    } catch (...) {
        rollback();
        throw;
    }
    journal_.clear();
    createdFolders_.clear();
}
