/*
 * Executes statements of the practice SQL dialect against a Connection, either locally on SQLite
 * with table files attached as databases, or on a PostgreSQL server. run dispatches on the first
 * keyword: definition statements and procedure calls go to the connection or its data dictionary,
 * while SELECT, INSERT, UPDATE and DELETE go through runData. runData translates once to learn the
 * tables; runTables or runServer then translates again with their columns, binds parameters by
 * name or position and builds a Result of typed fields and rows. With rowIds_ set, a plain select
 * of one table yields only row ids and the table. prepare takes the same path with prepareOnly_
 * set.
 */
#include "platform/db/sql_runner.h"

#include "platform/db/connection.h"
#include "platform/db/dictionary.h"
#include "platform/db/error.h"
#include "platform/db/file_lock.h"
#include "platform/db/pg_db.h"
#include "platform/db/pg_table.h"
#include "platform/db/sqlite_db.h"
#include "platform/db/table_file.h"
#include "platform/db/values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <vector>

namespace db {
namespace {

// Every parse error carries the whole statement's text, rebuilt by SqlTranslator::text, after the
// message.
[[noreturn]] void syntax(const SqlStatement& st, const QString& what) {
    throw SqlError(SqlSyntax, QStringLiteral("%1 in: %2").arg(what, SqlTranslator::text(st)));
}

// Bounds-checked token access: running past the end becomes a syntax error rather than an
// out-of-range read.
const SqlToken& at(const SqlStatement& st, int i) {
    if (i >= st.size())
        syntax(st, QStringLiteral("The statement ends too early"));
    return st[i];
}

QString nameAt(const SqlStatement& st, int i) {
    const SqlToken& t = at(st, i);
    // String tokens are accepted too, so a name may be written as a quoted literal.
    if (t.kind != SqlToken::Word && t.kind != SqlToken::Ident && t.kind != SqlToken::String)
        syntax(st, QStringLiteral("A name is expected at '%1'").arg(t.text));
    return t.text;
}

// Returns the index of the first token at or after from that SqlToken::is matches with word, or -1
// if there is none.
int find(const SqlStatement& st, const char* word, int from = 0) {
    for (int i = from; i < st.size(); ++i)
        if (st[i].is(word))
            return i;
    return -1;
}

Dictionary& dictionaryOf(Connection& c, const SqlStatement& st) {
    // Connects before asking, and fails with NotConnected when the connection has no dictionary.
    c.connect();
    if (!c.dictionary())
        throw SqlError(NotConnected, QStringLiteral("The statement needs a data dictionary "
                                                    "connection: %1")
                                         .arg(SqlTranslator::text(st)));
    return *c.dictionary();
}

// The literal arguments between the parentheses that start at index open.
QVariantList arguments(const SqlStatement& st, int open) {
    QVariantList out;
    if (!at(st, open).sym("("))
        syntax(st, QStringLiteral("'(' expected"));
    // expectValue tracks whether a value may come next. An empty slot such as the middle of (a, ,
    // b) becomes a null QVariant, and two values with no comma between them are a syntax error. A
    // comma just before ')' adds nothing.
    bool expectValue = true;
    for (int i = open + 1; i < st.size(); ++i) {
        const SqlToken& t = st[i];
        if (t.sym(")"))
            return out;
        if (t.sym(",")) {
            if (expectValue)
                out << QVariant();
            expectValue = true;
            continue;
        }
        if (!expectValue)
            syntax(st, QStringLiteral("',' expected before '%1'").arg(t.text));
        expectValue = false;
        if (t.is("NULL"))
            out << QVariant();
        else if (t.is("TRUE") || t.is("FALSE"))
            out << (t.is("TRUE") ? QStringLiteral("True") : QStringLiteral("False"));
        else if (t.sym("-") && i + 1 < st.size() && st[i + 1].kind == SqlToken::Number)
            out << QStringLiteral("-") + st[++i].text;
        else if (t.kind == SqlToken::Symbol)
            syntax(st, QStringLiteral("A value is expected at '%1'").arg(t.text));
        else
            out << t.text;
    }
    // This is reached when the tokens run out before a closing ')'.
    syntax(st, QStringLiteral("')' expected"));
}

// SQL column definitions: name type [(size[, decimals])] [anything up to the next ','].
FieldDefs columnDefs(const SqlStatement& st, int open, int* close) {
    // Parsing starts at the token after open, and *close receives the index of the ')' that ends
    // the whole list.
    FieldDefs out;
    int i = open + 1;
    while (true) {
        FieldDef f;
        f.name = nameAt(st, i++);
        const SqlToken& type = at(st, i++);
        if (!parseTypeName(type.text, &f.type))
            syntax(st, QStringLiteral("Unknown type '%1'").arg(type.text));
        if (at(st, i).sym("(")) {
            // Only the first number inside the parentheses becomes the size; any decimals are
            // skipped along with the ')'.
            f.size = at(st, i + 1).text.toInt();
            while (!at(st, i).sym(")"))
                ++i;
            ++i;
        }
        // A Char column with no positive size gets width 1.
        if (f.type == FieldType::Char && f.size <= 0)
            f.size = 1;
        // Trailing clauses are skipped while nested parentheses are counted, so a comma inside
        // something like DEFAULT (f(a, b)) does not end the column. A NOT NULL at depth 0 marks
        // the column required.
        int depth = 0;
        for (;; ++i) {
            const SqlToken& t = at(st, i);
            if (t.sym("("))
                ++depth;
            else if (t.sym(")") && depth > 0)
                --depth;
            else if (depth == 0 && (t.sym(",") || t.sym(")")))
                break;
            else if (depth == 0 && t.is("NOT") && i + 1 < st.size() && st[i + 1].is("NULL"))
                f.required = true;
        }
        out << f;
        if (st[i].sym(")")) {
            *close = i;
            return out;
        }
        ++i;
    }
}

// Types a computed column from the values actually returned. Any blob makes it Blob. Texts give
// TimeStamp or Date only when every text matches that layout and no number is mixed in, otherwise
// Char. Numbers alone give Double if any is real, else Integer. A column of nulls only is Char.
// *size receives the longest text, at least 1.
FieldType inferType(const QList<QVariantList>& rows, int c, int* size) {
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}(\\.\\d+)?$"));
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    bool anyInt = false, anyReal = false, anyText = false, anyBlob = false;
    bool allStamps = true, allDates = true;
    *size = 1;
    for (const QVariantList& row : rows) {
        const QVariant& v = row[c];
        switch (v.typeId()) {
        case QMetaType::LongLong:
            anyInt = true;
            break;
        case QMetaType::Double:
            anyReal = true;
            break;
        case QMetaType::QByteArray:
            anyBlob = true;
            break;
        case QMetaType::QString: {
            anyText = true;
            const QString s = v.toString();
            *size = std::max(*size, int(s.size()));
            allStamps = allStamps && stamp.match(s).hasMatch();
            allDates = allDates && date.match(s).hasMatch();
            break;
        }
        default:
            break;
        }
    }
    if (anyBlob)
        return FieldType::Blob;
    if (anyText) {
        if (!anyInt && !anyReal && allStamps)
            return FieldType::TimeStamp;
        if (!anyInt && !anyReal && allDates)
            return FieldType::Date;
        return FieldType::Char;
    }
    if (anyReal)
        return FieldType::Double;
    return anyInt ? FieldType::Integer : FieldType::Char;
}

// The value of parameter k named name (without its ':'; empty for '?'): by its name, else
// by its position.
QVariant paramValue(const QString& name, int k, const QMap<QString, QVariant>& params) {
    // The value starts as the positional entry keyed by k's decimal text, such as "2". A
    // case-insensitive name match overrides it, and among several matching keys the last one in
    // map order wins.
    QVariant value = params.value(QString::number(k));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        if (!name.isEmpty() && it.key().compare(name, Qt::CaseInsensitive) == 0)
            value = it.value();
    return value;
}

QVariant boundValue(const Statement& st, int k, const QMap<QString, QVariant>& params) {
    // mid(1) drops the prefix character of the parameter's name before the lookup.
    return paramValue(st.parameterName(k).mid(1), k, params);
}

// The type of a computed column of the server's rows, by the server's type.
FieldType serverType(unsigned oid) {
    // Any type id not listed here falls back to Char.
    switch (oid) {
    case 16:
        return FieldType::Logical;
    case 17:
        return FieldType::Blob;
    case 20:
    case 21:
    case 23:
        return FieldType::Integer;
    case 700:
    case 701:
    case 1700:
        return FieldType::Double;
    case 1082:
        return FieldType::Date;
    case 1083:
        return FieldType::Time;
    case 1114:
    case 1184:
        return FieldType::TimeStamp;
    default:
        return FieldType::Char;
    }
}

// Attached table files, detached again (before their locks go) when the statement is done.

class Attachments {
public:
    // Only a reference is held, so db must outlive the Attachments.
    explicit Attachments(const SqliteDb& db) : db_(db) {}
    // Detach errors are swallowed because a destructor must not throw. This body runs before
    // locks_ is destroyed, so each file is detached while its lock is still held.
    ~Attachments() {
        for (const QString& alias : aliases_) {
            try {
                db_.exec(QStringLiteral("DETACH DATABASE ") + quoteIdentifier(alias));
            } catch (const Error&) {
            }
        }
    }
    FieldDefs attach(const QString& path, const QString& alias) {
        // The lock is pushed before ATTACH, so it is kept and later released by the destructor
        // even if ATTACH throws.
        locks_.push_back(std::make_unique<FileLock>(path));
        Statement att(db_, QStringLiteral("ATTACH DATABASE ? AS ") + quoteIdentifier(alias));
        att.bind(1, path);
        att.step();
        // The alias is recorded only after ATTACH succeeds, so a failed attach is never detached.
        aliases_ << alias;
        FieldDefs defs;
        try {
            // Each table file holds its own adt_columns catalogue, which gives the field
            // definitions in position order.
            Statement cols(db_, QStringLiteral("SELECT name, type, size FROM %1.adt_columns ORDER "
                                               "BY position")
                                    .arg(quoteIdentifier(alias)));
            while (cols.step()) {
                FieldDef f;
                f.name = cols.column(0).toString();
                parseTypeName(cols.column(1).toString(), &f.type);
                f.size = cols.column(2).toInt();
                defs << f;
            }
        } catch (const Error& e) {
            // An engine failure while reading the catalogue is reported as the file not being a
            // table file; every other error passes through unchanged.
            if (e.code() == EngineFailure)
                throw FileError(NotATableFile, QStringLiteral("%1 is not a table file").arg(path));
            throw;
        }
        return defs;
    }

private:
    const SqliteDb& db_;
    std::vector<std::unique_ptr<FileLock>> locks_; // outlive the attachments
    QStringList aliases_;
};

} // namespace

