#pragma once

#include "platform/system/error.h"

#include <QString>

namespace db {

// The engine's numeric error codes. Every db::Error carries one, and its message
// names it in decimal ("Error 7013: Field 'X' not found").
enum ErrorCode : int {
    DictionaryExists = 2102, // CREATE DATABASE on a dictionary file that exists
    DataUnavailable = 5033,  // raised by the programs when the root data cannot be opened
    RecordLocked = 5035,     // the row is locked by another workstation's edit
    TableInUse = 5036,       // another workstation holds the table past the busy wait
    RecordChanged = 5037,    // the row was changed by another workstation since it was read
    EngineFailure = 7000,    // an unexpected storage failure (the SQLite text follows)
    PathNotFound = 7008,     // the folder or dictionary a connection names does not exist
    LoginFailed = 7016,      // unknown user or wrong password for a dictionary
    NotATableFile = 7041,    // the file is not a table file (no catalogue, not SQLite)
    DamagedFile = 7074,      // the table or dictionary file is damaged
    TableNotFound = 7100,    // no table file of that name
    TableExists = 7101,      // creating a table whose file already exists
    IndexNotFound = 7102,    // an index tag the table does not have
    FieldNotFound = 7103,    // "Field 'X' not found"
    ValueTooLong = 7104,     // a number outside its column's range, too many key values
    TypeMismatch = 7105,     // a value that cannot be converted to the field's type
    KeyViolation = 7106,     // a unique index would hold a key twice
    RecordNotFound = 7107,   // a bookmark whose row is gone
    FilterSyntax = 7200,     // a malformed filter expression
    SqlSyntax = 7201,        // a malformed or unsupported SQL statement
    DatasetState = 7300,     // the operation needs another dataset state (closed, browse, ...)
    NotConnected = 7301,     // the connection has no path, or no connection was given
    UserExists = 7400,       // creating a dictionary user or group that exists
    UserNotFound = 7401,     // a dictionary user that does not exist
    GroupNotFound = 7402,    // a dictionary group that does not exist
    ProcedureNotFound = 7403, // EXECUTE PROCEDURE of a procedure the engine does not have
    RightNotGranted = 7404    // the database server refuses the user a right the dictionary withholds
};

// Base of every database error: the engine's code and a message that contains it.
class Error : public sys::Error {
public:
    Error(int code, const QString& text);
    int code() const { return code_; }
    // The message without the "Error N: " prefix.
    QString text() const { return text_; }

private:
    int code_;
    QString text_;
};

// Missing, damaged or locked files and folders.
class FileError : public Error {
public:
    using Error::Error;
};

// Fields, values, states and keys of a dataset.
class DataError : public Error {
public:
    using Error::Error;
};

// A filter expression that does not parse or cannot be evaluated.
class FilterError : public Error {
public:
    using Error::Error;
};

// A table or row that another workstation (or another connection) holds: TableInUse when
// the busy wait ran out, RecordLocked for a row under another edit, RecordChanged for a row
// that changed since it was read. Trying again later may succeed.
class LockError : public Error {
public:
    using Error::Error;
};

// "The table ZVPAT is in use by another workstation. ..."; what names the table or file
// ("The table ZVPAT"), empty for a statement whose tables are not known.
QString tableInUseText(const QString& what);

// SQL statements: syntax and execution.
class SqlError : public Error {
public:
    using Error::Error;
};

// Logins, users, groups and rights of a dictionary.
class LoginError : public Error {
public:
    using Error::Error;
};

} // namespace db
