/*
 * Supplies SQLite with scalar functions for case conversion, null substitution, the current moment
 * and date parts, all registered on one connection by registerSqlFunctions. Text moves between
 * SQLite and Qt as UTF-8 through argText and resultText. Case conversion works byte by byte until
 * it meets a non-ASCII byte, then redoes the whole text through QString. The date-part functions
 * read the digits in place and fall back to values::parseDate only when the fixed layout does not
 * hold or gives an impossible date.
 */
#include "platform/db/sql_functions.h"

#include "platform/db/values.h"

#include <QString>
#include <sqlite3.h>
#include <string>

namespace db {
namespace {

QString argText(sqlite3_value* v) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                             sqlite3_value_bytes(v));
}

void resultText(sqlite3_context* ctx, const QString& s) {
    const QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is destroyed when
    // this function returns.
    sqlite3_result_text64(ctx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

// ASCII texts (nearly all) change case byte by byte; others through QString.
template <bool upper> void caseFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const auto* text = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    std::string out(reinterpret_cast<const char*>(text), std::size_t(n));
    for (char& c : out) {
        // A byte at or above 0x80 starts a multi-byte UTF-8 character. The partly converted copy
        // is then dropped, and the whole argument goes through QString so that non-ASCII letters
        // follow Qt's case rules.
        if (static_cast<unsigned char>(c) >= 0x80) {
            const QString s = argText(argv[0]);
            return resultText(ctx, upper ? s.toUpper() : s.toLower());
        }
        if (upper && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    sqlite3_result_text64(ctx, out.data(), sqlite3_uint64(out.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

void isNullFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Gives the first argument unless it is NULL, else the second; sqlite3_result_value copies the
    // chosen value with its type.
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
    // Stored dates and time stamps begin "yyyy-mm-dd": read the digits where they stand.
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    // Reads count decimal digits starting at from, or returns -1 if the text is too short or any
    // byte is not a digit. For example, if bytes 5 and 6 are '0' and '3', digits(5, 2) gives 3.
    auto digits = [&](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            if (i >= n || t[i] < '0' || t[i] > '9')
                return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    int year = -1, month = -1, day = -1;
    // This is the fast path: at least 10 bytes with dashes at offsets 4 and 7. A non-digit
    // anywhere in the three fields makes digits return -1, which sends the value to the fallback.
    if (n >= 10 && t[4] == '-' && t[7] == '-') {
        year = digits(0, 4);
        month = digits(5, 2);
        day = digits(8, 2);
    }
    // This also catches impossible dates such as month 13. The fallback parses the first 10
    // characters and yields NULL when that fails too.
    if (year < 0 || month < 0 || day < 0 || !QDate::isValid(year, month, day)) {
        const QDate d = values::parseDate(argText(argv[0]).left(10));
        if (!d.isValid())
            return sqlite3_result_null(ctx);
        year = d.year();
        month = d.month();
        day = d.day();
    }
    sqlite3_result_int(ctx, part == 0 ? year : (part == 1 ? month : day));
}

} // namespace

void registerSqlFunctions(sqlite3* db) {
    // Deterministic lets SQLite reuse results for equal arguments and use the function in indexes.
    // now and curdate leave it out because they read the clock.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Each registration overrides any built-in function with the same name and argument count on
    // this connection, so SQLite's ASCII-only upper and lower are replaced.
    sqlite3_create_function(db, "upper", 1, flags, nullptr, caseFn<true>, nullptr, nullptr);
    sqlite3_create_function(db, "lower", 1, flags, nullptr, caseFn<false>, nullptr, nullptr);
    sqlite3_create_function(db, "isnull", 2, flags, nullptr, isNullFn, nullptr, nullptr);
    sqlite3_create_function(db, "now", 0, SQLITE_UTF8, nullptr, nowFn, nullptr, nullptr);
    sqlite3_create_function(db, "curdate", 0, SQLITE_UTF8, nullptr, curdateFn, nullptr, nullptr);
    sqlite3_create_function(db, "year", 1, flags, nullptr, datePartFn<0>, nullptr, nullptr);
    sqlite3_create_function(db, "month", 1, flags, nullptr, datePartFn<1>, nullptr, nullptr);
    sqlite3_create_function(db, "dayofmonth", 1, flags, nullptr, datePartFn<2>, nullptr, nullptr);
}

} // namespace db
