#pragma once

#include <QString>
#include <memory>

namespace db {

class DictionaryStore;
class PgDb;
struct ServerAddress;

// A practice's dictionary on the database server: its rows in tables of the practice's
// schema, each user and group a server role "<schema>_<name in lower case>". Every role of
// the dictionary is a member of the role named as the schema, which may read the dictionary;
// the administrator's role owns the dictionary's tables and may make roles. The server keeps
// the passwords, as SCRAM verifiers computed here: no password reaches the server, its log or
// any table in the clear.

// The server role of a dictionary user or group.
QString serverRole(const QString& schema, const QString& name);

// Makes the schema (when missing), the dictionary's tables and the administrator's role;
// DictionaryExists (2102) when the schema holds a dictionary, UserExists (7400) when the
// administrator's role is there already. db must be allowed to make schemas and roles.
void createPgDictionary(const PgDb& db, const QString& schema, const QString& path,
                        const QString& adminPassword);
bool hasPgDictionary(const PgDb& db, const QString& schema);
// Drops the dictionary of schema (when there is one): its tables, and the roles of its users
// and groups, whatever they own passing to db's role. The schema's other tables stay.
void dropPgDictionary(const PgDb& db, const QString& schema);
// The dictionary of schema, read and written through db; PathNotFound (7008) when the schema
// holds none.
std::unique_ptr<DictionaryStore> openPgDictionary(const PgDb& db, const ServerAddress& address,
                                                  const QString& schema, const QString& path,
                                                  bool internet);
// A session logged into the server as the role of user; LoginFailed (7016) with the text a
// dictionary file gives when the server turns the name or the password away.
std::unique_ptr<PgDb> logInAs(const ServerAddress& address, const QString& schema,
                              const QString& user, const QString& password, bool internet);

} // namespace db
