#pragma once

#include "platform/archive/item.h"

#include <QByteArray>
#include <QHash>
#include <vector>

namespace zip {

// The paths that the items of one extraction land on, relative to its folder. No two items may
// land on one path, whether their names say so (the same name twice, "a//b" beside "a/b", "./a"
// beside "a", a file where another item needs a folder) or the file system does (one that does
// not tell letter case or Unicode forms apart, such as a share of a Windows server): a later
// item would silently take the place of an earlier one.
class ExtractTargets {
public:
    // Throws NameClash, naming both items, when item lands where an earlier one does.
    void add(const Item& item, const QByteArray& relative);
    // Throws NameClash when two of the files added are one file in folder (after extraction).
    void verify(const QByteArray& folder) const;

private:
    QHash<QByteArray, const Item*> files_;
    QHash<QByteArray, const Item*> folders_; // folders an item is or needs, by the first one
    std::vector<std::pair<QByteArray, const Item*>> added_;
};

} // namespace zip
