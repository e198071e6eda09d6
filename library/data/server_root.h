#pragma once

#include <QString>

// A root data folder whose tables are on a database server, made ready for workstations that
// connect before a login with a role of their own: a member of WorkstationsRole(), which may
// read and write the practice list and the logged-in users table of the root and nothing else.
// The first start of a workstation would make the root's shared data, its practice list and
// its logged-in users table itself; on the server that takes rights to make roles and tables,
// which only the role that builds the schemas has.
namespace server_root {

QString WorkstationsRole();

// From now on in this process, connections without a user of their own (libpq's defaults, as
// the root's are) log in as the role conninfo names, when it names one.
void BuildAs(const QString& conninfo);

// Makes what is missing of the above through libpq's defaults for the root's server (the
// building role), and grants the workstations' role its rights; a second call changes
// nothing. Throws db::Error or std::exception.
void Prepare(const QString& root);

} // namespace server_root
