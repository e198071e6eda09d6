#pragma once

#include "platform/db/field_def.h"
#include "platform/db/sql_translator.h"

#include <QMap>
#include <QVariantList>

namespace db {

class Connection;

// Runs statements of the practice SQL dialect on a connection. Data statements are
// translated for SQLite and run with the named table files attached (and detached again),
// or for the database server and run there when the connection is remote;
// the dictionary statements (CREATE DATABASE, CREATE TABLE ... IN DATABASE, EXECUTE
// PROCEDURE sp_..., GRANT, CREATE PROCEDURE ... IN LIBRARY) act on the tables and the
// dictionary themselves, on either engine.
class SqlRunner {
public:
    struct Result {
        bool hasRows = false;
        FieldDefs fields;
        QList<QVariantList> rows; // in-memory forms (values.h)
        int rowsAffected = 0;
        // Set instead of rows when ids were asked for and the statement selects every column
        // of one table: that table (a file, or its name on the server) and the ids of its
        // rows in the statement's order.
        QString rowFile;
        QList<qint64> rowIds;
    };

    explicit SqlRunner(Connection& connection) : connection_(connection) {}
    Result run(const SqlStatement& statement, const QMap<QString, QVariant>& params);
    // Translates and compiles a data statement against the tables it names without running
    // it: its columns, no rows. Other statements are only read. Raises what run would for a
    // statement that does not compile.
    Result prepare(const SqlStatement& statement, const QMap<QString, QVariant>& params);
    // A select of every column of one table then gives the rows' ids instead of the rows.
    void setRowIdsForWholeRows(bool on) { rowIds_ = on; }

private:
    Result runData(const SqlStatement& statement, const QMap<QString, QVariant>& params);
    Result runTables(const SqlStatement& statement, const QMap<QString, QVariant>& params,
                     const SqlTranslator::Result& first);
    // The same on the database server, in the connection's schema.
    Result runServer(const SqlStatement& statement, const QMap<QString, QVariant>& params,
                     const SqlTranslator::Result& first);
    void createDatabase(const SqlStatement& st);
    void createTable(const SqlStatement& st);
    void dropTable(const SqlStatement& st);
    void createIndex(const SqlStatement& st);
    void executeProcedure(const SqlStatement& st);
    void grant(const SqlStatement& st);
    void createProcedure(const SqlStatement& st);

    Connection& connection_;
    bool prepareOnly_ = false;
    bool rowIds_ = false;
};

} // namespace db
