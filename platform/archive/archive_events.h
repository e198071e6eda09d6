#pragma once

#include <QString>

namespace zip {

// What the archive asks of its caller while it works. The defaults never wait for a person:
// they go on, give up on a password, cancel on a full disk, abort on a failed file and cancel
// when a volume is missing.
class ArchiveEvents {
public:
    enum class FailureAction { Abort, Retry, Ignore };
    enum class VolumeKind { Blank, First, Middle, Last };

    virtual ~ArchiveEvents() = default;

    // Percent of the current item done; true cancels.
    virtual bool fileProgress(const QString& itemName, double percent);
    // Percent of the whole operation done; true cancels.
    virtual bool overallProgress(double percent);
    // The password in use does not open itemName. Returns true with a new one in password, or
    // false to give up on the item. Answering the same password again also gives up.
    virtual bool password(const QString& itemName, QString& password);
    // Writing found no room on the volume of the given number (1 = first); true cancels,
    // false tries the write again.
    virtual bool diskFull(int volume);
    // An item could not be read or written; message says why.
    virtual FailureAction fileFailure(const QString& itemName, const QString& message);
    // The volume fileName (number 1 = first) of a split set is needed and not there; true
    // cancels, false looks for it again.
    virtual bool volumeRequest(VolumeKind kind, int number, const QString& fileName);
};

} // namespace zip
