#pragma once

#include <QDateTime>
#include <QString>

namespace db {
class Connection;
class Table;
} // namespace db

// The logged-in users table of the root data folder ("zvusr.adt"): which user runs which
// program, since when it last showed signs of life, and whether its session is locked. Every
// routine takes the table object open on its index "Primary" (User;Program); on a closed
// object they do nothing. Database errors reach the caller.

// Creates the table file in the folder when there is none (an existing file, whatever it
// holds, is left alone). fileName defaults to "zvusr.adt".
void CreateLoggedInTable(const QString& folder, const QString& fileName,
                         db::Connection& connection);
// True when the caller may take the entry: there is none, or it is stale. The entry is then
// stamped with the server time. The take-over is one conditional write, so that of two
// programs claiming at once only one succeeds.
bool ClaimLoggedInUser(const QString& user, const QString& program, db::Table& table);
// Stamps the entry with the server time, inserting it when missing.
void UpdateLoggedInUser(const QString& user, const QString& program, db::Table& table);
void RemoveLoggedInUser(const QString& user, const QString& program, db::Table& table);
bool IsLoggedInUserLocked(const QString& user, const QString& program, db::Table& table);
// Marks the entry locked, inserting it first when missing.
void LockLoggedInUser(const QString& user, const QString& program, db::Table& table);

// The database server's time, read on the connection.
QDateTime LoggedInServerTime(db::Connection& connection);
// An entry is stale when the server time is later than its time plus 3 minutes; times less
// than a millisecond apart count as equal, and an entry without a time is stale.
bool IsLoggedInEntryStale(const QDateTime& modified, const QDateTime& serverTime);
