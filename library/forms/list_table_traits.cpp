/*
 * Holds one ListTableTraits row per practice table and finds the row for a table name, falling
 * back to a row of defaults. The rows are built once, on first use, in a function-local static
 * list. Three kinds of row fill a calculated column through the small formatting functions above,
 * which read the current record through the FieldText callback the caller passes. Lookup scans the
 * rows in order and compares each row's table with the name upper-cased and cut at its first dot.
 */
#include "library/forms/list_table_traits.h"

#include <QList>

namespace {

using FieldText = ListTableTraits::FieldText;

// "Last, First M", the patient's with the suffix after the last name.
std::optional<QString> personName(const FieldText& text, bool suffix) {
    // With Last Name L, Suffix S, First Name F and Middle Initial M this yields "L S, F M";
    // without the suffix flag it yields "L, F M".
    QString last = text("Last Name");
    // An empty Suffix adds nothing, so no stray space appears before the comma.
    if (suffix && !text("Suffix").isEmpty())
        last += QLatin1Char(' ') + text("Suffix");
    // No field is trimmed: an empty first name or middle initial still leaves the comma and the
    // separating space in place.
    return last + QStringLiteral(", ") + text("First Name") + QLatin1Char(' ') +
           text("Middle Initial");
}

std::optional<QString> recallStatus(const FieldText& text) {
    static const QStringList status = {"Call", "Call Again", "Appointment Set", "No Appointment"};
    const QString s = text("Recall Status");
    // The status is the first character read as a digit: "2" gives index 2, "Appointment Set". A
    // character below '0' gives a negative index, and a letter or a digit of 4 or more gives one
    // past the list, so both fall to nullopt, as does an empty field.
    const int i = s.isEmpty() ? -1 : s.at(0).unicode() - '0';
    if (i >= 0 && i < 4)
        return status[i];
    return std::nullopt;
}

std::optional<QString> procedureType(const FieldText& text) {
    static const QHash<QChar, QString> types = {{'A', "Procedure charge"},
                                                {'B', "Product charge"},
                                                {'C', "Inside lab charge"},
                                                {'D', "Outside lab charge"},
                                                {'E', "Global Surgical Procedure"},
                                                {'G', "Tax"},
                                                {'H', "Billing charge"},
                                                {'I', "Insurance payment"},
                                                {'J', "Cash co-payment"},
                                                {'K', "Check co-payment"},
                                                {'L', "Credit card co-payment"},
                                                {'M', "Cash payment"},
                                                {'N', "Check payment"},
                                                {'O', "Credit card payment"},
                                                {'P', "Deductible"},
                                                {'S', "Adjustment"},
                                                {'T', "Insurance Adjustment"},
                                                {'U', "Insurance Withhold Adjustment"},
                                                {'V', "Insurance Take Back Adjustment"},
                                                {'Z', "Comment"}};
    const QString type = text("Type");
    // Only the first character of Type is looked up, so "A1" reads as "A", "Procedure charge". An
    // empty Type or a letter the table lacks, such as "F", yields nullopt and leaves the column as
    // it is.
    if (!type.isEmpty() && types.contains(type.at(0)))
        return types.value(type.at(0));
    return std::nullopt;
}

std::optional<QString> patientName(const FieldText& text) {
    // Patients show the suffix after the last name; providerName below passes false, so provider
    // names never carry it.
    return personName(text, true);
}

std::optional<QString> providerName(const FieldText& text) {
    return personName(text, false);
}

// Members in their declared order; one left out keeps its default.
const QList<ListTableTraits>& traitRows() {
    // Kept for the program's life, so the references ListTableTraitsOf hands out stay valid. Each
    // .table must be upper case without extension, because lookup compares against the name in
    // that form; a lower-case entry would never match. Setting sortJoin to an empty QString, as
    // ZVINS does, makes an engaged optional and so differs from leaving it out, which keeps
    // nullopt.
    static const QList<ListTableTraits> rows = {
        {.table = "ZVPAT",
         .locateCaption = "Locate Patient",
         .locateField = "Last Name",
         .recordNoun = "Patient",
         .calcField = "Name",
         .calcValue = patientName},
        {.table = "ZVTEA",
         .locateCaption = "Locate Transaction Entry Alert",
         .returnField = "Code",
         .tempIndexes = {{"Procedure", "Procedure Code;Message"}, {"Message", "Message"}},
         .fixedSearchFields = {"Procedure Code", "Message"},
         .gridEdit = true},
        {.table = "ZVPAC",
         .locateCaption = "Locate Patient Alert Codes",
         .refreshOnActivate = true},
        {.table = "ZVADD",
         .locateCaption = "Locate Address",
         .locateField = "Name",
         .recordNoun = "Address"},
        {.table = "ZVBCO",
         .locateCaption = "Locate Billing Code",
         .locateField = "Description",
         .recordNoun = "Billing Code"},
        {.table = "ZVCON",
         .locateCaption = "Locate Contact",
         .locateField = "Business",
         .recordNoun = "Contact"},
        {.table = "ZVDIA",
         .locateCaption = "Locate Diagnosis",
         .locateField = "Description",
         .recordNoun = "Diagnosis",
         .keyFromCodeIndex = true,
         .tempIndexes = {{"Code", "Code 1"},
                         {"Description", "Description"},
                         {"ICD-9", "Code 2"},
                         {"ICD-9 Description", "Code 2 Description"},
                         {"ICD-10", "Code 3"},
                         {"ICD-10 Description", "Code 3 Description"}},
         .fixedSearchFields = {"Code 1", "Description", "Code 2", "Code 2 Description", "Code 3",
                               "Code 3 Description"},
         .captionFromIndexName = true,
         .sortIndexNames = {"PRIMARY", "IDXDESCRIPTION", "IDXICD9", "IDXICD9DESCRIPTION",
                            "IDXICD10", "IDXICD10DESCRIPTION"},
         .boldFieldOf = {{"CODE", "Code 1"},
                         {"ICD-9", "Code 2"},
                         {"ICD-9 DESCRIPTION", "Code 2 Description"},
                         {"ICD-10", "Code 3"},
                         {"ICD-10 DESCRIPTION", "Code 3 Description"}},
         .icdChoice = true},
        {.table = "ZVECR",
         .locateCaption = "Locate EDI Receiver",
         .locateField = "Name",
         .recordNoun = "EDI Receiver"},
        {.table = "ZVINS",
         .locateCaption = "Locate Insurance Carrier",
         .locateField = "Name",
         .recordNoun = "Insurance Carrier",
         .returnField = "Code",
         .tempIndexes = {{"Code", "Code"}, {"Name", "Name"}},
         .sortJoin = QString(),
         .boldFieldOf = {{"ICD-10 EFFECTIVE DATE", "Icd 10 Effective Date"}}},
        {.table = "ZVINC", .locateCaption = "Locate Insurance Class", .locateField = "Class Name"},
        {.table = "ZVINV",
         .locateCaption = "Locate Product",
         .locateField = "Product Name",
         .recordNoun = "Product"},
        {.table = "ZVMUL",
         .locateCaption = "Locate MultiLink",
         .locateField = "Description",
         .recordNoun = "MultiLink"},
        {.table = "ZVPRO",
         .locateCaption = "Locate Procedure Code",
         .locateField = "Description",
         .recordNoun = "Procedure Code",
         .calcField = "TypeDescription",
         .calcValue = procedureType},
        {.table = "ZVREC",
         .locateCaption = "Locate Patient Recall",
         .locateField = "Date of Recall",
         .recordNoun = "Patient Recall",
         .calcField = "Status",
         .calcValue = recallStatus},
        {.table = "ZVPHY",
         .locateCaption = "Locate Provider",
         .locateField = "Last Name",
         .recordNoun = "Provider",
         .calcField = "Name",
         .calcValue = providerName},
        {.table = "ZVRPH",
         .locateCaption = "Locate Referring Provider",
         .locateField = "Last Name",
         .recordNoun = "Referring Provider",
         .returnsTitle = true,
         .calcField = "Name",
         .calcValue = providerName},
        {.table = "KQAPP",
         .locateCaption = "Locate Appointment",
         .locateField = "Name",
         .returnField = "ID",
         .tempIndexes = {{"Name", "Name"}, {"Date", "Date"}, {"Provider", "Provider"}},
         .sortJoin = QStringLiteral(", "),
         .indexOrderLine = false},
        {.table = "KQRSN", .locateCaption = "Locate Reason", .locateField = "Code"},
        {.table = "KQRM", .locateCaption = "Locate Resource", .locateField = "Resource"},
        {.table = "KQTPL",
         .locateCaption = "Locate Template",
         .locateField = "Description",
         .returnField = "ID",
         .fixedSortCaptions = {"ID", "Date, Time", "Description, Date, Time", "Reason, Date, Time",
                               "Provider, Date, Time"},
         .sortJoin = QStringLiteral(","),
         .sortsByIndex = false,
         .indexOrderLine = false,
         .savesLayoutOnSearch = false},
        {.table = "ZVSTR", .locateCaption = "Locate SuperBill", .locateField = "Chart Number"},
        // Opens with the newest case first but hands back the case's own key.
        {.table = "ZVCAS",
         .locateCaption = "Locate Case",
         .locateField = "Case Number",
         .openIndex = "IDXCASENUMBERDESC",
         .descendingItem = 11,
         .descendingCaption = "Chart Number, Case Number DESC",
         .defaultSortItem = 11},
        {.table = "ZVPPL",
         .locateCaption = "Locate Patient Payment Plan",
         .locateField = "Description",
         .openIndex = "BY CODE",
         .keyIndex = "BY CODE"},
        {.table = "ZVREJ",
         .locateCaption = "Locate Claim Rejection Code",
         .locateField = "Rejection Code",
         .returnField = "Rejection Code",
         .defaultSortItem = 1},
        {.table = "ZVLIO",
         .locateCaption = "Locate User",
         .locateField = "User",
         .recordNoun = "User",
         .openIndex = "User",
         .keyIndex = "User",
         .returnedValues = 1},
        {.table = "ZVPTD",
         .locateCaption = "Locate Template Code",
         .locateField = "Description",
         .openIndex = "IDXCODE",
         .fixedSortCaptions = {"Code", "Description"}},
        {.table = "ZVPDF", .recordNoun = "Template"},
        {.table = "ZVPLN", .openIndex = "idxChartPlan", .keyIndex = "idxChartPlan"},
        {.table = "ZVTRN", .openIndex = "IDXENTRYNUMBER", .keyIndex = "IDXENTRYNUMBER"},
        {.table = "ZVCC", .appliesFilter = false},
        {.table = "ZVUTC", .savesLayoutOnSearch = false},
    };
    return rows;
}

} // namespace

const ListTableTraits& ListTableTraitsOf(const QString& tableName) {
    // One default row shared by every table without its own; it is returned by reference, so it is
    // static, and its table field stays empty.
    static const ListTableTraits other;
    // For "zvpat.adt" the part before the first dot is "zvpat", upper-cased to "ZVPAT", which
    // matches the patient row; a name without a dot is used whole. An empty name matches nothing,
    // since every row names its table, and so gets the defaults.
    const QString table = tableName.section(QLatin1Char('.'), 0, 0).toUpper();
    // The first matching row wins, so a table listed twice would only ever yield its earlier row.
    for (const ListTableTraits& t : traitRows())
        if (t.table == table)
            return t;
    return other;
}
