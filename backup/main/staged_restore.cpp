#include "backup/main/staged_restore.h"

#include "platform/archive/item_name.h"
#include "platform/system/error.h"
#include "platform/system/group_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The staging folder holds the lock its owner keeps, the journal of a commit, the new files
// and the originals they replace.
const QByteArray LockName = "/lock";
const QByteArray JournalName = "/journal";
const QByteArray NewName = "/new";
const QByteArray OldName = "/old";
const QByteArray JournalHeader = "vaultix-journal 1";

std::function<void(int)>& stepHook() {
    static std::function<void(int)> hook;
    return hook;
}

void step(int number) {
    if (stepHook())
        stepHook()(number);
}

QString shown(const QByteArray& path) {
    return QFile::decodeName(path);
}

sys::Error systemError(const QString& text, int error) {
    return sys::Error(text + u' ' + QString::fromLocal8Bit(std::strerror(error)));
}

bool status(const QByteArray& path, struct stat& info) {
    return ::lstat(path.constData(), &info) == 0;
}

bool exists(const QByteArray& path) {
    struct stat info {};
    return status(path, info);
}

bool isRealFolder(const QByteArray& path) {
    struct stat info {};
    return status(path, info) && S_ISDIR(info.st_mode);
}

// The names in folder, sorted by their bytes (so folders come before what they hold); the
// real folders among them go to folders.
std::vector<QByteArray> listNames(const QByteArray& folder, QSet<QByteArray>* folders = nullptr) {
    std::vector<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        throw systemError(QStringLiteral("Cannot read the folder \"%1\".").arg(shown(folder)),
                          errno);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        names.push_back(name);
        if (folders && (entry->d_type == DT_DIR ||
                        (entry->d_type == DT_UNKNOWN && isRealFolder(folder + '/' + name))))
            folders->insert(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A rename that never replaces what a moment earlier was not there.
bool moveTo(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) // file systems without the flag
        return false;
    if (exists(to)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.constData(), to.constData()) == 0;
}

void syncPath(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QByteArray parentOf(const QByteArray& path) {
    return path.left(std::max<qsizetype>(path.lastIndexOf('/'), 1));
}

// Removes name in the folder parent and, when it is a folder, what it holds: by the folders'
// handles and the types their listings give, with no status call for each of thousands of files.
void removeAt(int parent, const char* name) {
    if (::unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (DIR* dir = ::fdopendir(fd)) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (entry->d_type == DT_DIR)
                removeAt(fd, entry->d_name);
            else if (::unlinkat(fd, entry->d_name, 0) != 0 && errno == EISDIR)
                removeAt(fd, entry->d_name);
        }
        ::closedir(dir); // closes fd
    } else {
        ::close(fd);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

int openUp(const char* path, const struct stat* info, int type, FTW*) {
    if (type == FTW_D && (info->st_mode & 0700) != 0700)
        ::chmod(path, (info->st_mode & 07777) | 0700);
    return 0;
}

uid_t givenOwner = 0;
gid_t givenGroup = 0;

int giveEntry(const char* path, const struct stat* info, int, FTW*) {
    if (info->st_uid != givenOwner || info->st_gid != givenGroup) // a change costs a write
        ::lchown(path, givenOwner, givenGroup);
    return 0;
}

void giveTree(const QByteArray& path, uid_t owner, gid_t group) {
    givenOwner = owner;
    givenGroup = group;
    ::nftw(path.constData(), giveEntry, 16, FTW_PHYS);
}

// Removes a staging folder, folders without write permission that came from an archive
// included (opened up when a first pass leaves them).
void removeTree(const QByteArray& path) {
    removeAt(AT_FDCWD, path.constData());
    if (!exists(path))
        return;
    ::nftw(path.constData(), openUp, 16, FTW_PHYS);
    removeAt(AT_FDCWD, path.constData());
}

// The folder itself when a link leads to it (a practice on a drive of its own): the staging
// folder must lie beside the files it replaces, on their drive.
QByteArray realFolder(const QString& target) {
    const QString real = QFileInfo(target).canonicalFilePath();
    return QFile::encodeName(real.isEmpty() ? QDir::cleanPath(QDir(target).absolutePath()) : real);
}

// Swaps two files in one step; false, with errno, when it cannot.
bool exchange(const QByteArray& one, const QByteArray& other) {
    return ::renameat2(AT_FDCWD, one.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE) ==
           0;
}

// Whether the file system of folder swaps files in one step (not every one can).
bool exchangeWorks(const QByteArray& folder) {
    const QByteArray one = folder + "/swap-1";
    const QByteArray other = folder + "/swap-2";
    bool works = false;
    for (const QByteArray& path : {one, other}) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    struct stat before {};
    struct stat after {};
    if (status(one, before) && exchange(one, other) && status(other, after))
        works = before.st_ino == after.st_ino;
    ::unlink(one.constData());
    ::unlink(other.constData());
    return works;
}

using Move = StagedRestore::Move;

// Whether the staged folder can take the place of the existing one whole, in one swap instead
// of one a file: every entry of the existing folder has one of the same name and kind in the
// staged folder (and so on in its folders), and nothing of the existing folders themselves
// would go with them: they have the owner the staged ones get, no extended attributes (access
// lists), no mount below them, and the staged folders may be moved.
bool replacedWhole(const QByteArray& staged, const QByteArray& existing, const struct stat& owner,
                   dev_t device) {
    struct stat info {};
    struct stat stagedInfo {};
    if (!status(existing, info) || !status(staged, stagedInfo) || info.st_dev != device ||
        info.st_uid != owner.st_uid || info.st_gid != owner.st_gid ||
        ::llistxattr(existing.constData(), nullptr, 0) != 0 ||
        (::geteuid() != 0 && !(stagedInfo.st_mode & info.st_mode & S_IWUSR)))
        return false;
    QSet<QByteArray> stagedFolders;
    QSet<QByteArray> existingFolders;
    const std::vector<QByteArray> stagedNames = listNames(staged, &stagedFolders);
    const QSet<QByteArray> names(stagedNames.begin(), stagedNames.end());
    for (const QByteArray& name : listNames(existing, &existingFolders)) {
        if (!names.contains(name) || stagedFolders.contains(name) != existingFolders.contains(name))
            return false;
        if (existingFolders.contains(name) &&
            !replacedWhole(staged + '/' + name, existing + '/' + name, owner, device))
            return false;
    }
    return true;
}

struct Journal {
    QByteArray target;
    std::vector<Move> moves;
};

// A swap of a staged file with the file of the same path in the target is written as that
// path alone: the journal is synced before the first move, and shorter is sooner.
QByteArray journalText(const QByteArray& staging, const QByteArray& target,
                       const std::vector<Move>& moves) {
    QByteArray text = JournalHeader + "\ntarget " + target.toHex() + '\n';
    text.reserve(text.size() + qsizetype(moves.size()) * 100);
    const QByteArray fromPrefix = staging + NewName + '/';
    const QByteArray toPrefix = target + '/';
    for (const Move& move : moves) {
        const QByteArrayView path =
            QByteArrayView(move.from).sliced(std::min(fromPrefix.size(), move.from.size()));
        if (move.inode && move.from.startsWith(fromPrefix) && move.to.startsWith(toPrefix) &&
            QByteArrayView(move.to).sliced(toPrefix.size()) == path) {
            text += "swap-same " + path.toByteArray().toHex() + ' ' +
                    QByteArray::number(move.inode) + '\n';
            continue;
        }
        text += move.inode ? "swap " : "move ";
        text += move.from.toHex() + ' ' + move.to.toHex();
        if (move.inode)
            text += ' ' + QByteArray::number(move.inode);
        text += '\n';
    }
    return text + "end\n";
}

// False when there is no journal or it was not written to its end (then nothing was moved).
bool readJournal(const QByteArray& staging, Journal& journal) {
    const QByteArray path = staging + JournalName;
    QFile file(QFile::decodeName(path));
    if (!exists(path) || !file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 3 || lines[0] != JournalHeader || !lines[1].startsWith("target ") ||
        !lines.contains("end"))
        return false;
    journal.target = QByteArray::fromHex(lines[1].mid(7));
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "move")
            journal.moves.push_back({QByteArray::fromHex(parts[1]), QByteArray::fromHex(parts[2])});
        else if (parts.size() == 4 && parts[0] == "swap")
            journal.moves.push_back({QByteArray::fromHex(parts[1]), QByteArray::fromHex(parts[2]),
                                     parts[3].toULongLong()});
        else if (parts.size() == 3 && parts[0] == "swap-same") {
            const QByteArray same = QByteArray::fromHex(parts[1]);
            journal.moves.push_back({staging + NewName + '/' + same, journal.target + '/' + same,
                                     parts[2].toULongLong()});
        }
    }
    return true;
}

// Whether a move of the journal took place: an original went aside when its place in the
// staging folder is taken; a new file went in when it left the staging folder, or, swapped
// with the original, when its inode is in the original's place.
bool moved(const Move& move, const QByteArray& staging) {
    if (move.inode) {
        struct stat info {};
        return status(move.to, info) && info.st_ino == move.inode;
    }
    return move.to.startsWith(staging + OldName + '/') ? exists(move.to) : !exists(move.from);
}

bool make(const Move& move) {
    return move.inode ? exchange(move.from, move.to) : moveTo(move.from, move.to);
}

void undo(const std::vector<Move>& moves, const QByteArray& staging) {
    for (auto move = moves.rbegin(); move != moves.rend(); ++move)
        if (moved(*move, staging) &&
            !(move->inode ? exchange(move->to, move->from) : moveTo(move->to, move->from))) {
            const int error = errno;
            throw systemError(QStringLiteral("Cannot move \"%1\" back to \"%2\".")
                                  .arg(shown(move->to), shown(move->from)),
                              error);
        }
}

// Brings an interrupted commit to its end, or undoes it when a move cannot be made.
void finish(const QByteArray& staging, const Journal& journal) {
    bool complete = true;
    for (const Move& move : journal.moves)
        if (!moved(move, staging) && !make(move)) {
            complete = false;
            break;
        }
    if (!complete)
        undo(journal.moves, staging);
    syncPath(journal.target);
}

} // namespace

