// SQL scripts from arbitrary bytes: cut into statements and translated for both engines
// (every table given Money, text and integer columns), and every data statement's translation
// prepared (never run) by SQLite with two tables' worth of schema attached, so that what the
// translator writes is checked by SQLite's own parser. Only db::Error may come out; anything else
// is a finding.
#include "platform/db/error.h"
#include "platform/db/sql_translator.h"
#include "platform/db/sqlite_db.h"
#include "platform/system/ansi_text.h"

#include <cstddef>
#include <cstdint>

namespace {

const db::SqliteDb& database() {
    static db::SqliteDb db = [] {
        db::SqliteDb d(QStringLiteral(":memory:"), true);
        for (const char* alias : {"t0", "t1"})
            d.exec(QStringLiteral("ATTACH DATABASE ':memory:' AS %1; CREATE TABLE %1.data(\"Chart "
                                  "Number\" TEXT, \"Last Name\" TEXT, Visits INTEGER, Balance "
                                  "INTEGER)")
                       .arg(QLatin1String(alias)));
        return d;
    }();
    return db;
}

const db::FieldDefs kColumns = {{"Chart Number", db::FieldType::Char, 8},
                                {"Last Name", db::FieldType::Char, 20},
                                {"Visits", db::FieldType::Integer},
                                {"Balance", db::FieldType::Money}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        sys::fromAnsi(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        for (const db::SqlStatement& st : db::SqlTranslator::split(text)) {
            try {
                const auto first = db::SqlTranslator::translate(st);
                QMap<QString, db::FieldDefs> columns;
                for (const QString& t : first.tables + first.tempTables)
                    columns.insert(t.toLower(), kColumns);
                const auto tr = db::SqlTranslator::translate(st, columns);
                // The server's translation: only that it holds (nothing else comes out).
                (void)db::SqlTranslator::translateForServer(st, QStringLiteral("p_fuzz"), columns);
                const bool data = st.first().is("SELECT") || st.first().is("INSERT") ||
                                  st.first().is("UPDATE") || st.first().is("DELETE");
                if (!data || tr.tables.size() > 2 || !tr.tempTables.isEmpty())
                    continue;
                db::Statement prepared(database(), tr.sql);
                (void)prepared.columnCount();
            } catch (const db::Error&) {
            }
        }
    } catch (const db::Error&) {
    }
    return 0;
}