SqlRunner::Result SqlRunner::run(const SqlStatement& st, const QMap<QString, QVariant>& params) {
    // An empty statement yields an empty Result.
    if (st.isEmpty())
        return {};
    const SqlToken& first = st.first();
    connection_.connect();
    if (first.is("CREATE")) {
        int i = 1;
        // An optional UNIQUE is skipped, so the kind word is found at index 1 or 2.
        if (at(st, i).is("UNIQUE"))
            ++i;
        if (at(st, i).is("DATABASE"))
            createDatabase(st);
        else if (at(st, i).is("TABLE"))
            createTable(st);
        else if (at(st, i).is("INDEX"))
            createIndex(st);
        else if (at(st, i).is("PROCEDURE"))
            createProcedure(st);
        else
            syntax(st, QStringLiteral("Unsupported CREATE statement"));
        return {};
    }
    if (first.is("DROP") && at(st, 1).is("TABLE")) {
        dropTable(st);
        return {};
    }
    if (first.is("EXECUTE") || first.is("EXEC")) {
        executeProcedure(st);
        return {};
    }
    if (first.is("GRANT")) {
        grant(st);
        return {};
    }
    if (first.is("SELECT") || first.is("INSERT") || first.is("UPDATE") || first.is("DELETE"))
        return runData(st, params);
    // Any other first word is a syntax error; syntax never returns.
    syntax(st, QStringLiteral("Unsupported statement"));
}

