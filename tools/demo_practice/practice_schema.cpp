/*
 * Describes, as column and tag lists, every table a practice folder holds plus the root folder's
 * practice list, so tables can be created from them and looked up by name. Small helpers turn a
 * column name and size into a FieldDef or a tag into an IndexDef, and shared column runs are built
 * once and appended into several tables. The practice tables are assembled on the first call of
 * practiceTables() and kept in a function-local static. findTableSchema matches a table or file
 * name, ignoring case, against the practice list first and then each practice table.
 */
#include "tools/demo_practice/practice_schema.h"

#include "platform/db/file_names.h"

// Columns and tags follow what the programs read and write: the editor's declared field lists,
// the merge fields, the patient filter, the list window's statements and sort choices, the
// default grid layouts, the login and audit tables. Where they leave a choice open:
// - codes that link records are Char: chart numbers 8, provider, carrier and address codes 5,
//   diagnosis codes 10; case and entry numbers are Integer;
// - amounts are Double (the list window shows float fields whose name holds "Amount" as
//   currency, and the patient filter writes numbers bare);
// - the practice program's own tables carry "Date Modified" (the datasets stamp it);
// - each table's "PRIMARY" tag is unique; the other tags are not;
// - zvLIO, zvAUDM and zvpwd start empty: the programs fill them.
namespace tools {

namespace {

using db::FieldDef;
using db::FieldType;
using db::IndexDef;

// Char is the only type given a size; required goes through as passed, and the schemas below set
// it only on chart number and code columns.
FieldDef C(const char* name, int size, bool required = false) {
    return {QString::fromLatin1(name), FieldType::Char, size, required};
}
// Every non-Char column goes through here with size 0 and required false; I, L, D, N and TS only
// fix the type, while Memo and Time columns call it directly.
FieldDef F(const char* name, FieldType type) {
    return {QString::fromLatin1(name), type, 0, false};
}
FieldDef I(const char* name) {
    return F(name, FieldType::Integer);
}
FieldDef L(const char* name) {
    return F(name, FieldType::Logical);
}
FieldDef D(const char* name) {
    return F(name, FieldType::Date);
}
FieldDef N(const char* name) { // amounts: the programs show float fields as currency
    return F(name, FieldType::Double);
}
FieldDef TS(const char* name) {
    return F(name, FieldType::TimeStamp);
}
// The schemas write the column list in upper case, several columns joined by ';' as in "LAST
// NAME;FIRST NAME". The brace list puts descending ahead of unique, so IndexDef receives them in
// that order whatever order the parameters are declared in.
IndexDef X(const char* name, const char* fields, bool unique = false, bool descending = false) {
    return {QString::fromLatin1(name), QString::fromLatin1(fields), descending, unique};
}

// Name, address and contact columns that patients, providers and addresses share.
db::FieldDefs address() {
    // Five columns of 30, 30, 20, 2 and 10 characters; ZVPRA spells the same five out by hand
    // instead of calling this.
    return {C("Street 1", 30), C("Street 2", 30), C("City", 20), C("State", 2), C("Zip Code", 10)};
}

// Providers and referring providers have the same columns; the list window's statement for
// referring providers names every one of them.
db::FieldDefs providerFields() {
    // Code comes first and is required; the PRIMARY tag of both provider tables is declared unique
    // on it.
    db::FieldDefs f{C("Code", 5, true), C("Last Name", 20), C("First Name", 15),
                    C("Middle Initial", 1), C("Credentials", 10)};
    // Appended between the name and the phone columns, so the column order is the order in which
    // the runs are appended.
    f << address();
    f << db::FieldDefs{C("Phone", 13),
                       C("Fax", 13),
                       C("License Number", 20),
                       C("Medicare Pin", 20),
                       C("Medicaid Pin", 20),
                       C("Champus Pin", 20),
                       C("Blue Cross/Shield Pin", 20),
                       C("Commercial Pin", 20),
                       C("HMO Pin", 20),
                       C("PPO Pin", 20),
                       L("Medicare Particp Provider"),
                       C("UPin", 10),
                       C("Extra 1", 10),
                       C("Extra 2", 10),
                       C("Specialty", 30),
                       C("Security Level", 1),
                       C("SB Number", 10),
                       C("SB Report File", 30),
                       C("User Code", 10),
                       TS("Date Created"),
                       C("Email", 60),
                       C("Office", 13),
                       C("Cell", 13),
                       TS("Date Modified"),
                       L("Inactive"),
                       L("Process Eligibility"),
                       C("Middle Name", 25)};
    // Returned by value: each call builds a new list, so ZVPHY and ZVRPH start from separate
    // copies.
    return f;
}

// Nineteen tables, each appended once, in the order practiceTables() later returns them;
// findTableSchema stops at the first name that matches.
QList<TableSchema> buildPracticeTables() {
    QList<TableSchema> t;

    // The PRIMARY tag below is declared unique on this eight-character column.
    db::FieldDefs patient{C("Chart Number", 8, true), C("Last Name", 20), C("First Name", 15),
                          C("Middle Initial", 1), C("Suffix", 3)};
    patient << address();
    // Everything after the address, ending with the two stamps; the amount columns are Double
    // through N.
    patient << db::FieldDefs{C("Phone 1", 13),
                             C("Phone 2", 13),
                             C("Phone 3", 13),
                             C("Email", 60),
                             C("Sex", 6),
                             D("Date of Birth"),
                             C("Social Security Number", 11),
                             C("Patient ID #2", 15),
                             C("Patient Type", 9),
                             C("Patient Indicator", 10),
                             C("Assigned Provider", 5),
                             C("Billing Code", 2),
                             C("Employer", 5),
                             C("Employment Status", 20),
                             C("Marital Status", 10),
                             C("Emergency Contact", 30),
                             C("Emergency Phone", 13),
                             L("Signature on File"),
                             D("Signature Date"),
                             D("Last Payment Date"),
                             N("Last Payment Amount"),
                             N("Patient Reference Balance"),
                             L("Inactive"),
                             TS("Date Created"),
                             TS("Date Modified")};
    // IDXLASTNAME keys on last name and then first name; every other tag here keys on one column.
    t << TableSchema{QStringLiteral("ZVPAT"),
                     patient,
                     {X("PRIMARY", "CHART NUMBER", true), X("IDXLASTNAME", "LAST NAME;FIRST NAME"),
                      X("IDXDATEOFBIRTH", "DATE OF BIRTH"),
                      X("IDXSOCIALSECURITY", "SOCIAL SECURITY NUMBER"),
                      X("IDXPATIENTID2", "PATIENT ID #2"), X("IDXPHONE1", "PHONE 1")}};

    // The list window starts sorted by the twelfth tag (position 11).
    t << TableSchema{QStringLiteral("ZVCAS"),
                     {C("Chart Number", 8, true),
                      I("Case Number"),
                      C("Description", 30),
                      L("Case Closed"),
                      C("Guarantor", 8),
                      C("Assigned Provider", 5),
                      C("Referring Provider", 5),
                      C("Primary Care Provider", 5),
                      C("Referral Source", 5),
                      C("Attorney", 5),
                      C("Employer", 5),
                      C("Facility", 5),
                      C("Insurance Carrier #1", 5),
                      C("Insurance Carrier #2", 5),
                      C("Insurance Carrier #3", 5),
                      C("Insured #1", 8),
                      C("Insured #2", 8),
                      C("Insured #3", 8),
                      C("Insured Relationship #1", 10),
                      C("Insured Relationship #2", 10),
                      C("Insured Relationship #3", 10),
                      C("Policy Number #1", 20),
                      C("Policy Number #2", 20),
                      C("Policy Number #3", 20),
                      C("Group Number #1", 20),
                      C("Group Number #2", 20),
                      C("Group Number #3", 20),
                      C("Diagnosis 1", 10),
                      C("Diagnosis 2", 10),
                      C("Diagnosis 3", 10),
                      C("Diagnosis 4", 10),
                      D("Date of Injury"),
                      D("First Consultation Date"),
                      L("Related To Employment"),
                      C("Related To Accident", 10),
                      N("Annual Deductible"),
                      N("Copayment Amount"),
                      N("Lab Charges"),
                      TS("Date Created"),
                      TS("Date Modified")},
                     {X("PRIMARY", "CHART NUMBER;CASE NUMBER", true),
                      X("IDXCASENUMBER", "CASE NUMBER"), X("IDXDESCRIPTION", "DESCRIPTION"),
                      X("IDXGUARANTOR", "GUARANTOR"), X("IDXASSIGNEDPROVIDER", "ASSIGNED PROVIDER"),
                      X("IDXREFERRINGPROVIDER", "REFERRING PROVIDER"),
                      X("IDXINSURANCE1", "INSURANCE CARRIER #1"),
                      X("IDXINSURANCE2", "INSURANCE CARRIER #2"),
                      X("IDXINSURANCE3", "INSURANCE CARRIER #3"), X("IDXATTORNEY", "ATTORNEY"),
                      X("IDXEMPLOYER", "EMPLOYER"),
                      X("IDXCASENUMBERDESC", "CHART NUMBER;CASE NUMBER", false, true)}};

    // Exactly the columns the list window's insurance statement selects.
    db::FieldDefs insurance{C("Code", 5, true), C("Name", 30)};
    // The address sits right after Code and Name, ahead of the phone and billing columns.
    insurance << address();
    insurance << db::FieldDefs{C("Phone", 13),
                               C("Extension", 4),
                               C("Fax", 13),
                               C("Contact", 30),
                               C("Plan Name", 30),
                               C("Type", 20),
                               C("Procedure Code Set", 1),
                               C("Diagnosis Code Set", 1),
                               L("Signature on File"),
                               L("Delay Secondary Billing"),
                               C("Default Billing Method", 1),
                               C("PrimaryEDIRcvr", 5),
                               C("PrimaryClaimsPayerID", 15),
                               C("EMC Extra 1", 10),
                               C("EMC Extra 2", 10),
                               C("ETS Record Code", 10),
                               C("Default Payment Code", 10),
                               C("Default Write Off Code", 10),
                               C("Default Withhold Code", 10),
                               C("Default Deductible Code", 10),
                               C("Indicator", 10),
                               L("Print PINs on Ins Form"),
                               C("User Code", 10),
                               TS("Date Created"),
                               L("Physician Signature on File"),
                               L("Insured Signature on File"),
                               C("Carrier ID number", 20),
                               C("PrimaryNationalPlanID", 20),
                               TS("Date Modified"),
                               L("Inactive"),
                               I("IOD"),
                               I("EMC Max Transactions"),
                               C("Default Take Back Code", 10),
                               C("Insurance Class", 10),
                               L("Complimentary_Crossover"),
                               I("EVPayerID"),
                               C("PrimaryEligibilityPayerID", 15),
                               C("PayerType", 10),
                               C("Default Billing Method 2", 1),
                               C("Default Billing Method 3", 1),
                               C("SecondaryEDIRcvr", 5),
                               C("SecondaryClaimsPayerID", 15),
                               C("SecondaryEligibilityPayerID", 15),
                               C("SecondaryNationalPlanID", 20),
                               L("SendOrderingProvider"),
                               L("SendPracticeTaxonomy"),
                               F("Note", FieldType::Memo),
                               D("Icd 10 Effective Date")};
    // Unique only on code; the IOD tag is named after the integer column it keys on.
    t << TableSchema{QStringLiteral("ZVINS"),
                     insurance,
                     {X("PRIMARY", "CODE", true), X("IDXNAME", "NAME"), X("IOD", "IOD")}};

    // A copy of the shared provider columns that alone gains signature on file and federal tax ID,
    // so ZVRPH keeps exactly providerFields().
    db::FieldDefs physician = providerFields();
    physician << db::FieldDefs{L("Signature on File"), C("Federal Tax ID", 15)};
    // Both provider tables use this one tag list.
    const db::IndexDefs providerIndexes{X("PRIMARY", "CODE", true),
                                        X("IDXLASTNAME", "LAST NAME;FIRST NAME")};
    t << TableSchema{QStringLiteral("ZVPHY"), physician, providerIndexes};
    // A fresh call, since physician already holds the two extra columns.
    t << TableSchema{QStringLiteral("ZVRPH"), providerFields(), providerIndexes};

    // Attorneys, employers, facilities and referral sources.
    db::FieldDefs addresses{C("Code", 5, true), C("Name", 40), C("Type", 15)};
    // Attorneys, employers, facilities and referral sources share this one table, and PRIMARY is
    // unique on Code alone, so no two of them, of any kind, can share a code.
    addresses << address();
    addresses << db::FieldDefs{C("Phone", 13),     C("Extension", 4),  C("Fax", 13),
                               C("Contact", 30),   C("Email", 60),     C("Identifier", 15),
                               C("Extra 1", 10),   C("Extra 2", 10),   L("Inactive"),
                               TS("Date Created"), TS("Date Modified")};
    // Only two tags: unique on code, plus a non-unique name tag.
    t << TableSchema{
        QStringLiteral("ZVADD"), addresses, {X("PRIMARY", "CODE", true), X("IDXNAME", "NAME")}};

    // Tag names as the diagnosis list window asks for them, by its six sort choices.
    t << TableSchema{QStringLiteral("ZVDIA"),
                     {C("Code 1", 10, true), C("Description", 70), C("Code 2", 10),
                      C("Code 2 Description", 70), C("Code 3", 10), C("Code 3 Description", 70),
                      L("Inactive"), TS("Date Created"), TS("Date Modified")},
                     {X("PRIMARY", "CODE 1", true), X("IDXDESCRIPTION", "DESCRIPTION"),
                      X("IDXICD9", "CODE 2"), X("IDXICD9DESCRIPTION", "CODE 2 DESCRIPTION"),
                      X("IDXICD10", "CODE 3"), X("IDXICD10DESCRIPTION", "CODE 3 DESCRIPTION")}};

    // The thirteen columns the Select Data Field window lists, then the practice program's own.
    t << TableSchema{QStringLiteral("ZVPRA"),
                     {C("Practice Name", 30), C("Street 1", 30), C("Street 2", 30), C("City", 20),
                      C("State", 2), C("Zip Code", 10), C("Phone", 13), C("Extension", 4),
                      C("Fax", 13), C("Practice Type", 15), C("Federal Tax ID", 15),
                      C("Extra 1", 10), C("Extra 2", 10), C("Email", 60), C("Practice ID", 38),
                      TS("Date Modified")},
                     {}};

    // Like ZVPRA, declared with an empty tag list.
    t << TableSchema{QStringLiteral("ZVOPT"),
                     {L("Auto Log Off"), I("Log Off Min"), I("Data Version Number"),
                      L("Use ENTER for next Field"), L("ARRA Audit"), TS("Date Modified")},
                     {}};

    // Custom data: one row per patient and per case, found by the chart or case number.
    t << TableSchema{QStringLiteral("zvcpd"),
                     {C("Chart Number", 8, true), C("Preferred Pharmacy", 30),
                      C("Pharmacy Phone", 13), C("Allergies", 60), C("Preferred Language", 20),
                      C("Referral Note", 60), D("Last Visit"), TS("Date Modified")},
                     {X("PRIMARY", "CHART NUMBER", true)}};
    // Unique on case number alone, unlike ZVCAS, whose unique tag pairs chart and case number, so
    // each case number can have just one row here across all patients.
    t << TableSchema{QStringLiteral("zvccd"),
                     {I("Case Number"), C("Claim Reference", 20), C("Adjuster Name", 30),
                      C("Adjuster Phone", 13), C("Injury Description", 60),
                      D("Return To Work Date"), TS("Date Modified")},
                     {X("PRIMARY", "CASE NUMBER", true)}};

    // ZVTRN has no PRIMARY tag: its unique tag is IDXENTRYNUMBER, and IDXCHARTCASE keys on chart
    // number, case number and Date From together.
    t << TableSchema{QStringLiteral("ZVTRN"),
                     {I("Entry Number"),
                      C("Chart Number", 8, true),
                      I("Case Number"),
                      D("Date From"),
                      D("Date To"),
                      C("Transaction Type", 1),
                      C("Procedure Code", 10),
                      C("Modifier 1", 2),
                      N("Units"),
                      N("Unit Amount"),
                      N("Total Amount"),
                      N("Allowed Amount"),
                      C("Diagnosis Code 1", 10),
                      C("Diagnosis Code 2", 10),
                      C("Diagnosis Code 3", 10),
                      C("Diagnosis Code 4", 10),
                      L("Diagnosis 1"),
                      L("Diagnosis 2"),
                      L("Diagnosis 3"),
                      L("Diagnosis 4"),
                      C("Attending Provider", 5),
                      C("Place of Service", 2),
                      C("Type of Service", 2),
                      C("Description", 40),
                      C("Transaction_Status", 5),
                      F("Documentation", FieldType::Memo),
                      TS("Date Created"),
                      TS("Date Modified")},
                     {X("IDXENTRYNUMBER", "ENTRY NUMBER", true),
                      X("IDXCHARTCASE", "CHART NUMBER;CASE NUMBER;DATE FROM")}};

    // Users: the password is kept as the practice program keeps it (8 characters).
    t << TableSchema{QStringLiteral("zvsec"),
                     {C("Name", 30), C("Code", 10, true), C("Password", 8), C("Access Level", 1),
                      D("Expire Date"), L("Inactive"), C("Question", 75), C("Answer", 25),
                      TS("Date Modified")},
                     {X("PRIMARY", "CODE", true)}};
    // Unique on item number, the table's only tag.
    t << TableSchema{QStringLiteral("zvper"),
                     {I("Item Number"), C("Window", 100), C("Process", 100), L("Level 1"),
                      L("Level 2"), L("Level 3"), L("Level 4"), L("Level 5"), TS("Date Modified")},
                     {X("PRIMARY", "ITEM NUMBER", true)}};

    // No tags; here, as in zvPSW, Date Modified is a Date rather than a TimeStamp.
    t << TableSchema{QStringLiteral("zvLPM"),
                     {I("Renewal Interval"), I("Reuse Period"), I("Min Characters"),
                      I("Max Characters"), L("Alphanumeric"), I("Max Attempts"),
                      I("Disable Period"), D("Date Modified")},
                     {}};
    // The tag shares its name with the User column and is not unique, so one user can hold several
    // password rows.
    t << TableSchema{
        QStringLiteral("zvPSW"),
        {C("User", 10), C("Password", 75), D("Date Used"), D("Date Modified"), L("Active")},
        {X("User", "USER")}};
    // Also a non-unique tag on User; this is the only Time column in the schema, made by calling F
    // directly.
    t << TableSchema{QStringLiteral("zvLIO"),
                     {C("User", 10), C("In Out", 4), D("Date"), L("Successful"),
                      F("Time", FieldType::Time), C("Note", 50), C("Update User", 10),
                      C("MachineName", 50)},
                     {X("User", "USER")}};
    // The only tag keys on Chart Number, which here is not marked required.
    t << TableSchema{QStringLiteral("zvAUDM"),
                     {C("Table", 10), C("User", 10), C("Action", 10), I("JqxApplication"),
                      TS("Date Modified"), C("Chart Number", 8), C("Details", 100)},
                     {X("IDXCHARTNUMBER", "CHART NUMBER")}};
    // Dictionary accounts, enciphered two letters per byte, so a name of 14 characters
    // (user code and suffix) takes 28 and a random password of up to 19 takes 38.
    t << TableSchema{
        QStringLiteral("zvpwd"),
        {C("User name", 60), C("Password", 60), TS("Date Created"), TS("Date Modified")},
        {X("PRIMARY", "USER NAME")}};
    // practiceTables() calls this once and keeps the result.
    return t;
}

} // namespace

// The name is lowered before db::tableFileName turns it into a file name, so "ZVPAT" and "zvpat"
// give the same file.
QString TableSchema::fileName() const {
    return db::tableFileName(name.toLower());
}

// Returns a pointer into this schema's own fields list, so it lives as long as the schema; for the
// statics from practiceTables() and practiceListTable() that is until the program ends. The
// compare ignores case, so "chart number" finds "Chart Number", and an unknown name gives nullptr.
const db::FieldDef* TableSchema::field(const QString& fieldName) const {
    for (const db::FieldDef& f : fields)
        if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// Built on the first call; C++ runs the initialisation of a function-local static once, even when
// several threads make that first call together.
const QList<TableSchema>& practiceTables() {
    static const QList<TableSchema> tables = buildPracticeTables();
    return tables;
}

const TableSchema& practiceListTable() {
    // The root folder's practice list, kept apart from practiceTables() because it lives in the
    // root folder rather than in each practice folder; it declares no tags.
    static const TableSchema list{
        QStringLiteral("ZVDBLIST"),
        {C("DataSet Name", 35), C("Data Path", 128), C("GL_Practice_ID", 38), C("UserApiKey", 32)},
        {}};
    return list;
}

// Accepts a bare table name or a file name ending in .adt in any case; for example "ZVPAT.ADT"
// becomes "ZVPAT" and finds the patient table.
const TableSchema* findTableSchema(const QString& name) {
    QString bare = name;
    // Only a trailing ".adt" is cut; a name with any other extension stays whole and so matches no
    // table.
    if (bare.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
        bare.chop(4);
    // The practice list is tried before the practice tables.
    if (bare.compare(practiceListTable().name, Qt::CaseInsensitive) == 0)
        return &practiceListTable();
    for (const TableSchema& t : practiceTables())
        if (t.name.compare(bare, Qt::CaseInsensitive) == 0)
            return &t;
    // Neither the practice list nor any practice table matched.
    return nullptr;
}

} // namespace tools
