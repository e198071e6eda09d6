#pragma once

#include "platform/db/field_def.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVariant>

namespace db {

// In memory a value is a QVariant of one form per type: QString (Char, Memo), qlonglong
// (the integer types, and Money as ten-thousandths), double, bool, QDate, QTime, QDateTime
// (naive, kept in UTC spec so that no clock change moves it), QByteArray (Blob).
// An invalid QVariant is null.
namespace values {

constexpr qint64 kMoneyScale = 10000;

// Brings a value from a caller to the in-memory form of the field, cutting strings to
// the column's size and dropping their trailing blanks. Numbers given for Money are
// amounts (5 means 5.0000). Throws DataError (TypeMismatch, ValueTooLong).
QVariant normalize(const FieldDef& field, const QVariant& value);

// The in-memory value as SQLite stores it, and back.
QVariant toStorage(FieldType type, const QVariant& value);
QVariant fromStorage(FieldType type, const QVariant& stored);

// A value as the database server's client gives it (pg_db.h) in the in-memory form of the
// type: Money from its exact text, numbers for numeric types, strings without their
// trailing blanks.
QVariant fromServer(FieldType type, const QVariant& value);

// The text forms: integers as digits, "True"/"False", dates "m/d/yyyy", money exact.
QString asString(FieldType type, const QVariant& value);
// Reads a text form; an empty text is null. Throws DataError (TypeMismatch) otherwise.
QVariant fromString(const FieldDef& field, const QString& text);

// Three-way comparison of two in-memory values of one type; null sorts first. Strings
// compare without trailing blanks.
int compare(FieldType type, const QVariant& a, const QVariant& b,
            Qt::CaseSensitivity cs = Qt::CaseSensitive);

// "m/d/yyyy" (also "mm/dd/yy" with the two-digit-year window 50, and ISO "yyyy-mm-dd").
QDate parseDate(const QString& text);
QString formatDate(const QDate& date);
// Money text "123.4567" (at most four decimals, optional sign) to ten-thousandths.
bool parseMoney(const QString& text, qint64* scaled);
QString formatMoney(qint64 scaled);
// The current local date and time in the naive in-memory form.
QDateTime now();

QString rtrimmed(const QString& text);
// Characters cp1252 lacks become '?', so that every stored text survives the code page.
QString ansiClean(const QString& text);

} // namespace values
} // namespace db