void StagedRestore::setStepHook(std::function<void(int)> hook) {
    stepHook() = std::move(hook);
}

StagedRestore::StagedRestore(const QString& target) : target_(realFolder(target)) {
    // Beside the target, never in it: a backup of the target must not take a copy of it, and
    // the new files must reach the target by renaming.
    QByteArray pattern = parentOf(target_) + '/' + StagingPrefix + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw systemError(QStringLiteral("A restore needs room beside \"%1\": cannot create a "
                                         "folder in \"%2\".")
                              .arg(shown(target_), shown(parentOf(target_))),
                          errno);
    staging_ = pattern;
    // Restored files take the group of a shared target, as files made in it do.
    struct stat shared {};
    if (::stat(target_.constData(), &shared) == 0 && (shared.st_mode & S_ISGID) &&
        ::chown(staging_.constData(), uid_t(-1), shared.st_gid) == 0)
        ::chmod(staging_.constData(), 02700);
    lock_ =
        ::open((staging_ + LockName).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const bool held = lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) == 0;
    struct stat staged {};
    struct stat targetStatus {};
    const bool sameDevice = status(staging_, staged) && status(target_, targetStatus) &&
                            staged.st_dev == targetStatus.st_dev;
    if (!held || ::mkdir((staging_ + NewName).constData(), 0700) != 0 ||
        ::mkdir((staging_ + OldName).constData(), 0700) != 0 || (!sameDevice && exists(target_))) {
        const int error = held && !sameDevice && exists(target_) ? EXDEV : errno;
        if (held)
            removeTree(staging_);
        if (lock_ >= 0)
            ::close(lock_);
        lock_ = -1;
        throw systemError(
            QStringLiteral("A restore needs room beside \"%1\" on the same drive.").arg(target),
            error);
    }
}

