#pragma once

#include <QProcess>
#include <QString>

// Drops the server roles of the demo's practices. Roles belong to the whole server, not to a
// test's database, so a test that moves the demo there leaves none for the next one (such tests
// share the RESOURCE_LOCK skw_pg_demo_roles).
inline void DropDemoRoles(const QString& conninfo) {
    QProcess drop;
    drop.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), conninfo,
                QStringLiteral("-c"),
                QStringLiteral("DO $$DECLARE r text; BEGIN FOR r IN SELECT rolname FROM pg_roles "
                               "WHERE rolname ~ '^p_(northgate|riverside)' ORDER BY "
                               "length(rolname) DESC LOOP EXECUTE 'DROP OWNED BY ' || "
                               "quote_ident(r); EXECUTE 'DROP ROLE ' || quote_ident(r); END "
                               "LOOP; END$$")});
    drop.waitForFinished(60000);
}
