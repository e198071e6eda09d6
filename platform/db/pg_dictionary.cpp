/*
 * Keeps a security dictionary in a PostgreSQL schema and mirrors its users, groups and rights as
 * server roles and grants. createPgDictionary builds the add_ tables, a case-insensitive
 * collation, a NOLOGIN role named after the schema that every dictionary role joins, and an
 * administrator login role that owns the practice's tables. dropPgDictionary removes the member
 * roles and the tables again. openPgDictionary returns a ServerStore, which runs the dictionary's
 * SQL against the schema after rewriting placeholders and table names, and turns user, group and
 * right changes into CREATE ROLE, GRANT and REVOKE. The Verify_Access_Rights property is read
 * again at each use and decides between per-role grants and opening every table to the schema
 * role.
 */
#include "platform/db/pg_dictionary.h"

#include "platform/db/dictionary.h"
#include "platform/db/dictionary_store.h"
#include "platform/db/error.h"
#include "platform/db/password_verifier.h"
#include "platform/db/pg_db.h"
#include "platform/db/pg_table.h"

#include <QRegularExpression>
#include <libpq-fe.h>

namespace db {
namespace {

// The dictionary's tables as the file has them, with rowid for the order of writing and
// names compared ignoring case (the collation "nocase" of the schema).
const char kTables[] =
    "CREATE TABLE %1.add_meta(rowid bigserial, key text COLLATE %2 PRIMARY KEY, value text);"
    "CREATE TABLE %1.add_properties(rowid bigserial, name text COLLATE %2 PRIMARY KEY, "
    "value text);"
    "CREATE TABLE %1.add_users(rowid bigserial, name text COLLATE %2 PRIMARY KEY, "
    "description text);"
    "CREATE TABLE %1.add_groups(rowid bigserial, name text COLLATE %2 PRIMARY KEY, "
    "description text);"
    "CREATE TABLE %1.add_members(rowid bigserial, \"user\" text COLLATE %2, "
    "grp text COLLATE %2, PRIMARY KEY(\"user\", grp));"
    "CREATE TABLE %1.add_rights(rowid bigserial, grantee text COLLATE %2, "
    "object text COLLATE %2, kind text, PRIMARY KEY(grantee, object, kind));"
    "CREATE TABLE %1.add_permissions(rowid bigserial, arguments text);"
    "CREATE TABLE %1.add_tables(rowid bigserial, name text COLLATE %2 PRIMARY KEY, "
    "path text NOT NULL);"
    "CREATE TABLE %1.add_table_properties(rowid bigserial, tbl text COLLATE %2, "
    "name text COLLATE %2, value text, PRIMARY KEY(tbl, name));"
    "CREATE TABLE %1.add_field_properties(rowid bigserial, tbl text COLLATE %2, "
    "field text COLLATE %2, name text COLLATE %2, value text, PRIMARY KEY(tbl, field, name));"
    "CREATE TABLE %1.add_procedures(rowid bigserial, name text COLLATE %2 PRIMARY KEY, "
    "parameters text, function text, library text);";

// The only table rights that reach the server; grantOn drops any other kind.
const QStringList kTableRights{QStringLiteral("SELECT"), QStringLiteral("INSERT"),
                               QStringLiteral("UPDATE"), QStringLiteral("DELETE")};

// A string literal with quotes doubled, for values that cannot be bound, such as a PASSWORD
// verifier: it's becomes 'it''s'.
QString literal(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// PASSWORD takes no parameter: the verifier goes into the statement, the password never.
QString scramVerifier(const PgDb& db, const QString& password) {
    // serverPassword transforms the password first. libpq computes the scram-sha-256 verifier on
    // the client, so the clear password never travels to the server; the role name argument is
    // left empty.
    const QByteArray text = serverPassword(password).toUtf8();
    char* verifier = PQencryptPasswordConn(db.handle(), text.constData(), "", "scram-sha-256");
    if (!verifier)
        throw Error(EngineFailure, QStringLiteral("No password verifier: %1")
                                       .arg(QString::fromUtf8(PQerrorMessage(db.handle()))));
    const QString out = QString::fromLatin1(verifier);
    PQfreemem(verifier);
    return out;
}

// The server cuts longer names short without a word, which could make two users one role.
QString checkedRole(const QString& schema, const QString& name) {
    // For example, schema p_main and user Admin give p_main_admin. A role longer than 63 UTF-8
    // bytes throws ValueTooLong.
    const QString role = serverRole(schema, name);
    if (role.toUtf8().size() > 63)
        throw LoginError(ValueTooLong,
                         QStringLiteral("The name %1 is too long for the database server "
                                        "(the role %2 may have 63 bytes)")
                             .arg(name, role));
    return role;
}

bool roleExists(const PgDb& db, const QString& role) {
    // Matches rolname exactly, so the role must be given in its lowercased serverRole form.
    return db.exec(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = $1"), {role}).rows() > 0;
}

// Every role of the dictionary may read the dictionary and the catalogue of the tables.
void grantDictionaryReading(const PgDb& db, const QString& schema) {
    // The schema role is both the grantee here and, through IN ROLE, a group of every dictionary
    // role, so a grant to it reaches all of them. Only tables named add_ or adt_ get SELECT; the
    // backslash keeps '_' literal in LIKE.
    const QString s = pgQuoteIdentifier(schema);
    db.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %1").arg(s));
    const PgResult r = db.exec(
        QStringLiteral("SELECT quote_ident(schemaname) || '.' || quote_ident(tablename) FROM "
                       "pg_tables WHERE schemaname = $1 AND (tablename LIKE 'add\\_%' OR "
                       "tablename LIKE 'adt\\_%')"),
        {schema});
    // The names come back already quoted by quote_ident, so they are spliced in as they are.
    for (int i = 0; i < r.rows(); ++i)
        db.exec(QStringLiteral("GRANT SELECT ON TABLE %1 TO %2").arg(r.value(i, 0).toString(), s));
}

// Holds a reference to the PgDb, which must outlive the store; the address, schema and internet
// flag are kept so checkPassword can log in again.
class ServerStore : public DictionaryStore {
public:
    ServerStore(const PgDb& db, const ServerAddress& address, const QString& schema, bool internet)
        : db_(db), address_(address), schema_(schema), internet_(internet) {}

    QStringList column(const QString& sql, const QVariantList& binds) const override {
        // Only the first column of each row is returned, as text.
        const PgResult r = db_.exec(translate(sql), binds);
        QStringList out;
        for (int i = 0; i < r.rows(); ++i)
            out << r.value(i, 0).toString();
        return out;
    }
    void run(const QString& sql, const QVariantList& binds) const override {
        db_.exec(translate(sql), binds);
    }
    void transaction(const std::function<void()>& work) const override {
        // The work is committed only when it returns; an exception leaves t's destructor to roll
        // back, which is a savepoint when the caller already has a transaction open.
        PgTransaction t(db_);
        work();
        t.commit();
    }

    void addUser(const QString& user, const QString& password,
                 const QString& description) const override {
        // The dictionary row is written before the role checks; if they throw, only a transaction
        // around the call undoes the row.
        run(QStringLiteral("INSERT INTO add_users(name, description) VALUES(?, ?)"),
            {user, description});
        const QString role = checkedRole(schema_, user);
        if (roleExists(db_, role))
            throw LoginError(UserExists,
                             QStringLiteral("The server role %1 already exists").arg(role));
        // The role joins the schema role when created, so it receives every grant given to that
        // role, dictionary reading included.
        db_.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2 IN ROLE %3")
                     .arg(quote(role), literal(scramVerifier(db_, password)), quote(schema_)));
        // The administrator acts for every user: it grants on the tables they make.
        if (user.compare(Dictionary::kAdmin, Qt::CaseInsensitive) != 0)
            db_.exec(QStringLiteral("GRANT %1 TO %2").arg(quote(role), adminRole()));
        // With rights unverified, the tables this user makes later are shared with the schema role
        // by default.
        if (!rightsVerified())
            shareNewTables(quote(role), true);
    }
    void setPassword(const QString& user, const QString& password) const override {
        db_.exec(QStringLiteral("ALTER ROLE %1 PASSWORD %2")
                     .arg(role(user), literal(scramVerifier(db_, password))));
    }
    void dropUser(const QString& user) const override {
        // Ownership passes to the administrator first; DROP OWNED then removes the privileges
        // still granted to the role, so that DROP ROLE meets no remaining dependency.
        const QString r = role(user);
        db_.exec(QStringLiteral("REASSIGN OWNED BY %1 TO %2").arg(r, adminRole()));
        db_.exec(QStringLiteral("DROP OWNED BY %1").arg(r));
        db_.exec(QStringLiteral("DROP ROLE %1").arg(r));
    }
    // Looks the role up by its unquoted serverRole name and returns the stored verifier text.
    QString verifier(const QString& user) const override {
        // Only a superuser of the server may read them.
        return db_
            .exec(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = $1"),
                  {serverRole(schema_, user)})
            .value(0, 0)
            .toString();
    }
    void setVerifier(const QString& user, const QString& verifier) const override {
        // A verifier already in SCRAM form is used as it is, and any other is converted by
        // scramFromPbkdf2; an empty conversion means the password must be set anew.
        QString scram = isScramVerifier(verifier) ? verifier : scramFromPbkdf2(verifier);
        if (scram.isEmpty())
            throw Error(EngineFailure,
                        QStringLiteral("The password of %1 is kept in a form the server cannot "
                                       "check: set it again")
                            .arg(user));
        // An empty password reaches the server as a text of its own.
        if (!isScramVerifier(verifier) && verifierMatches(verifier, QString()))
            scram = scramVerifier(db_, QString());
        // When the old verifier matched the empty password, a fresh SCRAM verifier of the empty
        // password, in its serverPassword form, has replaced the converted one.
        db_.exec(QStringLiteral("ALTER ROLE %1 PASSWORD %2").arg(role(user), literal(scram)));
    }
    bool checkPassword(const QString& user, const QString& password) const override {
        // Opens a separate connection only to test the password and drops it at once; failures
        // other than a refused login, such as an unreachable server, propagate.
        try {
            logInAs(address_, schema_, user, password, internet_);
            return true;
        } catch (const LoginError&) {
            return false;
        }
    }
    bool loggedIn(const QString& user, const QString&) const override {
        // The server checked the password when the session logged in.
        return db_.user() == serverRole(schema_, user);
    }

    void addGroup(const QString& group) const override {
        // A group is a NOLOGIN role inside the schema role, named with the same serverRole rule as
        // users.
        db_.exec(QStringLiteral("CREATE ROLE %1 NOLOGIN IN ROLE %2")
                     .arg(quote(checkedRole(schema_, group)), quote(schema_)));
    }
    void addMember(const QString& user, const QString& group) const override {
        // Built-in groups come into being with their first member.
        if (!roleExists(db_, serverRole(schema_, group)))
            addGroup(group);
        // Membership is a plain role grant, so the user inherits every right given to the group.
        db_.exec(QStringLiteral("GRANT %1 TO %2").arg(role(group), role(user)));
    }
    void enforce(const QString& grantee, const QString& object,
                 const QStringList& rights) const override {
        // An empty object stands for a dictionary-wide right, and only CREATE TABLE has an effect
        // on the server.
        if (object.isEmpty()) {
            if (rights.contains(QStringLiteral("CREATE TABLE")))
                allowCreating(role(grantee));
            return;
        }
        // serverTable returns an empty name both for a procedure and for a table the server does
        // not have yet.
        const QString table = serverTable(object);
        if (table.isEmpty())
            return; // a procedure, or a table still to be made: given when it is registered
        grantOn(table, rights, role(grantee));
    }
    void tableRegistered(const QString& name) const override {
        const QString table = serverTable(name);
        if (table.isEmpty())
            return;
        // Replays every right recorded for the new table in add_rights, one kind per grant, so
        // rights given before the table existed take effect now.
        const PgResult r = db_.exec(
            translate(QStringLiteral("SELECT grantee, kind FROM add_rights WHERE object = ?")),
            {name});
        for (int i = 0; i < r.rows(); ++i)
            grantOn(table, {r.value(i, 1).toString()}, role(r.value(i, 0).toString()));
        // With rights unverified, the schema role also gets all four rights on the new table.
        if (!rightsVerified())
            grantOn(table, kTableRights, quote(schema_));
        // Runs last, so a new add_ or adt_ table becomes readable to every role; all such tables
        // are granted again each time.
        grantDictionaryReading(db_, schema_);
    }
    void propertyChanged(const QString& name) const override {
        // Only Verify_Access_Rights has a server side. The new value must already be in
        // add_properties, since rightsVerified() reads it there.
        if (name.compare(QLatin1String("Verify_Access_Rights"), Qt::CaseInsensitive) != 0)
            return;
        // Revoking from the schema role removes the blanket grants of openTablesTo and keeps those
        // each role received by name; dictionary reading is then granted back.
        if (rightsVerified()) {
            // Back to what each role was granted by name.
            db_.exec(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM %2")
                         .arg(quote(schema_), quote(schema_)));
            db_.exec(QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM %2")
                         .arg(quote(schema_), quote(schema_)));
            grantDictionaryReading(db_, schema_);
        } else {
            openTablesTo(quote(schema_));
        }
        // Each user's default privileges follow the new setting: shared when rights are
        // unverified, revoked otherwise.
        for (const QString& user : column(QStringLiteral("SELECT name FROM add_users"), {}))
            shareNewTables(role(user), !rightsVerified());
    }

private:
    QString quote(const QString& name) const { return pgQuoteIdentifier(name); }
    QString role(const QString& name) const { return quote(serverRole(schema_, name)); }
    QString adminRole() const { return role(Dictionary::kAdmin); }

    // '?' placeholders become $n, the dictionary's tables those of the schema.
    QString translate(const QString& sql) const {
        // Every '?' becomes $1, $2 and so on in order of appearance, one inside a string literal
        // too, so dictionary SQL holds no literal '?'. Each word starting with add_ then gets the
        // quoted schema prefix: "... FROM add_users WHERE name = ?" becomes "... FROM
        // "p_main".add_users WHERE name = $1".
        QString out;
        int n = 0;
        for (const QChar c : sql)
            out += c == QLatin1Char('?') ? QStringLiteral("$%1").arg(++n) : QString(c);
        static const QRegularExpression table(QStringLiteral("\\b(add_\\w+)"));
        return out.replace(table, quote(schema_) + QStringLiteral(".\\1"));
    }

    // Rights count as verified unless the property says False in any case; a missing property row
    // also counts as verified.
    bool rightsVerified() const {
        const QString value =
            column(QStringLiteral("SELECT value FROM add_properties WHERE name = ?"),
                   {QStringLiteral("Verify_Access_Rights")})
                .value(0);
        return value.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
    }

    // The qualified name of a dictionary table on the server; empty when there is none.
    QString serverTable(const QString& name) const {
        // Existence is tested with to_regclass on the quoted name that PgTable::serverName gives,
        // so a missing table gives null instead of an error.
        const QString qualified =
            quote(schema_) + QLatin1Char('.') + quote(PgTable::serverName(name));
        const PgResult r =
            db_.exec(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"), {qualified});
        return r.value(0, 0).toBool() ? qualified : QString();
    }

    void grantOn(const QString& table, const QStringList& rights, const QString& grantee) const {
        // Keeps only SELECT, INSERT, UPDATE and DELETE, matched case-sensitively; if none is left,
        // no statement is sent.
        QStringList kinds;
        for (const QString& r : rights)
            if (kTableRights.contains(r))
                kinds << r;
        if (kinds.isEmpty())
            return;
        db_.exec(QStringLiteral("GRANT %1 ON TABLE %2 TO %3")
                     .arg(kinds.join(QLatin1String(", ")), table, grantee));
        // New rows draw their row ids (and AutoInc values) from the table's sequences.
        if (kinds.contains(QStringLiteral("INSERT"))) {
            // Sequences tied to the table through pg_depend, such as those of bigserial columns,
            // need USAGE before an insert can draw from them.
            const PgResult seq = db_.exec(
                QStringLiteral("SELECT quote_ident(n.nspname) || '.' || quote_ident(s.relname) "
                               "FROM pg_class s JOIN pg_namespace n ON n.oid = s.relnamespace "
                               "JOIN pg_depend d ON d.objid = s.oid "
                               "AND d.classid = 'pg_class'::regclass "
                               "WHERE s.relkind = 'S' AND d.refobjid = to_regclass($1)"),
                {table});
            for (int i = 0; i < seq.rows(); ++i)
                db_.exec(QStringLiteral("GRANT USAGE ON SEQUENCE %1 TO %2")
                             .arg(seq.value(i, 0).toString(), grantee));
        }
    }

    // Without verified rights every user of the dictionary reaches every table of the
    // practice, also those made later, but writes the dictionary only as its administrator.
    void openTablesTo(const QString& grantee) const {
        // Every table of the schema not named add_, adt_ catalogue tables included, gets all four
        // rights.
        const PgResult r = db_.exec(
            QStringLiteral("SELECT quote_ident(schemaname) || '.' || quote_ident(tablename) FROM "
                           "pg_tables WHERE schemaname = $1 AND tablename NOT LIKE 'add\\_%'"),
            {schema_});
        for (int i = 0; i < r.rows(); ++i)
            grantOn(r.value(i, 0).toString(), kTableRights, grantee);
        allowCreating(grantee);
    }

    // The tables a user makes later reach every role of the dictionary, or only the user.
    void shareNewTables(const QString& owner, bool share) const {
        // ALTER DEFAULT PRIVILEGES covers only objects the owner role creates later. Tables and
        // sequences are both covered, so inserts into later tables can draw row ids.
        const QString how =
            share ? QStringLiteral("GRANT %1 TO %2") : QStringLiteral("REVOKE %1 FROM %2");
        for (const char* what : {"SELECT, INSERT, UPDATE, DELETE ON TABLES", "USAGE ON SEQUENCES"})
            db_.exec(QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %1 IN SCHEMA %2 ")
                         .arg(owner, quote(schema_)) +
                     how.arg(QString::fromLatin1(what), quote(schema_)));
    }

    // A new table is written into the catalogue of the schema's tables too.
    void allowCreating(const QString& grantee) const {
        db_.exec(QStringLiteral("GRANT CREATE ON SCHEMA %1 TO %2").arg(quote(schema_), grantee));
        // Only catalogue tables the server already has are granted; missing ones are skipped.
        for (const char* catalogue : {"adt_columns", "adt_indexes", "adt_stamps"}) {
            const QString table = serverTable(QString::fromLatin1(catalogue));
            if (!table.isEmpty())
                grantOn(table, kTableRights, grantee);
        }
    }

    const PgDb& db_;
    const ServerAddress address_;
    const QString schema_;
    const bool internet_;
};

} // namespace

QString serverRole(const QString& schema, const QString& name) {
    // Plain concatenation, neither quoted nor length-checked: schema p_main and user Admin give
    // p_main_admin. Callers quote it before splicing it into SQL, and use checkedRole for the
    // length.
    return schema + QLatin1Char('_') + name.toLower();
}

void createPgDictionary(const PgDb& db, const QString& schema, const QString& path,
                        const QString& adminPassword) {
    const QString s = pgQuoteIdentifier(schema);
    // Every step runs in one transaction, rolled back by t's destructor when any of them throws;
    // an existing add_meta table or administrator role stops the work before anything is created.
    PgTransaction t(db);
    if (db.exec(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"),
                {s + QStringLiteral(".add_meta")})
            .value(0, 0)
            .toBool())
        throw FileError(DictionaryExists,
                        QStringLiteral("The dictionary %1 already exists").arg(path));
    const QString admin = checkedRole(schema, Dictionary::kAdmin);
    if (roleExists(db, admin))
        throw LoginError(UserExists,
                         QStringLiteral("The server role %1 already exists").arg(admin));
    const QString nocase = s + QStringLiteral(".nocase");
    db.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(s));
    // A non-deterministic ICU collation at secondary strength compares text without regard to
    // case; kTables applies it as nocase to every key column.
    db.exec(QStringLiteral("CREATE COLLATION IF NOT EXISTS %1 (provider = icu, "
                           "locale = 'und-u-ks-level2', deterministic = false)")
                .arg(nocase));
    // %1 is the quoted schema and %2 the qualified collation in every CREATE TABLE of kTables.
    db.execScript(QString::fromLatin1(kTables).arg(s, nocase));
    // The schema role may already exist, so it is created only when missing.
    if (!roleExists(db, schema))
        db.exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(s));
    // CREATEROLE lets the administrator create the user and group roles later, and like every
    // other dictionary role it joins the schema role.
    db.exec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEROLE PASSWORD %2 IN ROLE %3")
                .arg(pgQuoteIdentifier(admin), literal(scramVerifier(db, adminPassword)), s));
    // The administrator owns the practice's tables (also those made before the dictionary)
    // and the catalogue's functions: it grants the rights on them.
    const PgResult owned = db.exec(
        QStringLiteral("SELECT 'TABLE ' || quote_ident(schemaname) || '.' || "
                       "quote_ident(tablename) FROM pg_tables WHERE schemaname = $1 "
                       "UNION ALL SELECT 'FUNCTION ' || p.oid::regprocedure::text FROM pg_proc p "
                       "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = $1"),
        {schema});
    // Each row is already a full "TABLE name" or "FUNCTION signature" object text, spliced
    // straight into ALTER ... OWNER TO.
    for (int i = 0; i < owned.rows(); ++i)
        db.exec(QStringLiteral("ALTER %1 OWNER TO %2")
                    .arg(owned.value(i, 0).toString(), pgQuoteIdentifier(admin)));
    // WITH GRANT OPTION lets the administrator pass schema rights on to the roles it creates.
    db.exec(QStringLiteral("GRANT ALL ON SCHEMA %1 TO %2 WITH GRANT OPTION")
                .arg(s, pgQuoteIdentifier(admin)));
    grantDictionaryReading(db, schema);
    // The administrator is recorded as the first dictionary user, matching the role made above.
    db.exec(QStringLiteral("INSERT INTO %1.add_users(name, description) VALUES($1, '')").arg(s),
            {Dictionary::kAdmin});
    t.commit();
}

