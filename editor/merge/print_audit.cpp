/*
 * Writes one audit row into zvAUDM for a print, but only after reading the first ZVOPT row and
 * finding its ARRA Audit flag set. Details builds the text that goes into the row's Details field.
 * The options table is opened and closed before the audit table is opened, so within one call the
 * two are never open together.
 */
#include "editor/merge/print_audit.h"

#include "library/data/cp_table.h"
#include "platform/db/connection.h"
#include "platform/db/field.h"
#include "platform/system/clock.h"

namespace print_audit {

QString Details(const QString& range) {
    return QStringLiteral("Print Notes: ") + range;
}

Result WritePrintAudit(db::Connection* practice, const QString& user, const QString& chart,
                       const QString& details) {
    // hasTable, not a file: on a database server the options are in the practice's schema.
    if (!practice || !practice->connected() || !practice->hasTable(QStringLiteral("ZVOPT")))
        return Result::NotAsked;
    TcpTable options(practice);
    options.setTableName(QStringLiteral("ZVOPT"));
    options.Open();
    options.first();
    // An empty options table reads as not asked, and only the first row's flag counts.
    const bool asked =
        !options.eof() && options.fieldByName(QStringLiteral("ARRA Audit")).asBoolean();
    options.close();
    if (!asked)
        return Result::NotAsked;
    TcpTable audit(practice);
    audit.setTableName(QStringLiteral("zvAUDM"));
    try {
        audit.Open();
        audit.append();
        try {
            audit.fieldByName(QStringLiteral("Table")).setAsString(QStringLiteral("SKW"));
            audit.fieldByName(QStringLiteral("User")).setAsString(user);
            audit.fieldByName(QStringLiteral("Action")).setAsString(QStringLiteral("PRINT"));
            audit.fieldByName(QStringLiteral("JqxApplication")).setAsInteger(1);
            audit.fieldByName(QStringLiteral("Date Modified")).setAsDateTime(sys::now());
            audit.fieldByName(QStringLiteral("Chart Number")).setAsString(chart);
            audit.fieldByName(QStringLiteral("Details")).setAsString(details);
            audit.post();
        } catch (...) {
            audit.cancel();
            throw;
        }
    } catch (const std::exception&) {
        return Result::Failed;
    }
    return Result::Written;
}

} // namespace print_audit
