#pragma once

#include "platform/db/pg_db.h"
#include "platform/system/error.h"

#include <QString>
#include <optional>

// A practice (or the root's shared data) whose tables live on the database server: a backup
// takes its schema as the server's own dump, a restore loads that dump back.
struct ServerSchema {
    db::ServerAddress address;
    QString schema;
    QString role; // the practice's own role, which owns the schema

    // The archive entry that holds the dump: "SkwPractice.sql" or, for the root's shared data,
    // "SkwShared.sql".
    QString entryName() const;
};

// The server refused the role's login for want of its password (none found, or a wrong one).
class ServerLoginError : public sys::Error {
public:
    using sys::Error::Error;
};

// The archive entries of the two dumps; never taken from a folder's own files.
QString PracticeDumpEntry();
QString SharedDumpEntry();

// Where the tables of a data folder are, as the other programs find them: none when they are
// in files and for a documents folder. Throws sys::Error when the connection file is there but
// unusable.
std::optional<ServerSchema> FindServerSchema(const QString& dataPath);

// Writes the schema's consistent dump (plain SQL) into file. The role's password comes from
// the user's own libpq password file unless one is given here; it never reaches a command
// line or an environment. Throws sys::Error naming the server and its reason
// (ServerLoginError when the password was missing or wrong).
void DumpServerSchema(const ServerSchema& server, const QString& file,
                      const QString& password = QString());

// Replaces the schema's contents with the dump in file in one transaction: when anything
// fails (the server cannot be reached, a statement is refused, the dump is cut short) the
// server is left as it was and sys::Error names the reason.
void LoadServerSchema(const ServerSchema& server, const QString& file,
                      const QString& password = QString());