SqlRunner::Result SqlRunner::prepare(const SqlStatement& statement,
                                     const QMap<QString, QVariant>& params) {
    if (statement.isEmpty())
        return {};
    const SqlToken& first = statement.first();
    // Only data statements can be prepared. Others give an empty Result without connecting.
    if (!(first.is("SELECT") || first.is("INSERT") || first.is("UPDATE") || first.is("DELETE")))
        return {};
    connection_.connect();
    prepareOnly_ = true;
    // This guard clears prepareOnly_ on every exit, including when runData throws, so a later run
    // never stays in prepare mode.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{prepareOnly_};
    return runData(statement, params);
}

SqlRunner::Result SqlRunner::runData(const SqlStatement& statement,
                                     const QMap<QString, QVariant>& params) {
    const bool remote = connection_.remote();
    // This first translation only collects the tables and temporary tables named; the runner
    // translates again once their columns are known.
    const SqlTranslator::Result first =
        remote ? SqlTranslator::translateForServer(statement, connection_.schema())
               : SqlTranslator::translate(statement);
    try {
        return remote ? runServer(statement, params, first) : runTables(statement, params, first);
    } catch (const LockError& e) {
        // The statement's own database is private: the busy one is among its tables.
        if (e.code() != TableInUse || first.tables.isEmpty())
            throw;
        // The message names the tables by their files' base names in upper case with duplicates
        // removed. For example, paths ending in orders and ORDERS give "The table ORDERS".
        QStringList names;
        for (const QString& t : first.tables)
            names << QFileInfo(t).completeBaseName().toUpper();
        names.removeDuplicates();
        throw LockError(TableInUse,
                        tableInUseText((names.size() == 1 ? QStringLiteral("The table ")
                                                          : QStringLiteral("One of the tables ")) +
                                       names.join(QLatin1String(", "))));
    }
}

