/*
 * Translates statements of the dialect into SQL for SQLite or for the database server. split cuts
 * the text into statements of typed tokens; translateTo then walks one statement's tokens once,
 * tracking parenthesis depth, select lists, FROM lists, INSERT column and value lists and UPDATE
 * assignments, and writes one output entry per token or rewritten piece. For SQLite, named tables
 * become attached files' data tables and Money amounts are scaled by 10000 on the way in and out.
 * For the server, names are quoted and schema-qualified, calls, LIKE, parameters, Logical
 * constants and null ordering are rewritten, and after the walk stars are expanded and row-id
 * orders inserted into the finished entries.
 */
#include "platform/db/sql_translator.h"

#include "platform/db/error.h"
#include "platform/db/pg_table.h"
#include "platform/db/sqlite_db.h"
#include "platform/db/values.h"

#include <QSet>
#include <algorithm>

namespace db {
namespace {

// Throws SqlError with a one-based position: a token at offset 0 is reported at position 1.
[[noreturn]] void syntax(const QString& what, int pos) {
    throw SqlError(SqlSyntax,
                   QStringLiteral("SQL syntax error at position %1: %2").arg(pos + 1).arg(what));
}

// Characters that may continue a word or a named parameter; '#' lets temporary table names such as
// #tmp read as one word.
bool wordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#') ||
           c == QLatin1Char('$') || c == QLatin1Char('@');
}

// Doubles each single quote and wraps the text: O'Hara becomes 'O''Hara'.
QString quoteString(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Words that end a FROM list or cannot be a table's alias.
int find(const SqlStatement& st, const char* word) {
    // Index of the first Word token matching case-insensitively, -1 if none; a caller testing
    // find(...) > i gets false for a missing word.
    for (int i = 0; i < st.size(); ++i)
        if (st[i].is(word))
            return i;
    return -1;
}

// Only Word tokens count, so a quoted identifier spelled like a clause word can still be a table
// name or alias.
bool clauseWord(const SqlToken& t) {
    static const char* const words[] = {
        "WHERE",  "GROUP",     "ORDER", "HAVING", "UNION", "LIMIT",   "ON",  "JOIN",   "LEFT",
        "RIGHT",  "INNER",     "OUTER", "CROSS",  "FULL",  "NATURAL", "SET", "VALUES", "SELECT",
        "EXCEPT", "INTERSECT", "USING", "AS",     "INTO",  "FROM",    "WITH"};
    if (t.kind != SqlToken::Word)
        return false;
    for (const char* w : words)
        if (t.is(w))
            return true;
    return false;
}

// No kind check is needed here: SqlToken::is already matches Word tokens only.
bool oneOf(const SqlToken& t, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (t.is(w))
            return true;
    return false;
}

// Matches Symbol tokens only; split already joins two-character operators such as <> and >= into
// one token.
bool comparison(const SqlToken& t) {
    for (const char* op : {"=", "==", "<>", "!=", "<", ">", "<=", ">="})
        if (t.sym(op))
            return true;
    return false;
}

// A text compared with something: the server compares it without its trailing blanks, as
// the stored strings are kept.
bool comparedText(const SqlStatement& st, int i) {
    // Three direct cases: the text is followed by a comparison, preceded by one or by BETWEEN, or
    // is the upper bound in BETWEEN 'a' AND 'b', where BETWEEN stands three tokens back.
    if (i + 1 < st.size() && comparison(st[i + 1]))
        return true;
    if (i == 0)
        return false;
    const SqlToken& before = st[i - 1];
    if (comparison(before) || before.is("BETWEEN") ||
        (before.is("AND") && i >= 3 && st[i - 3].is("BETWEEN")))
        return true;
    // One of a list of values: x IN ('a', 'b ').
    int k = i - 1;
    // Walks back over commas and literal values; for x IN ('a', 'b ') it stops at '(' and finds IN
    // just before it.
    while (k >= 0 && (st[k].sym(",") || st[k].kind == SqlToken::String ||
                      st[k].kind == SqlToken::Number || st[k].kind == SqlToken::Param))
        --k;
    return k >= 1 && st[k].sym("(") && st[k - 1].is("IN");
}

// Whether the statement's own order names a column by its number (ORDER BY 2).
bool positionalOrder(const SqlStatement& st) {
    // Tracks parentheses so an ORDER inside a subquery is ignored; a number right after BY or a
    // comma of the top-level ORDER counts.
    int depth = 0;
    bool ordering = false;
    for (int i = 0; i < st.size(); ++i) {
        if (st[i].sym("("))
            ++depth;
        else if (st[i].sym(")"))
            --depth;
        else if (depth == 0 && st[i].is("ORDER"))
            ordering = true;
        else if (ordering && depth == 0 && st[i].kind == SqlToken::Number &&
                 (st[i - 1].is("BY") || st[i - 1].sym(",")))
            return true;
    }
    return false;
}

// What follows each token of the order clauses: SQLite sorts nulls first (and the datasets
// do), the server last unless told, so every item says where its nulls go.
QStringList nullsOrder(const SqlStatement& st) {
    // One suffix per token, empty when none; translateTo appends each suffix to the output written
    // for that token. A stack holds one entry per open ORDER BY with the depth it stands at.
    QStringList after(st.size());
    struct Open {
        int depth;
        bool directed; // the item being read has ASC or DESC
    };
    QList<Open> open;
    int depth = 0;
    // Ends the item whose last token is `last`: without ASC or DESC it gets NULLS FIRST. For ORDER
    // BY a DESC, b the DESC gets NULLS LAST and b gets NULLS FIRST.
    auto closeItem = [&](int last) {
        if (!open.last().directed && last >= 0)
            after[last] += QStringLiteral(" NULLS FIRST");
        open.last().directed = false;
    };
    for (int i = 0; i < st.size(); ++i) {
        const SqlToken& t = st[i];
        const bool here = !open.isEmpty() && open.last().depth == depth;
        // An order clause ends at the ')' of its own depth or at LIMIT, OFFSET or a compound word
        // at that depth; the item before it is closed first.
        if (here && (t.sym(")") || oneOf(t, {"LIMIT", "OFFSET", "UNION", "EXCEPT", "INTERSECT"}))) {
            closeItem(i - 1);
            open.removeLast();
        } else if (here && t.sym(",")) {
            closeItem(i - 1);
        } else if (here && oneOf(t, {"ASC", "DESC"})) {
            // ASC keeps SQLite's nulls-first order explicitly, DESC puts nulls last as SQLite does
            // for descending sorts.
            after[i] = t.is("ASC") ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
            open.last().directed = true;
        } else if (t.is("ORDER") && i + 1 < st.size() && st[i + 1].is("BY")) {
            open << Open{depth, false};
            ++i;
            continue;
        }
        if (t.sym("("))
            ++depth;
        else if (t.sym(")"))
            --depth;
    }
    // Clauses still open at the statement's end close at its last token.
    while (!open.isEmpty()) {
        closeItem(int(st.size()) - 1);
        open.removeLast();
    }
    return after;
}

// The names of a statement for the server: columns of its tables as the server holds them
// (their names as given when created), the aliases of its select lists as written; other
// quoted names in lower case, as the server folds unquoted ones.
class ServerNames {
public:
    // Keys are lower-case column names of every table given; a name found in several tables keeps
    // the spelling of the last one in the map's key order.
    explicit ServerNames(const QMap<QString, FieldDefs>& columns) {
        for (const FieldDefs& defs : columns)
            for (const FieldDef& f : defs)
                columns_.insert(f.name.toLower(), f.name);
    }
    // Records a select-list alias so later references in any case resolve to the spelling given
    // here.
    QString alias(const QString& name) {
        aliases_.insert(name.toLower(), name);
        return quoteIdentifier(name);
    }
    // Calls and qualifiers (a token before '(' or '.') and keywords are not looked up; a name
    // found neither as a column nor as an alias is lower-cased and quoted if it was quoted, else
    // passed as written for the server to fold.
    QString name(const SqlStatement& st, int i) const {
        const SqlToken& t = st[i];
        const bool follows = i + 1 < st.size() && (st[i + 1].sym("(") || st[i + 1].sym("."));
        const QString key = t.text.toLower();
        if (!follows && !(t.kind == SqlToken::Word && keyword(t))) {
            if (const auto it = columns_.constFind(key); it != columns_.cend())
                return quoteIdentifier(*it);
            if (const auto it = aliases_.constFind(key); it != aliases_.cend())
                return quoteIdentifier(*it);
        }
        return t.kind == SqlToken::Ident ? quoteIdentifier(key) : t.text;
    }

private:
    // Words never looked up as column names, even when a column happens to have that name.
    static bool keyword(const SqlToken& t) {
        return clauseWord(t) ||
               oneOf(t, {"AND",    "OR",     "NOT",    "NULL",  "IS",   "IN",    "BETWEEN",
                         "LIKE",   "CASE",   "WHEN",   "THEN",  "ELSE", "END",   "DISTINCT",
                         "ALL",    "ASC",    "DESC",   "BY",    "TRUE", "FALSE", "EXISTS",
                         "DELETE", "UPDATE", "INSERT", "ESCAPE"});
    }
    QMap<QString, QString> columns_;
    QMap<QString, QString> aliases_;
};

// A table of a FROM list on the server: its select's scope, its alias, its key in columns.
struct TableRef {
    // group is the scope the table belongs to, alias is lower case, table is the lower-case key
    // into the columns map.
    int group;
    QString alias;
    QString table;
};
// A `*` of a select list: where it stands in the output, its scope, its qualifier.
struct Star {
    // at is the index of the '*' entry in the output list.
    int at;
    int group;
    QString qualifier;
};

// `*` as the columns of the scope's tables (or of the one named), so that the server's row
// id stays out. Left as it is while the tables' columns are not known.
void expandStars(QStringList& out, const QList<Star>& stars, const QList<TableRef>& refs,
                 const QMap<QString, FieldDefs>& columns) {
    // Replaces entries in place without changing their count, so positions recorded in the output
    // for later steps stay valid. A table of the scope with no known columns ends the whole
    // expansion, leaving this star and later ones as written.
    for (const Star& star : stars) {
        QStringList list;
        for (const TableRef& ref : refs) {
            if (ref.group != star.group ||
                (!star.qualifier.isEmpty() && ref.alias != star.qualifier))
                continue;
            const FieldDefs defs = columns.value(ref.table);
            if (defs.isEmpty())
                return;
            for (const FieldDef& f : defs)
                list << quoteIdentifier(ref.alias) + QLatin1Char('.') + quoteIdentifier(f.name);
        }
        if (list.isEmpty())
            continue;
        if (!star.qualifier.isEmpty())
            out[star.at - 1] = out[star.at - 2] = QString();
        out[star.at] = list.join(QLatin1String(", "));
    }
}

// The selects of a statement's top level. The server's rows come in no order of their own:
// a plain select gets its tables' row ids as its order, so that rows come in insertion order
// as from the table files.
class Members {
public:
    // Called for each Word token with `at`, the output index that word is about to take. A
    // top-level SELECT opens a member with nextGroup, the scope number translateTo assigns right
    // after this call.
    void see(const SqlStatement& st, int i, int depth, int group, int nextGroup, int at) {
        const SqlToken& t = st[i];
        const bool call = i + 1 < st.size() && st[i + 1].sym("(");
        if (depth == 0 && t.is("SELECT")) {
            list_ << Member{at, -1, -1, nextGroup, false, false, -1, -1};
            return;
        }
        if (list_.isEmpty())
            return;
        Member& m = list_.last();
        // The GROUP BY keys end at the first following clause word at the top level.
        if (depth == 0 && m.keysFrom >= 0 && m.keysTo < 0 &&
            oneOf(t, {"HAVING", "ORDER", "LIMIT", "OFFSET", "UNION", "EXCEPT", "INTERSECT"}))
            m.keysTo = at;
        if (depth == 0 && t.is("GROUP")) {
            m.grouped = true;
            // GROUP and BY each take one output entry, so the keys start two entries later.
            m.keysFrom = at + 2; // after GROUP BY
        } else if (depth == 0 && oneOf(t, {"UNION", "EXCEPT", "INTERSECT"})) {
            // A compound word ends the current select; the next SELECT opens the following member.
            m.end = at;
            compound_ = true;
        } else if (depth == 0 && t.is("ORDER")) {
            m.ordered = true;
        } else if (depth == 0 && oneOf(t, {"LIMIT", "OFFSET"}) && m.limitAt < 0) {
            m.limitAt = at;
        } else if ((depth == 0 && oneOf(t, {"GROUP", "HAVING", "DISTINCT"})) ||
                   (group == m.group && call && oneOf(t, {"COUNT", "SUM", "MIN", "MAX", "AVG"}))) {
            m.grouped = true;
        }
    }

    // Whether the statement is one plain select (no compound, grouping or distinct rows).
    bool plain() const { return list_.size() == 1 && !compound_ && !list_.first().grouped; }

    // Members are handled from last to first so each insertion lands after every position not yet
    // used.
    void order(QStringList& out, const QList<TableRef>& refs) const {
        // An order after the last select orders the whole compound.
        if (list_.isEmpty() || (compound_ && list_.last().ordered))
            return;
        for (auto m = list_.crbegin(); m != list_.crend(); ++m) {
            QStringList ids;
            for (const TableRef& ref : refs)
                if (ref.group == m->group)
                    ids << quoteIdentifier(ref.alias) + QStringLiteral(".rowid");
            // The order goes in front of this select's LIMIT or OFFSET when it has one, otherwise
            // at the select's end.
            const int end = m->end < 0 ? int(out.size()) : m->end;
            const int at = m->limitAt >= 0 && m->limitAt < end ? m->limitAt : end;
            QString order;
            // GROUP BY a, b without an ORDER becomes ORDER BY a NULLS FIRST, b NULLS FIRST.
            if (m->keysFrom >= 0 && !m->ordered) {
                // Groups come in the order of their keys, as SQLite's sort makes them.
                order = QStringLiteral("ORDER BY ") +
                        groupKeys(out, m->keysFrom, m->keysTo < 0 ? end : m->keysTo);
            } else if (!m->grouped && !ids.isEmpty() && !(m->ordered && compound_)) {
                // Rows equal in a select's own order come in insertion order, as SQLite's
                // stable sort of the table's rows gives them.
                order = (m->ordered ? QStringLiteral(", ") : QStringLiteral("ORDER BY ")) +
                        ids.join(QLatin1String(", "));
            } else {
                continue;
            }
            out.insert(at, order);
            // In a compound each select is wrapped in parentheses so its added ORDER BY applies to
            // it alone; the ')' goes at end + 1 because the order entry was inserted before it,
            // and '(' at selectAt, which lies before both.
            if (compound_) {
                out.insert(at + 1 + (end - at), QStringLiteral(")"));
                out.insert(m->selectAt, QStringLiteral("("));
            }
        }
    }

private:
    // The keys of a GROUP BY (output entries from..to) as order items, nulls first.
    static QString groupKeys(const QStringList& out, int from, int to) {
        // Splits entries from..to at top-level commas, joining each key's entries with spaces.
        QStringList keys, item;
        int depth = 0;
        for (int k = from; k < to; ++k) {
            depth += out[k] == QLatin1String("(") ? 1 : out[k] == QLatin1String(")") ? -1 : 0;
            if (depth == 0 && out[k] == QLatin1String(",")) {
                keys << item.join(QLatin1Char(' ')) + QStringLiteral(" NULLS FIRST");
                item.clear();
            } else {
                item << out[k];
            }
        }
        keys << item.join(QLatin1Char(' ')) + QStringLiteral(" NULLS FIRST");
        return keys.join(QLatin1String(", "));
    }

    struct Member {
        int selectAt; // in the output
        int end;      // where the next select's compound word stands, -1: the end
        // limitAt is the first top-level LIMIT or OFFSET of the select, -1 if none; group is the
        // scope of its select list.
        int limitAt;
        int group;
        bool ordered;
        bool grouped; // grouped, distinct or aggregated: no row order of its own
        int keysFrom; // the GROUP BY keys in the output, -1: none
        int keysTo;
    };
    QList<Member> list_;
    bool compound_ = false;
};

// A call of the dialect's functions as the server's: what replaces the name, what replaces
// its closing parenthesis, how many tokens more it takes. Empty open: no such call.
struct ServerCall {
    QString open;
    QString close;
    // skip drops tokens after the name: NOW() skips its '(' and ')', so no closer is registered
    // for them.
    int skip = 0;
};

// Rewrites are chosen by the name alone; none but LIKE applies unless the word is followed by '('.
ServerCall serverCall(const SqlStatement& st, int i) {
    const SqlToken& t = st[i];
    const bool call = i + 1 < st.size() && st[i + 1].sym("(");
    const bool noArguments = call && i + 2 < st.size() && st[i + 2].sym(")");
    // SQLite's LIKE ignores the case of ASCII letters.
    if (t.is("LIKE"))
        return {QStringLiteral("ILIKE"), {}, 0};
    if (!call)
        return {};
    // IsNull(x, y) keeps its arguments and parentheses as COALESCE(x, y).
    if (t.is("ISNULL"))
        return {QStringLiteral("COALESCE"), {}, 0};
    // Letters beyond ASCII change case too (the tables' "C" collation leaves them), and the
    // result still compares byte by byte.
    if (t.is("UPPER") || t.is("LOWER"))
        return {QStringLiteral("(") + t.text.toLower(),
                QStringLiteral("COLLATE \"und-x-icu\") COLLATE \"C\")"), 0};
    // MONTH(d) becomes CAST(EXTRACT(MONTH FROM CAST ( d AS timestamp)) AS INTEGER); DAYOFMONTH
    // uses DAY.
    for (const auto& [word, part] :
         {std::pair{"MONTH", "MONTH"}, std::pair{"DAYOFMONTH", "DAY"}, std::pair{"YEAR", "YEAR"}})
        if (t.is(word))
            return {QStringLiteral("CAST(EXTRACT(%1 FROM CAST").arg(QLatin1String(part)),
                    QStringLiteral("AS timestamp)) AS INTEGER)")};
    // The workstation's clock, as locally (the server's may be in another zone).
    if (t.is("NOW") && noArguments)
        return {QStringLiteral("CAST('%1' AS timestamp)")
                    .arg(values::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))),
                {},
                2};
    if (t.is("CURDATE") && noArguments)
        return {QStringLiteral("CAST('%1' AS date)")
                    .arg(values::now().date().toString(QStringLiteral("yyyy-MM-dd"))),
                {},
                2};
    return {};
}

} // namespace

