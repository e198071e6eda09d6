/*
 * Detects extraction collisions in two passes. add keys each item by its relative path with empty
 * and "." parts dropped, and records which keys are files and which are folders. verify, after
 * extraction, compares the device and inode of each added file to catch paths the file system
 * merges. Items are kept by pointer, so they must outlive this object.
 */
#include "platform/archive/extract_targets.h"

#include "platform/archive/zip_error.h"

#include <QList>
#include <sys/stat.h>

namespace zip {

namespace {

// The name and the place in the archive: two names may read the same.
QString shown(const Item& item) {
    // Entries are numbered from 1 and folders get a trailing slash.
    return QStringLiteral("\"%1\" (entry %2)")
        .arg(item.directory ? item.name + u'/' : item.name)
        .arg(item.index + 1);
}

[[noreturn]] void sameFile(const Item& first, const Item& second) {
    throw Error(ErrorCode::NameClash, QStringLiteral("The items %1 and %2 would be extracted to "
                                                     "one file.")
                                          .arg(shown(first), shown(second)));
}

[[noreturn]] void fileForFolder(const Item& file, const Item& needing) {
    throw Error(ErrorCode::NameClash,
                QStringLiteral("The item %1 is a file where %2 needs a folder.")
                    .arg(shown(file), shown(needing)));
}

} // namespace

void ExtractTargets::add(const Item& item, const QByteArray& relative) {
    // The path as the file system walks it: empty parts and "." lead nowhere.
    QByteArray key;
    key.reserve(relative.size());
    for (const QByteArray& part : relative.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // Each prefix before the last part is a folder the item needs; a file already there
        // clashes, and only the first item needing the folder is kept to name it.
        if (!key.isEmpty()) {
            if (const Item* file = files_.value(key))
                fileForFolder(*file, item);
            if (!folders_.contains(key))
                folders_.insert(key, &item);
            key += '/';
        }
        key += part;
    }
    const Item* file = files_.value(key);
    if (item.directory) {
        if (file)
            fileForFolder(*file, item);
        if (!folders_.contains(key))
            folders_.insert(key, &item);
        return;
    }
    if (file)
        sameFile(*file, item);
    // A file landing where an earlier item was or needed a folder clashes: after "a/b", a file "a"
    // finds "a" in folders_.
    if (const Item* folder = folders_.value(key))
        fileForFolder(item, *folder);
    files_.insert(key, &item);
    added_.emplace_back(relative, &item);
}

void ExtractTargets::verify(const QByteArray& folder) const {
    QHash<QPair<quint64, quint64>, const Item*> inodes;
    inodes.reserve(qsizetype(added_.size()));
    for (const auto& [relative, item] : added_) {
        struct stat status {};
        // lstat compares a link at the path as itself, not its target.
        if (::lstat((folder + '/' + relative).constData(), &status) != 0)
            continue; // not extracted (a failure ignored)
        const QPair<quint64, quint64> inode(quint64(status.st_dev), quint64(status.st_ino));
        if (const Item* earlier = inodes.value(inode))
            sameFile(*earlier, *item);
        inodes.insert(inode, item);
    }
}

} // namespace zip