SqlRunner::Result SqlRunner::runTables(const SqlStatement& statement,
                                       const QMap<QString, QVariant>& params,
                                       const SqlTranslator::Result& first) {
    const QStringList& tables = first.tables;
    const SqliteDb& sql = connection_.sql();
    // This is declared before every Statement below, so it is destroyed after them, and the
    // attached files are detached only once those statements are gone.
    Attachments attachments(sql);
    QList<FieldDefs> tableDefs;
    QMap<QString, FieldDefs> tableColumns;
    // Temporary tables the connection does not know are skipped here rather than reported.
    for (const QString& name : first.tempTables)
        if (const FieldDefs* defs = connection_.tempTable(name))
            tableColumns.insert(name.toLower(), *defs);
    for (int i = 0; i < tables.size(); ++i) {
        const QString path = connection_.tablePath(tables[i]);
        if (path.isEmpty())
            throw FileError(TableNotFound,
                            QStringLiteral("The table %1 does not exist").arg(tables[i]));
        // Tables are attached as t0, t1, … in the order listed. Result columns are mapped back to
        // tableDefs through that index.
        tableDefs << attachments.attach(path, QStringLiteral("t%1").arg(i));
        tableColumns.insert(tables[i].toLower(), tableDefs.last());
    }
    // Again, now that the columns are known (Money is read and written as amounts).
    const SqlTranslator::Result tr = SqlTranslator::translate(statement, tableColumns);
    Result r;
    Statement st(sql, tr.sql);
    // SQLite numbers its parameters from 1.
    for (int k = 1; k <= st.parameterCount(); ++k)
        st.bind(k, boundValue(st, k, params));
    const int columns = st.columnCount();
    QList<bool> typed;
    for (int c = 0; c < columns; ++c) {
        FieldDef f;
        f.name = st.columnName(c);
        const QString schema = st.columnDatabase(c);
        const FieldDefs* defs = nullptr;
        // A column from a table file has a tN schema and the table data, and its declared type and
        // size come from that file's definitions, matched by origin name. Otherwise a temp table's
        // definitions are used if the column comes from one.
        if (schema.startsWith(QLatin1Char('t')) && schema.mid(1).toInt() < tableDefs.size() &&
            st.columnTable(c) == QLatin1String("data"))
            defs = &tableDefs[schema.mid(1).toInt()];
        else if (schema == QLatin1String("temp"))
            defs = connection_.tempTable(st.columnTable(c));
        bool found = false;
        if (defs)
            for (const FieldDef& d : *defs)
                if (d.name.compare(st.columnOrigin(c), Qt::CaseInsensitive) == 0) {
                    f.type = d.type;
                    f.size = d.size;
                    found = true;
                }
        // typed marks the columns that got a declared type. The others are typed by inferType
        // after the rows are read.
        typed << found;
        r.fields << f;
    }
    // Row-id mode applies only when actually running, with rowIds_ set, exactly one table file and
    // no temporary table.
    if (!prepareOnly_ && rowIds_ && tables.size() == 1 && first.tempTables.isEmpty()) {
        // Every column of the one table, in its order, straight from the file: the rows are
        // the file's rows, so their ids are enough.
        bool whole = columns == tableDefs[0].size();
        for (int c = 0; whole && c < columns; ++c)
            whole = typed[c] && st.columnDatabase(c) == QLatin1String("t0") &&
                    st.columnOrigin(c).compare(tableDefs[0][c].name, Qt::CaseInsensitive) == 0;
        static const QRegularExpression star(
            QStringLiteral(R"(^\s*SELECT\s+\*\s+FROM\s+"t0"\.data\s+AS\s+("[^"]*")(.*)$)"),
            QRegularExpression::CaseInsensitiveOption |
                QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression compound(
            QStringLiteral(R"(\b(UNION|INTERSECT|EXCEPT|GROUP|DISTINCT)\b)"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression quoted(QStringLiteral(R"("[^"]*"|'[^']*'|\[[^\]]*\])"));
        // The translated SQL must be a plain select of * from t0's data. rest is everything after
        // the alias, and words is rest with quoted names and literals removed, so keywords inside
        // them do not count.
        const QRegularExpressionMatch m = star.match(tr.sql);
        const QString rest = m.captured(2);
        const QString words = QString(rest).remove(quoted);
        // Compound and grouping keywords rule out the shortcut, since result rows would no longer
        // be single file rows.
        if (whole && m.hasMatch() && !compound.match(words).hasMatch()) {
            // With an order of named columns the ids alone come in that order, equal rows in
            // storage order as a sort or an index gives them, without reading the rows. Else
            // only the whole select list keeps the plan and with it the order.
            static const QRegularExpression named(QStringLiteral(R"(\bORDER\s+BY\b)"),
                                                  QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression positional(
                QStringLiteral(R"(\bORDER\s+BY\b.*[\s,(]\d+\b|\b(LIMIT|OFFSET)\b)"),
                QRegularExpression::CaseInsensitiveOption |
                    QRegularExpression::DotMatchesEverythingOption);
            const QString alias = m.captured(1);
            // The statement's own order, last and outside every parenthesis.
            qsizetype at = -1;
            // at ends as the start of the last ORDER BY in words, or -1 if there is none.
            for (auto it = named.globalMatch(words); it.hasNext();)
                at = it.next().capturedStart();
            // The order is used only if it stands outside every parenthesis, judged by balanced
            // counts before and after it, and no positional ORDER BY term, LIMIT or OFFSET
            // appears.
            const bool ordered =
                at >= 0 &&
                words.left(at).count(QLatin1Char('(')) == words.left(at).count(QLatin1Char(')')) &&
                words.mid(at).count(QLatin1Char('(')) == words.mid(at).count(QLatin1Char(')')) &&
                !positional.match(words).hasMatch();
            const QString from = QStringLiteral(" FROM \"t0\".data AS ") + alias + rest;
            // When ordered, only the rowid is selected and the rowid is appended as a final sort
            // key; with alias A, "… ORDER BY name" becomes "SELECT A.rowid … ORDER BY name,
            // A.rowid". Otherwise * plus the rowid is selected, so the id is column number
            // columns.
            Statement ids(
                sql, ordered
                         ? QStringLiteral("SELECT ") + alias + QStringLiteral(".rowid") + from +
                               QStringLiteral(", ") + alias + QStringLiteral(".rowid")
                         : QStringLiteral("SELECT *, ") + alias + QStringLiteral(".rowid") + from);
            const int idColumn = ordered ? 0 : columns;
            for (int k = 1; k <= ids.parameterCount(); ++k)
                ids.bind(k, boundValue(ids, k, params));
            while (ids.step())
                r.rowIds << ids.column(idColumn).toLongLong();
            // The Result carries the ids and the file's path but no rows.
            r.rowFile = connection_.tablePath(tables[0]);
            r.hasRows = true;
            r.rowsAffected = int(r.rowIds.size());
            return r;
        }
    }
    // In prepare mode no row is fetched, but the fields are still described.
    while (!prepareOnly_ && st.step()) {
        QVariantList row;
        for (int c = 0; c < columns; ++c)
            row << (typed[c] ? values::fromStorage(r.fields[c].type, st.column(c)) : st.column(c));
        r.rows << row;
    }
    for (int c = 0; c < columns; ++c) {
        if (typed[c])
            continue;
        int size = 1;
        r.fields[c].type = inferType(r.rows, c, &size);
        r.fields[c].size = r.fields[c].type == FieldType::Char ? size : 0;
        for (QVariantList& row : r.rows)
            row[c] = r.fields[c].type == FieldType::Double && row[c].isValid()
                         ? QVariant(row[c].toDouble())
                         : values::fromStorage(r.fields[c].type, row[c]);
    }
    r.hasRows = columns > 0;
    // A statement with no result columns changed data, so the count is SQLite's change count.
    r.rowsAffected = r.hasRows ? int(r.rows.size()) : sql.changes();
    return r;
}

namespace {

PgResult runOnServer(const PgDb& pg, const QString& sql, const QVariantList& params) {
    try {
        return pg.exec(sql, params);
    } catch (const SqlError& e) {
        // Our reader has passed the statement: what the server refuses is an engine error,
        // as SQLite's refusals are locally.
        if (e.code() != SqlSyntax)
            throw;
        throw Error(EngineFailure, e.message());
    }
}

} // namespace

SqlRunner::Result SqlRunner::runServer(const SqlStatement& statement,
                                       const QMap<QString, QVariant>& params,
                                       const SqlTranslator::Result& first) {
    const PgDb& pg = connection_.pg();
    QMap<QString, FieldDefs> tableColumns;
    for (const QString& name : first.tempTables) {
        const FieldDefs* defs = connection_.tempTable(name);
        // As SQLite refuses it locally.
        if (!defs)
            throw Error(EngineFailure, QStringLiteral("no such table: %1").arg(name));
        tableColumns.insert(name.toLower(), *defs);
    }
    // Opening each table supplies its field list. Keys are lower-cased, as for temporary tables.
    for (const QString& name : first.tables)
        tableColumns.insert(name.toLower(), connection_.openTable(name)->fields());
    const SqlTranslator::Result tr =
        SqlTranslator::translateForServer(statement, connection_.schema(), tableColumns);
    QVariantList bound;
    for (int k = 0; k < tr.params.size(); ++k) {
        // tr.params names the translated statement's parameters in order, and position k + 1 is
        // the fallback.
        QVariant v = paramValue(tr.params[k], k + 1, params);
        // Stored strings have no trailing blanks: neither have the texts compared with them.
        if (v.typeId() == QMetaType::QString)
            v = values::rtrimmed(v.toString());
        bound << v;
    }
    const bool select = statement.first().is("SELECT");
    // This needs an id query from the translator. Each row's id is read from the last column of
    // its result.
    if (!prepareOnly_ && rowIds_ && !tr.idSql.isEmpty()) {
        // The rows are the table's rows: their ids are enough.
        const PgResult ids = runOnServer(pg, tr.idSql, bound);
        Result r;
        // Fields are the table's own, and rowFile is the table's name rather than a file path.
        r.fields = tableColumns.value(first.tables[0].toLower());
        for (int row = 0; row < ids.rows(); ++row)
            r.rowIds << ids.value(row, ids.columns() - 1).toLongLong();
        r.rowFile = first.tables[0];
        r.hasRows = true;
        r.rowsAffected = int(r.rowIds.size());
        return r;
    }
    QString sql = tr.sql;
    if (prepareOnly_ && select)
        sql = QStringLiteral("SELECT * FROM (%1) AS prepared LIMIT 0").arg(sql);
    PgResult rows;
    {
        // Compiled but not run: a change is rolled back.
        std::optional<PgTransaction> trial;
        if (prepareOnly_ && !select)
            trial.emplace(pg);
        rows = runOnServer(pg, sql, bound);
    }
    Result r;
    const int columns = rows.columns();
    QList<bool> typed;
    for (int c = 0; c < columns; ++c) {
        FieldDef f;
        f.name = rows.columnName(c);
        bool found = false;
        // A column read from a table (not computed) keeps the type the table gives it.
        if (PQftable(rows.handle(), c) != 0)
            for (auto it = tableColumns.cbegin(); it != tableColumns.cend() && !found; ++it)
                for (const FieldDef& d : *it)
                    if (!found && d.name == f.name) {
                        f.type = d.type;
                        f.size = d.size;
                        found = true;
                    }
        // Columns left untyped take their type from the server's type id through serverType.
        if (!found)
            f.type = serverType(rows.columnType(c));
        typed << found;
        r.fields << f;
    }
    for (int row = 0; !prepareOnly_ && row < rows.rows(); ++row) {
        QVariantList values;
        for (int c = 0; c < columns; ++c)
            values << values::fromServer(r.fields[c].type, rows.value(row, c));
        r.rows << values;
    }
    // Untyped Char columns take the longest returned text as their size, at least 1; other
    // inferred types keep their default size.
    for (int c = 0; c < columns; ++c) {
        if (typed[c] || r.fields[c].type != FieldType::Char)
            continue;
        int size = 1;
        for (const QVariantList& row : r.rows)
            size = std::max(size, int(row[c].toString().size()));
        r.fields[c].size = size;
    }
    r.hasRows = columns > 0;
    // For statements with no result columns, the server's affected-row count is used.
    r.rowsAffected = r.hasRows ? int(r.rows.size()) : rows.rowsAffected();
    return r;
}

void SqlRunner::createDatabase(const SqlStatement& st) {
    // A name without a suffix gets .add. Backslashes become slashes, and a relative name is
    // resolved in the connection's folder, so sub\x becomes folder/sub/x.add. PASSWORD is searched
    // for from token 3 onward.
    QString name = nameAt(st, 2);
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1String(".add");
    QString password;
    const int pw = find(st, "PASSWORD", 3);
    if (pw > 0)
        password = nameAt(st, pw + 1);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path =
        QDir::isAbsolutePath(name) ? name : QDir(connection_.folder()).filePath(name);
    Dictionary::create(connection_, path, password);
}

void SqlRunner::createTable(const SqlStatement& st) {
    const QString name = nameAt(st, 2);
    int close = 0;
    // close locates the ')' that ends the columns, so an IN DATABASE right after it can be
    // detected.
    const FieldDefs fields = columnDefs(st, 3, &close);
    const bool inDatabase =
        close + 2 < st.size() && st[close + 1].is("IN") && st[close + 2].is("DATABASE");
    // Names starting with '#' are temporary tables. They live in the session's temp schema and are
    // recorded on the connection, not as files.
    if (name.startsWith(QLatin1Char('#'))) {
        if (connection_.tempTable(name))
            throw FileError(TableExists, QStringLiteral("The table %1 already exists").arg(name));
        const bool remote = connection_.remote();
        // On the server with a row id, as its tables have, that keeps the rows' order.
        QStringList cols;
        if (remote)
            cols << QStringLiteral("rowid bigserial");
        for (const FieldDef& f : fields)
            cols << (remote ? pgQuoteIdentifier(f.name) + QLatin1Char(' ') +
                                  PgTable::columnType(f.type)
                            : TableFile::columnSql(f));
        const QString sql =
            QStringLiteral("CREATE TEMP TABLE %1 (%2)")
                .arg(quoteIdentifier(name.toLower()), cols.join(QLatin1String(", ")));
        if (remote)
            connection_.pg().exec(sql);
        else
            connection_.sql().exec(sql);
        connection_.setTempTable(name, &fields);
        return;
    }
    // The dictionary is fetched first, so a missing dictionary connection fails before any table
    // is created.
    Dictionary* dictionary = inDatabase ? &dictionaryOf(connection_, st) : nullptr;
    connection_.createTable(name, fields, {});
    if (dictionary)
        dictionary->registerTable(name, QFileInfo(connection_.newTablePath(name)).fileName());
}

void SqlRunner::dropTable(const SqlStatement& st) {
    const QString name = nameAt(st, 2);
    if (name.startsWith(QLatin1Char('#'))) {
        if (!connection_.tempTable(name))
            throw FileError(TableNotFound, QStringLiteral("The table %1 does not exist").arg(name));
        // Qualifying the name with the temp schema keeps the drop from reaching a regular table of
        // the same name.
        const QString sql =
            QStringLiteral("DROP TABLE ") +
            (connection_.remote() ? QStringLiteral("pg_temp.") : QStringLiteral("temp.")) +
            quoteIdentifier(name.toLower());
        if (connection_.remote())
            connection_.pg().exec(sql);
        else
            connection_.sql().exec(sql);
        connection_.setTempTable(name, nullptr);
        return;
    }
    if (connection_.remote()) {
        if (!connection_.hasTable(name))
            throw FileError(TableNotFound, QStringLiteral("The table %1 does not exist").arg(name));
        // The table and what the schema's catalogue says of it.
        const PgDb& pg = connection_.pg();
        const QString schema = pgQuoteIdentifier(connection_.schema());
        const QString table = PgTable::serverName(name);
        // The drop and the catalogue cleanup share one transaction, so nothing is committed if any
        // step throws.
        PgTransaction transaction(pg);
        pg.exec(QStringLiteral("DROP TABLE %1.%2").arg(schema, pgQuoteIdentifier(table)));
        for (const char* catalogue : {"adt_columns", "adt_indexes", "adt_stamps"})
            pg.exec(QStringLiteral("DELETE FROM %1.%2 WHERE table_name = $1")
                        .arg(schema, QLatin1String(catalogue)),
                    {table});
        transaction.commit();
        return;
    }
    const QString path = connection_.tablePath(name);
    // Locally a table is its file, so a missing path and a failed removal are both reported as the
    // table not existing.
    if (path.isEmpty() || !QFile::remove(path))
        throw FileError(TableNotFound, QStringLiteral("The table %1 does not exist").arg(name));
}

void SqlRunner::createIndex(const SqlStatement& st) {
    // unique shifts every later token index by one when UNIQUE follows CREATE.
    const int unique = st[1].is("UNIQUE") ? 1 : 0;
    IndexDef index;
    index.unique = unique;
    index.name = nameAt(st, 2 + unique);
    if (!at(st, 3 + unique).is("ON"))
        syntax(st, QStringLiteral("ON expected"));
    const QString table = nameAt(st, 4 + unique);
    QStringList fields;
    // Field names are read from index 6 + unique up to ')', skipping commas and ASC, and any DESC
    // marks the whole index descending. CREATE INDEX i ON t (a, b DESC) gives fields "a;b" and a
    // descending index.
    for (int i = 6 + unique; i < st.size() && !st[i].sym(")"); ++i) {
        if (st[i].is("DESC"))
            index.descending = true;
        else if (!st[i].sym(",") && !st[i].is("ASC"))
            fields << st[i].text;
    }
    index.fields = fields.join(QLatin1Char(';'));
    connection_.openTable(table)->addIndex(index);
}

void SqlRunner::executeProcedure(const SqlStatement& st) {
    // With EXECUTE PROCEDURE the name is at index 2; with EXECUTE or EXEC alone it is at index 1.
    const int p = st.first().is("EXECUTE") && at(st, 1).is("PROCEDURE") ? 2 : 1;
    const QString name = nameAt(st, p);
    const QVariantList a = arguments(st, p + 1);
    auto arg = [&](int i) { return a.value(i).toString(); };
    // need checks only a minimum count. A missing optional argument reads as empty text through
    // arg.
    auto need = [&](int n) {
        if (a.size() < n)
            syntax(st, QStringLiteral("%1 needs %2 arguments").arg(name).arg(n));
    };
    auto is = [&](const char* proc) {
        return name.compare(QLatin1String(proc), Qt::CaseInsensitive) == 0;
    };
    Dictionary& d = dictionaryOf(connection_, st);
    if (is("sp_ModifyDatabase")) {
        need(2);
        d.setProperty(arg(0), arg(1));
    } else if (is("sp_ModifyTableProperty")) {
        need(3);
        d.setTableProperty(arg(0), arg(1), arg(2));
    } else if (is("sp_ModifyFieldProperty")) {
        need(4);
        d.setFieldProperty(arg(0), arg(1), arg(2), arg(3));
    } else if (is("sp_CreateIndex")) {
        need(4);
        // With fewer than six arguments, options reads as 0.
        const int options = arg(5).toInt();
        // Option bits: 1 unique, 2 compound, 8 descending.
        connection_.openTable(arg(0))->addIndex(
            {arg(2), arg(3), (options & 8) != 0, (options & 1) != 0});
    } else if (is("sp_CreateGroup")) {
        need(1);
        d.createGroup(arg(0), arg(1));
    } else if (is("sp_CreateUser")) {
        need(2);
        d.createUser(arg(0), arg(1), {}, arg(2));
    } else if (is("sp_AddUserToGroup")) {
        need(2);
        d.addUserToGroup(arg(0), arg(1));
    } else if (is("sp_ModifyPermission")) {
        // Every argument is passed on as text, with no count check.
        QStringList all;
        for (const QVariant& v : a)
            all << v.toString();
        d.setPermission(all);
    } else if (is("sp_ModifyUserProperty")) {
        need(3);
        if (arg(1).compare(QLatin1String("USER_PASSWORD"), Qt::CaseInsensitive) != 0)
            throw SqlError(ProcedureNotFound,
                           QStringLiteral("Unknown user property %1").arg(arg(1)));
        d.setUserPassword(arg(0), arg(2));
    } else if (is("sp_DropUser")) {
        need(1);
        d.dropUser(arg(0));
    } else {
        // Any other name fails. The message tells a procedure registered in the dictionary apart
        // from an unknown one.
        throw SqlError(
            ProcedureNotFound,
            d.hasProcedure(name)
                ? QStringLiteral("The procedure %1 is registered but cannot run here").arg(name)
                : QStringLiteral("The procedure %1 does not exist").arg(name));
    }
}

void SqlRunner::grant(const SqlStatement& st) {
    const int on = find(st, "ON");
    const int to = find(st, "TO");
    if (to < 0)
        syntax(st, QStringLiteral("TO expected"));
    QStringList rights;
    QStringList words;
    // Rights are the tokens between GRANT and ON, or TO when there is no ON, split at commas and
    // joined with spaces. GRANT SELECT, INSERT ON t TO u gives the rights SELECT and INSERT, the
    // object t and the grantee u.
    for (int i = 1; i < (on > 0 ? on : to); ++i) {
        if (st[i].sym(",")) {
            rights << words.join(QLatin1Char(' '));
            words.clear();
        } else {
            words << st[i].text;
        }
    }
    if (!words.isEmpty())
        rights << words.join(QLatin1Char(' '));
    const QString object = on > 0 ? nameAt(st, on + 1) : QString();
    dictionaryOf(connection_, st).grant(nameAt(st, to + 1), object, rights);
}

void SqlRunner::createProcedure(const SqlStatement& st) {
    const QString name = nameAt(st, 2);
    const int open = 3;
    if (!at(st, open).sym("("))
        syntax(st, QStringLiteral("'(' expected"));
    // Finds the ')' that matches the one at open by counting depth. If it never balances, close
    // reaches the end and the FUNCTION search below fails.
    int close = open, depth = 0;
    for (; close < st.size(); ++close) {
        if (st[close].sym("("))
            ++depth;
        else if (st[close].sym(")") && --depth == 0)
            break;
    }
    const int function = find(st, "FUNCTION", close);
    const int library = find(st, "LIBRARY", close);
    if (function < 0 || library < 0)
        syntax(st, QStringLiteral("FUNCTION ... IN LIBRARY expected"));
    // The dictionary stores the parameter text between the parentheses, the function name and the
    // library name.
    dictionaryOf(connection_, st)
        .registerProcedure(name, SqlTranslator::text(st, open + 1, close), nameAt(st, function + 1),
                           nameAt(st, library + 1));
}

} // namespace db