// Case-insensitive and Word tokens only; a quoted identifier never matches a keyword.
bool SqlToken::is(const char* word) const {
    return kind == Word && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Exact match on Symbol tokens; split has already merged the two-character operators.
bool SqlToken::sym(const char* symbol) const {
    return kind == Symbol && text == QLatin1String(symbol);
}

QList<SqlStatement> SqlTranslator::split(const QString& s) {
    QList<SqlStatement> out;
    SqlStatement current;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto closeStatement = [&] {
        if (!current.isEmpty())
            out << current;
        current.clear();
    };
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                syntax(QStringLiteral("a comment is not closed"), int(i));
            i = end + 2;
            continue;
        }
        if ((c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) ||
            (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('/'))) {
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        SqlToken t;
        // The start offset is kept for error positions.
        t.pos = int(i);
        if (c == QLatin1Char(';')) {
            closeStatement();
            ++i;
            continue;
        }
        // Quoted text: '...' is a String, "..." and [...] are quoted names; a doubled closing
        // quote inside '' or "" stands for one quote, while a ']' always ends a bracketed name.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            t.kind = c == QLatin1Char('\'') ? SqlToken::String : SqlToken::Ident;
            ++i;
            while (true) {
                // Running out of text reports the opening quote's position.
                if (i >= n)
                    syntax(QStringLiteral("%1 is not closed").arg(c), t.pos);
                if (s[i] == close) {
                    if (close != QLatin1Char(']') && i + 1 < n && s[i + 1] == close) {
                        t.text += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += s[i++];
            }
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
            t.kind = SqlToken::Number;
            while (i < n && (s[i].isDigit() || s[i] == QLatin1Char('.') ||
                             s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E')))
                t.text += s[i++];
        } else if ((c == QLatin1Char(':') && i + 1 < n && wordChar(s[i + 1])) ||
                   c == QLatin1Char('?')) {
            t.kind = SqlToken::Param;
            t.text += s[i++];
            while (c == QLatin1Char(':') && i < n && wordChar(s[i]))
                t.text += s[i++];
        } else if (wordChar(c)) {
            t.kind = SqlToken::Word;
            while (i < n && wordChar(s[i]))
                t.text += s[i++];
        } else {
            t.kind = SqlToken::Symbol;
            // Two-character operators become one token; any other character is a one-character
            // symbol.
            static const char* const two[] = {"<>", "<=", ">=", "!=", "||", "=="};
            t.text = c;
            for (const char* op : two)
                if (s.mid(i, 2) == QLatin1String(op))
                    t.text = QString::fromLatin1(op);
            i += t.text.size();
        }
        current << t;
    }
    closeStatement();
    return out;
}

// Renders tokens from..to (to < 0: the end) joined by spaces, requoting strings and names so a
// string O'Hara comes back as 'O''Hara'.
QString SqlTranslator::text(const SqlStatement& st, int from, int to) {
    QStringList parts;
    if (to < 0)
        to = int(st.size());
    for (int i = from; i < to && i < st.size(); ++i) {
        const SqlToken& t = st[i];
        switch (t.kind) {
        case SqlToken::String:
            parts << quoteString(t.text);
            break;
        case SqlToken::Ident:
            parts << quoteIdentifier(t.text);
            break;
        default:
            parts << t.text;
        }
    }
    return parts.join(QLatin1Char(' '));
}

SqlTranslator::Result SqlTranslator::translate(const SqlStatement& st,
                                               const QMap<QString, FieldDefs>& columns) {
    // A null schema selects the SQLite translation.
    return translateTo(st, columns, nullptr);
}

SqlTranslator::Result SqlTranslator::translateForServer(const SqlStatement& st,
                                                        const QString& schema,
                                                        const QMap<QString, FieldDefs>& columns) {
    return translateTo(st, columns, &schema);
}

// columns maps lower-case table names to their fields. A column name is treated as Money or
// Logical anywhere in the statement if any given table has a column of that type under that name.
SqlTranslator::Result SqlTranslator::translateTo(const SqlStatement& st,
                                                 const QMap<QString, FieldDefs>& columns,
                                                 const QString* schema) {
    const bool server = schema != nullptr;
    Result r;
    QStringList out;
    QSet<QString> money;
    for (const FieldDefs& defs : columns)
        for (const FieldDef& f : defs)
            if (f.type == FieldType::Money)
                money.insert(f.name.toLower());
    QSet<QString> logical;
    for (const FieldDefs& defs : columns)
        for (const FieldDef& f : defs)
            if (f.type == FieldType::Logical)
                logical.insert(f.name.toLower());
    // A Logical column reference, excluding a call of the same name.
    auto logicalName = [&](int i) {
        return (st[i].kind == SqlToken::Word || st[i].kind == SqlToken::Ident) &&
               logical.contains(st[i].text.toLower()) && !(i + 1 < st.size() && st[i + 1].sym("("));
    };
    // The server keeps Money as exact amounts: nothing to scale there.
    const bool scaleMoney = !server && !money.isEmpty();
    // Fields of the INSERT target, empty until the target is read.
    auto targetDefs = [&] { return columns.value(r.target.toLower()); };
    const bool isInsert = !st.isEmpty() && st.first().is("INSERT");
    const bool isUpdate = !st.isEmpty() && st.first().is("UPDATE");
    QList<int> selectDepths; // depths at which a select list is open
    bool inSet = false;      // UPDATE ... SET assignments at depth 0
    bool scaling = false;    // an assigned amount is open: close it before ',' or WHERE
    // INSERT: money flags of the target's columns in the order values are given.
    QList<bool> insertMoney;
    QList<bool> insertLogical;  // the same for Logical columns
    bool insertColumns = false; // inside the column list
    bool inValues = false;
    int valuePos = 0;
    // Stored amounts are integers of ten-thousandths: 12.34 is written as 123400 and read back as
    // (col / 10000.0).
    const char* const kScaleOpen = "CAST(round((";
    const char* const kScaleClose = ") * 10000) AS INTEGER)";
    auto closeScale = [&] {
        if (scaling) {
            out << QLatin1String(kScaleClose);
            scaling = false;
        }
    };
    // A Money column reference that is not a call and not an alias after AS.
    auto moneyName = [&](int i) {
        const SqlToken& t = st[i];
        if (!scaleMoney || (t.kind != SqlToken::Ident && t.kind != SqlToken::Word))
            return false;
        if (!money.contains(t.text.toLower()))
            return false;
        if (i + 1 < st.size() && st[i + 1].sym("("))
            return false;
        return !(i > 0 && st[i - 1].is("AS"));
    };
    // Depth at which a FROM list is open (-1: none).
    QList<int> fromDepth;
    int depth = 0;
    bool expectTable = false;
    bool dmlTarget = false; // INSERT INTO / UPDATE / DELETE FROM: no alias
    const bool isDelete = !st.isEmpty() && st.first().is("DELETE");
    // Name lookups are used only for the server translation.
    ServerNames names(columns);
    // An alias given in a select list keeps its case; other names as the server has them.
    auto serverName = [&](int i) {
        const bool selectItem = !selectDepths.isEmpty() && selectDepths.last() == depth;
        return selectItem && i > 0 && st[i - 1].is("AS") ? names.alias(st[i].text)
                                                         : names.name(st, i);
    };
    // Scopes of select lists and their FROM lists: one per SELECT, within parentheses.
    QList<int> groups{0};
    int nextGroup = 1;
    // Each entry holds the depth inside the rewritten call's parentheses and the text that
    // replaces its ')'.
    QList<QPair<int, QString>> closers; // a rewritten call: its depth, what closes it
    QList<TableRef> refs;
    QList<Star> stars;
    Members members;
    // Order suffixes are computed on the input tokens before the walk, indexed by token.
    const QStringList nulls = server ? nullsOrder(st) : QStringList();
    int written = 0; // tokens whose order suffix is out
    // Before token i is written, suffixes of the tokens before it go onto the last output entry:
    // ORDER BY a gives "a NULLS FIRST".
    auto writeNulls = [&](int upTo) {
        for (; written < upTo && written < nulls.size(); ++written)
            if (!nulls[written].isEmpty())
                out.last() += nulls[written];
    };
    for (int i = 0; i < st.size(); ++i) {
        writeNulls(i);
        const SqlToken& t = st[i];
        if (t.sym("(")) {
            ++depth;
            groups << nextGroup++;
            // The first top-level '(' of an INSERT that is not a VALUES row and comes before
            // VALUES or SELECT opens the column list.
            if (isInsert && depth == 1 && !expectTable && !inValues && i > 0 &&
                !st[i - 1].is("VALUES") && insertMoney.isEmpty() && !insertColumns &&
                (find(st, "VALUES") > i || find(st, "SELECT") > i))
                insertColumns = true;
            expectTable = false;
            out << t.text;
            // Each VALUES row restarts at column 0. INSERT INTO p (name, fee) VALUES ('a', 12.5)
            // gives ( 'a' , CAST(round(( 12.5 ) * 10000) AS INTEGER) ) when fee is Money.
            if (inValues && depth == 1) {
                valuePos = 0;
                if (scaleMoney && insertMoney.value(0)) {
                    out << QLatin1String(kScaleOpen);
                    scaling = true;
                }
            }
            continue;
        }
        if (t.sym(")")) {
            // A ')' ends the FROM list and select list opened at its depth and closes an open
            // scaled value.
            if (!fromDepth.isEmpty() && fromDepth.last() == depth)
                fromDepth.removeLast();
            if (!selectDepths.isEmpty() && selectDepths.last() == depth)
                selectDepths.removeLast();
            if (inValues && depth == 1)
                closeScale();
            if (insertColumns && depth == 1)
                insertColumns = false;
            // A rewritten call's closer stands in for its ')'.
            if (!closers.isEmpty() && closers.last().first == depth)
                out << closers.takeLast().second;
            else
                out << t.text;
            --depth;
            groups.removeLast();
            continue;
        }
        // Column names of an INSERT list record Money and Logical flags in the order values will
        // follow.
        if (insertColumns && depth == 1 &&
            (t.kind == SqlToken::Ident || t.kind == SqlToken::Word)) {
            insertMoney << money.contains(t.text.toLower());
            insertLogical << logical.contains(t.text.toLower());
            out << (server ? names.name(st, i) : text(st, i, i + 1));
            continue;
        }
        // Each top-level comma of a VALUES row closes the previous value's scaling and opens the
        // next one's if that column is Money.
        if (t.sym(",") && inValues && depth == 1) {
            closeScale();
            out << t.text;
            ++valuePos;
            if (scaleMoney && insertMoney.value(valuePos)) {
                out << QLatin1String(kScaleOpen);
                scaling = true;
            }
            continue;
        }
        // A comma between SET assignments ends the scaled amount being assigned.
        if (t.sym(",") && inSet && depth == 0) {
            closeScale();
            out << t.text;
            continue;
        }
        // Only reached on SQLite, since scaleMoney is false for the server.
        if (moneyName(i) && !expectTable) {
            const bool qualified = i >= 2 && st[i - 1].sym(".");
            const int itemStart = qualified ? i - 2 : i;
            const SqlToken* before = itemStart > 0 ? &st[itemStart - 1] : nullptr;
            const SqlToken* after = i + 1 < st.size() ? &st[i + 1] : nullptr;
            const bool bareSelectItem = !selectDepths.isEmpty() && selectDepths.last() == depth &&
                                        before &&
                                        (before->is("SELECT") || before->is("DISTINCT") ||
                                         before->is("ALL") || before->sym(",")) &&
                                        (!after || after->sym(",") || after->is("FROM") ||
                                         after->is("AS") || (after->sym(")") && depth > 0));
            // SET fee = expr becomes fee = CAST(round(( expr ... ) * 10000) AS INTEGER); the '='
            // is consumed here, and the close comes at the next top-level comma, at WHERE or at
            // the end.
            if (inSet && depth == 0 && after && after->sym("=")) {
                out << text(st, i, i + 1) << QStringLiteral("=") << QLatin1String(kScaleOpen);
                scaling = true;
                ++i;
                continue;
            }
            // A Money column standing alone as a select item is written as stored, unscaled.
            if (bareSelectItem) {
                out << text(st, i, i + 1);
                continue;
            }
            // Elsewhere a reference reads as a decimal; for p.fee the qualifier and dot already
            // written are taken back, giving (p.fee / 10000.0).
            QString ref = text(st, i, i + 1);
            if (qualified) {
                out.removeLast();
                ref = out.takeLast() + QLatin1Char('.') + ref;
            }
            out << QLatin1Char('(') + ref + QStringLiteral(" / 10000.0)");
            continue;
        }
        // A word or quoted name where a table is expected; clause words such as WHERE end the wait
        // instead.
        if (expectTable && (t.kind == SqlToken::Word || t.kind == SqlToken::Ident) &&
            !(t.kind == SqlToken::Word && clauseWord(t))) {
            expectTable = false;
            QString name = t.text;
            // A file name with its extension: FROM ZVPAT.ADT.
            if (i + 2 < st.size() && st[i + 1].sym(".") && st[i + 2].is("ADT")) {
                name += QLatin1Char('.') + st[i + 2].text;
                i += 2;
            }
            // The first table named in an INSERT is its target.
            if (isInsert && r.target.isEmpty())
                r.target = name;
            QString ref;
            const bool temporary = name.startsWith(QLatin1Char('#'));
            if (temporary && !r.tempTables.contains(name, Qt::CaseInsensitive))
                r.tempTables << name;
            // On the server, temporary tables live in pg_temp, others in the connection's schema;
            // only the latter are listed in tables.
            if (server) {
                if (!temporary && !r.tables.contains(name, Qt::CaseInsensitive))
                    r.tables << name;
                // The server's names are those of the table files, in lower case.
                const QString table = PgTable::serverName(name);
                ref = (temporary ? QStringLiteral("pg_temp") : quoteIdentifier(*schema)) +
                      QLatin1Char('.') + quoteIdentifier(table);
                // Aliases in lower case, as the server folds the unquoted names that use them.
                QString alias = table;
                // An alias, with or without AS, is consumed here and lower-cased; without one a
                // non-target table is aliased by its server name.
                const int at = i + 1 < st.size() && st[i + 1].is("AS") ? i + 2 : i + 1;
                if (at < st.size() &&
                    (st[at].kind == SqlToken::Word || st[at].kind == SqlToken::Ident) &&
                    !clauseWord(st[at])) {
                    alias = st[at].text.toLower();
                    i = at;
                    out << ref << QStringLiteral("AS") << quoteIdentifier(alias);
                } else {
                    out << (dmlTarget ? ref
                                      : ref + QStringLiteral(" AS ") + quoteIdentifier(alias));
                }
                // Rows given without names fill the columns, not the server's row id.
                const FieldDefs defs = columns.value(name.toLower());
                // An INSERT target without a column list gets one, listing the known columns in
                // definition order.
                if (isInsert && dmlTarget && !defs.isEmpty() &&
                    !(i + 1 < st.size() && st[i + 1].sym("("))) {
                    QStringList names;
                    for (const FieldDef& f : defs)
                        names << quoteIdentifier(f.name);
                    out << QLatin1Char('(') + names.join(QLatin1String(", ")) + QLatin1Char(')');
                }
                // Recorded for the star expansion and the row-id orders after the walk.
                refs << TableRef{groups.last(), alias, name.toLower()};
                dmlTarget = false;
                continue;
            }
            // On SQLite each named table is read from an attached file as tN.data, numbered by
            // first appearance: FROM a JOIN b JOIN a uses t0, t1, t0.
            if (temporary) {
                ref = QStringLiteral("temp.") + quoteIdentifier(name.toLower());
            } else {
                int index = -1;
                for (int k = 0; k < r.tables.size(); ++k)
                    if (r.tables[k].compare(name, Qt::CaseInsensitive) == 0)
                        index = k;
                if (index < 0) {
                    index = int(r.tables.size());
                    r.tables << name;
                }
                ref = quoteIdentifier(QStringLiteral("t%1").arg(index)) + QStringLiteral(".data");
            }
            const SqlToken* next = i + 1 < st.size() ? &st[i + 1] : nullptr;
            const bool hasAlias =
                next && (next->is("AS") ||
                         ((next->kind == SqlToken::Word || next->kind == SqlToken::Ident) &&
                          !clauseWord(*next)));
            // A table without an alias is aliased by its own name so qualifiers using that name
            // still resolve; DML targets take no alias.
            if (!dmlTarget && !hasAlias)
                ref += QStringLiteral(" AS ") + quoteIdentifier(name);
            out << ref;
            dmlTarget = false;
            continue;
        }
        if (t.kind == SqlToken::Word) {
            // Must run before the SELECT branch renumbers the scope, so the member gets the number
            // assigned next.
            if (server)
                members.see(st, i, depth, groups.last(), nextGroup, int(out.size()));
            if (t.is("SELECT")) {
                selectDepths << depth;
                groups.last() = nextGroup++;
                // On either engine, a top-level INSERT ... SELECT is refused when a listed column
                // is Money, or, with no list, when the target has any Money column.
                if (isInsert && !money.isEmpty() && depth == 0) {
                    const FieldDefs target = targetDefs();
                    const bool targetMoney =
                        insertMoney.contains(true) ||
                        (insertMoney.isEmpty() &&
                         std::any_of(target.cbegin(), target.cend(),
                                     [](const FieldDef& f) { return f.type == FieldType::Money; }));
                    if (targetMoney)
                        syntax(QStringLiteral("INSERT ... SELECT into Money columns is not "
                                              "supported; give VALUES"),
                               t.pos);
                }
            }
            // VALUES without a column list takes the flags from the target's definition order.
            if (t.is("VALUES") && isInsert) {
                inValues = true;
                if (insertMoney.isEmpty())
                    for (const FieldDef& f : targetDefs()) {
                        insertMoney << (f.type == FieldType::Money);
                        insertLogical << (f.type == FieldType::Logical);
                    }
            }
            if (t.is("SET") && isUpdate && depth == 0)
                inSet = true;
            if (t.is("WHERE") && depth == 0) {
                closeScale();
                inSet = false;
            }
            // FROM ends the select list at its depth and opens a FROM list; only a top-level
            // DELETE FROM names a target without alias.
            if (t.is("FROM")) {
                if (!selectDepths.isEmpty() && selectDepths.last() == depth)
                    selectDepths.removeLast();
                fromDepth << depth;
                expectTable = true;
                dmlTarget = isDelete && depth == 0;
            } else if (t.is("JOIN")) {
                expectTable = true;
            } else if (t.is("INTO") || (t.is("UPDATE") && i == 0) ||
                       (t.is("TABLE") && i > 0 && st[i - 1].is("DROP"))) {
                expectTable = true;
                dmlTarget = true;
            } else if (clauseWord(t) && !t.is("AS") && !t.is("JOIN") && !t.is("ON") &&
                       !t.is("LEFT") && !t.is("RIGHT") && !t.is("INNER") && !t.is("OUTER") &&
                       !t.is("CROSS") && !t.is("FULL") && !t.is("NATURAL")) {
                if (!fromDepth.isEmpty() && fromDepth.last() == depth)
                    fromDepth.removeLast();
            }
            // On the server each word is a rewritten call or a name, and the SQLite rewrites below
            // are skipped.
            if (server) {
                const ServerCall call = serverCall(st, i);
                if (!call.open.isEmpty()) {
                    out << call.open;
                    if (!call.close.isEmpty())
                        closers << qMakePair(depth + 1, call.close);
                    i += call.skip;
                    continue;
                }
                out << serverName(i);
                continue;
            }
            // ISNULL is an operator word of SQLite's; the dialect's IsNull(x, y) is ifnull.
            if (t.is("ISNULL") && i + 1 < st.size() && st[i + 1].sym("(")) {
                out << QStringLiteral("ifnull");
                continue;
            }
            // SQLite holds Logical values as 1 and 0.
            if (t.is("TRUE") || t.is("FALSE")) {
                out << (t.is("TRUE") ? QStringLiteral("1") : QStringLiteral("0"));
                continue;
            }
            out << t.text;
            continue;
        }
        // A comma in a FROM list announces another table.
        if (t.sym(",") && !fromDepth.isEmpty() && fromDepth.last() == depth) {
            expectTable = true;
            out << t.text;
            continue;
        }
        if (t.sym("==")) {
            out << QStringLiteral("=");
            continue;
        }
        // On the server :a, ?, :A become $1, $2, $1: names match ignoring case, and each '?' gets
        // a new number with an empty name.
        if (server && t.kind == SqlToken::Param) {
            // One number per name (as SQLite numbers them), a new one for each '?'.
            const QString name = t.text.mid(1);
            qsizetype k = name.isEmpty() ? -1 : r.params.indexOf(name);
            for (qsizetype p = 0; k < 0 && !name.isEmpty() && p < r.params.size(); ++p)
                if (r.params[p].compare(name, Qt::CaseInsensitive) == 0)
                    k = p;
            if (k < 0) {
                k = r.params.size();
                r.params << name;
            }
            out << QStringLiteral("$%1").arg(k + 1);
            continue;
        }
        // A '*' starting a select item, bare or qualified, is recorded for expansion after the
        // walk.
        if (server && t.sym("*") && !selectDepths.isEmpty() && selectDepths.last() == depth) {
            const bool qualified = i >= 2 && st[i - 1].sym(".");
            const int item = qualified ? i - 2 : i;
            if (item > 0 && (st[item - 1].is("SELECT") || st[item - 1].is("DISTINCT") ||
                             st[item - 1].is("ALL") || st[item - 1].sym(","))) {
                stars << Star{int(out.size()), groups.last(),
                              qualified ? st[i - 2].text.toLower() : QString()};
                out << t.text;
                continue;
            }
        }
        // SQLite keeps Logical as 0 and 1, which statements may use; the server's are boolean.
        if (server && t.kind == SqlToken::Number &&
            (t.text == QLatin1String("0") || t.text == QLatin1String("1")) &&
            ((inValues && depth == 1 && insertLogical.value(valuePos)) ||
             (i >= 2 && comparison(st[i - 1]) && logicalName(i - 2)) ||
             (i + 2 < st.size() && comparison(st[i + 1]) && logicalName(i + 2)))) {
            out << (t.text == QLatin1String("1") ? QStringLiteral("TRUE")
                                                 : QStringLiteral("FALSE"));
            continue;
        }
        // Texts compared on the server lose trailing blanks, matching how stored strings are kept.
        if (server && t.kind == SqlToken::String && comparedText(st, i)) {
            out << quoteString(values::rtrimmed(t.text));
            continue;
        }
        if (server && t.kind == SqlToken::Ident) {
            out << serverName(i);
            continue;
        }
        out << text(st, i, i + 1);
    }
    // Suffixes of the last tokens, which no later token flushed.
    writeNulls(int(st.size()));
    if (server) {
        // SELECT * FROM one table: the ids of its rows, in the rows' order, can stand for them.
        const bool wholeRows = members.plain() && stars.size() == 1 && st.size() > 2 &&
                               st[1].sym("*") && st[2].is("FROM") && r.tempTables.isEmpty() &&
                               std::count_if(refs.cbegin(), refs.cend(), [&](const TableRef& t) {
                                   return t.group == stars.first().group;
                               }) == 1;
        QString star;
        if (wholeRows)
            for (const TableRef& ref : refs)
                if (ref.group == stars.first().group)
                    star = quoteIdentifier(ref.alias) + QStringLiteral(".rowid");
        // Stars are expanded before orders are added, because the order insertions shift output
        // positions while the expansion only replaces entries.
        expandStars(out, stars, refs, columns);
        members.order(out, refs);
        if (wholeRows) {
            // The order goes after the select list: the star stands where it stood. An order
            // by column numbers needs the columns.
            QStringList ids = out;
            ids[stars.first().at] =
                positionalOrder(st) ? out[stars.first().at] + QStringLiteral(", ") + star : star;
            r.idSql = ids.join(QLatin1Char(' '));
        }
    }
    // Checked after the walk, so an unclosed '(' is reported at the last token's position.
    if (depth != 0)
        syntax(QStringLiteral("unbalanced parentheses"), st.isEmpty() ? 0 : st.last().pos);
    // An UPDATE assignment still scaling at the end, with no WHERE, is closed here.
    closeScale();
    r.sql = out.join(QLatin1Char(' '));
    return r;
}

} // namespace db
