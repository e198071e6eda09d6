/*
 * Turns the locate dialog's input into the lines of an SQL SELECT for the list window, together
 * with flags and texts the caller reads back. BuildSearchStatement picks a select for the table,
 * adds fixed conditions through the Where helper, then one condition per search word paired with
 * the fields of the sort caption and typed through fieldTypeOf, and for the two scheduling tables
 * a UNION ALL over the repeating rows before the order clause. SearchFieldList and searchTextOf
 * prepare the field list and the words; TimeCondition and dateLines turn a time or date word into
 * comparisons. Search words reach the statement only as quoted text or after a digit check.
 */
#include "library/forms/search_statement.h"

#include <QRegularExpression>
#include <limits>

namespace {

// Indexed by the diagnosis sort combo item: item 0 searches Code 1, item 5 Code 3 Description, and
// SearchFieldList returns empty for any other item.
const QString kIcdFields[] = {QStringLiteral("Code 1"), QStringLiteral("Description"),
                              QStringLiteral("Code 2"), QStringLiteral("Code 2 Description"),
                              QStringLiteral("Code 3"), QStringLiteral("Code 3 Description")};

bool allDigits(const QString& text) {
    // An empty part counts as not digits, so a date such as "/5" with no month is refused.
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Item n (from 1) of a list separated by ", "; empty beyond the last.
QString listItem(const QString& list, int n) {
    // For "Last Name, First Name" and n = 2 this gives "First Name"; n = 0 or n = 3 gives empty,
    // which ends the word loop. The split is on comma-space only, so a comma without a space stays
    // inside one item.
    const QStringList items = list.split(QStringLiteral(", "));
    return n >= 1 && n <= items.size() ? items.at(n - 1) : QString();
}

QStringList insuranceStatement() {
    // The Diagnosis Code Set is named explicitly so its stored '1', '2' or '3' shows as Code,
    // ICD-9 or ICD-10; every piece ends in a space, so the pieces stay separate tokens when put
    // together.
    return {
        QStringLiteral(
            "SELECT [Code], [Name], [Street 1], [Street 2], [City], [State], [Zip Code], "),
        QStringLiteral(
            "[Phone], [Extension], [Fax], [Contact], [Plan Name], [Type], [Procedure Code Set], "),
        QStringLiteral("CASE [Diagnosis Code Set] "),
        QStringLiteral("WHEN '1' THEN 'Code' "),
        QStringLiteral("WHEN '2' THEN 'ICD-9' "),
        QStringLiteral("WHEN '3' THEN 'ICD-10' "),
        QStringLiteral("END AS [Diagnosis Code Set], "),
        QStringLiteral(
            "[Signature on File], [Delay Secondary Billing], [Default Billing Method], "),
        QStringLiteral("[PrimaryEDIRcvr], [PrimaryClaimsPayerID], [EMC Extra 1], [EMC Extra 2], "),
        QStringLiteral("[ETS Record Code], [Default Payment Code], [Default Write Off Code], "),
        QStringLiteral("[Default Withhold Code], [Default Deductible Code], Indicator, "),
        QStringLiteral("[Print PINs on Ins Form], [User Code], [Date Created], "),
        QStringLiteral("[Physician Signature on File], [Insured Signature on File], "),
        QStringLiteral("[Carrier ID number], [PrimaryNationalPlanID], [Date Modified], "),
        QStringLiteral("[Inactive], [IOD], [EMC Max Transactions], [Default Take Back Code], "),
        QStringLiteral("[Insurance Class], [Complimentary_Crossover], [EVPayerID], "),
        QStringLiteral("[PrimaryEligibilityPayerID], [PayerType], [Default Billing Method 2], "),
        QStringLiteral(
            "[Default Billing Method 3], [SecondaryEDIRcvr], [SecondaryClaimsPayerID], "),
        QStringLiteral(
            "[SecondaryEligibilityPayerID], [SecondaryNationalPlanID], [SendOrderingProvider], "),
        QStringLiteral("[SendPracticeTaxonomy], [Note], [Icd 10 Effective Date] FROM ZVINS "),
    };
}

// Template rows get empty Unit, Day and User Code, zero Skips and their Date as End Date, so their
// columns line up position by position with the repeating-template select in the union; 'T' marks
// them against the 'R' of repeats.
const char* kTemplateSelect =
    "select \"Date\", \"ID\", \"Time\", \"Length\", \"Provider\", \"Date Modified\", "
    "\"Resource\", \"Is Break\", \"Reason\", \"Reason 2\", \"Reason 3\", \"Reason 4\", \"Reason "
    "5\", \"Reason 6\", \"Description\", \"Date Created\", '' As \"Unit\", '' As \"Day\", '' As "
    "\"User Code\", 0 As \"Skips\", \"Date\" As \"End Date\", 'T' as \"Type\" from kqtpl ";
// Same columns in the same order as the repeating-appointment select, apart from the Type literal,
// 'A' here and 'R' there, since UNION ALL pairs columns by position.
const char* kAppointmentSelect =
    "select \"Chart Number\", \"Name\", \"Date\", \"Start Time\", \"Length\", \"Provider\", "
    "\"Phone\", \"Resource\", \"Reason Code\", \"Note\", \"Date Modified\", \"Unit\", \"Day\", "
    "\"User Code\", \"Skips\", \"End Date\", \"ID\", \"Color\", \"Procedure Code\", \"All "
    "Columns\", \"Case Number\", \"Date Created\", \"Need Referral\", \"Is Break\", 'A' As "
    "\"Type\", \"Status\", TeleHealth, \"CONNECTION Status\", \"CONNECTION Status Date\", "
    "Facility from kqapp ";
const char* kReferringSelect =
    "select [Code], [Last Name], [First Name], [Middle Initial], [Credentials], [Street 1], "
    "[Street 2], [City], [State], [Zip Code], [Phone], [Fax], [License Number], [Medicare Pin], "
    "[Medicaid Pin], [Champus Pin], [Blue Cross/Shield Pin], [Commercial Pin], [HMO Pin], [PPO "
    "Pin], [Medicare Particp Provider], [UPin], [Extra 1], [Extra 2], [Specialty], [Security "
    "Level], [SB Number], [SB Report File], [User Code], [Date Created], [Email], [Office], "
    "[Cell], [Date Modified], [Inactive], [Process Eligibility], [Middle Name] from zvrph ";
// The CASE expressions show stored numbers as the letter codes of the grid; an Insurance Priority
// value not listed shows empty, while a ModifierIs, DiagnosisIs or OtherProcedureIs other than 0
// or 1 comes back NULL.
const char* kAlertSelect =
    "SELECT \"Code\", \"Message\", \"Insurance\", \"Insurance Class\", CASE \"Insurance "
    "Priority\" WHEN 1 THEN 'P' WHEN 3 THEN 'S' WHEN 4 THEN 'PS' WHEN 5 THEN 'T' WHEN 6 THEN "
    "'PT' WHEN 8 THEN 'ST' WHEN 9 THEN 'PST' ELSE '' End as \"Insurance Priority\", "
    "\"Facility\", \"Assigned Provider\", \"Attending Provider\", \"Procedure Code\", "
    "\"Modifier\", CASE \"ModifierIs\" WHEN 0 THEN 'M' WHEN 1 THEN 'P' END as \"ModifierIs\", "
    "\"Diagnosis\", CASE \"DiagnosisIs\" WHEN 0 THEN 'M' WHEN 1 THEN 'P' END as "
    "\"DiagnosisIs\", CASE \"OtherProcedureIs\" WHEN 0 THEN 'M' WHEN 1 THEN 'P' END as "
    "\"OtherProcedureIs\", \"Other Procedure\", \"Other Modifier\", \"Other Diagnosis\", "
    "\"Inactive\", \"Date Created\" FROM ZVTEA ";
// Ends in "where ", so a condition has to follow; BuildSearchStatement always appends the Is Break
// test, preceded by the extra condition when there is one.
const char* kTemplateRepeat =
    "select \"Start Date\" As \"Date\", \"ID\", \"Time\", \"Length\",\"Provider\", \"Date "
    "Modified\",  \"Resource\", \"Is Break\", \"Reason\", \"Reason 2\", \"Reason 3\", \"Reason "
    "4\", \"Reason 5\", \"Reason 6\", \"Description\",\"Date Created\", \"Unit\", \"Day\", "
    "\"User Code\", \"Skips\", \"End Date\", 'R' as \"Type\" from kqrtp where ";
const char* kAppointmentRepeat =
    "select \"Chart Number\", \"Name\", \"Date\", \"Start Time\", \"Length\", \"Provider\", "
    "\"Phone\", \"Resource\", \"Reason Code\", \"Note\", \"Date Modified\", \"Unit\", \"Day\", "
    "\"User Code\", \"Skips\", \"End Date\", \"ID\", \"Color\",\"Procedure Code\", \"All "
    "Columns\", \"Case Number\", \"Date Created\", \"Need Referral\", \"Is Break\",'R' As "
    "\"Type\", \"Status\", TeleHealth, \"CONNECTION Status\", \"CONNECTION Status Date\", "
    "Facility from kqapp where ";

enum class Kind { String, Integer, Boolean, Date, Time, None };

// Field types without a search rule map to None, as do fields fieldTypeOf cannot type; their words
// add no condition.
Kind kindOf(std::optional<db::FieldType> type) {
    if (!type)
        return Kind::None;
    switch (*type) {
    case db::FieldType::Char:
        return Kind::String;
    case db::FieldType::Integer:
    case db::FieldType::ShortInt:
    case db::FieldType::AutoInc:
        return Kind::Integer;
    case db::FieldType::Logical:
        return Kind::Boolean;
    case db::FieldType::Date:
    case db::FieldType::TimeStamp:
        return Kind::Date;
    case db::FieldType::Time:
        return Kind::Time;
    default:
        return Kind::None;
    }
}

// Writes the WHERE part: a joining word goes on a line of its own before its condition.
class Where {
public:
    explicit Where(QStringList& lines) : lines_(lines) {}
    bool begun() const { return begun_; }
    void begin() { begun_ = true; }
    // The first condition opens the clause with " Where "; later ones get the joining word the
    // caller passes, whose case differs between callers.
    void join(const QString& andWord) {
        lines_ << (begun_ ? andWord : QStringLiteral(" Where "));
        begun_ = true;
    }

private:
    QStringList& lines_;
    bool begun_ = false;
};

// The date lines of a word; false when the word is not made of digits and slashes.
bool dateLines(const QString& field, const QString& word, QStringList* out) {
    const QString f = QLatin1Char('"') + field + QLatin1Char('"');
    const qsizetype slash = word.indexOf(QLatin1Char('/'));
    // Without a slash the word is a starting month: "3" gives Month >= 3.
    if (slash < 0) {
        if (!allDigits(word))
            return false;
        *out << QStringLiteral("(Month(%1) >= %2) ").arg(f, word);
        return true;
    }
    const QString month = word.left(slash);
    const QString rest = word.mid(slash + 1);
    if (!allDigits(month))
        return false;
    *out << QStringLiteral("(Month(%1) = %2) ").arg(f, month);
    const qsizetype second = rest.indexOf(QLatin1Char('/'));
    if (second >= 0) {
        const QString day = rest.left(second);
        const QString year = rest.mid(second + 1);
        // Only a four-digit year narrows the rows; a year of other digits adds nothing, and
        // one that is no number is refused like any other part.
        if (!allDigits(day) || (!year.isEmpty() && !allDigits(year)))
            return false;
        *out << QStringLiteral("and (DayOfMonth(%1) >= %2) ").arg(f, day);
        // "3/15/2020" adds Year = 2020, while "3/15/20" and "3/15/" keep only the month and day
        // tests.
        if (year.size() == 4)
            *out << QStringLiteral("and (Year(%1) = %2) ").arg(f, year);
    } else if (!rest.isEmpty()) {
        if (!allDigits(rest))
            return false;
        *out << QStringLiteral("and (DayOfMonth(%1) >= %2) ").arg(f, rest);
    }
    return true;
}

// A birth date word typed without its slashes gets them where they belong.
QString birthDateShape(QString word) {
    // "031" becomes "03/1" and "03/151" becomes "03/15/1"; a word of any other length, or one
    // already slashed there, is left alone.
    if (word.size() == 3 && word.at(2) != QLatin1Char('/'))
        word.insert(2, QLatin1Char('/'));
    else if (word.size() == 6 && word.at(5) != QLatin1Char('/'))
        word.insert(5, QLatin1Char('/'));
    return word;
}

QString searchTextOf(const SearchInput& in, const QString& fieldList) {
    QString text = in.searchText;
    // A lone space counts as no text; leading spaces are dropped, trailing ones are kept.
    if (text == QLatin1String(" "))
        text.clear();
    qsizetype lead = 0;
    while (lead < text.size() && text.at(lead) == QLatin1Char(' '))
        ++lead;
    text = text.mid(lead);
    const bool multi = fieldList.contains(QLatin1Char(','));
    // An empty place between commas becomes the skip word "*", so "A, , B" turns into "A * B" and
    // B stays paired with the third field.
    text.replace(QStringLiteral(", , "), QStringLiteral(" * "));
    text.replace(QStringLiteral(", ,"), QStringLiteral(" * "));
    // With a single field a comma-space stays in the text, so a value containing one is searched
    // as typed; semicolons become spaces in every case.
    if (multi)
        text.replace(QStringLiteral(", "), QStringLiteral(" "));
    text.replace(QStringLiteral(" ,"), QStringLiteral(" "));
    text.replace(QStringLiteral(",,"), QStringLiteral(" * "));
    if (multi)
        text.replace(QLatin1Char(','), QLatin1Char(' '));
    text.replace(QLatin1Char(';'), QLatin1Char(' '));
    return text;
}

} // namespace

QString EscapeQuotes(const QString& word) {
    QString out = word;
    // Doubling each single quote keeps a word such as O'NEIL inside its SQL literal as O''NEIL.
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return out;
}

QString SqlText(const QString& text) {
    return QLatin1Char('\'') + EscapeQuotes(text) + QLatin1Char('\'');
}

QString TimeCondition(const QString& field, const QString& word) {
    const QString f = QLatin1Char('"') + field + QLatin1Char('"');
    QString t = word;
    // A bare hour covers the whole hour: "9" gives "09:00" through "09:59:59", and "0" gives
    // "00:00" through "00:59:59".
    auto wholeHour = [&](const QString& digits) {
        const int h = digits.toInt();
        const QString hh = (h < 10 ? QStringLiteral("0") : QString()) + QString::number(h);
        return QStringLiteral("%1 >= '%2:00' And %1 <= '%2:59:59'").arg(f, hh);
    };
    if (allDigits(t) && t.size() <= 2)
        return wholeHour(t);
    // The PM mark is noted before AM and PM are removed in any case; what remains must match the
    // shape below or no condition is made.
    const bool pm = t.contains(QStringLiteral("PM"), Qt::CaseInsensitive);
    t.remove(QStringLiteral("PM"), Qt::CaseInsensitive);
    t.remove(QStringLiteral("AM"), Qt::CaseInsensitive);
    t = t.trimmed();
    // Only hours, minutes and seconds in digits: nothing else reaches the statement.
    static const QRegularExpression shape(
        QStringLiteral("^(\\d{1,2})(?::(\\d{0,2}))?(?::(\\d{1,2}))?$"));
    const QRegularExpressionMatch m = shape.match(t);
    if (!m.hasMatch())
        return {};
    int hour = m.captured(1).toInt();
    // Hours above 23 and minutes or seconds above 59 are refused with an empty result, so the
    // caller adds nothing for the word.
    if (hour > 23 || (!m.captured(2).isEmpty() && m.captured(2).toInt() > 59) ||
        (!m.captured(3).isEmpty() && m.captured(3).toInt() > 59))
        return {};
    // Only hours 1 to 11 move, and the text after the hour digits is kept: "2:15 PM" becomes
    // "14:15", while "12 PM" stays 12.
    if (pm && hour >= 1 && hour <= 11) {
        hour += 12;
        t = QString::number(hour) + t.mid(m.capturedLength(1));
    }
    if (!t.contains(QLatin1Char(':')))
        return wholeHour(t);
    // A colon at position 2 means a one-digit hour, at 3 a two-digit hour.
    const qsizetype colon = t.indexOf(QLatin1Char(':')) + 1; // 1-based
    const qsizetype length = t.size();
    // An exact time compares with its seconds, as the values are stored with them.
    const QString exact = t.count(QLatin1Char(':')) == 1 ? t + QStringLiteral(":00") : t;
    auto range = [&](const QString& low, const QString& high, const char* andWord) {
        return f + QStringLiteral(" >= '") + low + QStringLiteral("' ") + QLatin1String(andWord) +
               QLatin1Char(' ') + f + QStringLiteral(" <= '") + high + QLatin1Char('\'');
    };
    // The hour is padded to two digits: "9:3" gives "09:30" through "09:39:59", "9:" gives "09:00"
    // through "09:59:59", and "9:30" gives "09:30" through "09:30:59".
    if (colon == 2) {
        const QString z = QStringLiteral("0") + t;
        if (length == 3)
            return range(z + QStringLiteral("0"), z + QStringLiteral("9:59"), "And");
        if (length == 2)
            return range(z + QStringLiteral("00"), z + QStringLiteral("59:59"), "And");
        return range(z, z + QStringLiteral(":59"), "And");
    }
    // "10:3" gives "10:30" through "10:39:59" and "10:" gives "10:00" through "10:59:59"; a full
    // "10:30" falls through to the exact test.
    if (colon == 3) {
        if (length == 4)
            return range(t + QStringLiteral("0"), t + QStringLiteral("9:59"), "and");
        if (length == 3)
            return range(t + QStringLiteral("00"), t + QStringLiteral("59:59"), "and");
    }
    // Two-digit hours with full minutes compare exactly: "10:30" is tested as "10:30:00".
    return QStringLiteral("%1 = '%2'").arg(f, exact);
}

QString SearchFieldList(const SearchInput& in) {
    const QString table = in.table.toUpper();
    // The diagnosis list searches one field picked by the combo item instead of the caption's
    // fields.
    if (table == QLatin1String("ZVDIA"))
        return in.selectedItem >= 0 && in.selectedItem < 6 ? kIcdFields[in.selectedItem]
                                                           : QString();
    QString list = in.fieldText;
    if (table == QLatin1String("ZVCAS"))
        list.remove(QStringLiteral(" DESC"));
    return list;
}

SearchStatement BuildSearchStatement(const SearchInput& in) {
    SearchStatement out;
    const QString table = in.table.toUpper();
    const bool kq = table == QLatin1String("KQTPL") || table == QLatin1String("KQAPP");

    QString searchBox = in.searchText;
    // A lone "*" searches everything: the box is marked for clearing and, with no words left, the
    // loop adds no condition.
    if (searchBox == QLatin1String("*")) {
        out.clearSearchBox = true;
        searchBox.clear();
    }
    // A copy carrying the cleared text, so the field list and the words are both built from it.
    SearchInput input = in;
    input.searchText = searchBox;
    const QString fieldList = SearchFieldList(input);
    const QString text = searchTextOf(input, fieldList);
    const bool multi = fieldList.contains(QLatin1Char(','));
    // Words are upper-cased to match the UPPER() comparisons, and runs of spaces yield no empty
    // words.
    const QStringList words = text.toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    out.words = words;

    // Index name of the list query.
    out.indexName = in.referenceIndex;
    // The template code list takes its index from the combo item 0 or 1; any other item keeps the
    // reference index.
    if (table == QLatin1String("ZVPTD")) {
        if (in.selectedItem == 0)
            out.indexName = QStringLiteral("IDXCODE");
        else if (in.selectedItem == 1)
            out.indexName = QStringLiteral("IDXDESCRIPTION");
    }

    QStringList& lines = out.lines;
    // These tables run their own select and leave indexName empty, except the referring provider
    // list, which keeps the reference index as the default select does.
    if (table == QLatin1String("ZVINS")) {
        lines = insuranceStatement();
        out.indexName.clear();
    } else if (table == QLatin1String("KQTPL")) {
        lines << QString::fromUtf8(kTemplateSelect);
        out.indexName.clear();
    } else if (table == QLatin1String("KQAPP")) {
        lines << QString::fromUtf8(kAppointmentSelect);
        out.indexName.clear();
    } else if (table == QLatin1String("ZVRPH")) {
        lines << QString::fromUtf8(kReferringSelect);
    } else if (table == QLatin1String("ZVTEA")) {
        lines << QString::fromUtf8(kAlertSelect);
        out.indexName.clear();
    } else if (table == QLatin1String("ZVREC")) {
        lines << QStringLiteral("Select * from ZVREC ");
        out.indexName.clear();
    } else {
        // The table name goes in as the caller gave it, not upper-cased.
        lines << QStringLiteral("Select * from ") + in.table + QLatin1Char(' ');
    }

    // Fixed conditions.
    Where where(lines);
    if (!in.extraCondition.isEmpty()) {
        // The extra condition is written as given, so it has to be a complete condition; begin()
        // marks the clause as open for what follows.
        lines << QStringLiteral(" Where ") << in.extraCondition;
        where.begin();
    }
    // Scheduling lists hide breaks; appointments here are only those without a repeat, since the
    // repeats come from the union below.
    if (kq) {
        where.join(QStringLiteral(" And "));
        lines << QStringLiteral(" \"Is Break\" = False ");
        if (table == QLatin1String("KQAPP"))
            lines << QStringLiteral(" AND (RepeatID IS NULL OR RepeatId = 0) ");
    }
    if (table == QLatin1String("ZVTNT") || table == QLatin1String("#ZVTNTTRANS")) {
        where.join(QStringLiteral(" and "));
        lines << QStringLiteral(" \"Entry Number\" = 0");
        if (table == QLatin1String("#ZVTNTTRANS"))
            lines << QStringLiteral(" and \"State\" <> -1");
    }
    if (in.hideInactive && !in.inactiveField.isEmpty()) {
        // IsNull counts a missing inactive flag as active, so those rows stay in the list.
        lines << (where.begun() ? QStringLiteral(" AND ") : QStringLiteral(" Where ")) +
                     QStringLiteral("IsNull(\"%1\", False) <> True ").arg(in.inactiveField);
        where.begin();
    }
    if (table == QLatin1String("ZVDIA")) {
        QStringList icd;
        // Neither box: rows with no ICD-9 and no ICD-10 code; ICD-9 only: rows with a Code 2;
        // ICD-10 only: rows with a Code 3; both: rows with either.
        if (!in.showIcd9 && !in.showIcd10)
            icd << QStringLiteral(" AND (ISNULL([Code 2], '') = '' ")
                << QStringLiteral(" AND ISNULL([Code 3], '') = '') ");
        else if (in.showIcd9 && !in.showIcd10)
            icd << QStringLiteral(" AND ISNULL([Code 2], '') <> '' ");
        else if (!in.showIcd9)
            icd << QStringLiteral(" AND ISNULL([Code 3], '') <> '' ");
        else
            icd << QStringLiteral(" AND (ISNULL([Code 2], '') <> '' ")
                << QStringLiteral(" OR ISNULL([Code 3], '') <> '') ");
        // When nothing precedes, the leading " AND " (five characters) is swapped for " WHERE ".
        if (!where.begun())
            icd[0] = QStringLiteral(" WHERE ") + icd[0].mid(5);
        lines << icd;
        where.begin();
    }

    // Search conditions, one per word and field.
    const int fieldCount =
        fieldList.isEmpty() ? 0 : int(fieldList.split(QStringLiteral(", ")).size());
    // With a single field the whole text is one word, so wordLeftOver can only be set when the
    // caption has several fields.
    const int wordCount = multi ? int(words.size()) : (text.trimmed().isEmpty() ? 0 : 1);
    out.wordLeftOver = wordCount > fieldCount;
    // Field n is paired with word n; the loop ends at the first missing field or word, so words
    // beyond the fields add nothing.
    for (int n = 1;; ++n) {
        const QString field = listItem(fieldList, n);
        QString word;
        if (n == 1)
            word = multi ? words.value(0) : text.toUpper();
        else if (multi)
            word = words.value(n - 1);
        if (field.isEmpty() || word.isEmpty())
            break;
        // The skip word leaves its field unsearched but keeps the later words on their own fields.
        if (word == QLatin1String("*"))
            continue;
        const QString f = QLatin1Char('"') + field + QLatin1Char('"');
        switch (kindOf(in.fieldTypeOf ? in.fieldTypeOf(field) : std::nullopt)) {
        case Kind::String: {
            // The range from the word to the word followed by character 255 takes values that
            // start with it: "AB" matches "ABC". The last such condition is kept for the union.
            const QString condition = QStringLiteral(" UPPER(%1) between %2 AND %3")
                                          .arg(f, SqlText(word), SqlText(word + QChar(255)));
            where.join(QStringLiteral(" AND "));
            lines << condition;
            out.lastStringCondition = condition;
            break;
        }
        case Kind::Integer: {
            QString digits;
            // Only the digits count: "12" matches 12 or 120 through 129. A word without digits, or
            // one too large to take a tenfold value plus 9 without overflow, sets invalidWord and
            // adds nothing.
            for (QChar c : word)
                if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                    digits += c;
            bool ok = false;
            const qlonglong d = digits.toLongLong(&ok);
            if (!ok || d > (std::numeric_limits<qlonglong>::max() - 9) / 10) {
                out.invalidWord = true;
                break;
            }
            where.join(QStringLiteral(" AND "));
            lines << QStringLiteral("(%1 = %2 OR (%1 >= %3 AND %1 <= %4))")
                         .arg(f)
                         .arg(d)
                         .arg(d * 10)
                         .arg(d * 10 + 9);
            break;
        }
        case Kind::Boolean:
            where.join(QStringLiteral(" AND "));
            // A word starting with F or N means False; any other word, such as "YES" or "T", means
            // True.
            lines << (word.startsWith(QLatin1Char('F')) || word.startsWith(QLatin1Char('N'))
                          ? QStringLiteral("%1 = False").arg(f)
                          : QStringLiteral("%1 = True").arg(f));
            break;
        case Kind::Date: {
            if (field == QLatin1String("Date Of Birth")) {
                const QString shaped = birthDateShape(word);
                // With one field the reshaped word replaces the box text; with several, the box
                // shows all words with only this one reshaped.
                if (!multi) {
                    out.shownText = shaped;
                } else if (shaped != word) {
                    // The other words of the search stay in the box.
                    QStringList shown = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                    shown[n - 1] = shaped;
                    out.shownText = shown.join(QLatin1Char(' '));
                }
                word = shaped;
            }
            // Words of 11 or more characters are skipped without being marked invalid.
            if (word.size() >= 11)
                break;
            QStringList dl;
            if (!dateLines(field, word, &dl)) {
                out.invalidWord = true;
                break;
            }
            where.join(QStringLiteral(" AND "));
            lines << dl;
            break;
        }
        case Kind::Time: {
            const QString condition = TimeCondition(field, word);
            if (condition.isEmpty())
                break;
            // The statement with the time condition is tried through compiles; if it fails, the
            // condition is dropped and lines stay as they were. Without a compiles hook the
            // condition is kept.
            QStringList attempt = lines;
            attempt << (where.begun() ? QStringLiteral(" AND ") : QStringLiteral(" Where "))
                    << condition;
            if (in.compiles && !in.compiles(attempt))
                break;
            lines = attempt;
            where.begin();
            break;
        }
        case Kind::None:
            break;
        }
    }

    // The repeating appointments.
    if (kq) {
        // The repeats get the extra condition, the Is Break test and, of the search conditions,
        // only the last string one.
        lines << QStringLiteral(" union all ");
        lines << QString::fromUtf8(table == QLatin1String("KQTPL") ? kTemplateRepeat
                                                                   : kAppointmentRepeat);
        if (!in.extraCondition.isEmpty())
            lines << QLatin1Char(' ') + in.extraCondition;
        // Without an extra condition the Is Break test follows "where " directly.
        lines << (in.extraCondition.isEmpty() ? QStringLiteral(" \"Is Break\" = False ")
                                              : QStringLiteral(" and \"Is Break\" = False "));
        if (!out.lastStringCondition.trimmed().isEmpty())
            lines << QStringLiteral(" and ") + out.lastStringCondition + QLatin1Char(' ');
        if (table == QLatin1String("KQAPP"))
            lines << QStringLiteral(" and (RepeatId > 0) ");
        // The order clause comes after the union and so orders both parts together.
        lines << QLatin1Char(' ') + in.orderClause + QLatin1Char(' ');
    } else if (!in.orderClause.isEmpty()) {
        lines << QLatin1Char(' ') + in.orderClause + QLatin1Char(' ');
    }
    return out;
}
