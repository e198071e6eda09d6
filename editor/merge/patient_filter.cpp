/*
 * Builds the patient filter. Each stored item holds a field, an operator phrase and one or two
 * values, joined by four blanks, with an optional ":True" month mark at the end. BuildFilter
 * splits each item, looks up its field's type through the caller's function, and turns the values
 * into checked literals or Month() comparisons, joining the clauses with "and". SetFilter supplies
 * that lookup from the two lookup tables and puts the expression on the target table. Bad values
 * stop the build with a FilterValueError that carries text for the user.
 */
#include "editor/merge/patient_filter.h"

#include "library/data/cp_table.h"
#include "platform/db/field.h"
#include "platform/system/clock.h"
#include "platform/system/date_text.h"
#include "platform/system/number_text.h"

#include <QRegularExpression>

namespace patient_filter {

namespace {

const QString Separator = QStringLiteral("    ");
const QString MonthMark = QStringLiteral(":True");

bool isDate(db::FieldType type) {
    return type == db::FieldType::Date || type == db::FieldType::TimeStamp;
}

QString quoted(const QString& value) {
    QString out = value;
    // Embedded quotes are doubled, so O"Neil becomes "O""Neil".
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// The literal of a value for a field of that type.
QString literal(const QString& value, db::FieldType type) {
    const QString v = value.trimmed();
    switch (type) {
    case db::FieldType::Integer:
    case db::FieldType::ShortInt:
    case db::FieldType::AutoInc:
        // Values starting with "$" or "0x" are refused even if parseInteger takes them. The
        // literal is printed from the parsed number, so "007" becomes 7.
        if (!sys::parseInteger(v) || v.startsWith(QLatin1Char('$')) ||
            v.startsWith(QStringLiteral("0x")))
            throw FilterValueError(QStringLiteral("'%1' is not a valid integer value").arg(value));
        return QString::number(*sys::parseInteger(v));
    case db::FieldType::Double:
    case db::FieldType::Money: {
        // Amounts compare as numbers.
        static const QRegularExpression plain(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
        QString amount = v;
        // Thousands commas are dropped, so "1,250.50" becomes 1250.50. Forms like ".5" or "1e3"
        // fail the pattern.
        amount.remove(QLatin1Char(','));
        if (!plain.match(amount).hasMatch())
            throw FilterValueError(
                QStringLiteral("'%1' is not a valid floating point value").arg(value));
        return amount;
    }
    case db::FieldType::Logical: {
        const QString u = v.toUpper();
        // The check ignores case, so "y" and "t" both count as True.
        if (u == QLatin1String("TRUE") || u == QLatin1String("T") || u == QLatin1String("Y"))
            return QStringLiteral("True");
        if (u == QLatin1String("FALSE") || u == QLatin1String("F") || u == QLatin1String("N"))
            return QStringLiteral("False");
        throw FilterValueError(QStringLiteral("'%1' is not a valid boolean value").arg(value));
    }
    default:
        break;
    }
    // Date and timestamp types reach this point through the switch's default branch. The trimmed
    // text must parse as a date, and it is wrapped as CTOD("…").
    if (isDate(type)) {
        if (!sys::parseDate(v))
            throw FilterValueError(QStringLiteral("'%1' is not a valid date").arg(value));
        return QStringLiteral("CTOD(") + quoted(v) + QLatin1Char(')');
    }
    // Any other type keeps the untrimmed value, quoted.
    return quoted(value);
}

} // namespace

const QString MonthMessage = QStringLiteral(
    "When using the Month Only Function, enter a number \r1 through 12 (1 for January, 2 for "
    "February, etc.).");

QString MatchItem(const QString& field, const QString& value, bool monthOnly) {
    return field + Separator + QStringLiteral("with the Value of") + Separator + value + Separator +
           (monthOnly ? MonthMark : QString());
}

QString RangeItem(const QString& field, const QString& beginning, const QString& ending,
                  bool monthOnly) {
    return field + Separator + QStringLiteral("in between") + Separator + beginning + Separator +
           ending + (monthOnly ? MonthMark : QString());
}

QString MatchLine(const QString& field, const QString& value) {
    return field + QStringLiteral(" with the Value of ") + value + QLatin1Char(' ');
}

QString RangeLine(const QString& field, const QString& beginning, const QString& ending) {
    return field + QStringLiteral("    in between    ") + beginning +
           QStringLiteral("     and     ") + ending + QStringLiteral("    ");
}

QString CheckDate(const QString& value, bool* monthOnly) {
    QString out = value;
    // Only 8-character input is parsed as a date. A year later than the current one is moved back
    // a century, so 2045 becomes 1945.
    if (value.size() == 8) {
        if (std::optional<QDate> date = sys::parseDate(value)) {
            QDate d = *date;
            if (d.year() > sys::today().year())
                d = d.addYears(-100);
            out = sys::shortDateText(d);
        }
    }
    // A leading zero is added when the second character is "/" ("1/5/2020" becomes "01/5/2020") or
    // the input is one character ("3" becomes "03").
    if ((out.size() > 1 && out.at(1) == QLatin1Char('/')) || value.size() == 1)
        out.prepend(QLatin1Char('0'));
    *monthOnly = value.size() <= 2;
    return out;
}

bool IsMonth(const QString& value) {
    const std::optional<int> n = sys::parseInteger(value.trimmed());
    // Surrounding blanks are allowed: " 7 " passes, while "13" and "$5" fail.
    return n && !value.contains(QLatin1Char('$')) && *n >= 1 && *n <= 12;
}

QString BuildFilter(const QStringList& items,
                    const std::function<std::optional<db::FieldType>(const QString&)>& typeOf) {
    QString filter;
    for (QString item : items) {
        bool monthOnly = item.endsWith(MonthMark);
        if (monthOnly)
            item.chop(MonthMark.size());
        const QStringList parts = item.split(Separator);
        if (parts.size() < 3)
            continue;
        const QString field = parts.at(0);
        // "with the Value of" starts with "w" and "in between" does not, which tells a match from
        // a range.
        const bool match = parts.at(1).startsWith(QLatin1Char('w'));
        QString first = parts.at(2);
        // Everything after the range's beginning is joined again to form its ending.
        QString second = match ? QString() : parts.mid(3).join(Separator);
        const std::optional<db::FieldType> type = typeOf(field);
        if (!type)
            throw FilterValueError(QStringLiteral("Field '%1' not found").arg(field));

        QString expression;
        if (isDate(*type)) {
            bool firstMonth = false;
            bool secondMonth = false;
            first = CheckDate(first, &firstMonth);
            if (!match)
                second = CheckDate(second, &secondMonth);
            // For date fields the item's stored mark is replaced by what the values show: a match
            // uses its value, and a range uses its ending, which must agree with its beginning.
            monthOnly = match ? firstMonth : secondMonth;
            // A full date and a month in one range compare nothing sensible.
            if (!match && firstMonth != secondMonth)
                throw FilterValueError(MonthMessage);
            if (monthOnly && (!IsMonth(first) || (!match && !IsMonth(second))))
                throw FilterValueError(MonthMessage);
        } else {
            monthOnly = false;
        }
        if (monthOnly) {
            const QString m = QStringLiteral("Month(") + field + QStringLiteral(")");
            // IsMonth has already been checked, so the parse always succeeds here. For example,
            // DOB in the range 3 to 5 gives Month(DOB) >= 3 and Month(DOB) <= 5.
            const QString a = QString::number(*sys::parseInteger(first));
            expression = match ? m + QStringLiteral(" = ") + a
                               : m + QStringLiteral(" >= ") + a + QStringLiteral(" and ") + m +
                                     QStringLiteral(" <= ") +
                                     QString::number(*sys::parseInteger(second));
        } else if (match) {
            expression = QLatin1Char(' ') + field + QStringLiteral(" = ") + literal(first, *type);
        } else {
            expression = QLatin1Char(' ') + field + QStringLiteral(">= ") + literal(first, *type) +
                         QStringLiteral(" AND ") + field + QStringLiteral(" <= ") +
                         literal(second, *type);
        }
        // The first clause is wrapped in parentheses, and each later one is added as "and (…)".
        filter += filter.isEmpty() ? QLatin1Char('(') + expression + QLatin1Char(')')
                                   : QStringLiteral("and (") + expression + QLatin1Char(')');
    }
    return filter;
}

void SetFilter(const QStringList& items, TcpTable& target, TcpTable& patientLookup,
               TcpTable& caseLookup) {
    // Each lookup table is opened if it is closed; the first table holding the field, patient
    // before case, gives its type.
    auto typeOf = [&](const QString& name) -> std::optional<db::FieldType> {
        for (TcpTable* table : {&patientLookup, &caseLookup}) {
            if (!table->active())
                table->Open();
            if (db::Field* f = table->findField(name))
                return f->dataType();
        }
        return std::nullopt;
    };
    // The expression is built before the target is touched, so a FilterValueError leaves the
    // target's earlier filter in place.
    const QString filter = items.isEmpty() ? QString() : BuildFilter(items, typeOf);
    target.setFilterCaseInsensitive(true);
    target.SetFiltered(false);
    target.setFilter(QString());
    // With no items, or no expression, the target stays unfiltered, and its filter is left
    // cleared.
    if (filter.isEmpty())
        return;
    target.setFilter(filter);
    target.SetFiltered(true);
}

} // namespace patient_filter
