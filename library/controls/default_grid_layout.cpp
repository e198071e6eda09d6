#include "library/controls/default_grid_layout.h"

#include <functional>

namespace {

QString line(const QString& field, int width, const QString& title, const QString& rest = {}) {
    QString l = field + QLatin1Char('\t') + QString::number(width) + QLatin1Char('\t') + title;
    if (!rest.isNull())
        l += QLatin1Char('\t') + rest;
    return l;
}

// Code and description lists of the billing code sets.
QStringList codeDescription(int descriptionWidth = 70) {
    return {line("Code", 12, "Code"), line("Description", descriptionWidth, "Description")};
}

QStringList all(const QStringList& lines, const QString& rest) {
    QStringList out;
    for (const QString& l : lines)
        out << l + QLatin1Char('\t') + rest;
    return out;
}

// The transaction grid with N diagnosis codes (4 to 12).
QStringList transactionGrid(int n) {
    QStringList out{
        line("Transaction_Status", 5, "Status"), line("Documentation", 2, ""),
        line("Date From", 12, "Date"),           line("Procedure Code", 11, "Procedure"),
        line("Principal_Procedure", 3, "PP"),    line("Units", 4, "Units", "F"),
        line("Unit Amount", 6, "Amount", "F"),   line("Total Amount", 7, "Total", "T")};
    for (int k = 1; k <= 4; ++k)
        out << line(QStringLiteral("Diagnosis Code %1").arg(k), 11,
                    QStringLiteral("Diag %1").arg(k));
    for (int k = 5; k <= n; ++k)
        out << line(QStringLiteral("Diagnosis_Code%1").arg(k), 11,
                    QStringLiteral("Diag %1").arg(k));
    for (int k = 1; k <= 4; ++k)
        out << line(QStringLiteral("Diagnosis %1").arg(k), 1, QString::number(k), "F");
    for (int k = 5; k <= n; ++k)
        out << line(QStringLiteral("Diagnosis_%1").arg(k), k <= 9 ? 1 : 2, QString::number(k), "F");
    out << line("Attending Provider", 11, "Provider") << line("Place of Service", 3, "POS")
        << line("Type of Service", 3, "TOS") << line("Allowed Amount", 6, "Allowed")
        << line("Modifier 1", 3, "M1");
    out << line("NDC Code", 48, "NDC Code")
        << line("NDC Unit of Measurement", 2, "NDC Unit of Measurement")
        << line("NDC Unit Price", 4, "NDC Unit Price") << line("NDC Units", 6, "NDC Units", "F")
        << line("NDC Prescription Number", 30, "NDC Prescription Number")
        << line("NDC Reference Qualifier", 2, "NDC Reference Qualifier");
    return out;
}

QStringList aging(const QString& first, int firstWidth, const QString& firstTitle,
                  const QString& nameField, int nameWidth, const QString& nameTitle,
                  const QList<int>& widths, const QStringList& titles, const QString& total) {
    QStringList out{line(first, firstWidth, firstTitle), line(nameField, nameWidth, nameTitle)};
    for (int i = 0; i < 4; ++i)
        out << line(QStringLiteral("Column%1").arg(i + 1), widths[i], titles[i], "F");
    out << line(total, 10, QString(total).replace('_', ' '));
    return out;
}

struct Entry {
    std::function<bool(const QString& lower)> matches;
    std::function<QStringList()> lines;
};

std::function<bool(const QString&)> named(std::initializer_list<const char*> names) {
    QStringList list;
    for (const char* n : names)
        list << QString::fromLatin1(n);
    return [list](const QString& lower) { return list.contains(lower); };
}

std::function<bool(const QString&)> namedOrUpper(const char* name, const char* upper) {
    const QString n = QString::fromLatin1(name);
    const QString u = QString::fromLatin1(upper);
    return [n, u](const QString& lower) { return lower == n || lower.toUpper() == u; };
}

std::function<bool(const QString&)> containing(const char* text) {
    const QString t = QString::fromLatin1(text);
    return [t](const QString& lower) { return lower.toUpper().contains(t); };
}

const QList<Entry>& entries() {
    static const QList<Entry> list = [] {
        QList<Entry> e;
        e << Entry{named({"zvpac.adt"}), [] { return codeDescription(); }};
        e << Entry{named({"zvdia.adt"}), [] {
                       return QStringList{line("Code 1", 12, "Code"),
                                          line("Description", 31, "Description"),
                                          line("Code 2", 12, "ICD-9"),
                                          line("Code 2 Description", 31, "ICD-9 Description"),
                                          line("Code 3", 12, "ICD-10"),
                                          line("Code 3 Description", 31, "ICD-10 Description")};
                   }};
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
        e << Entry{named({"zvdep.adt"}), [] {
                       return QStringList{line("Deposit Date", 11, "Deposit Date"),
                                          line("Description", 19, "Description"),
                                          line("Payor Name", 24, "Payor Name"),
                                          line("Payor Type", 10, "Payor Type"),
                                          line("Payment Amount Display", 11, "Payment", "Amount"),
                                          line("Unapplied Amount", 10, "Unapplied", "Amount")};
                   }};
        e << Entry{named({"zvinc.adt"}), [] {
                       return all({line("Class Name", 20, "Class Name"),
                                   line("Description", 40, "Description"),
                                   line("Inactive", 5, "Inactive")},
                                  "No");
                   }};
        e << Entry{named({"zvins.adt"}), [] {
                       return all({line("Code", 8, "Code"), line("Name", 30, "Name"),
                                   line("Type", 17, "Type"), line("Street 1", 30, "Street 1"),
                                   line("City", 20, "City"), line("Phone", 15, "Phone")},
                                  "No");
                   }};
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
        for (const char* t : {"zvrev.adt", "zvpds.adt", "zvcnd.adt", "zvocr.adt", "zvosp.adt",
                              "zvval.adt", "zvptd.adt"})
            e << Entry{named({t}), [] { return codeDescription(); }};
        e << Entry{named({"gridtxn.adt"}), [] { return transactionGrid(4); }};
        for (int n = 5; n <= 12; ++n) {
            const QString name = QStringLiteral("gridtxnd%1.adt").arg(n);
            e << Entry{[name](const QString& lower) { return lower == name; },
                       [n] { return transactionGrid(n); }};
        }
        e << Entry{named({"zvutc.adt"}), [] {
                       return QStringList{line("HL7MessageID", 32, "Group ID"),
                                          line("Chart_Number", 13, "Chart Number"),
                                          line("Case_Number", 10, "Case Number"),
                                          line("Procedure_Code", 11, "Procedure"),
                                          line("Date_From", 10, "Date From"),
                                          line("Mobile Notes", 2, "")};
                   }};
        e << Entry{named({"kqapp.adt"}), [] {
                       return all({line("Name", 25, "Name"), line("Date", 10, "Date"),
                                   line("Start Time", 8, "Time"), line("Length", 5, "Length"),
                                   line("Provider", 5, "Provider"), line("Resource", 5, "Resource"),
                                   line("Reason Code", 6, "Reason"), line("Phone", 13, "Phone"),
                                   line("Note", 2, "")},
                                  "No");
                   }};
        e << Entry{named({"gridroomlist.adt", "kqrm.adt"}), [] {
                       return QStringList{line("Resource", 10, "Resource"),
                                          line("Description", 30, "Description")};
                   }};
        e << Entry{named({"gridreasonlist.adt", "kqrsn.adt"}), [] {
                       return QStringList{line("Code", 6, "Code"),
                                          line("Description", 30, "Description"),
                                          line("Length", 5, "Length"), line("Color", 6, "Color")};
                   }};
        e << Entry{namedOrUpper("mem_providersta.adt", "GRDARMEMPROVIDERSSTA.ADT"), [] {
                       return aging("Provider", 6, "Provider", "Provider_Name", 55, "Provider Name",
                                    {12, 13, 13, 10},
                                    {"0 to 30 Days", "31 to 60 Days", "61 to 90 Days", "91+ Days"},
                                    "Provider_Total");
                   }};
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
        e << Entry{containing("#KQTV"), [] {
                       return all({line("Name", 25, "Name"), line("Date", 10, "Date"),
                                   line("Start Time", 8, "Time"), line("Length", 5, "Length"),
                                   line("Provider", 5, "Provider"), line("Resource", 5, "Resource"),
                                   line("Reason Code", 6, "Reason"), line("Phone", 13, "Phone"),
                                   line("Chart Number", 8, "Chart"), line("Status", 8, "Status"),
                                   line("Note", 2, "")},
                                  "No");
                   }};
        return e;
    }();
    return list;
}

} // namespace

QStringList DefaultGridLayout(const QString& name) {
    QString n = name;
    if (!n.contains(QLatin1String(".adt")))
        n += QLatin1String(".adt");
    n = n.toLower();
    QStringList out;
    for (const Entry& e : entries())
        if (e.matches(n))
            out << e.lines();
    return out;
}
