#include "platform/db/error.h"

namespace db {

Error::Error(int code, const QString& text)
    : std::runtime_error(QStringLiteral("Error %1: %2").arg(code).arg(text).toStdString()),
      code_(code), text_(text) {}

} // namespace db
