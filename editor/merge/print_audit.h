#pragma once

#include <QString>

namespace db {
class Connection;
}

// The print audit of the practice: one row in "zvAUDM" per print command of a document window
// when the practice options ask for it ("ARRA Audit").
namespace print_audit {

enum class Result { Written, NotAsked, Failed };

// "Print Notes: " and the range: "all pages", "selection only", "numbered pages" or "other".
QString Details(const QString& range);

// Writes the row (user, chart number, details) when the option is set. Without a practice
// connection nothing is written (NotAsked); a row that cannot be written gives Failed, so that
// printing goes on and the caller can say so afterwards.
Result WritePrintAudit(db::Connection* practice, const QString& user, const QString& chart,
                       const QString& details);

} // namespace print_audit
