/*
 * Supplies built-in column layouts for grid tables. DefaultGridLayout normalises a table name and
 * returns the lines of every entry whose matcher accepts it, in list order, or an empty list when
 * none does. Each line is tab-separated text: a field name, a width, a title and sometimes a
 * fourth part. The entry list is built once, on first use, as pairs of a name matcher and a
 * function that produces lines afresh on each call. Helpers build single lines (line), parse
 * compact colon-and-bar text (spec), or repeat families such as numbered diagnosis and aging
 * columns.
 */
#include "library/controls/default_grid_layout.h"

#include <functional>

namespace {

// Joins the parts with tabs, so line("Units", 4, "Units", "F") gives Units, 4, Units and F
// separated by tabs. The fourth part is added only when rest is not null, and the default argument
// is a null string, so three-argument calls give three parts.
QString line(const QString& field, int width, const QString& title, const QString& rest = {}) {
    QString l = field + QLatin1Char('\t') + QString::number(width) + QLatin1Char('\t') + title;
    if (!rest.isNull())
        l += QLatin1Char('\t') + rest;
    return l;
}

// Code and description lists of the billing code sets.
QStringList codeDescription(int descriptionWidth = 70) {
    // Always two lines: Code at width 12, and Description at the given width, 70 unless the caller
    // passes another.
    return {line("Code", 12, "Code"), line("Description", descriptionWidth, "Description")};
}

// Appends one more tab-separated part to every line, so all({line("Name", 25, "Name")}, "No")
// gives Name, 25, Name and No. Every caller passes three-part lines, so each gains a fourth part.
QStringList all(const QStringList& lines, const QString& rest) {
    QStringList out;
    for (const QString& l : lines)
        out << l + QLatin1Char('\t') + rest;
    return out;
}

// The transaction grid with N diagnosis codes (4 to 12).
QStringList transactionGrid(int n) {
    // The grid has 19 + 2n lines: eight fixed, n diagnosis codes, n one-character diagnosis
    // columns, five single lines and six NDC lines, so n = 4 gives 27 and n = 12 gives 43. Any n
    // below 5 still gives four of each family, because the first four are unconditional.
    QStringList out{
        line("Transaction_Status", 5, "Status"), line("Documentation", 2, ""),
        line("Date From", 12, "Date"),           line("Procedure Code", 11, "Procedure"),
        line("Principal_Procedure", 3, "PP"),    line("Units", 4, "Units", "F"),
        line("Unit Amount", 6, "Amount", "F"),   line("Total Amount", 7, "Total", "T")};
    for (int k = 1; k <= 4; ++k)
        out << line(QStringLiteral("Diagnosis Code %1").arg(k), 11,
                    QStringLiteral("Diag %1").arg(k));
    // Codes from 5 up use underscore names, unlike the first four: n = 6 adds Diagnosis_Code5 and
    // Diagnosis_Code6, titled Diag 5 and Diag 6.
    for (int k = 5; k <= n; ++k)
        out << line(QStringLiteral("Diagnosis_Code%1").arg(k), 11,
                    QStringLiteral("Diag %1").arg(k));
    // Each diagnosis code gets a matching column titled with its number and carrying F.
    for (int k = 1; k <= 4; ++k)
        out << line(QStringLiteral("Diagnosis %1").arg(k), 1, QString::number(k), "F");
    // The width is 1 for 5 to 9 and 2 for 10 to 12, matching the number of digits in the title.
    for (int k = 5; k <= n; ++k)
        out << line(QStringLiteral("Diagnosis_%1").arg(k), k <= 9 ? 1 : 2, QString::number(k), "F");
    // Five single lines follow the diagnosis families, none with a fourth part.
    out << line("Attending Provider", 11, "Provider") << line("Place of Service", 3, "POS")
        << line("Type of Service", 3, "TOS") << line("Allowed Amount", 6, "Allowed")
        << line("Modifier 1", 3, "M1");
    // The six NDC lines close the layout for every n; only NDC Units carries F.
    out << line("NDC Code", 48, "NDC Code")
        << line("NDC Unit of Measurement", 2, "NDC Unit of Measurement")
        << line("NDC Unit Price", 4, "NDC Unit Price") << line("NDC Units", 6, "NDC Units", "F")
        << line("NDC Prescription Number", 30, "NDC Prescription Number")
        << line("NDC Reference Qualifier", 2, "NDC Reference Qualifier");
    return out;
}

// Produces seven lines: the first and name columns, four numbered aging columns carrying F, and
// the total. widths and titles are indexed directly, so each needs at least four items.
QStringList aging(const QString& first, int firstWidth, const QString& firstTitle,
                  const QString& nameField, int nameWidth, const QString& nameTitle,
                  const QList<int>& widths, const QStringList& titles, const QString& total) {
    QStringList out{line(first, firstWidth, firstTitle), line(nameField, nameWidth, nameTitle)};
    for (int i = 0; i < 4; ++i)
        out << line(QStringLiteral("Column%1").arg(i + 1), widths[i], titles[i], "F");
    // The total's title is its field name with underscores turned into spaces, so Provider_Total
    // is titled Provider Total, at width 10.
    out << line(total, 10, QString(total).replace('_', ' '));
    return out;
}

// Lines written compactly: "field:width:title[:fourth]" separated by '|'.
QStringList spec(const char* text) {
    // Each bar-separated item becomes one line with its colons turned into tabs. "Units:4:Units:F"
    // gives four parts, "Documentation:2:" gives an empty title, and "Documentation:2::No" gives
    // an empty title followed by No. A title therefore cannot contain a colon or a bar.
    QStringList out;
    for (const QString& item : QString::fromLatin1(text).split(QLatin1Char('|')))
        out << item.split(QLatin1Char(':')).join(QLatin1Char('\t'));
    return out;
}

// Like the middle of aging(), except that a missing title becomes empty, so an empty titles list
// gives four untitled Column lines. widths must still hold four values.
QStringList agingColumns(const QList<int>& widths, const QStringList& titles) {
    QStringList out;
    for (int i = 0; i < 4; ++i)
        out << line(QStringLiteral("Column%1").arg(i + 1), widths[i], titles.value(i), "F");
    return out;
}

// The claim and account title lists differ only in their last bucket.
const QStringList kClaimAging = {"0 to 30 Days", "31 to 60 Days", "61 to 90 Days",
                                 "91 to 120 Days"};
const QStringList kAccountAging = {"0 to 30 Days", "31 to 60 Days", "61 to 90 Days", "91+ Days"};

// The transaction lines the memorised aging reports share, cut to each report's length.
QStringList memTransactions(int count) {
    // The shared list holds 24 lines: 14 transaction fields, four claim-aging columns at widths
    // 11, 11, 11 and 12, then six more. Each report keeps a count of lines from the front, so 15
    // ends at Column1, 18 at Column4, and 19 adds Attending_Provider.
    QStringList out = spec("Entry_Number:8:Entry|Chart_Number:8:Chart|Case_Number:6:Case|"
                           "Claim_Number:8:Claim|Date_From:10:Date From|Date_To:10:Date To|"
                           "Procedure_Code:10:Procedure|Modifier_1:3:M1|Units:4:Units:F|"
                           "Unit_Amount:8:Unit Amount:F|Total_Amount:9:Total:F|Paid:9:Paid:F|"
                           "Adjusted:9:Adjusted:F|Balance:9:Balance:F");
    out << agingColumns({11, 11, 11, 12}, kClaimAging);
    // These last six lines start at index 18, so only a count above 18 reaches any of them.
    out << spec("Attending_Provider:5:Provider|Place_of_Service:3:POS|Diagnosis_1:8:Diag 1|"
                "Diagnosis_2:8:Diag 2|Description:25:Description|Documentation:2:");
    return out.mid(0, count);
}

// A matcher receives the normalised, lower-cased name; lines builds the layout only for an entry
// that matches.
struct Entry {
    std::function<bool(const QString& lower)> matches;
    std::function<QStringList()> lines;
};

// The names are copied into the list the lambda captures, so the matcher outlives the initializer
// list. Comparison is exact and case-sensitive against the lower-cased name.
std::function<bool(const QString&)> named(std::initializer_list<const char*> names) {
    QStringList list;
    for (const char* n : names)
        list << QString::fromLatin1(n);
    return [list](const QString& lower) { return list.contains(lower); };
}

// Accepts the given lower-case name exactly, or any name whose upper-case form equals the second
// name. The second name is therefore matched in any case, so grdarmemclaim.adt matches
// GRDARMEMCLAIM.ADT.
std::function<bool(const QString&)> namedOrUpper(const char* name, const char* upper) {
    const QString n = QString::fromLatin1(name);
    const QString u = QString::fromLatin1(upper);
    return [n, u](const QString& lower) { return lower == n || lower.toUpper() == u; };
}

// A substring test on the upper-cased name: containing("ZVINV") accepts xzvinv2.adt, because
// XZVINV2.ADT contains ZVINV.
std::function<bool(const QString&)> containing(const char* text) {
    const QString t = QString::fromLatin1(text);
    return [t](const QString& lower) { return lower.toUpper().contains(t); };
}

const QList<Entry>& entries() {
    // The immediately invoked lambda runs once, on the first call; C++ initialises a
    // function-local static only once, even with concurrent callers. The order matters only where
    // one name matches several entries, whose lines are then joined in this order.
    static const QList<Entry> list = [] {
        QList<Entry> e;
        e << Entry{named({"zvpac.adt"}), [] { return codeDescription(); }};
        // Six lines: three code-and-description pairs, each code at width 12 and each description
        // at 31.
        e << Entry{named({"zvdia.adt"}), [] {
                       return QStringList{line("Code 1", 12, "Code"),
                                          line("Description", 31, "Description"),
                                          line("Code 2", 12, "ICD-9"),
                                          line("Code 2 Description", 31, "ICD-9 Description"),
                                          line("Code 3", 12, "ICD-10"),
                                          line("Code 3 Description", 31, "ICD-10 Description")};
                   }};
        // Eleven three-part lines.
        e << Entry{named({"zvpat.adt"}), [] {
                       return QStringList{line("Chart Number", 8, "Chart Number"),
                                          line("Name", 20, "Name"),
                                          line("Date of Birth", 10, "Date of Birth"),
                                          line("Social Security Number", 11, "Soc Sec Num"),
                                          line("Patient ID #2", 15, "Patient ID #2"),
                                          line("Patient Type", 9, "Patient Type"),
                                          line("Phone 1", 13, "Phone 1"),
                                          line("Assigned Provider", 5, "Provider"),
                                          line("Last Name", 20, "Last Name"),
                                          line("Billing Code", 2, "Billing Code"),
                                          line("Patient Indicator", 10, "Patient Indicator")};
                   }};
        e << Entry{named({"zvadd.adt"}), [] {
                       return QStringList{line("Code", 5, "Code"), line("Name", 30, "Name"),
                                          line("Type", 12, "Type"), line("City", 15, "City"),
                                          line("Phone", 13, "Phone")};
                   }};
        e << Entry{
            named({"zvbco.adt"}), [] {
                return QStringList{line("Code", 2, "Code"), line("Description", 30, "Description")};
            }};
        // Six lines; two of them carry Amount as a fourth part and the rest have three parts.
        e << Entry{named({"zvdep.adt"}), [] {
                       return QStringList{line("Deposit Date", 11, "Deposit Date"),
                                          line("Description", 19, "Description"),
                                          line("Payor Name", 24, "Payor Name"),
                                          line("Payor Type", 10, "Payor Type"),
                                          line("Payment Amount Display", 11, "Payment", "Amount"),
                                          line("Unapplied Amount", 10, "Unapplied", "Amount")};
                   }};
        // all() gives each of the three lines No as a fourth part.
        e << Entry{named({"zvinc.adt"}), [] {
                       return all({line("Class Name", 20, "Class Name"),
                                   line("Description", 40, "Description"),
                                   line("Inactive", 5, "Inactive")},
                                  "No");
                   }};
        // Six lines, each with No as its fourth part.
        e << Entry{named({"zvins.adt"}), [] {
                       return all({line("Code", 8, "Code"), line("Name", 30, "Name"),
                                   line("Type", 17, "Type"), line("Street 1", 30, "Street 1"),
                                   line("City", 20, "City"), line("Phone", 15, "Phone")},
                                  "No");
                   }};
        // Shared by two table names, which therefore get the same six-line layout.
        const auto provider = [] {
            return QStringList{line("Code", 5, "Code"),
                               line("Name", 30, "Name"),
                               line("Credentials", 8, "Credentials"),
                               line("Specialty", 20, "Specialty"),
                               line("Phone", 13, "Phone"),
                               line("Inactive", 5, "Inactive")};
        };
        e << Entry{named({"zvphy.adt"}), provider};
        e << Entry{named({"zvrph.adt"}), provider};
        // Four lines; the type column comes from the TypeDescription field and is titled Type.
        e << Entry{named({"zvpro.adt"}), [] {
                       return QStringList{
                           line("Code 1", 10, "Code"), line("Description", 40, "Description"),
                           line("TypeDescription", 20, "Type"), line("Amount A", 10, "Amount")};
                   }};
        e << Entry{named({"zvcas.adt"}), [] {
                       return QStringList{line("Chart Number", 8, "Chart Number"),
                                          line("Case Number", 6, "Case"),
                                          line("Description", 30, "Description"),
                                          line("Case Closed", 6, "Closed"),
                                          line("Guarantor", 8, "Guarantor"),
                                          line("Assigned Provider", 5, "Provider"),
                                          line("Referring Provider", 5, "Referring"),
                                          line("Insurance Carrier #1", 5, "Ins 1"),
                                          line("Insurance Carrier #2", 5, "Ins 2"),
                                          line("Policy Number #1", 15, "Policy 1"),
                                          line("Facility", 5, "Facility"),
                                          line("Date of Injury", 10, "Injury Date")};
                   }};
        e << Entry{named({"zvsec.adt"}), [] {
                       return QStringList{line("Code", 10, "Code"), line("Name", 30, "Name")};
                   }};
        // Each of these seven names gets its own entry with the two-line code-and-description
        // layout at width 70.
        for (const char* t : {"zvrev.adt", "zvpds.adt", "zvcnd.adt", "zvocr.adt", "zvosp.adt",
                              "zvval.adt", "zvptd.adt"})
            e << Entry{named({t}), [] { return codeDescription(); }};
        // The plain name gives four diagnosis codes. gridtxnd5.adt through gridtxnd12.adt give 5
        // to 12, each matched by its exact generated name.
        e << Entry{named({"gridtxn.adt"}), [] { return transactionGrid(4); }};
        for (int n = 5; n <= 12; ++n) {
            const QString name = QStringLiteral("gridtxnd%1.adt").arg(n);
            // Both name and n are captured by value, so each entry keeps the number from its own
            // pass of the loop.
            e << Entry{[name](const QString& lower) { return lower == name; },
                       [n] { return transactionGrid(n); }};
        }
        // Six lines; Mobile Notes has an empty title.
        e << Entry{named({"zvutc.adt"}), [] {
                       return QStringList{line("HL7MessageID", 32, "Group ID"),
                                          line("Chart_Number", 13, "Chart Number"),
                                          line("Case_Number", 10, "Case Number"),
                                          line("Procedure_Code", 11, "Procedure"),
                                          line("Date_From", 10, "Date From"),
                                          line("Mobile Notes", 2, "")};
                   }};
        // Nine lines, each given No by all(); Note has an empty title at width 2.
        e << Entry{named({"kqapp.adt"}), [] {
                       return all({line("Name", 25, "Name"), line("Date", 10, "Date"),
                                   line("Start Time", 8, "Time"), line("Length", 5, "Length"),
                                   line("Provider", 5, "Provider"), line("Resource", 5, "Resource"),
                                   line("Reason Code", 6, "Reason"), line("Phone", 13, "Phone"),
                                   line("Note", 2, "")},
                                  "No");
                   }};
        // Two names share one matcher and so one two-line layout.
        e << Entry{named({"gridroomlist.adt", "kqrm.adt"}), [] {
                       return QStringList{line("Resource", 10, "Resource"),
                                          line("Description", 30, "Description")};
                   }};
        // Two names, four three-part lines.
        e << Entry{named({"gridreasonlist.adt", "kqrsn.adt"}), [] {
                       return QStringList{line("Code", 6, "Code"),
                                          line("Description", 30, "Description"),
                                          line("Length", 5, "Length"), line("Color", 6, "Color")};
                   }};
        // aging() with widths 12, 13, 13 and 10 and the same titles as kAccountAging gives seven
        // lines, ending in Provider_Total.
        e << Entry{namedOrUpper("mem_providersta.adt", "GRDARMEMPROVIDERSSTA.ADT"), [] {
                       return aging("Provider", 6, "Provider", "Provider_Name", 55, "Provider Name",
                                    {12, 13, 13, 10},
                                    {"0 to 30 Days", "31 to 60 Days", "61 to 90 Days", "91+ Days"},
                                    "Provider_Total");
                   }};
        // One Group Code line, then four lines for each of six numbers, 25 lines in all. Each
        // field name doubles as its title, and every line carries F; for n = 2 the first is Reason
        // Code 2 at width 10.
        e << Entry{named({"gridremitdetail.adt"}), [] {
                       QStringList out{line("Group Code", 15, "Group Code", "F")};
                       for (int n = 1; n <= 6; ++n) {
                           for (const auto& [field, width] :
                                {std::pair{QStringLiteral("Reason Code %1"), 10},
                                 std::pair{QStringLiteral("Code %1 Description"), 60},
                                 std::pair{QStringLiteral("Amount %1"), 15},
                                 std::pair{QStringLiteral("Units %1"), 15}}) {
                               const QString f = field.arg(n);
                               out << line(f, width, f, "F");
                           }
                       }
                       return out;
                   }};
        // Matches any name containing #KQTV in any case. Gives eleven lines with No as fourth
        // part: the kqapp.adt list with Chart Number and Status added before Note.
        e << Entry{containing("#KQTV"), [] {
                       return all({line("Name", 25, "Name"), line("Date", 10, "Date"),
                                   line("Start Time", 8, "Time"), line("Length", 5, "Length"),
                                   line("Provider", 5, "Provider"), line("Resource", 5, "Resource"),
                                   line("Reason Code", 6, "Reason"), line("Phone", 13, "Phone"),
                                   line("Chart Number", 8, "Chart"), line("Status", 8, "Status"),
                                   line("Note", 2, "")},
                                  "No");
                   }};

        // Names whose whole layout is one spec text. Adjacent string literals are joined before
        // splitting, so an item may break across source lines, as in "Insurance " followed by
        // "Class:8:Ins Class"; the space before the break belongs to the field name.
        const std::pair<const char*, const char*> plain[] = {
            {"zvtea.adt", "Code:6:Code|Message:40:Message|Insurance:6:Insurance|Insurance "
                          "Class:8:Ins Class|Insurance Priority:4:Priority|Facility:5:Facility|"
                          "Assigned Provider:5:Assigned|Attending Provider:5:Attending|Procedure "
                          "Code:8:Procedure|Modifier:3:Mod|Diagnosis:8:Diagnosis|Other "
                          "Procedure:8:Other Proc|Inactive:5:Inactive"},
            {"zvmpp.adt", "Code:5:Code|Description:30:Description|Procedure Code:10:Procedure|"
                          "Modifier 1:3:M1|Modifier 2:3:M2|Units:4:Units:F|Amount:8:Amount:F|"
                          "Place of Service:3:POS|Inactive:5:Inactive"},
            {"#charttbl.adt", "Chart Number:8:Chart|Last Name:15:Last Name|First Name:12:First "
                              "Name|Date of Birth:10:Birth Date|Phone 1:13:Phone|Case Number:6:"
                              "Case|Description:20:Description|Assigned Provider:5:Provider|"
                              "Insurance Carrier #1:5:Ins 1|Last Visit Date:10:Last Visit|"
                              "Balance:10:Balance:F|Comment:2:"},
            {"#pattbl.adt", "Chart Number:8:Chart|Name:25:Name|Date of Birth:10:Birth Date|"
                            "Social Security Number:11:Soc Sec Num|Phone 1:13:Phone|Sex:6:Sex|"
                            "City:15:City|Assigned Provider:5:Provider|Patient Type:9:Type"},
            {"zvcla.adt", "Claim Number:8:Claim|Chart Number:8:Chart|Case Number:6:Case|Date "
                          "Created:10:Created|Insurance 1:5:Ins 1|Insurance 2:5:Ins 2|Insurance "
                          "3:5:Ins 3|Claim Status 1:8:Status 1|Claim Status 2:8:Status 2|Claim "
                          "Status 3:8:Status 3|Billing Date 1:10:Billed 1|Billing Date 2:10:"
                          "Billed 2|Billing Date 3:10:Billed 3|Batch 1:6:Batch 1|Batch 2:6:Batch "
                          "2|Batch 3:6:Batch 3|Media 1:6:Media 1|Media 2:6:Media 2|Media 3:6:"
                          "Media 3|From Date:10:From|To Date:10:To|Total Amount:10:Amount:F|"
                          "Office Notes:2:"},
            {"zvsta.adt", "Statement Number:8:Statement|Guarantor:8:Guarantor|Type:6:Type|"
                          "Status:8:Status|Date Created:10:Created|Last Billed:10:Last Billed|"
                          "Batch:6:Batch|Total Amount:10:Amount:F|Comment:2:"},
            {"zvcon.adt", "Business:30:Business|Last Name:15:Last Name|First Name:12:First Name|"
                          "Phone:13:Phone|Extension:4:Ext|Fax:13:Fax|Cell:13:Cell|Email:30:Email|"
                          "City:15:City|State:2:State|Category:10:Category|Comment:2:"},
            {"zvecr.adt", "Code:5:Code|Name:30:Name|Type:10:Type|Phone:13:Phone|Submitter ID:15:"
                          "Submitter ID|Inactive:5:Inactive"},
            {"zvelg.adt", "Chart Number:8:Chart|Case Number:6:Case|Insurance:5:Insurance|Date "
                          "Requested:10:Requested|Date Received:10:Received|Status:10:Status|"
                          "Eligible:5:Eligible|Policy Number:15:Policy|Group Number:15:Group|"
                          "Response:30:Response|Comment:2:"},
            {"zvpcl.adt", "Code:5:Code:No|Description:30:Description:No|Inactive:5:Inactive:No"},
            {"zvtrn.adt", "Entry Number:8:Entry|Chart Number:8:Chart|Case Number:6:Case|Date "
                          "From:10:Date From|Date To:10:Date To|Transaction Type:3:Type|Procedure "
                          "Code:10:Procedure|Modifier 1:3:M1|Units:4:Units:F|Unit Amount:8:Unit "
                          "Amount:F|Total Amount:9:Total:T|Allowed Amount:8:Allowed|Diagnosis "
                          "Code 1:8:Diag 1|Diagnosis Code 2:8:Diag 2|Diagnosis Code 3:8:Diag 3|"
                          "Diagnosis Code 4:8:Diag 4|Diagnosis 1:1:1:F|Diagnosis 2:1:2:F|"
                          "Diagnosis 3:1:3:F|Diagnosis 4:1:4:F|Attending Provider:5:Provider|"
                          "Place of Service:3:POS|Type of Service:3:TOS|Description:25:"
                          "Description|Transaction_Status:5:Status|Documentation:2:"},
            {"zvmul.adt", "Code:8:Code|Description:30:Description|Procedure 1:8:Proc 1|Procedure "
                          "2:8:Proc 2|Procedure 3:8:Proc 3|Procedure 4:8:Proc 4|Procedure 5:8:"
                          "Proc 5|Procedure 6:8:Proc 6|Procedure 7:8:Proc 7|Inactive:5:Inactive"},
            {"zvpln.adt", "Chart Number:8:Chart|Plan Number:6:Plan|Description:30:Description"},
            {"zvrec.adt", "Recall Number:6:Recall|Chart Number:8:Chart|Date of Recall:10:Recall "
                          "Date|Status:15:Status|Provider:5:Provider|Procedure Code:8:Procedure|"
                          "Phone:13:Phone|Message:30:Message|Comment:2:"},
            {"zvcc.adt", "Chart Number:8:Chart|Card Type:10:Card Type|Card Holder:25:Card "
                         "Holder|Card Number:4:Last 4|Expiration Date:7:Expires|Street 1:25:"
                         "Street|Zip Code:10:Zip|Default:5:Default|Inactive:5:Inactive|Date "
                         "Created:10:Created"},
            {"zvwrk.adt", "Item Number:6:Item|Chart Number:8:Chart|Case Number:6:Case|Claim "
                          "Number:8:Claim|Date Created:10:Created|Follow Up Date:10:Follow Up|"
                          "Status:10:Status|Assigned To:10:Assigned|Priority:4:Priority|"
                          "Insurance:5:Insurance|Reason:20:Reason|Amount:9:Amount:F|Balance:9:"
                          "Balance:F|User Code:10:User|Note:2:"},
            {"zvrej.adt", "Rejection Code:10:Code|Description:40:Description|Category:10:"
                          "Category"},
            {"zvppl.adt", "Code:6:Code|Description:30:Description|Frequency:10:Frequency|Payment "
                          "Amount:9:Payment:F|First Payment Date:10:First Payment|Inactive:5:"
                          "Inactive"},
            {"gridpayment.adt", "Date:10:Date|Payor:25:Payor|Payment Code:8:Code|Check Number:"
                                "10:Check|Amount:9:Amount:F|Unapplied:9:Unapplied:F|Chart "
                                "Number:8:Chart|Description:25:Description|Documentation:2:"},
            {"gridencounter.adt", "Encounter Number:8:Encounter|Chart Number:8:Chart|Name:25:"
                                  "Name|Case Number:6:Case|Date:10:Date|Provider:5:Provider|"
                                  "Facility:5:Facility|Status:10:Status|Charges:9:Charges:F|"
                                  "Payments:9:Payments:F|Note:2:"},
            {"gridtran.adt", "Date From:10:Date|Chart Number:8:Chart|Case Number:6:Case|"
                             "Procedure Code:10:Procedure|Description:25:Description|Units:4:"
                             "Units:F|Amount:9:Amount:F|Provider:5:Provider|Documentation:2:"},
            {"griddepositlist.adt", "Deposit Date:11:Deposit Date|Description:19:Description|"
                                    "Payor Name:24:Payor Name|Payor Type:10:Payor Type|Payment "
                                    "Amount Display:11:Payment:Amount|Unapplied Amount:11:"
                                    "Unapplied:Amount"},
            {"gridcharges.adt", "Date From:10:Date|Procedure Code:10:Procedure|Description:25:"
                                "Description|Units:4:Units:F|Amount:9:Amount:F|Total:9:Total:T|"
                                "Paid:9:Paid|Adjusted:9:Adjusted|Balance:9:Balance|Provider:5:"
                                "Provider|Documentation:2:"},
            {"gridclaimlist.adt", "Claim Number:8:Claim|Chart Number:8:Chart|Name:20:Name|Case "
                                  "Number:6:Case|Insurance 1:5:Ins 1|Insurance 2:5:Ins 2|"
                                  "Insurance 3:5:Ins 3|Claim Status 1:8:Status 1|Claim Status "
                                  "2:8:Status 2|Claim Status 3:8:Status 3|Billing Date 1:10:"
                                  "Billed 1|Billing Date 2:10:Billed 2|Billing Date 3:10:Billed "
                                  "3|Batch 1:6:Batch 1|Batch 2:6:Batch 2|Batch 3:6:Batch 3|From "
                                  "Date:10:From|To Date:10:To|Provider:5:Provider|Facility:5:"
                                  "Facility|Total Amount:10:Amount:F|Office Notes:2:"},
            {"gridstatementlist.adt", "Statement Number:8:Statement|Guarantor:8:Guarantor|Name:"
                                      "25:Name|Type:6:Type|Status:8:Status|Date Created:10:"
                                      "Created|Last Billed:10:Last Billed|Total Amount:10:"
                                      "Amount:F|Comment:2:"},
            {"gridworklist.adt", "Item Number:6:Item|Chart Number:8:Chart|Name:20:Name|Case "
                                 "Number:6:Case|Claim Number:8:Claim|Follow Up Date:10:Follow "
                                 "Up|Status:10:Status|Assigned To:10:Assigned|Priority:4:"
                                 "Priority|Insurance:5:Insurance|Reason:20:Reason|Amount:9:"
                                 "Amount:F|Balance:9:Balance:F|User Code:10:User|Note:2:"},
            {"gridtransaction.adt", "Date From:10:Date|Chart Number:8:Chart|Case Number:6:Case|"
                                    "Transaction Type:3:Type|Procedure Code:10:Procedure:No|"
                                    "Modifier 1:3:M1:No|Modifier 2:3:M2:No|Units:4:Units:No|"
                                    "Unit Amount:8:Unit Amount:No|Total Amount:9:Total:No|"
                                    "Allowed Amount:8:Allowed:No|Diagnosis Code 1:8:Diag 1:No|"
                                    "Diagnosis Code 2:8:Diag 2:No|Diagnosis Code 3:8:Diag 3:No|"
                                    "Diagnosis Code 4:8:Diag 4:No|Attending Provider:5:"
                                    "Provider:No|Place of Service:3:POS:No|Type of Service:3:"
                                    "TOS:No|Description:25:Description:No|Documentation:2::No"},
            {"gridelglist.adt", "Chart Number:8:Chart|Name:20:Name|Case Number:6:Case|"
                                "Insurance:5:Insurance|Date Requested:10:Requested|Date "
                                "Received:10:Received|Status:10:Status|Eligible:5:Eligible|"
                                "Policy Number:15:Policy|Response:30:Response|Comment:2:"},
            {"zvstr.adt", "Chart Number:8:Chart|Superbill Number:8:Superbill|Date:10:Date"},
            {"gridpatient.adt", "Chart Number:8:Chart|Name:25:Name|Date of Birth:10:Birth Date|"
                                "Phone 1:13:Phone|Assigned Provider:5:Provider|Balance:9:"
                                "Balance"},
            {"gridproviderlist.adt", "Code:5:Code|Name:25:Name|Credentials:8:Credentials|"
                                     "Specialty:15:Specialty|Phone:13:Phone|Resource:5:Resource|"
                                     "Color:6:Color|Inactive:5:Inactive"},
            {"grdtasks.adt", "Task Number:6:Task|Description:30:Description|Assigned To:10:"
                             "Assigned|Due Date:10:Due|Priority:4:Priority|Status:10:Status|"
                             "Chart Number:8:Chart|Date Created:10:Created|User Code:10:User|"
                             "Completed:5:Done|Note:2:"},
            {"grdrules.adt", "Rule Number:6:Rule|Description:30:Description|Insurance:5:"
                             "Insurance|Procedure Code:10:Procedure|Action:15:Action|Inactive:5:"
                             "Inactive"},
            {"gridwriteoff.adt", "Chart Number:8:Chart|Name:20:Name|Case Number:6:Case|Claim "
                                 "Number:8:Claim|Date From:10:Date|Procedure Code:10:Procedure|"
                                 "Amount:9:Amount:F|Balance:9:Balance:F|Write Off Code:8:Write "
                                 "Off:F|Write Off Amount:9:Write Off Amount:F|Select:3:Sel:F|"
                                 "Note:2:"},
            {"zvars.adt", "Code:6:Code|Description:30:Description|Days From:5:From|Days To:5:To|"
                          "Inactive:5:Inactive"},
            {"zvart.adt", "Code:6:Code|Description:30:Description|Amount:9:Amount:F|Inactive:5:"
                          "Inactive"},
            {"zvarf.adt", "Code:6:Code|Description:30:Description"},
        };
        // Each pair becomes an exact-name entry. The lambda captures only the literal's pointer,
        // and a string literal lasts for the whole program.
        for (const auto& [name, lines] : plain) {
            const char* text = lines;
            e << Entry{named({name}), [text] { return spec(text); }};
        }
        // Two names share a fourteen-line layout, some lines carrying No as fourth part.
        e << Entry{named({"gridtemplates.adt", "kqtpl.adt"}), [] {
                       return spec("Description:25:Description:No|Date:10:Date|Time:8:Time:No|"
                                   "Length:5:Length:No|Provider:5:Provider|Resource:5:Resource:"
                                   "No|Reason:6:Reason|Reason 2:6:Reason 2|Reason 3:6:Reason 3|"
                                   "Is Break:5:Break|Unit:5:Unit|Day:5:Day|Skips:4:Skips|End "
                                   "Date:10:End Date");
                   }};
        // Two names, four lines; Note has an empty title.
        e << Entry{named({"gridwaitlist.adt", "kqwai.adt"}),
                   [] { return spec("Name:25:Name|Date:10:Date|Provider:5:Provider|Note:2:"); }};
        // A substring match, so any name containing ZVTNT in any case gets this fifteen-line
        // layout.
        e << Entry{containing("ZVTNT"), [] {
                       return spec("Entry Number:8:Entry|Chart Number:8:Chart|Case Number:6:"
                                   "Case|Date From:10:Date|Procedure Code:10:Procedure|Modifier "
                                   "1:3:M1|Units:4:Units:F|Unit Amount:8:Amount:F|Total Amount:"
                                   "9:Total:T|Diagnosis Code 1:8:Diag 1|Diagnosis Code 2:8:Diag "
                                   "2|Attending Provider:5:Provider|Place of Service:3:POS|"
                                   "State:4:State|Documentation:2:");
                   }};
        // Any name containing ZVINV gets five lines; Quantity, Cost and Price carry F.
        e << Entry{containing("ZVINV"), [] {
                       return spec("Product Code:10:Code|Product Name:30:Product Name|Quantity:"
                                   "6:Quantity:F|Cost:9:Cost:F|Price:9:Price:F");
                   }};
        // Seven fields, four claim-aging columns and Claim Total: twelve lines.
        e << Entry{namedOrUpper("mem_providerclm.adt", "GRDARMEMPROVIDERCLM.ADT"), [] {
                       return spec("Provider:6:Provider|Provider_Name:30:Provider Name|"
                                   "Claim_Number:8:Claim|Chart_Number:8:Chart|Patient_Name:20:"
                                   "Patient Name|Insurance:5:Insurance|Billed_Date:10:Billed") +
                              agingColumns({11, 11, 11, 12}, kClaimAging) +
                              spec("Claim_Total:10:Claim Total");
                   }};
        // A fifth Column line follows the four aging columns, so there are thirteen lines in all.
        e << Entry{namedOrUpper("mem_insurance.adt", "GRDARMEMINSURANCE.ADT"), [] {
                       return spec("Insurance:5:Insurance|Insurance_Name:30:Insurance Name|"
                                   "Phone:13:Phone|Contact:20:Contact|Claims:6:Claims|"
                                   "Oldest_Date:10:Oldest") +
                              agingColumns({11, 11, 11, 12}, kClaimAging) +
                              spec("Column5:10:Over 120 Days:F|Insurance_Total:10:Insurance "
                                   "Total|Note:2:");
                   }};
        // Fourteen lines: seven fields, four claim-aging columns, then a fifth Column, Claim_Total
        // and Note.
        e << Entry{namedOrUpper("mem_patientclm.adt", "GRDARMEMPATIENTCLM.ADT"), [] {
                       return spec("Chart_Number:8:Chart|Patient_Name:25:Patient Name|"
                                   "Case_Number:6:Case|Claim_Number:8:Claim|Insurance:5:"
                                   "Insurance|Billed_Date:10:Billed|Date_From:10:Date From") +
                              agingColumns({11, 11, 11, 12}, kClaimAging) +
                              spec("Column5:10:Over 120 Days:F|Claim_Total:10:Claim Total|"
                                   "Note:2:");
                   }};
        // Forty-one lines: four claim fields, eighteen from the numbered loop, nine amount and
        // date fields, four aging columns and six closing fields.
        e << Entry{namedOrUpper("mem_claim.adt", "GRDARMEMCLAIM.ADT"), [] {
                       QStringList out = spec("Claim_Number:8:Claim|Chart_Number:8:Chart|"
                                              "Patient_Name:20:Patient Name|Case_Number:6:Case");
                       // Numbers form the outer loop, so all six fields for number 1 come before
                       // any for number 2. For n = 3, Billed_Amount_%1 becomes Billed_Amount_3,
                       // titled Billed Amount 3.
                       for (int n = 1; n <= 3; ++n)
                           for (const auto& [field, width, title] :
                                {std::tuple{"Insurance_%1", 5, "Ins %1"},
                                 std::tuple{"Claim_Status_%1", 8, "Status %1"},
                                 std::tuple{"Billing_Date_%1", 10, "Billed %1"},
                                 std::tuple{"Batch_%1", 6, "Batch %1"},
                                 std::tuple{"Media_%1", 6, "Media %1"},
                                 std::tuple{"Billed_Amount_%1", 9, "Billed Amount %1"}})
                               out << line(QString::fromLatin1(field).arg(n), width,
                                           QString::fromLatin1(title).arg(n));
                       // Nine fields; the four amount and balance fields carry F.
                       out << spec("Date_From:10:From|Date_To:10:To|Provider:5:Provider|"
                                   "Facility:5:Facility|Referring:5:Referring|Total_Amount:10:"
                                   "Total:F|Paid_Amount:10:Paid:F|Adjusted_Amount:10:Adjusted:F|"
                                   "Balance:10:Balance:F");
                       // Claim-aging columns sit between the balance and the last-payment fields.
                       out << agingColumns({11, 11, 11, 12}, kClaimAging);
                       out << spec("Last_Payment_Date:10:Last Payment|Last_Payment_Amount:10:"
                                   "Last Amount:F|Office_Notes:2:|Diagnosis_1:8:Diag 1|"
                                   "Diagnosis_2:8:Diag 2|Diagnosis_3:8:Diag 3");
                       return out;
                   }};
        // The four transaction reports take 24, 15, 19 and 18 lines of the shared list.
        e << Entry{namedOrUpper("mem_transactionclm.adt", "GRDARMEMTRANSACTIONCLM.ADT"),
                   [] { return memTransactions(24); }};
        e << Entry{namedOrUpper("mem_transactiongua.adt", "GRDARMEMTRANSACTIONSGUA.ADT"),
                   [] { return memTransactions(15); }};
        e << Entry{namedOrUpper("mem_transactionpat.adt", "GRDARMEMTRANSACTIONSPAT.ADT"),
                   [] { return memTransactions(19); }};
        e << Entry{namedOrUpper("mem_transactionsta.adt", "GRDARMEMTRANSACTIONSSTA.ADT"),
                   [] { return memTransactions(18); }};
        // Account-aging titles at widths 13, 13, 13 and 10; twelve lines in all.
        e << Entry{namedOrUpper("mem_guarantor.adt", "GRDARMEMGUARANTOR.ADT"), [] {
                       return spec("Guarantor:8:Guarantor|Guarantor_Name:30:Guarantor Name|"
                                   "Phone:13:Phone|Last_Statement:10:Last Statement|"
                                   "Last_Payment_Date:10:Last Payment|Last_Payment_Amount:10:"
                                   "Last Amount:F") +
                              agingColumns({13, 13, 13, 10}, kAccountAging) +
                              spec("Guarantor_Total:10:Guarantor Total|Note:2:");
                   }};
        // Seventeen lines with account-aging columns; Last_Payment_Amount, Insurance_Pending and
        // Budget_Amount carry F.
        e << Entry{namedOrUpper("mem_patientsta.adt", "GRDARMEMPATIENTSSTA.ADT"), [] {
                       return spec("Chart_Number:8:Chart|Patient_Name:25:Patient Name|"
                                   "Guarantor:8:Guarantor|Phone:13:Phone|Statement_Number:8:"
                                   "Statement|Statement_Date:10:Statement Date|"
                                   "Last_Payment_Date:10:Last Payment|Last_Payment_Amount:10:"
                                   "Last Amount:F|Insurance_Pending:10:Ins Pending:F") +
                              agingColumns({13, 13, 13, 10}, kAccountAging) +
                              spec("Patient_Total:10:Patient Total|Budget_Amount:10:Budget:F|"
                                   "Collections:5:Coll|Comment:2:");
                   }};
        // Thirty-one lines. Calling agingColumns with no titles puts four untitled Column lines,
        // at widths 10, 11, 11 and 10, between the amounts and the closing fields.
        e << Entry{namedOrUpper("mem_statement.adt", "GRDARMEMSTATEMENT.ADT"), [] {
                       return spec("Statement_Number:8:Statement|Guarantor:8:Guarantor|"
                                   "Guarantor_Name:25:Guarantor Name|Street_1:25:Street 1|"
                                   "Street_2:25:Street 2|City:15:City|State:2:State|Zip_Code:10:"
                                   "Zip|Phone:13:Phone|Statement_Date:10:Date|Due_Date:10:Due|"
                                   "Type:6:Type|Status:8:Status|Batch:6:Batch|Previous_Balance:"
                                   "10:Previous:F|Charges:10:Charges:F|Payments:10:Payments:F|"
                                   "Adjustments:10:Adjustments:F|New_Balance:10:New Balance:F|"
                                   "Amount_Due:10:Amount Due:F|Insurance_Pending:10:Ins "
                                   "Pending:F") +
                              agingColumns({10, 11, 11, 10}, {}) +
                              spec("Message:30:Message|Last_Payment_Date:10:Last Payment|"
                                   "Last_Payment_Amount:10:Last Amount:F|Budget_Amount:10:"
                                   "Budget:F|Collections:5:Coll|Comment:2:");
                   }};
        return e;
    }();
    return list;
}

} // namespace

// A name without .adt gets it appended before lower-casing, so both zvpac and Zvpac become
// zvpac.adt.
QStringList DefaultGridLayout(const QString& name) {
    QString n = name;
    if (!n.contains(QLatin1String(".adt")))
        n += QLatin1String(".adt");
    n = n.toLower();
    QStringList out;
    // Every matching entry contributes, in list order. An unknown name gives an empty list, while
    // a name matching several entries, such as one containing both ZVTNT and ZVINV, gets their
    // lines one after another.
    for (const Entry& e : entries())
        if (e.matches(n))
            out << e.lines();
    return out;
}
