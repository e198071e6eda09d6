/*
 * Parses a filter text against a table's field definitions into a tree of immutable shared nodes,
 * then evaluates that tree against each row. Filter::parse runs the recursive-descent Parser once;
 * the parser records in columns_ every column it reads and throws FilterError at the first fault.
 * Filter::matches calls eval on the root, which turns each cell into a Val by the field's declared
 * type through fromField, orders values through order and decides truth through truth. A blank
 * cell and an empty text literal both become Null, so they compare alike.
 */
#include "platform/db/filter.h"

#include "platform/db/error.h"
#include "platform/db/values.h"

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <vector>

namespace db {

// A value met while evaluating: text, number, logical, date, time stamp, time or null.
struct Val {
    // Only the member for the current kind is meaningful; a default Val is Null.
    enum Kind { Null, Text, Number, Bool, Date, DateTime, Time } kind = Null;
    QString text;
    double number = 0;
    bool flag = false;
    QDate date;
    QDateTime dateTime;
    QTime time;
};

// Literal uses literal; Column uses column and type; Compare has two args and op; And and Or have
// two or more args; Not has one arg; Function has one arg and op.
struct Filter::Node {
    enum Kind { Literal, Column, Compare, And, Or, Not, Function } kind = Literal;
    Val literal;
    int column = -1;
    FieldType type = FieldType::Char;
    QString op; // comparison operator or function name (upper case)
    std::vector<std::shared_ptr<const Node>> args;
};

namespace {

using NodePtr = std::shared_ptr<const Filter::Node>;
// Each parenthesis level costs five: orExpr at d leads to andExpr d+1, notExpr d+2, compare d+3,
// operand d+4 and orExpr d+5, so about forty nested parentheses or two hundred stacked nots reach
// the limit.
constexpr int kMaxDepth = 200;

// An invalid or null variant is Null whatever the type; Integer, ShortInt and AutoInc take the
// default branch and are read as 64-bit integers.
Val fromField(FieldType type, const QVariant& v) {
    Val out;
    if (!v.isValid() || v.isNull())
        return out;
    switch (type) {
    case FieldType::Char:
    case FieldType::Memo:
    case FieldType::Blob: {
        out.text = type == FieldType::Blob ? QString::fromLatin1(v.toByteArray()) : v.toString();
        if (values::rtrimmed(out.text).isEmpty())
            return {}; // an empty text is null, as an empty literal is
        out.kind = Val::Text;
        break;
    }
    case FieldType::Money:
        out.kind = Val::Number;
        // A Money cell holds an integer count of units of 1/values::kMoneyScale, turned here into
        // the amount.
        out.number = double(v.toLongLong()) / values::kMoneyScale;
        break;
    case FieldType::Double:
        out.kind = Val::Number;
        out.number = v.toDouble();
        break;
    case FieldType::Logical:
        out.kind = Val::Bool;
        out.flag = v.toBool();
        break;
    case FieldType::Date:
        out.kind = Val::Date;
        out.date = v.toDate();
        break;
    case FieldType::TimeStamp:
        out.kind = Val::DateTime;
        out.dateTime = v.toDateTime();
        break;
    case FieldType::Time:
        out.kind = Val::Time;
        out.time = v.toTime();
        break;
    default:
        out.kind = Val::Number;
        out.number = double(v.toLongLong());
    }
    return out;
}

// Like a blank cell, a literal holding nothing but blanks is Null, so '' = Field is true for an
// empty field.
Val textVal(const QString& s) {
    Val v;
    if (values::rtrimmed(s).isEmpty())
        return v;
    v.kind = Val::Text;
    v.text = s;
    return v;
}

Val boolLiteral(bool b) {
    Val v;
    v.kind = Val::Bool;
    v.flag = b;
    return v;
}

bool isIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

class Parser {
public:
    // Holds references to the text and fields, so a Parser must not outlive them; Filter::parse
    // uses one only within the call.
    Parser(const QString& text, const FieldDefs& fields) : s_(text), fields_(fields) {}

    // Anything left after the top expression, such as the "= c" of "a = b = c", is a fault; the
    // message quotes up to twelve characters of it.
    NodePtr parse(QList<int>* columns) {
        NodePtr root = orExpr(0);
        skip();
        if (p_ < s_.size())
            fail(QStringLiteral("unexpected '%1'").arg(s_.mid(p_, 12)));
        *columns = columns_;
        return root;
    }

private:
    [[noreturn]] void fail(const QString& what) const {
        throw FilterError(FilterSyntax, QStringLiteral("Invalid filter expression at position "
                                                       "%1: %2")
                                            .arg(p_ + 1)
                                            .arg(what));
    }

