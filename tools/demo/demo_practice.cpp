/*
 * Writes a full demo data set to disk from a seed. Each practice gets a folder with a dictionary,
 * one group and user, and an empty table for every spec of makeTables, then pseudo-random rows and
 * two letter templates. A practice list table follows at the root, plus a sample letter elsewhere
 * if one is asked for. One Builder and one QRandomGenerator serve all practices in turn, so equal
 * options give equal data. Any change to the number or order of draws shifts every value drawn
 * after it, in later practices too. Rows go through db::Table over a local db::Connection, one
 * batch per table.
 */
#include "tools/demo/demo_practice.h"

#include "platform/db/connection.h"
#include "platform/db/dictionary.h"
#include "platform/db/error.h"
#include "platform/db/table.h"
#include "platform/richtext/document.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/system/date_text.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QUuid>
#include <functional>

using db::FieldDef;
using db::FieldType;
using db::IndexDef;

namespace {

// Char fields carry a size; T gives every other type size 0.
FieldDef C(const char* name, int size) {
    return {QString::fromLatin1(name), FieldType::Char, size};
}
FieldDef T(const char* name, FieldType type) {
    return {QString::fromLatin1(name), type, 0};
}
FieldDef I(const char* name) {
    return T(name, FieldType::Integer);
}
FieldDef L(const char* name) {
    return T(name, FieldType::Logical);
}
FieldDef D(const char* name) {
    return T(name, FieldType::Date);
}
FieldDef M(const char* name) {
    return T(name, FieldType::Money);
}
// Shared by most tables, with Date Modified a timestamp; fillTable fills Date Modified whenever a
// row leaves it null.
const FieldDef kModified = T("Date Modified", FieldType::TimeStamp);
const FieldDef kCreated = T("Date Created", FieldType::Date);

// The six address and phone fields that ZVPHY, ZVRPH and ZVADD splice in after their own leading
// fields.
db::FieldDefs address() {
    return {C("Street 1", 30), C("Street 2", 30), C("City", 20),
            C("State", 2),     C("Zip Code", 10), C("Phone", 13)};
}

// Each spec is a table name, its fields in file order and its indexes. Compound index keys join
// their fields with ';', and an empty list gives a table without indexes. Names keep their mixed
// case for the dictionary, while the files are created with lowercased names.
QList<DemoPractice::TableSpec> makeTables() {
    QList<DemoPractice::TableSpec> t;
    t.append({"ZVPAT",
              {C("Chart Number", 8),
               C("Last Name", 20),
               C("First Name", 15),
               C("Middle Initial", 1),
               C("Street 1", 30),
               C("Street 2", 30),
               C("City", 20),
               C("State", 2),
               C("Zip Code", 10),
               C("Phone 1", 13),
               C("Phone 2", 13),
               C("Work Phone", 13),
               C("Email", 60),
               C("Sex", 1),
               D("Date Of Birth"),
               C("Social Security Number", 11),
               C("Patient Type", 1),
               C("Assigned Provider", 5),
               C("Employer", 5),
               M("Last Payment Amount"),
               D("Last Payment Date"),
               M("Patient Remainder Balance"),
               L("Inactive"),
               kCreated,
               kModified},
              {{"PRIMARY", "Chart Number", false, true}, {"LAST NAME", "Last Name;First Name"}}});
    // The primary key is the pair of chart and case number, so one patient may have many cases.
    t.append({"ZVCAS",
              {C("Chart Number", 8),
               I("Case Number"),
               C("Description", 35),
               L("Case Closed"),
               C("Guarantor", 8),
               C("Insured #1", 8),
               C("Insured #2", 8),
               C("Insured #3", 8),
               C("Insurance Carrier #1", 5),
               C("Insurance Carrier #2", 5),
               C("Insurance Carrier #3", 5),
               C("Policy Number #1", 20),
               C("Assigned Provider", 5),
               C("Referring Provider", 5),
               C("Primary Care Provider", 5),
               C("Attorney", 5),
               C("Employer", 5),
               C("Facility", 5),
               C("Referral Source", 5),
               C("Diagnosis 1", 8),
               C("Diagnosis 2", 8),
               C("Diagnosis 3", 8),
               C("Diagnosis 4", 8),
               D("Date Of Injury"),
               D("Last Visit Date"),
               kCreated,
               kModified},
              {{"PRIMARY", "Chart Number;Case Number", false, true},
               {"IDXCASENUMBERDESC", "Case Number", true}}});
    t.append({"ZVINS",
              {C("Code", 5),
               C("Name", 40),
               C("Street 1", 30),
               C("Street 2", 30),
               C("City", 20),
               C("State", 2),
               C("Zip Code", 10),
               C("Phone", 13),
               C("Extension", 4),
               C("Fax", 13),
               C("Contact", 30),
               C("Plan Name", 30),
               C("Type", 12),
               I("Procedure Code Set"),
               C("Diagnosis Code Set", 1),
               L("Signature on File"),
               L("Delay Secondary Billing"),
               I("Default Billing Method"),
               C("PrimaryEDIRcvr", 10),
               C("PrimaryClaimsPayerID", 15),
               C("EMC Extra 1", 15),
               C("EMC Extra 2", 15),
               C("ETS Record Code", 5),
               C("Default Payment Code", 8),
               C("Default Write Off Code", 8),
               C("Default Withhold Code", 8),
               C("Default Deductible Code", 8),
               C("Indicator", 5),
               L("Print PINs on Ins Form"),
               C("User Code", 10),
               kCreated,
               L("Physician Signature on File"),
               L("Insured Signature on File"),
               C("Carrier ID number", 15),
               C("PrimaryNationalPlanID", 15),
               kModified,
               L("Inactive"),
               I("IOD"),
               I("EMC Max Transactions"),
               C("Default Take Back Code", 8),
               C("Insurance Class", 10),
               L("Complimentary_Crossover"),
               I("EVPayerID"),
               C("PrimaryEligibilityPayerID", 15),
               I("PayerType"),
               I("Default Billing Method 2"),
               I("Default Billing Method 3"),
               C("SecondaryEDIRcvr", 10),
               C("SecondaryClaimsPayerID", 15),
               C("SecondaryEligibilityPayerID", 15),
               C("SecondaryNationalPlanID", 15),
               L("SendOrderingProvider"),
               L("SendPracticeTaxonomy"),
               T("Note", FieldType::Memo),
               D("Icd 10 Effective Date")},
              {{"PRIMARY", "Code", false, true}, {"NAME", "Name"}}});
    // Fields are built up in order with <<, so the place of address() here fixes where its columns
    // fall in the file.
    db::FieldDefs phy = {C("Code", 5), C("Last Name", 20), C("First Name", 15),
                         C("Middle Initial", 1), C("Credentials", 5)};
    phy << address();
    phy << C("Fax", 13) << C("Email", 60) << C("License Number", 20) << C("Specialty", 30)
        << L("Signature On File") << L("Inactive") << kCreated << kModified;
    t.append(
        {"ZVPHY", phy, {{"PRIMARY", "Code", false, true}, {"LAST NAME", "Last Name;First Name"}}});
    db::FieldDefs rph = {C("Code", 5), C("Last Name", 20), C("First Name", 15),
                         C("Middle Initial", 1), C("Credentials", 5)};
    rph << address();
    // Comparing through string_view looks at the characters, where comparing the const char*
    // values directly would compare addresses. Fax is 13 wide, every pin 15.
    for (const char* f : {"Fax", "License Number", "Medicare Pin", "Medicaid Pin", "Champus Pin",
                          "Blue Cross/Shield Pin", "Commercial Pin", "HMO Pin", "PPO Pin"})
        rph << C(f, f == std::string_view("Fax") ? 13 : 15);
    rph << L("Medicare Particp Provider") << C("UPin", 10) << C("Extra 1", 15) << C("Extra 2", 15)
        << C("Specialty", 30) << I("Security Level") << C("SB Number", 10)
        << C("SB Report File", 40) << C("User Code", 10) << kCreated << C("Email", 60)
        << C("Office", 13) << C("Cell", 13) << kModified << L("Inactive")
        << L("Process Eligibility") << C("Middle Name", 20);
    t.append(
        {"ZVRPH", rph, {{"PRIMARY", "Code", false, true}, {"LAST NAME", "Last Name;First Name"}}});
    db::FieldDefs add = {C("Code", 5), C("Name", 40)};
    add << address();
    add << C("Extension", 4) << C("Fax", 13) << C("Type", 12) << C("Contact", 30) << L("Inactive")
        << kCreated << kModified;
    t.append({"ZVADD", add, {{"PRIMARY", "Code", false, true}, {"NAME", "Name"}}});
    t.append({"ZVDIA",
              {C("Code 1", 8), C("Description", 60), C("Code 2", 8), C("Code 2 Description", 60),
               C("Code 3", 8), C("Code 3 Description", 60), L("Inactive"), kModified},
              {{"PRIMARY", "Code 1", false, true},
               {"IDXDESCRIPTION", "Description"},
               {"IDXICD9", "Code 2"},
               {"IDXICD9DESCRIPTION", "Code 2 Description"},
               {"IDXICD10", "Code 3"},
               {"IDXICD10DESCRIPTION", "Code 3 Description"}}});
    t.append({"ZVPRA",
              {C("Practice Name", 30), C("Street 1", 30), C("Street 2", 30), C("City", 20),
               C("State", 2), C("Zip Code", 10), C("Phone", 13), C("Extension", 4), C("Fax", 13),
               C("Practice Type", 15), C("Federal Tax ID", 15), C("Extra 1", 10), C("Extra 2", 10),
               kModified},
              {}});
    t.append({"ZVOPT",
              {L("Auto Log Off"), I("Log Off Min"), I("Data Version Number"),
               L("Use ENTER for next Field"), L("ARRA Audit"), kModified},
              {}});
    t.append({"zvcpd",
              {C("Chart Number", 8), C("Preferred Language", 20), C("Emergency Contact", 40),
               C("Pharmacy", 40), kModified},
              {{"PRIMARY", "Chart Number", false, true}}});
    t.append({"zvccd",
              {I("Case Number"), C("Chart Number", 8), C("Injury Location", 40),
               C("Work Status", 20), kModified},
              {{"PRIMARY", "Case Number", false, true}}});
    // Entry Number numbers the transactions itself. Its index carries the flags the other tables
    // give their PRIMARY index, while the index named PRIMARY here is on chart and case.
    t.append({"ZVTRN",
              {T("Entry Number", FieldType::AutoInc), C("Chart Number", 8), I("Case Number"),
               D("Date From"), C("Procedure Code", 8), I("Units"), M("Amount"),
               C("Transaction Type", 3), C("Attending Provider", 5), kCreated, kModified},
              {{"IDXENTRYNUMBER", "Entry Number", false, true},
               {"PRIMARY", "Chart Number;Case Number"}}});
    // Security users keyed by Code; the rows come from DemoPractice::users().
    t.append({"zvsec",
              {C("Name", 30), C("Code", 10), C("Password", 8), C("Access Level", 1),
               D("Expire Date"), L("Inactive"), C("Question", 75), C("Answer", 25), kModified},
              {{"PRIMARY", "Code", false, true}}});
    t.append({"zvper",
              {I("Item Number"), C("Window", 100), C("Process", 100), L("Level 1"), L("Level 2"),
               L("Level 3"), L("Level 4"), L("Level 5"), kModified},
              {{"PRIMARY", "Item Number", false, true}}});
    t.append({"zvLPM",
              {I("Renewal Interval"), I("Reuse Period"), I("Min Characters"), I("Max Characters"),
               L("Alphanumeric"), I("Max Attempts"), I("Disable Period"), D("Date Modified")},
              {}});
    // zvPSW, like zvLPM, keeps Date Modified as a plain date rather than kModified.
    t.append({"zvPSW",
              {C("User", 10), C("Password", 75), D("Date Used"), D("Date Modified"), L("Active")},
              {{"User", "User"}}});
    t.append({"zvLIO",
              {C("User", 10), C("In Out", 4), D("Date"), L("Successful"),
               T("Time", FieldType::Time), C("Note", 50), C("Update User", 10)},
              {{"User", "User"}}});
    t.append({"zvAUDM",
              {C("Table", 10), C("User", 10), C("Action", 10), I("JqxApplication"), kModified,
               C("Chart Number", 8), C("Details", 100)},
              {}});
    t.append({"zvpwd",
              {C("User name", 40), C("Password", 40), T("Date Created", FieldType::TimeStamp),
               kModified},
              {{"PRIMARY", "User name", false, true}}});
    return t;
}

// Lists for any() to draw from. Changing an entry changes the rows built, and changing a list's
// length changes which entry each later draw lands on.
const char* const kFirst[] = {"Avery",  "Blair",  "Casey",  "Dana",   "Ellis",   "Finley",
                              "Gray",   "Harper", "Indy",   "Jordan", "Kendall", "Logan",
                              "Morgan", "Noel",   "Oakley", "Parker", "Quinn",   "Reese",
                              "Sage",   "Tatum",  "Umber",  "Vale",   "Wren",    "Yael"};
const char* const kLast[] = {"Ashdown",   "Brackley",   "Corwell",      "Dunmore",  "Elsworth",
                             "Fennick",   "Galloway",   "Hartwell",     "Ingleby",  "Jessop",
                             "Kettering", "Larkspur",   "Merriweather", "Norcott",  "O'Dell",
                             "Pembrook",  "Quenby",     "Rushton",      "Stallard", "Thornbury",
                             "Upwood",    "Vantreight", "Whitlock",     "Yarrow"};
const char* const kStreets[] = {"Maple Row",     "Quarry Lane", "Heron Way",     "Mill Street",
                                "Orchard Drive", "Sexton Road", "Lantern Court", "Birch Hollow"};
const char* const kCities[] = {"Ashford Vale", "Brookmere",      "Cinder Falls",
                               "Dunhollow",    "Eastwick Reach", "Fernbridge"};
const char* const kStates[] = {"OR", "WA", "ID", "MT"};
const char* const kCaseTexts[] = {"Annual physical",   "Back pain",      "Follow-up visit",
                                  "Knee injury",       "Flu symptoms",   "Work injury",
                                  "Hypertension care", "Allergy testing"};
// One diagnosis row: a short code, its ICD-9 and ICD-10 codes, and one description used for all
// three.
struct Diagnosis {
    const char* code;
    const char* icd9;
    const char* icd10;
    const char* text;
};
const Diagnosis kDiagnoses[] = {
    {"HTN", "401.9", "I10", "Essential hypertension"},
    {"LBP", "724.2", "M54.50", "Low back pain"},
    {"URI", "465.9", "J06.9", "Acute upper respiratory infection"},
    {"DM2", "250.00", "E11.9", "Type 2 diabetes without complications"},
    {"KNEE", "844.9", "S83.90XA", "Sprain of knee"},
    {"ALLR", "477.9", "J30.9", "Allergic rhinitis"},
    {"FLU", "487.1", "J11.1", "Influenza with respiratory manifestations"},
    {"CHK", "V70.0", "Z00.00", "General adult medical examination"},
};

// Holds the options and the single generator for a build; every random value in the demo comes
// from pick().
class Builder {
public:
    // o_ is a reference, so the Options must outlive the Builder; the generator starts from
    // o.seed, which makes a build repeatable.
    Builder(const DemoPractice::Options& o) : o_(o), rng_(o.seed) {}

