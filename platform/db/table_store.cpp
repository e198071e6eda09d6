/*
 * Resolves field and index names to positions, case-insensitively, for any TableStore
 * implementation. It also builds the WHERE clause for key ranges. keyColumns turns an index's
 * field list into column positions. rangeWhere uses those positions to compare the leading key
 * columns against low and high bounds, and leaves placeholder text and value binding to the
 * caller's mark callback.
 */
#include "platform/db/table_store.h"

#include "platform/db/error.h"
#include "platform/db/sqlite_db.h"
#include "platform/db/values.h"

#include <QStringList>

namespace db {

int TableStore::fieldIndex(const QString& name) const {
    const FieldDefs& all = fields();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TableStore::indexIndex(const QString& name) const {
    const IndexDefs& all = indexes();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QList<int> TableStore::keyColumns(int index) const {
    QList<int> out;
    for (const QString& f : indexes().at(index).fieldList()) {
        const int c = fieldIndex(f);
        // An index naming a field the table lacks raises FieldNotFound instead of returning a
        // partial key.
        if (c < 0)
            throw DataError(FieldNotFound, QStringLiteral("Field '%1' not found").arg(f));
        out << c;
    }
    return out;
}

void throwRecordLocked(const QString& label) {
    throw LockError(RecordLocked,
                    QStringLiteral("Record locked: another workstation is changing this row "
                                   "of %1. Please try again when it has finished.")
                        .arg(label));
}

QString TableStore::rangeWhere(int index, const QVariantList& low, const QVariantList& high,
                               const MarkFn& mark) const {
    // No index, or no bounds, gives an empty clause, so every row passes.
    if (index < 0 || (low.isEmpty() && high.isEmpty()))
        return {};
    const QList<int> keys = keyColumns(index);
    QStringList conds;
    const auto bound = [&](const QVariantList& vals, const char* op) {
        if (vals.isEmpty())
            return;
        if (vals.size() > keys.size())
            throw DataError(ValueTooLong, QStringLiteral("Too many key values"));
        QStringList cols, marks;
        for (int i = 0; i < vals.size(); ++i) {
            const FieldDef& f = fields()[keys[i]];
            cols << quoteIdentifier(f.name);
            marks << mark(keys[i], values::normalize(f, vals[i]));
        }
        // SQLite compares row values in order, column by column. With an index on (NAME, NUM), low
        // ["A"] and high ["B", 5] give "(NAME) >= (?) AND (NAME,NUM) <= (?,?)", so each bound can
        // cover a prefix of the key.
        conds << QStringLiteral("(%1) %2 (%3)")
                     .arg(cols.join(QLatin1Char(',')), QLatin1String(op),
                          marks.join(QLatin1Char(',')));
    };
    bound(low, ">=");
    bound(high, "<=");
    return QStringLiteral(" WHERE ") + conds.join(QLatin1String(" AND "));
}

} // namespace db
