#pragma once

#include "platform/system/error.h"

#include <QString>

namespace zip {

// What went wrong, so callers can answer each case in their own words.
enum class ErrorCode {
    NotAZip,       // no end record: not a zip archive at all
    Damaged,       // records that contradict each other or end early
    CrcError,      // data read back does not match its checksum
    WrongPassword, // the password does not open an encrypted item
    CannotCreate,  // a file or folder cannot be created or written
    CannotOpen,    // a file cannot be opened or read
    VolumeMissing, // a volume of a split set is not there
    DiskFull,      // no room left and the caller gave up
    Cancelled,     // a progress or volume event asked to stop
    Unsupported,   // compression or encryption we do not read
    UnsafeName,    // an item that would land outside the target folder, or a link asked for
    NameClash,     // two items that would be extracted to one path
};

class Error : public sys::Error {
public:
    Error(ErrorCode code, const QString& message);
    ErrorCode code() const { return code_; }

    // The standard message of a code about one file or item.
    static Error of(ErrorCode code, const QString& name = {});
    // Damaged: the standard sentence about the archive, and on the next line what is wrong.
    static Error damaged(const QString& archive, const QString& reason);

private:
    ErrorCode code_;
};

} // namespace zip