    // Returns a uniform integer in [0, n): pick(12) gives 0 to 11, hence the 1 + pick(12) month
    // values below.
    int pick(int n) { return int(rng_.bounded(quint32(n))); }
    // The array's length comes from its type, so every entry can be picked.
    template <typename T, std::size_t N> const T& any(const T (&list)[N]) {
        return list[pick(int(N))];
    }

    // The exchange, 200 + pick(800), runs from 200 to 999, and the line is zero-padded to four
    // digits: draws 5 and 42 give (555)205-0042.
    QString phone() {
        return QStringLiteral("(555)%1-%2")
            .arg(200 + pick(800))
            .arg(pick(10000), 4, 10, QLatin1Char('0'));
    }

    // Appends rows in one batch: fill(table, i) for i in [0, count).
    void fillTable(db::Connection& c, const QString& name, int count,
                   const std::function<void(db::Table&, int)>& fill) {
        // One Table is opened per call, and all rows are committed together after the last post.
        // With count 0 the table is still opened and an empty batch committed.
        db::Table t(&c);
        t.setTableName(name);
        t.open();
        t.beginBatch();
        for (int i = 0; i < count; ++i) {
            t.append();
            fill(t, i);
            // This runs after fill, so a value fill set is kept; tables without the field are left
            // alone, and the default is a fixed timestamp.
            if (db::Field* f = t.findField(QStringLiteral("Date Modified")); f && f->isNull())
                f->setValue(QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
            t.post();
        }
        t.commitBatch();
    }

    // Both overloads write through fieldByName; the char* one reads the name as Latin-1.
    static void set(db::Table& t, const QString& field, const QVariant& v) {
        t.fieldByName(field).setValue(v);
    }
    static void set(db::Table& t, const char* field, const QVariant& v) {
        set(t, QString::fromLatin1(field), v);
    }

    void buildPractice(const QString& folder, const QString& name, int patients, int index);
    void writeDocument(const QString& path, const QString& title, const QString& subject,
                       const std::function<void(rich::Document&, QTextCursor&)>& body);
    void writeTemplates(const QString& folder);

    const DemoPractice::Options& o_;
    QRandomGenerator rng_;
};

void Builder::writeDocument(const QString& path, const QString& title, const QString& subject,
                            const std::function<void(rich::Document&, QTextCursor&)>& body) {
    // The body is written first, so pageCount, taken after it, counts the finished text. Title,
    // subject, comment and page count are stored as document variables and saved with it as RTF.
    rich::Document doc;
    QTextCursor cursor(doc.textDocument());
    body(doc, cursor);
    doc.variables().set(QStringLiteral("title"), title);
    doc.variables().set(QStringLiteral("subject"), subject);
    // The comment uses a fixed date formatted by shortDateText, so it does not depend on when the
    // demo is built.
    doc.variables().set(QStringLiteral("comment"), QStringLiteral("[[[") +
                                                       sys::shortDateText(QDate(2024, 1, 2)) +
                                                       QStringLiteral(" Sample"));
    doc.variables().set(QStringLiteral("totalpages"), QString::number(doc.pageCount()));
    rich::RtfWriter::save(doc, path);
}

void Builder::writeTemplates(const QString& folder) {
    // letter returns a body for writeDocument. opening and closing are copied into it, because the
    // returned lambda runs after letter has returned.
    auto letter = [](const QString& opening, const QString& closing) {
        // Layout: practice name, long date, a blank line, then the patient's name and address and
        // another blank line. The greeting, the two given lines, a blank line and the assigned
        // provider's name follow, with insertBlock starting each new paragraph.
        return [=](rich::Document& doc, QTextCursor& c) {
            doc.insertMergeField(c, QStringLiteral("Practice.Practice Name"));
            c.insertBlock();
            doc.insertMergeField(c, QStringLiteral("System.Long Date"));
            c.insertBlock();
            c.insertBlock();
            doc.insertMergeField(c, QStringLiteral("Patient.First Name"));
            c.insertText(QStringLiteral(" "));
            doc.insertMergeField(c, QStringLiteral("Patient.Last Name"));
            c.insertBlock();
            doc.insertMergeField(c, QStringLiteral("Patient.Street 1"));
            c.insertBlock();
            doc.insertMergeField(c, QStringLiteral("Patient.City"));
            c.insertText(QStringLiteral(", "));
            doc.insertMergeField(c, QStringLiteral("Patient.State"));
            c.insertText(QStringLiteral(" "));
            doc.insertMergeField(c, QStringLiteral("Patient.Zip Code"));
            c.insertBlock();
            c.insertBlock();
            c.insertText(QStringLiteral("Dear "));
            doc.insertMergeField(c, QStringLiteral("Patient.First Name"));
            c.insertText(QStringLiteral(","));
            c.insertBlock();
            c.insertText(opening);
            c.insertBlock();
            c.insertText(closing);
            c.insertBlock();
            c.insertBlock();
            doc.insertMergeField(c, QStringLiteral("Assigned Provider.First Name"));
            c.insertText(QStringLiteral(" "));
            doc.insertMergeField(c, QStringLiteral("Assigned Provider.Last Name"));
        };
    };
    writeDocument(QDir(folder).filePath(QStringLiteral("Appointment Reminder.skd")),
                  QStringLiteral("Appointment Reminder"), QStringLiteral("Reminder"),
                  letter(QStringLiteral("This is a reminder of your coming visit about your "
                                        "case. Please call us if you need another time."),
                         QStringLiteral("We look forward to seeing you.")));
    // Balance Notice reuses the letter and then appends payment, carrier, case and fill-in fields
    // after its closing lines.
    writeDocument(QDir(folder).filePath(QStringLiteral("Balance Notice.skd")),
                  QStringLiteral("Balance Notice"), QStringLiteral("Billing"),
                  [&](rich::Document& doc, QTextCursor& c) {
                      // Capturing letter by reference is enough, as writeDocument calls this body
                      // before writeTemplates returns.
                      letter(QStringLiteral("Our records show your last payment of:"),
                             QStringLiteral("Thank you."))(doc, c);
                      c.insertBlock();
                      doc.insertMergeField(c, QStringLiteral("Patient.Last Payment Amount"));
                      c.insertText(QStringLiteral(" received "));
                      doc.insertMergeField(c, QStringLiteral("Patient.Last Payment Date"));
                      c.insertBlock();
                      c.insertText(QStringLiteral("Carrier: "));
                      doc.insertMergeField(c, QStringLiteral("Insurance Carrier #1.Name"));
                      c.insertText(QStringLiteral("  Case: "));
                      doc.insertMergeField(c, QStringLiteral("Case.Description"));
                      c.insertBlock();
                      doc.insertMergeField(c, QStringLiteral("System.Template Fillin"));
                  });
}

void Builder::buildPractice(const QString& folder, const QString& practiceName, int patients,
                            int index) {
    // mkpath also makes any missing parents of the folder.
    QDir().mkpath(folder);
    const QString dictionaryPath = QDir(folder).filePath(QStringLiteral("zvddf.add"));
    // The dictionary is made with this password; the move test logs in as ADSSYS with it.
    db::Dictionary::create(dictionaryPath, QStringLiteral("ruzh"));
    {
        // d is destroyed at the end of this block, before the local connection below opens the
        // folder.
        db::Dictionary d(dictionaryPath);
        d.setProperty(QStringLiteral("Log_In_Required"), QStringLiteral("True"));
        d.setProperty(QStringLiteral("Comment"), QStringLiteral("Practice data dictionary"));
        d.createGroup(QStringLiteral("Users"));
        d.createGroup(QStringLiteral("Jorvane"));
        d.createUser(QStringLiteral("Secure"), QStringLiteral("pinwheel"),
                     QStringLiteral("Jorvane"));
        // Every practice gets the same tables. Each file is created from its lowercased name and
        // registered under the spec's name as that name plus .adt, which is what
        // tablePath("ZVPAT") returns in the move test.
        for (const DemoPractice::TableSpec& spec : DemoPractice::practiceTables()) {
            db::Table t;
            t.setTableName(QDir(folder).filePath(spec.name.toLower()));
            t.createFieldDefs() = spec.fields;
            t.createIndexDefs() = spec.indexes;
            t.createTable();
            d.registerTable(spec.name, spec.name.toLower() + QStringLiteral(".adt"));
        }
    }
    // SkwData and its five subfolders; Template receives the letters at the end.
    for (const char* sub : {"Letter", "Document", "Narrativ", "Notes", "Template"})
        QDir(folder).mkpath(QStringLiteral("SkwData/") + QLatin1String(sub));

    db::Connection c;
    c.setPath(folder);
    c.setServerType(db::Connection::ServerType::Local);

    // One practice row. Its street number is 100 + index * 11, so 100 for the first practice and
    // 111 for the second; the zip is 9 followed by 1000 to 9998, and the tax id ends in the index:
    // 00-0000, 00-0001.
    fillTable(c, QStringLiteral("ZVPRA"), 1, [&](db::Table& t, int) {
        set(t, "Practice Name", practiceName);
        set(t, "Street 1", QStringLiteral("%1 %2").arg(100 + index * 11).arg(any(kStreets)));
        set(t, "City", any(kCities));
        set(t, "State", any(kStates));
        set(t, "Zip Code", QStringLiteral("9%1").arg(1000 + pick(8999)));
        set(t, "Phone", phone());
        set(t, "Fax", phone());
        set(t, "Practice Type", QStringLiteral("Family Practice"));
        set(t, "Federal Tax ID", QStringLiteral("00-000%1").arg(index));
    });
    // One options row; Date Modified is left to fillTable's default.
    fillTable(c, QStringLiteral("ZVOPT"), 1, [&](db::Table& t, int) {
        set(t, "Auto Log Off", false);
        set(t, "Log Off Min", 15);
        set(t, "Data Version Number", 27);
        set(t, "Use ENTER for next Field", false);
        set(t, "ARRA Audit", true);
    });
    // These counts bound the codes that patients and cases point at below: providers 1-5,
    // referrers R01-R08, carriers 1-10, addresses A01-A12.
    const int providers = 5, referrers = 8, carriers = 10, addresses = 12;
    // Codes 1 to 5; i % 2 makes the first provider DO, the second MD, and so on.
    fillTable(c, QStringLiteral("ZVPHY"), providers, [&](db::Table& t, int i) {
        set(t, "Code", QString::number(i + 1));
        set(t, "Last Name", any(kLast));
        set(t, "First Name", any(kFirst));
        set(t, "Credentials", i % 2 ? QStringLiteral("MD") : QStringLiteral("DO"));
        set(t, "City", any(kCities));
        set(t, "State", any(kStates));
        set(t, "Phone", phone());
        set(t, "Specialty", QStringLiteral("Family Medicine"));
        set(t, "Inactive", false);
    });
    // Codes R01 to R08, padded to two digits; only the last, R08, is inactive.
    fillTable(c, QStringLiteral("ZVRPH"), referrers, [&](db::Table& t, int i) {
        set(t, "Code", QStringLiteral("R%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        set(t, "Last Name", any(kLast));
        set(t, "First Name", any(kFirst));
        set(t, "Credentials", QStringLiteral("MD"));
        set(t, "City", any(kCities));
        set(t, "Phone", phone());
        set(t, "Inactive", i == referrers - 1);
    });
    const char* const carrierWords[] = {"Harbor", "Summit", "Prairie", "Cedar", "Lakeshore"};
    // Ten carriers coded 1 to 10; i % 3 == 0 (i = 0, 3, 6, 9) makes four of them Medicare and the
    // rest Commercial, and IOD repeats the code number.
    fillTable(c, QStringLiteral("ZVINS"), carriers, [&](db::Table& t, int i) {
        set(t, "Code", QString::number(i + 1));
        set(t, "Name", QStringLiteral("%1 Health Plan %2").arg(any(carrierWords)).arg(i + 1));
        set(t, "Street 1", QStringLiteral("PO Box %1").arg(1000 + pick(9000)));
        set(t, "City", any(kCities));
        set(t, "State", any(kStates));
        set(t, "Phone", phone());
        set(t, "Type", i % 3 ? QStringLiteral("Commercial") : QStringLiteral("Medicare"));
        set(t, "Diagnosis Code Set", QString::number(1 + pick(3)));
        set(t, "IOD", i + 1);
        set(t, "Inactive", false);
    });
    const char* const addressTypes[] = {"Attorney", "Employer", "Facility", "Referral"};
    // Types cycle with i % 4: A01 Attorney, A02 Employer, A03 Facility, A04 Referral, A05 Attorney
    // again. The case codes below rely on this cycle.
    fillTable(c, QStringLiteral("ZVADD"), addresses, [&](db::Table& t, int i) {
        set(t, "Code", QStringLiteral("A%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        set(t, "Name", QStringLiteral("%1 %2").arg(any(kLast), QLatin1String(addressTypes[i % 4])));
        set(t, "Type", QLatin1String(addressTypes[i % 4]));
        set(t, "City", any(kCities));
        set(t, "Phone", phone());
        set(t, "Inactive", false);
    });
    // One row per diagnosis, eight in all; when i % 4 == 3 (DM2 and CHK) the ICD-10 code and its
    // description are left empty.
    fillTable(c, QStringLiteral("ZVDIA"), int(std::size(kDiagnoses)), [&](db::Table& t, int i) {
        const Diagnosis& d = kDiagnoses[i];
        set(t, "Code 1", d.code);
        set(t, "Description", d.text);
        set(t, "Code 2", d.icd9);
        set(t, "Code 2 Description", d.text);
        set(t, "Code 3", i % 4 == 3 ? QString() : QString::fromLatin1(d.icd10));
        set(t, "Code 3 Description", i % 4 == 3 ? QString() : QString::fromLatin1(d.text));
        set(t, "Inactive", false);
    });

    // Patients, their cases and transactions.
    QStringList charts;
    // Counts how many charts each prefix has had, so each new patient gets the next three-digit
    // suffix.
    QMap<QString, int> prefixes;
    // Days are drawn from 1 to 28 throughout, so any month makes a valid QDate.
    fillTable(c, QStringLiteral("ZVPAT"), patients, [&](db::Table& t, int) {
        const QString last = QString::fromLatin1(any(kLast));
        const QString first = QString::fromLatin1(any(kFirst));
        // The prefix is the first three letters of the last name without apostrophes plus the
        // first two of the first name, upper-cased. O'Dell and Avery give ODEAV, so the first such
        // patient is ODEAV000, eight characters as Chart Number allows; every name in the lists is
        // long enough for all five letters.
        QString prefix =
            (QString(last).remove(QLatin1Char('\'')).left(3) + first.left(2)).toUpper();
        const int n = prefixes[prefix]++;
        const QString chart = prefix + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        // charts keeps the patients in order; cases, zvcpd and the transactions follow that order.
        charts << chart;
        set(t, "Chart Number", chart);
        set(t, "Last Name", last);
        set(t, "First Name", first);
        set(t, "Middle Initial", QString(QChar('A' + pick(26))));
        set(t, "Street 1", QStringLiteral("%1 %2").arg(1 + pick(9999)).arg(any(kStreets)));
        set(t, "City", any(kCities));
        set(t, "State", any(kStates));
        set(t, "Zip Code", QStringLiteral("9%1").arg(1000 + pick(8999)));
        set(t, "Phone 1", phone());
        // Optional fields are set for a share of patients: Phone 2 for one in three. Draws inside
        // a branch happen only when it is taken, so each branch also shifts the values drawn after
        // it.
        if (pick(3) == 0)
            set(t, "Phone 2", phone());
        set(t, "Email", QStringLiteral("%1.%2@example.org").arg(first.toLower(), chart.toLower()));
        set(t, "Sex", pick(2) ? QStringLiteral("F") : QStringLiteral("M"));
        set(t, "Date Of Birth", QDate(1930 + pick(90), 1 + pick(12), 1 + pick(28)));
        set(t, "Social Security Number",
            QStringLiteral("900-%1-%2").arg(10 + pick(89)).arg(1000 + pick(8999)));
        set(t, "Patient Type", QStringLiteral("P"));
        set(t, "Assigned Provider", QString::number(1 + pick(providers)));
        // Money goes in as text with two padded decimals: draws 12 and 7 give 17.07.
        if (pick(4)) {
            set(t, "Last Payment Amount",
                QStringLiteral("%1.%2").arg(5 + pick(300)).arg(pick(100), 2, 10, QLatin1Char('0')));
            set(t, "Last Payment Date", QDate(2023, 1 + pick(12), 1 + pick(28)));
        }
        set(t, "Patient Remainder Balance",
            QStringLiteral("%1.%2").arg(pick(500)).arg(pick(100), 2, 10, QLatin1Char('0')));
        set(t, "Inactive", pick(20) == 0);
        set(t, "Date Created", QDate(2020 + pick(4), 1 + pick(12), 1 + pick(28)));
    });
    // A case as numbered before its rows are written: the patient's chart and a case number.
    struct CaseRow {
        QString chart;
        int number;
    };
    QList<CaseRow> cases;
    int caseNumber = 0;
    for (const QString& chart : charts) {
        // Nine in ten patients get 1 to 3 cases. Numbers run on across patients, so counts 2, 0, 1
        // for three patients give cases 1 and 2 to the first and 3 to the third.
        const int count = pick(10) == 0 ? 0 : 1 + pick(3); // some patients have no case
        for (int k = 0; k < count; ++k)
            cases.append({chart, ++caseNumber});
    }
    // Codes are drawn inside the ranges made above, each of the matching address type: Attorney is
    // A01, A05 or A09, Employer A02, A06 or A10, and Facility A03 or A07.
    fillTable(c, QStringLiteral("ZVCAS"), int(cases.size()), [&](db::Table& t, int i) {
        const CaseRow& r = cases[i];
        set(t, "Chart Number", r.chart);
        set(t, "Case Number", r.number);
        set(t, "Description", any(kCaseTexts));
        set(t, "Case Closed", pick(8) == 0);
        if (pick(6))
            set(t, "Guarantor", r.chart);
        set(t, "Insured #1", r.chart);
        set(t, "Insurance Carrier #1", QString::number(1 + pick(carriers)));
        if (pick(3) == 0)
            set(t, "Insurance Carrier #2", QString::number(1 + pick(carriers)));
        set(t, "Policy Number #1", QStringLiteral("P%1").arg(100000 + pick(900000)));
        set(t, "Assigned Provider", QString::number(1 + pick(providers)));
        if (pick(2))
            set(t, "Referring Provider",
                QStringLiteral("R%1").arg(1 + pick(referrers), 2, 10, QLatin1Char('0')));
        set(t, "Primary Care Provider",
            QStringLiteral("R%1").arg(1 + pick(referrers), 2, 10, QLatin1Char('0')));
        if (pick(5) == 0)
            set(t, "Attorney", QStringLiteral("A%1").arg(1 + 4 * pick(3), 2, 10, QLatin1Char('0')));
        if (pick(3) == 0)
            set(t, "Employer", QStringLiteral("A%1").arg(2 + 4 * pick(3), 2, 10, QLatin1Char('0')));
        set(t, "Facility", QStringLiteral("A%1").arg(3 + 4 * pick(2), 2, 10, QLatin1Char('0')));
        set(t, "Diagnosis 1", kDiagnoses[pick(int(std::size(kDiagnoses)))].code);
        if (pick(2))
            set(t, "Diagnosis 2", kDiagnoses[pick(int(std::size(kDiagnoses)))].code);
        set(t, "Last Visit Date", QDate(2023, 1 + pick(12), 1 + pick(28)));
        set(t, "Date Created", QDate(2021 + pick(3), 1 + pick(12), 1 + pick(28)));
    });
    // Extra data for every fourth patient: size/4 rows for charts[0], charts[4] and so on, so i *
    // 4 stays inside the list. Ten patients give rows for the first and fifth.
    fillTable(c, QStringLiteral("zvcpd"), int(charts.size()) / 4, [&](db::Table& t, int i) {
        set(t, "Chart Number", charts[i * 4]);
        set(t, "Preferred Language",
            pick(4) ? QStringLiteral("English") : QStringLiteral("Spanish"));
        set(t, "Emergency Contact", QStringLiteral("%1 %2").arg(any(kFirst), any(kLast)));
        set(t, "Pharmacy", QStringLiteral("%1 Pharmacy").arg(any(kCities)));
    });
    // Likewise for every fifth case: 12 cases give rows for cases[0] and cases[5].
    fillTable(c, QStringLiteral("zvccd"), int(cases.size()) / 5, [&](db::Table& t, int i) {
        set(t, "Case Number", cases[i * 5].number);
        set(t, "Chart Number", cases[i * 5].chart);
        set(t, "Injury Location", pick(2) ? QStringLiteral("Workplace") : QStringLiteral("Home"));
        set(t, "Work Status", QStringLiteral("Full duty"));
    });
    const char* const procedures[] = {"99213", "99214", "99395", "81002", "90658"};
    // Two transactions per case: i / 2 picks the case, even i is a charge (CHG) and odd i a
    // payment (PAY). Cents are 0, 25, 50 or 75 written unpadded, so an amount reads like 57.25 or
    // 57.0.
    fillTable(c, QStringLiteral("ZVTRN"), int(cases.size()) * 2, [&](db::Table& t, int i) {
        const CaseRow& r = cases[i / 2];
        set(t, "Chart Number", r.chart);
        set(t, "Case Number", r.number);
        set(t, "Date From", QDate(2023, 1 + pick(12), 1 + pick(28)));
        set(t, "Procedure Code", any(procedures));
        set(t, "Units", 1);
        set(t, "Amount", QStringLiteral("%1.%2").arg(20 + pick(200)).arg(pick(4) * 25));
        set(t, "Transaction Type", i % 2 ? QStringLiteral("PAY") : QStringLiteral("CHG"));
        set(t, "Attending Provider", QString::number(1 + pick(providers)));
    });

    // Security: users, permissions, password rules and history.
    const auto& users = DemoPractice::users();
    // One security row per demo user; the same code and password also go into the password history
    // zvPSW below.
    fillTable(c, QStringLiteral("zvsec"), int(users.size()), [&](db::Table& t, int i) {
        set(t, "Name", users[i].name);
        set(t, "Code", users[i].code);
        set(t, "Password", users[i].password);
        set(t, "Access Level", users[i].level);
        set(t, "Inactive", false);
        set(t, "Question", QStringLiteral("Name of your first pet?"));
        set(t, "Answer", QStringLiteral("DEMO"));
    });
    // Items 0 to 366 in windows of twenty: items 0-19 fall under Window 1, item 366 under Window
    // 19.
    fillTable(c, QStringLiteral("zvper"), 367, [&](db::Table& t, int item) {
        set(t, "Item Number", item);
        set(t, "Window", QStringLiteral("Window %1").arg(item / 20 + 1));
        set(t, "Process", QStringLiteral("Operation %1").arg(item));
        // Level 1 may do everything, each further level a little less; the editor's items
        // (215 program access, 251 new document, 252 Letter Wizard) are open to levels 1-4.
        for (int level = 1; level <= 5; ++level) {
            // Level L is refused items divisible by L + 1. Item 12 is refused at levels 2, 3 and 5
            // but allowed at level 4 (12 % 5 = 2), and item 0 is refused at every level but 1.
            bool allowed = item % (level + 1) != 0 || level == 1;
            if (item == 215 || item == 251 || item == 252)
                allowed = level <= 4;
            set(t, QStringLiteral("Level %1").arg(level), allowed);
        }
    });
    // The password rules row sets its own Date Modified, a plain date, so the default is not used.
    fillTable(c, QStringLiteral("zvLPM"), 1, [&](db::Table& t, int) {
        set(t, "Renewal Interval", 0);
        set(t, "Reuse Period", 180);
        set(t, "Min Characters", 8);
        set(t, "Max Characters", 20);
        set(t, "Alphanumeric", true);
        set(t, "Max Attempts", 5);
        set(t, "Disable Period", 15);
        set(t, "Date Modified", QDate(2024, 1, 2));
    });
    fillTable(c, QStringLiteral("zvPSW"), int(users.size()), [&](db::Table& t, int i) {
        set(t, "User", users[i].code);
        set(t, "Password", users[i].password);
        set(t, "Date Used", QDate(2024, 1, 2));
        set(t, "Date Modified", QDate(2024, 1, 2));
        set(t, "Active", true);
    });
    // The templates come last, into the Template folder made above.
    writeTemplates(QDir(folder).filePath(QStringLiteral("SkwData/Template")));
}

} // namespace

const QList<DemoPractice::TableSpec>& DemoPractice::practiceTables() {
    // Built once, on the first call, and shared by every practice afterwards.
    static const QList<TableSpec> tables = makeTables();
    return tables;
}

// Names and folders pair by position: Riverside Family Practice lives in Riverside, Hillcrest
// Clinic in Hillcrest.
QStringList DemoPractice::practiceNames() {
    return {QStringLiteral("Riverside Family Practice"), QStringLiteral("Hillcrest Clinic")};
}

QStringList DemoPractice::practiceFolders() {
    return {QStringLiteral("Riverside"), QStringLiteral("Hillcrest")};
}

const QList<DemoPractice::DemoUser>& DemoPractice::users() {
    static const QList<DemoUser> list = {
        {"DEMO", "DEMO2024", "1", "Demo Administrator"},
        {"NURSE", "NURSE123", "3", "Demo Nurse"},
        {"FRONT", "FRONT123", "5", "Demo Front Desk"},
    };
    return list;
}

void DemoPractice::build(const Options& o) {
    // cleanPath drops trailing separators and . or .. parts before any folder is made.
    const QString root = QDir::cleanPath(o.root);
    QDir().mkpath(root);
    Builder b(o);
    const QStringList names = practiceNames();
    const QStringList folders = practiceFolders();
    // The first practice gets the requested patient count and each later one at most 200. Index i
    // feeds per-practice values such as the street number and tax id.
    for (int i = 0; i < names.size(); ++i)
        b.buildPractice(QDir(root).filePath(folders[i]), names[i],
                        i == 0 ? o.patients : std::min(o.patients, 200), i);
    // The practice list lives at the root, outside any dictionary, and is opened by its file path;
    // it has no index.
    db::Table list;
    list.setTableName(QDir(root).filePath(QStringLiteral("zvdblist.adt")));
    list.createFieldDefs() = {C("DataSet Name", 35), C("Data Path", 128), C("GL_Practice_ID", 38),
                              C("UserApiKey", 32)};
    list.createTable();
    list.open();
    for (int i = 0; i < names.size(); ++i) {
        list.append();
        list.fieldByName(QStringLiteral("DataSet Name")).setAsString(names[i]);
        // Data Path is the absolute folder written with the platform's native separators.
        list.fieldByName(QStringLiteral("Data Path"))
            .setAsString(QDir::toNativeSeparators(QDir(root).absoluteFilePath(folders[i])));
        // The practice id is a UUID whose 16 bytes all equal the low byte of seed + i, so it
        // depends only on the seed and the practice's position; UserApiKey stays empty.
        list.fieldByName(QStringLiteral("GL_Practice_ID"))
            .setAsString(QUuid::fromRfc4122(QByteArray(16, char(o.seed + i))).toString());
        list.post();
    }
    // The sample letter is written only when a folder is given. writeDocument draws nothing from
    // the generator, so the letter does not change the data.
    if (!o.sampleFolder.isEmpty()) {
        QDir().mkpath(o.sampleFolder);
        b.writeDocument(QDir(o.sampleFolder).filePath(QStringLiteral("Sample Letter.skd")),
                        QStringLiteral("Sample Letter"), QStringLiteral("Sample"),
                        [](rich::Document& doc, QTextCursor& c) {
                            c.insertText(QStringLiteral("A sample letter to "));
                            doc.insertMergeField(c, QStringLiteral("Patient.First Name"));
                            c.insertText(QStringLiteral(" "));
                            doc.insertMergeField(c, QStringLiteral("Patient.Last Name"));
                            c.insertText(QStringLiteral(", written "));
                            doc.insertMergeField(c, QStringLiteral("System.Numeric Date"));
                            c.insertText(QStringLiteral("."));
                        });
    }
}
