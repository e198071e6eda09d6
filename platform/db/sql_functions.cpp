#include "platform/db/sql_functions.h"

#include "platform/db/values.h"

#include <QString>
#include <sqlite3.h>

namespace db {
namespace {

QString argText(sqlite3_value* v) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                             sqlite3_value_bytes(v));
}

void resultText(sqlite3_context* ctx, const QString& s) {
    const QByteArray b = s.toUtf8();
    sqlite3_result_text64(ctx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

void upperFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv[0]).toUpper());
}

void lowerFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv[0]).toLower());
}

void isNullFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

void nowFn(sqlite3_context* ctx, int, sqlite3_value**) {
    resultText(ctx, values::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

void curdateFn(sqlite3_context* ctx, int, sqlite3_value**) {
    resultText(ctx, values::now().date().toString(QStringLiteral("yyyy-MM-dd")));
}

// part: 0 year, 1 month, 2 day
template <int part> void datePartFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const QDate d = values::parseDate(argText(argv[0]).left(10));
    if (!d.isValid())
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, part == 0 ? d.year() : (part == 1 ? d.month() : d.day()));
}

} // namespace

void registerSqlFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "upper", 1, flags, nullptr, upperFn, nullptr, nullptr);
    sqlite3_create_function(db, "lower", 1, flags, nullptr, lowerFn, nullptr, nullptr);
    sqlite3_create_function(db, "isnull", 2, flags, nullptr, isNullFn, nullptr, nullptr);
    sqlite3_create_function(db, "now", 0, SQLITE_UTF8, nullptr, nowFn, nullptr, nullptr);
    sqlite3_create_function(db, "curdate", 0, SQLITE_UTF8, nullptr, curdateFn, nullptr, nullptr);
    sqlite3_create_function(db, "year", 1, flags, nullptr, datePartFn<0>, nullptr, nullptr);
    sqlite3_create_function(db, "month", 1, flags, nullptr, datePartFn<1>, nullptr, nullptr);
    sqlite3_create_function(db, "dayofmonth", 1, flags, nullptr, datePartFn<2>, nullptr, nullptr);
}

} // namespace db
