#include "platform/db/table_store.h"

#include "platform/db/error.h"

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

} // namespace db