StagedRestore::~StagedRestore() {
    if (lock_ < 0)
        return;
    // A journal left behind belongs to a commit that could not be undone: the next start
    // takes it up.
    if (!exists(staging_ + JournalName))
        removeTree(staging_);
    ::close(lock_);
}

QString StagedRestore::stagingFolder() const {
    return QFile::decodeName(staging_ + NewName);
}

void StagedRestore::moveAside(const QByteArray& path) {
    moves_.push_back({path, staging_ + OldName + '/' + QByteArray::number(++asideCount_)});
}

void StagedRestore::planFolder(const QByteArray& staged, const QByteArray& target, bool recurse) {
    QSet<QByteArray> stagedFolders;
    const std::vector<QByteArray> names = listNames(staged, &stagedFolders);
    QSet<QByteArray> stagedNames(names.begin(), names.end());
    QHash<QString, int> stagedSpellings; // staged names per letter-case-free form, when needed
    QSet<QByteArray> asideHere;
    for (const Move& move : moves_)
        if (parentOf(move.from) == target)
            asideHere.insert(move.from.mid(target.size() + 1));
    std::vector<QByteArray> existing;
    QSet<QByteArray> existingFolders;
    if (isRealFolder(target))
        for (const QByteArray& name : listNames(target, &existingFolders))
            if (!asideHere.contains(name))
                existing.push_back(name);
    const QSet<QByteArray> existingNames(existing.begin(), existing.end());

    for (const QByteArray& name : names) {
        const QByteArray source = staged + '/' + name;
        const bool folder = stagedFolders.contains(name);
        if (folder && !recurse)
            continue;
        // The existing entry this one takes the place of: the same name, else the only one
        // that differs in letter case alone, when no other staged name could mean it.
        QByteArray match;
        if (existingNames.contains(name)) {
            match = name;
        } else {
            if (stagedSpellings.isEmpty())
                for (const QByteArray& each : names)
                    ++stagedSpellings[QString::fromUtf8(each).toCaseFolded()];
            const QString folded = QString::fromUtf8(name).toCaseFolded();
            if (stagedSpellings.value(folded) == 1) {
                std::vector<QByteArray> candidates;
                for (const QByteArray& other : existing)
                    if (!stagedNames.contains(other) &&
                        QString::fromUtf8(other).toCaseFolded() == folded)
                        candidates.push_back(other);
                if (candidates.size() == 1)
                    match = candidates.front();
            }
        }
        const QByteArray matched = target + '/' + match;
        if (folder) {
            struct stat info {};
            struct stat parent {};
            if (exchange_ && match == name && existingFolders.contains(match) &&
                status(source, info) && status(target, parent) &&
                replacedWhole(source, matched, ::geteuid() == 0 ? parent : info, parent.st_dev)) {
                moves_.push_back({source, matched, quint64(info.st_ino)});
                continue;
            }
            if (!match.isEmpty() && existingFolders.contains(match)) {
                planFolder(source, matched, recurse); // the folder stays, its contents merge
                struct stat info {};
                if (status(source, info))
                    folderModes_.emplace_back(matched, info.st_mode & 0777);
                continue;
            }
            if (!match.isEmpty())
                moveAside(matched);
            moves_.push_back({source, target + '/' + name});
            continue;
        }
        if (!match.isEmpty()) {
            struct stat info {};
            if (existingFolders.contains(match)) {
                if (match == name)
                    throw sys::Error(QStringLiteral("\"%1\" is a folder.").arg(shown(matched)));
            } else if (match == name && exchange_ && status(source, info)) {
                // One step instead of two: the original takes the new file's place.
                moves_.push_back({source, matched, quint64(info.st_ino)});
                continue;
            } else {
                moveAside(matched);
            }
        }
        moves_.push_back({source, target + '/' + name});
    }
}

