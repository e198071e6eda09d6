#include "platform/db/sql_translator.h"

#include "platform/db/error.h"
#include "platform/db/sqlite_db.h"

#include <QSet>
#include <algorithm>

namespace db {
namespace {

[[noreturn]] void syntax(const QString& what, int pos) {
    throw SqlError(SqlSyntax,
                   QStringLiteral("SQL syntax error at position %1: %2").arg(pos + 1).arg(what));
}

bool wordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#') ||
           c == QLatin1Char('$') || c == QLatin1Char('@');
}

QString quoteString(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Words that end a FROM list or cannot be a table's alias.
int find(const SqlStatement& st, const char* word) {
    for (int i = 0; i < st.size(); ++i)
        if (st[i].is(word))
            return i;
    return -1;
}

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

} // namespace

bool SqlToken::is(const char* word) const {
    return kind == Word && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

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
        t.pos = int(i);
        if (c == QLatin1Char(';')) {
            closeStatement();
            ++i;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            t.kind = c == QLatin1Char('\'') ? SqlToken::String : SqlToken::Ident;
            ++i;
            while (true) {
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
    Result r;
    QStringList out;
    QSet<QString> money;
    for (const FieldDefs& defs : columns)
        for (const FieldDef& f : defs)
            if (f.type == FieldType::Money)
                money.insert(f.name.toLower());
    auto targetDefs = [&] { return columns.value(r.target.toLower()); };
    const bool isInsert = !st.isEmpty() && st.first().is("INSERT");
    const bool isUpdate = !st.isEmpty() && st.first().is("UPDATE");
    QList<int> selectDepths; // depths at which a select list is open
    bool inSet = false;      // UPDATE ... SET assignments at depth 0
    bool scaling = false;    // an assigned amount is open: close it before ',' or WHERE
    // INSERT: money flags of the target's columns in the order values are given.
    QList<bool> insertMoney;
    bool insertColumns = false; // inside the column list
    bool inValues = false;
    int valuePos = 0;
    const char* const kScaleOpen = "CAST(round((";
    const char* const kScaleClose = ") * 10000) AS INTEGER)";
    auto closeScale = [&] {
        if (scaling) {
            out << QLatin1String(kScaleClose);
            scaling = false;
        }
    };
    auto moneyName = [&](int i) {
        const SqlToken& t = st[i];
        if (money.isEmpty() || (t.kind != SqlToken::Ident && t.kind != SqlToken::Word))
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
    for (int i = 0; i < st.size(); ++i) {
        const SqlToken& t = st[i];
        if (t.sym("(")) {
            ++depth;
            if (isInsert && depth == 1 && !expectTable && !inValues && i > 0 &&
                !st[i - 1].is("VALUES") && insertMoney.isEmpty() && !insertColumns &&
                find(st, "VALUES") > i)
                insertColumns = true;
            expectTable = false;
            out << t.text;
            if (inValues && depth == 1) {
                valuePos = 0;
                if (insertMoney.value(0)) {
                    out << QLatin1String(kScaleOpen);
                    scaling = true;
                }
            }
            continue;
        }
        if (t.sym(")")) {
            if (!fromDepth.isEmpty() && fromDepth.last() == depth)
                fromDepth.removeLast();
            if (!selectDepths.isEmpty() && selectDepths.last() == depth)
                selectDepths.removeLast();
            if (inValues && depth == 1)
                closeScale();
            if (insertColumns && depth == 1)
                insertColumns = false;
            --depth;
            out << t.text;
            continue;
        }
        if (insertColumns && depth == 1 &&
            (t.kind == SqlToken::Ident || t.kind == SqlToken::Word)) {
            insertMoney << money.contains(t.text.toLower());
            out << text(st, i, i + 1);
            continue;
        }
        if (t.sym(",") && inValues && depth == 1) {
            closeScale();
            out << t.text;
            if (insertMoney.value(++valuePos)) {
                out << QLatin1String(kScaleOpen);
                scaling = true;
            }
            continue;
        }
        if (t.sym(",") && inSet && depth == 0) {
            closeScale();
            out << t.text;
            continue;
        }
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
            if (inSet && depth == 0 && after && after->sym("=")) {
                out << text(st, i, i + 1) << QStringLiteral("=") << QLatin1String(kScaleOpen);
                scaling = true;
                ++i;
                continue;
            }
            if (bareSelectItem) {
                out << text(st, i, i + 1);
                continue;
            }
            QString ref = text(st, i, i + 1);
            if (qualified) {
                out.removeLast();
                ref = out.takeLast() + QLatin1Char('.') + ref;
            }
            out << QLatin1Char('(') + ref + QStringLiteral(" / 10000.0)");
            continue;
        }
        if (expectTable && (t.kind == SqlToken::Word || t.kind == SqlToken::Ident) &&
            !(t.kind == SqlToken::Word && clauseWord(t))) {
            expectTable = false;
            QString name = t.text;
            // A file name with its extension: FROM ZVPAT.ADT.
            if (i + 2 < st.size() && st[i + 1].sym(".") && st[i + 2].is("ADT")) {
                name += QLatin1Char('.') + st[i + 2].text;
                i += 2;
            }
            if (isInsert && r.target.isEmpty())
                r.target = name;
            QString ref;
            if (name.startsWith(QLatin1Char('#'))) {
                ref = QStringLiteral("temp.") + quoteIdentifier(name.toLower());
                if (!r.tempTables.contains(name, Qt::CaseInsensitive))
                    r.tempTables << name;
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
            if (!dmlTarget && !hasAlias)
                ref += QStringLiteral(" AS ") + quoteIdentifier(name);
            out << ref;
            dmlTarget = false;
            continue;
        }
        if (t.kind == SqlToken::Word) {
            if (t.is("SELECT")) {
                selectDepths << depth;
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
            if (t.is("VALUES") && isInsert) {
                inValues = true;
                if (insertMoney.isEmpty())
                    for (const FieldDef& f : targetDefs())
                        insertMoney << (f.type == FieldType::Money);
            }
            if (t.is("SET") && isUpdate && depth == 0)
                inSet = true;
            if (t.is("WHERE") && depth == 0) {
                closeScale();
                inSet = false;
            }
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
            // ISNULL is an operator word of SQLite's; the dialect's IsNull(x, y) is ifnull.
            if (t.is("ISNULL") && i + 1 < st.size() && st[i + 1].sym("(")) {
                out << QStringLiteral("ifnull");
                continue;
            }
            if (t.is("TRUE") || t.is("FALSE")) {
                out << (t.is("TRUE") ? QStringLiteral("1") : QStringLiteral("0"));
                continue;
            }
            out << t.text;
            continue;
        }
        if (t.sym(",") && !fromDepth.isEmpty() && fromDepth.last() == depth) {
            expectTable = true;
            out << t.text;
            continue;
        }
        if (t.sym("==")) {
            out << QStringLiteral("=");
            continue;
        }
        if (t.kind == SqlToken::Param && t.text == QLatin1String("?")) {
            out << t.text;
            continue;
        }
        out << text(st, i, i + 1);
    }
    if (depth != 0)
        syntax(QStringLiteral("unbalanced parentheses"), st.isEmpty() ? 0 : st.last().pos);
    closeScale();
    r.sql = out.join(QLatin1Char(' '));
    return r;
}

} // namespace db