    void skip() {
        while (p_ < s_.size() && s_[p_].isSpace())
            ++p_;
    }

    // A keyword (case-insensitive) standing on its own at the current position.
    bool word(const char* w) {
        skip();
        const QLatin1String kw(w);
        if (s_.mid(p_, kw.size()).compare(kw, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype end = p_ + kw.size();
        // Dotted keywords end in a dot and need no boundary; a plain one must not run into a
        // letter, digit or underscore, so "order" is not read as "or".
        const bool dotted = kw.front() == QLatin1Char('.');
        if (!dotted && end < s_.size() && isIdentChar(s_[end]))
            return false;
        p_ = end;
        return true;
    }

    bool symbol(const char* sym) {
        skip();
        const QLatin1String t(sym);
        if (s_.mid(p_, t.size()) != t)
            return false;
        p_ += t.size();
        return true;
    }

    void enter(int depth) const {
        if (depth > kMaxDepth)
            fail(QStringLiteral("the expression is nested too deeply"));
    }

    // A chain of terms joined by one operator is one node holding them all, so that a chain
    // of any length is evaluated in a loop, never by recursion as deep as the chain is long.
    template <typename Term>
    NodePtr chain(Filter::Node::Kind kind, const char* dotted, const char* plain, Term term) {
        std::vector<NodePtr> terms{term()};
        while (word(dotted) || word(plain))
            terms.push_back(term());
        if (terms.size() == 1)
            return terms.front();
        auto n = std::make_shared<Filter::Node>();
        n->kind = kind;
        n->args = std::move(terms);
        return n;
    }

    NodePtr orExpr(int depth) {
        enter(depth);
        return chain(Filter::Node::Or, ".or.", "or", [&] { return andExpr(depth + 1); });
    }

    NodePtr andExpr(int depth) {
        return chain(Filter::Node::And, ".and.", "and", [&] { return notExpr(depth + 1); });
    }

    NodePtr notExpr(int depth) {
        enter(depth);
        skip();
        qsizetype fieldLength = 0;
        // The field check comes first so that a field whose name begins with "not" is read as that
        // field; ".not." and "!" still negate.
        const bool fieldHere = fieldAt(&fieldLength) >= 0; // "Not Billed" is a field
        if (word(".not.") || (!fieldHere && word("not")) || symbol("!")) {
            auto n = std::make_shared<Filter::Node>();
            n->kind = Filter::Node::Not;
            n->args = {notExpr(depth + 1)};
            return n;
        }
        return compare(depth + 1);
    }

    NodePtr compare(int depth) {
        NodePtr left = operand(depth + 1);
        // Two-character operators are tried before their one-character prefixes so that ">=" is
        // not read as ">" and a stray "="; at most one comparison is taken, and "==", "!=" and "#"
        // are stored as "=" and "<>".
        static const char* const ops[] = {"==", "<>", "!=", ">=", "<=", "=", "#", ">", "<"};
        for (const char* op : ops) {
            if (symbol(op)) {
                auto n = std::make_shared<Filter::Node>();
                n->kind = Filter::Node::Compare;
                QString o = QString::fromLatin1(op);
                if (o == QLatin1String("=="))
                    o = QStringLiteral("=");
                if (o == QLatin1String("!=") || o == QLatin1String("#"))
                    o = QStringLiteral("<>");
                n->op = o;
                n->args = {left, operand(depth + 1)};
                return n;
            }
        }
        return left;
    }

    NodePtr literal(Val v) {
        auto n = std::make_shared<Filter::Node>();
        n->kind = Filter::Node::Literal;
        n->literal = std::move(v);
        return n;
    }

    QString quoted() {
        QString out;
        const qsizetype end = Filter::scanQuoted(s_, p_, &out);
        if (end < 0) {
            // Moving to the end makes the message report the end of the text as the position.
            p_ = s_.size();
            fail(QStringLiteral("a text has no closing quote"));
        }
        p_ = end;
        return out;
    }

    // The longest field name the text at the current position begins with.
    int fieldAt(qsizetype* length) const {
        int best = -1;
        qsizetype bestLen = 0;
        for (int i = 0; i < fields_.size(); ++i) {
            const QString& name = fields_[i].name;
            // Names no longer than the best so far are skipped, so with fields "Date" and "Date
            // Billed" the text "Date Billed > ..." picks the longer.
            if (name.size() <= bestLen ||
                s_.mid(p_, name.size()).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const qsizetype end = p_ + name.size();
            // A name ending in a letter, digit or underscore must not be followed by one, so field
            // "Age" does not match the start of "Agent"; a name ending in another character, such
            // as '#', needs no boundary.
            if (end < s_.size() && isIdentChar(s_[end]) && isIdentChar(name.back()))
                continue;
            best = i;
            bestLen = name.size();
        }
        *length = bestLen;
        return best;
    }

    NodePtr column(int index) {
        // Every read is recorded, so a column used twice appears twice in columns().
        columns_ << index;
        auto n = std::make_shared<Filter::Node>();
        n->kind = Filter::Node::Column;
        n->column = index;
        n->type = fields_[index].type;
        return n;
    }

    // A bracketed name must equal a whole field name, case-insensitively; no prefix search is
    // made.
    NodePtr namedColumn(const QString& name) {
        for (int i = 0; i < fields_.size(); ++i)
            if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return column(i);
        fail(QStringLiteral("the field '%1' does not exist").arg(name));
    }

    NodePtr operand(int depth) {
        enter(depth);
        skip();
        if (p_ >= s_.size())
            fail(QStringLiteral("a value is missing"));
        const QChar c = s_[p_];
        if (c == QLatin1Char('(')) {
            ++p_;
            NodePtr inner = orExpr(depth + 1);
            if (!symbol(")"))
                fail(QStringLiteral("')' expected"));
            return inner;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const QString text = quoted();
            return literal(textVal(text));
        }
        if (c == QLatin1Char('[')) {
            // The name runs to the first ']', so a bracketed name cannot hold one.
            const qsizetype close = s_.indexOf(QLatin1Char(']'), p_);
            if (close < 0)
                fail(QStringLiteral("']' expected"));
            const QString name = s_.mid(p_ + 1, close - p_ - 1);
            p_ = close + 1;
            return namedColumn(name);
        }
        if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') ||
            (c == QLatin1Char('.') && p_ + 1 < s_.size() && s_[p_ + 1].isDigit())) {
            qsizetype end = p_ + 1;
            while (end < s_.size() && (s_[end].isDigit() || s_[end] == QLatin1Char('.')))
                ++end;
            bool ok = false;
            const double d = s_.mid(p_, end - p_).toDouble(&ok);
            if (!ok || !std::isfinite(d))
                fail(QStringLiteral("invalid number"));
            p_ = end;
            Val v;
            v.kind = Val::Number;
            v.number = d;
            return literal(v);
        }
        if (word(".t."))
            return literal(boolLiteral(true));
        if (word(".f."))
            return literal(boolLiteral(false));
        // Functions: a known name followed by '('.
        static const char* const functions[] = {"CTOD",  "MONTH", "DAYOFMONTH", "DAY",   "YEAR",
                                                "UPPER", "LOWER", "TRIM",       "EMPTY", "ISNULL"};
        // Function names are tried before fields, so a field named like a function is read as the
        // function when '(' follows; the argument is a whole expression, and without '(' the
        // position is restored for the next try.
        for (const char* fn : functions) {
            const qsizetype save = p_;
            if (word(fn) && symbol("(")) {
                auto n = std::make_shared<Filter::Node>();
                n->kind = Filter::Node::Function;
                n->op = QString::fromLatin1(fn);
                n->args = {orExpr(depth + 1)};
                if (!symbol(")"))
                    fail(QStringLiteral("')' expected"));
                return n;
            }
            p_ = save;
        }
        qsizetype length = 0;
        const int field = fieldAt(&length);
        if (field >= 0) {
            p_ += length;
            return column(field);
        }
        // These words come after fields, so a field named True, False or Null is read as the
        // field.
        if (word("true"))
            return literal(boolLiteral(true));
        if (word("false"))
            return literal(boolLiteral(false));
        if (word("null"))
            return literal(Val());
        // A word is reported as a missing field; any other character as unexpected.
        qsizetype end = p_;
        while (end < s_.size() && isIdentChar(s_[end]))
            ++end;
        fail(end > p_ ? QStringLiteral("the field '%1' does not exist").arg(s_.mid(p_, end - p_))
                      : QStringLiteral("unexpected '%1'").arg(s_.mid(p_, 1)));
    }

    const QString& s_;
    const FieldDefs& fields_;
    qsizetype p_ = 0;
    QList<int> columns_;
};

Val eval(const Filter::Node& n, const QVariantList& row, Qt::CaseSensitivity cs);

// Null is false and a number is true when non-zero; every text, date, time stamp and time is true
// whatever its value.
bool truth(const Val& v) {
    switch (v.kind) {
    case Val::Bool:
        return v.flag;
    case Val::Number:
        return v.number != 0;
    case Val::Null:
        return false;
    default:
        return true;
    }
}

// Text is read through values::parseDate; any other kind, or text it cannot read, gives an invalid
// date.
QDate asDate(const Val& v) {
    if (v.kind == Val::Date)
        return v.date;
    if (v.kind == Val::DateTime)
        return v.dateTime.date();
    if (v.kind == Val::Text)
        return values::parseDate(v.text);
    return {};
}

// -1, 0, 1; 2 when the two cannot be ordered.
int order(const Val& a, const Val& b, Qt::CaseSensitivity cs) {
    auto three = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    // Trailing blanks are ignored on both sides, so 'abc ' equals 'abc'.
    if (a.kind == Val::Text && b.kind == Val::Text) {
        const int c = QString::compare(values::rtrimmed(a.text), values::rtrimmed(b.text), cs);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Against a number, a logical counts as 0 or 1 and text as its trimmed content read as a
    // number, so '12 ' = 12 holds while 'abc' = 12 cannot be ordered; any other kind against a
    // number cannot be ordered.
    if (a.kind == Val::Number || b.kind == Val::Number) {
        bool okA = true, okB = true;
        const double x = a.kind == Val::Number ? a.number
                         : a.kind == Val::Bool ? double(a.flag)
                                               : a.text.trimmed().toDouble(&okA);
        const double y = b.kind == Val::Number ? b.number
                         : b.kind == Val::Bool ? double(b.flag)
                                               : b.text.trimmed().toDouble(&okB);
        if ((a.kind != Val::Number && a.kind != Val::Text && a.kind != Val::Bool) ||
            (b.kind != Val::Number && b.kind != Val::Text && b.kind != Val::Bool))
            return 2;
        if (!okA || !okB)
            return 2;
        return three(x, y);
    }
    // A logical orders only against another logical, with false before true.
    if (a.kind == Val::Bool || b.kind == Val::Bool) {
        if (a.kind != b.kind)
            return 2;
        return three(int(a.flag), int(b.flag));
    }
    if (a.kind == Val::Time && b.kind == Val::Time)
        return three(a.time, b.time);
    // A time against text reads the text as HH:mm:ss, then as HH:mm; the sign is turned when the
    // time is on the right, so the result still compares a with b.
    if (a.kind == Val::Time || b.kind == Val::Time) {
        const Val& t = a.kind == Val::Time ? a : b;
        const Val& o = a.kind == Val::Time ? b : a;
        if (o.kind != Val::Text)
            return 2;
        QTime other = QTime::fromString(o.text.trimmed(), QStringLiteral("HH:mm:ss"));
        if (!other.isValid())
            other = QTime::fromString(o.text.trimmed(), QStringLiteral("HH:mm"));
        if (!other.isValid())
            return 2;
        const int c = three(t.time, other);
        return a.kind == Val::Time ? c : -c;
    }
    if (a.kind == Val::DateTime && b.kind == Val::DateTime)
        return three(a.dateTime, b.dateTime);
    // Dates against dates, time stamps or date texts compare by day.
    const QDate x = asDate(a), y = asDate(b);
    if (!x.isValid() || !y.isValid())
        return 2;
    return three(x, y);
}

Val function(const Filter::Node& n, const QVariantList& row, Qt::CaseSensitivity cs) {
    const Val arg = eval(*n.args[0], row, cs);
    Val out;
    // EMPTY and ISNULL give the same result: true only for Null, which includes a blank text
    // field; every other function passes Null through.
    if (n.op == QLatin1String("EMPTY") || n.op == QLatin1String("ISNULL")) {
        out.kind = Val::Bool;
        out.flag = arg.kind == Val::Null;
        return out;
    }
    if (arg.kind == Val::Null)
        return out;
    // CTOD accepts a date, a time stamp's date or text that values::parseDate reads; anything else
    // gives Null.
    if (n.op == QLatin1String("CTOD")) {
        const QDate d = asDate(arg);
        if (d.isValid()) {
            out.kind = Val::Date;
            out.date = d;
        }
        return out;
    }
    if (n.op == QLatin1String("UPPER") || n.op == QLatin1String("LOWER") ||
        n.op == QLatin1String("TRIM")) {
        if (arg.kind != Val::Text)
            return arg;
        return textVal(n.op == QLatin1String("UPPER")   ? arg.text.toUpper()
                       : n.op == QLatin1String("LOWER") ? arg.text.toLower()
                                                        : arg.text.trimmed());
    }
    // MONTH and YEAR give their part, while DAY and DAYOFMONTH both give the day of the month; a
    // value without a readable date gives Null.
    const QDate d = asDate(arg);
    if (!d.isValid())
        return out;
    out.kind = Val::Number;
    out.number = n.op == QLatin1String("MONTH")  ? d.month()
                 : n.op == QLatin1String("YEAR") ? d.year()
                                                 : d.day();
    return out;
}

Val eval(const Filter::Node& n, const QVariantList& row, Qt::CaseSensitivity cs) {
    switch (n.kind) {
    case Filter::Node::Literal:
        return n.literal;
    case Filter::Node::Column:
        // QVariantList::value gives an invalid variant for an index outside the row, which
        // fromField turns into Null.
        return fromField(n.type, row.value(n.column));
    // And and Or stop at the first term that decides the result, so later terms are not evaluated.
    case Filter::Node::And:
        for (const NodePtr& term : n.args)
            if (!truth(eval(*term, row, cs)))
                return boolLiteral(false);
        return boolLiteral(true);
    case Filter::Node::Or:
        for (const NodePtr& term : n.args)
            if (truth(eval(*term, row, cs)))
                return boolLiteral(true);
        return boolLiteral(false);
    case Filter::Node::Not:
        return boolLiteral(!truth(eval(*n.args[0], row, cs)));
    case Filter::Node::Function:
        return function(n, row, cs);
    case Filter::Node::Compare: {
        const Val a = eval(*n.args[0], row, cs), b = eval(*n.args[1], row, cs);
        // With Null on either side, "=" holds only when both are null and "<>" only when exactly
        // one is; every ordering operator is false.
        const bool an = a.kind == Val::Null, bn = b.kind == Val::Null;
        if (an || bn) {
            if (n.op == QLatin1String("="))
                return boolLiteral(an && bn);
            if (n.op == QLatin1String("<>"))
                return boolLiteral(an != bn);
            return boolLiteral(false);
        }
        const int c = order(a, b, cs);
        // Values that cannot be ordered are unequal and nothing more: a time field compared with
        // .t. is false for "=" and for ">", and true for "<>".
        if (c == 2)
            return boolLiteral(n.op == QLatin1String("<>"));
        if (n.op == QLatin1String("="))
            return boolLiteral(c == 0);
        if (n.op == QLatin1String("<>"))
            return boolLiteral(c != 0);
        if (n.op == QLatin1String(">="))
            return boolLiteral(c >= 0);
        if (n.op == QLatin1String("<="))
            return boolLiteral(c <= 0);
        if (n.op == QLatin1String(">"))
            return boolLiteral(c > 0);
        return boolLiteral(c < 0);
    }
    }
    return {};
}

} // namespace

// text[at] must be the opening quote, and only that quote kind ends the text, so "it's" keeps its
// apostrophe while 'it''s' gives it's. content is appended to and never cleared.
qsizetype Filter::scanQuoted(const QString& text, qsizetype at, QString* content) {
    const QChar q = text[at];
    qsizetype p = at + 1;
    while (p < text.size()) {
        if (text[p] == q) {
            if (p + 1 < text.size() && text[p + 1] == q) {
                if (content)
                    *content += q;
                p += 2;
                continue;
            }
            return p + 1;
        }
        if (content)
            *content += text[p];
        ++p;
    }
    return -1;
}

Filter::Filter() = default;

Filter Filter::parse(const QString& text, const FieldDefs& fields) {
    Filter f;
    // A blank text gives an empty filter, which matches every row.
    if (text.trimmed().isEmpty())
        return f;
    Parser parser(text, fields);
    f.root_ = parser.parse(&f.columns_);
    return f;
}

bool Filter::matches(const QVariantList& row, Qt::CaseSensitivity cs) const {
    return !root_ || truth(eval(*root_, row, cs));
}

} // namespace db