// Tests for add_users, so a schema that has tables but no dictionary counts as having none.
bool hasPgDictionary(const PgDb& db, const QString& schema) {
    return db
        .exec(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"),
              {pgQuoteIdentifier(schema) + QStringLiteral(".add_users")})
        .value(0, 0)
        .toBool();
}

void dropPgDictionary(const PgDb& db, const QString& schema) {
    const QString s = pgQuoteIdentifier(schema);
    PgTransaction t(db);
    // Finds every member of the schema role (users, groups and the administrator alike) through
    // pg_auth_members, and hands each one's objects to the connected role before dropping it.
    const PgResult members =
        db.exec(QStringLiteral("SELECT r.rolname FROM pg_auth_members m "
                               "JOIN pg_roles r ON r.oid = m.member "
                               "JOIN pg_roles g ON g.oid = m.roleid WHERE g.rolname = $1"),
                {schema});
    for (int i = 0; i < members.rows(); ++i) {
        const QString role = pgQuoteIdentifier(members.value(i, 0).toString());
        db.exec(QStringLiteral("REASSIGN OWNED BY %1 TO CURRENT_USER").arg(role));
        db.exec(QStringLiteral("DROP OWNED BY %1").arg(role));
        db.exec(QStringLiteral("DROP ROLE %1").arg(role));
    }
    // Only the add_ tables are dropped; the schema, the schema role, the collation and the
    // practice's other tables stay. CASCADE also drops objects that depend on them.
    for (const char* table : {"add_procedures", "add_field_properties", "add_table_properties",
                              "add_tables", "add_permissions", "add_rights", "add_members",
                              "add_groups", "add_users", "add_properties", "add_meta"})
        db.exec(QStringLiteral("DROP TABLE IF EXISTS %1.%2 CASCADE").arg(s, QLatin1String(table)));
    t.commit();
}

std::unique_ptr<DictionaryStore> openPgDictionary(const PgDb& db, const ServerAddress& address,
                                                  const QString& schema, const QString& path,
                                                  bool internet) {
    if (!hasPgDictionary(db, schema))
        throw FileError(PathNotFound, QStringLiteral("The dictionary %1 was not found").arg(path));
    // The store keeps a reference to db, so db must outlive it.
    return std::make_unique<ServerStore>(db, address, schema, internet);
}

std::unique_ptr<PgDb> logInAs(const ServerAddress& address, const QString& schema,
                              const QString& user, const QString& password, bool internet) {
    // Logs in as the user's serverRole with the serverPassword form of the password, and demands
    // TLS for the internet type. A LoginFailed is thrown again with loginFailedText(user) in place
    // of the server's own text; every other error passes on unchanged.
    try {
        return std::make_unique<PgDb>(
            address.conninfo(serverRole(schema, user), serverPassword(password), internet),
            internet);
    } catch (const Error& e) {
        if (e.code() == LoginFailed)
            throw LoginError(LoginFailed, loginFailedText(user));
        throw;
    }
}

} // namespace db