void StagedRestore::plan(const QStringList& removeMasks, bool recurse) {
    moves_.clear();
    folderModes_.clear();
    asideCount_ = 0;
    const std::vector<QByteArray> names = listNames(target_);
    for (const QString& mask : removeMasks)
        for (const QByteArray& name : names) {
            const QByteArray path = target_ + '/' + name;
            if (!zip::ItemName::matches(QString::fromUtf8(name), mask) ||
                std::any_of(moves_.begin(), moves_.end(),
                            [&](const Move& move) { return move.from == path; }))
                continue;
            if (isRealFolder(path))
                throw sys::Error(QStringLiteral("\"%1\" is a folder.").arg(shown(path)));
            moveAside(path);
        }
    planFolder(staging_ + NewName, target_, recurse);
}

void StagedRestore::writeJournal() {
    const QByteArray text = journalText(staging_, target_, moves_);
    const QByteArray temporary = staging_ + JournalName + ".tmp";
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool written = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size() &&
                   ::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    if (!written || std::rename(temporary.constData(), (staging_ + JournalName).constData()) != 0)
        throw systemError(QStringLiteral("Cannot write the restore journal \"%1\".")
                              .arg(shown(staging_ + JournalName)),
                          error);
    syncPath(staging_);
}

void StagedRestore::commit(const QStringList& removeMasks, bool recurse) {
    exchange_ = exchangeWorks(staging_);
    plan(removeMasks, recurse);
    // Run by root, the new files belong to whoever owns the folder they go into, so that the
    // practice's users can still write them.
    if (::geteuid() == 0) {
        QByteArray parent; // of the move before, whose owner is still in folder
        struct stat folder {};
        bool known = false;
        for (const Move& move : moves_) {
            if (!move.from.startsWith(staging_ + NewName + '/'))
                continue;
            if (parentOf(move.to) != parent) {
                parent = parentOf(move.to);
                known = ::stat(parent.constData(), &folder) == 0;
            }
            if (known)
                giveTree(move.from, folder.st_uid, folder.st_gid);
        }
    }
    writeJournal();
    try {
        step(0);
        for (size_t done = 0; done < moves_.size(); ++done) {
            const Move& move = moves_[done];
            if (!make(move)) {
                const int error = errno;
                throw systemError(QStringLiteral("Cannot move \"%1\" to \"%2\".")
                                      .arg(shown(move.from), shown(move.to)),
                                  error);
            }
            step(int(done) + 1);
        }
    } catch (...) {
        undo(moves_, staging_); // when this throws, the journal stays for the next start
        ::unlink((staging_ + JournalName).constData());
        throw;
    }
    QSet<QByteArray> folders;
    for (const Move& move : moves_)
        folders << parentOf(move.from) << parentOf(move.to);
    for (const QByteArray& folder : folders)
        syncPath(folder);
    ::unlink((staging_ + JournalName).constData());
    syncPath(staging_);
    for (const auto& [folder, mode] : folderModes_)
        sys::setFolderMode(folder, mode);
}

void StagedRestore::Recover(const QString& target) {
    const QByteArray parent = parentOf(realFolder(target));
    std::vector<QByteArray> names;
    try {
        names = listNames(parent);
    } catch (const sys::Error&) {
        return; // nothing can lie in a folder that cannot be read
    }
    QStringList failures;
    for (const QByteArray& name : names) {
        const QByteArray staging = parent + '/' + name;
        if (!name.startsWith(StagingPrefix) || !isRealFolder(staging))
            continue;
        const int lock = ::open((staging + LockName).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0)
            continue;
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) { // a running restore holds it
            ::close(lock);
            continue;
        }
        try {
            Journal journal;
            if (readJournal(staging, journal))
                finish(staging, journal);
            removeTree(staging);
        } catch (const sys::Error& error) {
            failures << error.message();
        }
        ::close(lock);
    }
    if (!failures.isEmpty())
        throw sys::Error(QStringLiteral("An interrupted restore could not be completed or "
                                        "undone:\n") +
                         failures.join(u'\n'));
}
