#pragma once

#include <QString>

namespace db {

// Password verifiers, never passwords: the table files' dictionary keeps
// "pbkdf2-sha256$iterations$salt$key" (hex), the database server "SCRAM-SHA-256$iterations:salt$
// stored key:server key" (base64). SCRAM's salted password is the same PBKDF2-HMAC-SHA-256 key,
// so an account moves to the server with its password; one coming back keeps the server's
// verifier, which a login checks as the server would.

// A new verifier of the files' kind.
QString makeVerifier(const QString& password);
// Whether password is the one either kind of verifier was made from.
bool verifierMatches(const QString& verifier, const QString& password);
// The server's kind of a files' verifier; empty when it is not one of ours.
QString scramFromPbkdf2(const QString& verifier);
bool isScramVerifier(const QString& verifier);

// The server refuses an empty password at login; an empty one of the dictionary is sent as a
// text of its own, no secret either way.
QString serverPassword(const QString& password);

} // namespace db
