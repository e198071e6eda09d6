/*
 * Builds each database error's message as the code in decimal, followed by the text.
 */
#include "platform/db/error.h"

namespace db {

Error::Error(int code, const QString& text)
    : sys::Error(QStringLiteral("Error %1: %2").arg(code).arg(text)), code_(code), text_(text) {}

QString tableInUseText(const QString& what) {
    // An empty name falls back to a generic subject.
    return (what.isEmpty() ? QStringLiteral("A table of this request") : what) +
           QStringLiteral(" is in use by another workstation. Please try again in a moment.");
}

} // namespace db
