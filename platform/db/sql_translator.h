#pragma once

#include "platform/db/field_def.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace db {

struct SqlToken {
    enum Kind { Word, Ident, String, Number, Param, Symbol };
    Kind kind = Symbol;
    QString text; // identifiers without their quotes or brackets; strings without quotes
    int pos = 0;

    bool is(const char* word) const; // a Word, case-insensitive
    bool sym(const char* symbol) const;
};
using SqlStatement = QList<SqlToken>;

// The practice SQL dialect, read and turned into SQLite's or the database server's: a script
// is cut into statements at ';' (comments /* */, -- and // dropped); identifiers in "" or []
// become quoted identifiers; table names after FROM, JOIN, INTO, UPDATE and in FROM lists
// become the attached table files ("t0"."data" AS "name") or the tables of the practice's
// schema on the server ("schema"."name" AS "name"), names beginning with '#' temporary
// tables. Texts stay literals and parameters stay parameters: no input becomes SQL text of
// its own.
class SqlTranslator {
public:
    // Throws SqlError SqlSyntax (7201) for an unterminated text, identifier or comment.
    static QList<SqlStatement> split(const QString& script);

    struct Result {
        QString sql;
        QStringList tables;     // table names in order; table i is attached as "t<i>"
        QStringList tempTables; // the "#name" tables it names
        QString target;         // the table an INSERT writes
        // The server's parameters: for $k the name given (":name" without the colon), or
        // empty for a '?', which counts by position as locally.
        QStringList params;
        // The server's: for a select of whole rows of one table, the same select giving the
        // rows' ids (in its last column).
        QString idSql;
    };
    // Throws SqlError SqlSyntax for statements it cannot translate. With the columns of the
    // statement's tables (by lower-case table name), Money columns, kept as
    // ten-thousandths, read as amounts in expressions and take amounts when assigned; a
    // plain column of a select list stays as it is stored (its type then names it Money).
    static Result translate(const SqlStatement& statement,
                            const QMap<QString, FieldDefs>& columns = {});
    // The same statement for the database server, the tables in the practice's schema.
    // Column names are matched without regard to case (as locally) and given as the server
    // holds them; `*` becomes the tables' columns (the server's row id column is no column
    // of the practice's); texts compared with a column lose their trailing blanks; Money is
    // an exact amount there already; the dialect's functions become the server's.
    static Result translateForServer(const SqlStatement& statement, const QString& schema,
                                     const QMap<QString, FieldDefs>& columns = {});
    // The statement's text again, tokens joined by blanks (for messages and registrations).
    static QString text(const SqlStatement& statement, int from = 0, int to = -1);

private:
    static Result translateTo(const SqlStatement& statement,
                              const QMap<QString, FieldDefs>& columns, const QString* schema);
};

} // namespace db
