/*
 * Builds the exceptions of the archive code: of() picks a fixed English sentence by error code and
 * puts the quoted file or item name into it, and damaged() adds a second line with the reason
 * under the Damaged sentence. The code stays with the message, so callers can tell the cases apart
 * without reading the text.
 */
#include "platform/archive/zip_error.h"

namespace zip {

Error::Error(ErrorCode code, const QString& message) : sys::Error(message), code_(code) {}

Error Error::of(ErrorCode code, const QString& name) {
    // Every sentence that names something shows it in double quotes. The DiskFull and Cancelled
    // sentences leave the name out.
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    switch (code) {
    case ErrorCode::NotAZip:
        return {code, QStringLiteral("The file %1 is not a zip archive.").arg(quoted)};
    case ErrorCode::Damaged:
        return {code, QStringLiteral("The archive %1 is damaged.").arg(quoted)};
    case ErrorCode::CrcError:
        return {code, QStringLiteral("CRC error in %1.").arg(quoted)};
    case ErrorCode::WrongPassword:
        return {code, QStringLiteral("Wrong password for %1.").arg(quoted)};
    case ErrorCode::CannotCreate:
        return {code, QStringLiteral("Cannot create the file %1.").arg(quoted)};
    case ErrorCode::CannotOpen:
        return {code, QStringLiteral("Cannot read the file %1.").arg(quoted)};
    case ErrorCode::VolumeMissing:
        return {code, QStringLiteral("The volume %1 is missing.").arg(quoted)};
    case ErrorCode::DiskFull:
        return {code, QStringLiteral("The disk is full.")};
    case ErrorCode::Cancelled:
        return {code, QStringLiteral("The operation was cancelled.")};
    case ErrorCode::Unsupported:
        return {code,
                QStringLiteral("The item %1 uses a method that is not supported.").arg(quoted)};
    case ErrorCode::UnsafeName:
        return {code, QStringLiteral("The archive holds an unsafe item %1.").arg(quoted)};
    case ErrorCode::NameClash:
        return {code, QStringLiteral("More than one item would be extracted to %1.").arg(quoted)};
    }
    // Reached only by a value that matches none of the listed codes, such as one cast from an
    // integer; the message is then just the quoted name.
    return {code, quoted};
}

Error Error::damaged(const QString& archive, const QString& reason) {
    // The message is the standard sentence, a newline, then the reason, so the reason always
    // starts on its own line.
    return {ErrorCode::Damaged, of(ErrorCode::Damaged, archive).message() + u'\n' + reason};
}

} // namespace zip
