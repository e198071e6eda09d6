#pragma once

#include <QString>

namespace db {
class Table;
} // namespace db

// The practice's password policy and its login log, shared with the practice programs: the
// rules table "zvLPM.adt" (one row), the password history "zvPSW.adt" and the login log
// "zvLIO.adt". The callers pass the table objects, open or closed. The checks talk to the
// user through message boxes.

// "GOOD" or "BAD": length, letters and digits, and (unless skipHistory) the history row of
// the password: inactive (with checkHistory: refused and logged) or expired under the
// renewal interval. A history row without a date is stamped with today.
QString CheckPasswordRules(const QString& password, const QString& userCode, db::Table& rules,
                           db::Table& history, db::Table& log, bool checkHistory, bool skipHistory);
// False (after its message) when the user had the password within the reuse period.
bool CheckPasswordReuse(const QString& password, const QString& userCode, db::Table& rules,
                        db::Table& history);
// The editor's login log tables expose only the first six fields of the log, so its rows leave
// "Update User" and "MachineName" empty.
void DeclareEditorLoginLogFields(db::Table& table);
// Appends one row to the login log; nothing for an empty user. Never fails visibly: the
// log must not stop a login or the program's end.
void WriteLoginAudit(const QString& user, const QString& inOut, const QString& note,
                     bool successful, db::Table& table, const QString& updateUser, bool writeExtra);

// Opens the table when it is closed and goes to its first row (the rules row).
void OpenRulesRow(db::Table& rules);
