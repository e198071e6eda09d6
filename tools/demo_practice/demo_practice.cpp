/*
 * Builds the synthetic demo: a root data folder with the practice list and two practices, each
 * given tables, a data dictionary and letter templates, plus sample documents beside the program,
 * optionally with the tables on a PostgreSQL server. DemoPractice::run builds in a staging folder
 * through buildRoot, renames it into place and then remembers it in the registry. PracticeBuilder
 * fills one practice in a set order, with later tables picking codes collected by earlier ones.
 * Random data comes from DemoRandom streams seeded from the options and dated against the constant
 * today(), so one seed and patient count give the same data on every run.
 */
#include "tools/demo_practice/demo_practice.h"

#include "library/data/server_root.h"
#include "platform/db/connection.h"
#include "platform/db/dictionary.h"
#include "platform/db/file_names.h"
#include "platform/db/pg_db.h"
#include "platform/db/pg_dictionary.h"
#include "platform/db/values.h"
#include "platform/system/group_files.h"
#include "platform/system/ini_file.h"
#include "platform/system/paths.h"
#include "platform/system/registry.h"
#include "tools/demo_practice/demo_lists.h"
#include "tools/demo_practice/demo_random.h"
#include "tools/demo_practice/practice_schema.h"
#include "tools/demo_practice/skd_writer.h"
#include "tools/demo_practice/table_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <stdexcept>

namespace tools {

namespace {

namespace L = demo_lists;

// The registry key and values under which the programs remember the root data folder and the
// current practice; rememberDemo writes them only when the root value is empty.
const QString kRegistryKey = QStringLiteral("Software\\Clinova");
const QString kRootValue = QStringLiteral("Root Data Path");
const QString kPracticeValue = QStringLiteral("Current Practice");
// The connection file's name. Its presence in a root folder marks a server-based demo, and
// exists() treats it like the practice list.
const QString kConnectionFile = QStringLiteral("SkwServer.cfg");

// Accounts of the practice dictionary that the programs log in with before any user has: the
// administrator's fallback password and the security connection's account. They must equal the
// values the connection module uses.
const QString kAdminFallbackPassword = QStringLiteral("ruzh");
const QString kSecurityUser = QStringLiteral("Secure");
const QString kSecurityPassword = QStringLiteral("pinwheel");

// The category folders of a practice's documents.
const QStringList kCategoryFolders{QStringLiteral("Letter"), QStringLiteral("Document"),
                                   QStringLiteral("Narrativ"), QStringLiteral("Notes"),
                                   QStringLiteral("Template")};

// Latin-1 conversion for literal table and field names; every literal passed here is plain ASCII.
QString text(const char* s) {
    return QString::fromLatin1(s);
}

// Dates in document properties use the database values module's formatting.
QString formatDate(const QDate& d) {
    return db::values::formatDate(d);
}

// Keeps timestamps within working hours: the minute is reduced modulo 600 and added to 08:00 UTC.
// So 0 gives 08:00, and entry 1234 gives 1234 % 600 = 34, that is 08:34; the latest time is 17:59.
// Passing a row or entry number spreads the rows of one day over the hours.
QDateTime stamp(const QDate& d, int minuteOfDay) {
    return QDateTime(d, QTime(8, 0).addSecs(60 * (minuteOfDay % 600)), Qt::UTC);
}

// Amounts are drawn as whole cents and divided here, so 12345 becomes 123.45 and a drawn amount
// never has more than two decimals.
double cents(int value) {
    return value / 100.0;
}

// Takes the first count letters of name, uppercased, skips anything that is not a letter, and pads
// with X. (O'Brien, 3) gives OBR and (Ng, 3) gives NGX, so the result always has count characters.
QString upperLetters(const QString& name, int count) {
    QString s;
    for (const QChar c : name)
        if (c.isLetter() && s.size() < count)
            s += c.toUpper();
    while (s.size() < count)
        s += QLatin1Char('X');
    return s;
}

// Every draw is a statement of its own: the order in which a call's arguments or an operator's
// operands are evaluated is not fixed, and the data must not depend on the compiler.
QString guid(DemoRandom& rnd) {
    // Draws digit groups of 8, 4, 4, 4 and 12 in that order, each as its own statement, and joins
    // them in braces, so the GUID-shaped text holds only decimal digits.
    QStringList parts;
    for (const int size : {8, 4, 4, 4, 12})
        parts << rnd.digits(size);
    return QLatin1Char('{') + parts.join(QLatin1Char('-')) + QLatin1Char('}');
}

// A document of the demo, saved under its title.
struct DemoDocument {
    // Title and subject are plain ASCII literals converted with text(); the title also names the
    // file.
    const char* title;
    const char* subject;
    // The document's paragraphs, one per entry; an empty entry is an empty paragraph.
    QStringList body;
};

// The title as the editor's Save As would take it for a new file: every character other than a
// letter, a digit or "_" becomes "_".
QString documentFileName(const QString& title) {
    // For example, Balance Reminder becomes Balance_Reminder.skd. A non-ASCII letter such as an
    // accented e also becomes _ because of the code-point check.
    QString name = title;
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_')
            c = u'_';
    return name + QStringLiteral(".skd");
}

// Writes each document under its derived file name and dates it with today() rather than the
// clock. With keepExisting, an existing file is left untouched, so a user's edits to a sample
// survive; otherwise the file is overwritten. Two titles that map to the same file name leave only
// the later document.
void saveDocuments(const QString& folder, const QString& author,
                   const QList<DemoDocument>& documents, bool keepExisting) {
    for (const DemoDocument& d : documents) {
        const QString path = QDir(folder).filePath(documentFileName(text(d.title)));
        if (keepExisting && QFileInfo::exists(path))
            continue;
        SkdWriter doc;
        doc.title = text(d.title);
        doc.subject = text(d.subject);
        doc.author = author;
        doc.date = formatDate(DemoPractice::today());
        doc.paragraphs = d.body;
        doc.save(path);
    }
}

// One practice's data, made from its own seed.
class PracticeBuilder {
public:
    // Stores the folder, name and patient count and seeds its own random stream; nothing is
    // written until build().
    PracticeBuilder(const QString& folder, const QString& name, int patients, std::uint64_t seed)
        : folder_(folder), name_(name), patients_(patients), rnd_(seed) {}

    // Creates the document category folders, then writes the tables over one connection. The order
    // matters: providers, addresses, carriers and diagnoses fill the code lists that writePatients
    // picks from. connection_ points at the local connection only while the table writers need it.
    // It is disconnected and cleared before writeDictionary, which opens its own connection, and
    // writeTemplates writes plain files.
    void build() {
        for (const QString& category : kCategoryFolders)
            sys::makeGroupFolders(QDir(folder_).filePath(QStringLiteral("SkwData/") + category));
        db::Connection connection;
        connection.setPath(folder_);
        connection_ = &connection;
        writePractice();
        writeOptions();
        writeProviders();
        writeAddresses();
        writeInsurance();
        writeDiagnoses();
        writePatients();
        writeSecurity();
        connection.disconnect();
        connection_ = nullptr;
        writeDictionary();
        writeTemplates();
    }

private:
    // Looks up the schema by table name and throws logic_error for an unknown one, so a misspelt
    // name stops the build at once. The writer uses *connection_, so it can only be made inside
    // build() while that connection exists; each caller commits it after adding its rows.
    std::unique_ptr<TableWriter> table(const char* name) {
        const TableSchema* schema = findTableSchema(text(name));
        if (!schema)
            throw std::logic_error(std::string("No table ") + name);
        return std::make_unique<TableWriter>(*connection_, *schema);
    }

    QString phone(const L::Place& place) {
        // Fictional numbers made of the place's area code, 555-01 and two drawn digits, for
        // example (217)555-0142.
        return QStringLiteral("(%1)555-01%2").arg(place.areaCode, rnd_.digits(2));
    }

    // Chooses a place by index through below(size).
    const L::Place& place() { return L::places().at(rnd_.below(int(L::places().size()))); }

    // Fills the address fields shared by the practice, providers, address book entries, carriers
    // and patients, so these field names must exist in each of those schemas. Street 2 is set only
    // when chance(10) comes up, as an apartment such as Apt 12C whose letter is A plus below(6).
    // The zip is the place's prefix plus two digits, so 627 and 04 give 62704.
    void addAddress(QVariantMap& row, const L::Place& p) {
        const int number = rnd_.between(10, 9899);
        const QString street = rnd_.pick(L::streetNames());
        const QString kind = rnd_.pick(L::streetKinds());
        row[text("Street 1")] = QStringLiteral("%1 %2 %3").arg(number).arg(street, kind);
        if (rnd_.chance(10)) {
            const int flat = rnd_.between(1, 30);
            const QChar letter(u'A' + rnd_.below(6));
            row[text("Street 2")] = QStringLiteral("Apt %1%2").arg(flat).arg(letter);
        }
        row[text("City")] = p.city;
        row[text("State")] = p.state;
        row[text("Zip Code")] = p.zipPrefix + rnd_.digits(2);
    }

    // A creation stamp at 08:00 on a day drawn between 30 and 3650 days before today(), that is,
    // roughly a month to ten years earlier.
    QDateTime created() { return stamp(DemoPractice::today().addDays(-rnd_.between(30, 3650)), 0); }

    // Writes the single practice row, located at the first place of the list so that the security
    // answer written in writeSecurity names the practice's town. The phone, the fax and the
    // address all use that place.
    void writePractice() {
        auto t = table("ZVPRA");
        const L::Place& p = L::places().first();
        QVariantMap row{{text("Practice Name"), name_},
                        {text("Phone"), phone(p)},
                        {text("Fax"), phone(p)},
                        {text("Practice Type"), text("Group")},
                        {text("Federal Tax ID"), QStringLiteral("00-%1").arg(rnd_.digits(7))},
                        {text("Email"), QStringLiteral("office@example.org")},
                        {text("Practice ID"), guid(rnd_)},
                        {text("Date Modified"), stamp(DemoPractice::today(), 0)}};
        addAddress(row, p);
        t->add(row);
        t->commit();
    }

    void writeOptions() {
        auto t = table("ZVOPT");
        // The print audit is on so that printing shows it; the automatic log-off is off so that
        // a demo left alone is not locked.
        t->add({{text("Auto Log Off"), false},
                {text("Log Off Min"), 15},
                {text("Data Version Number"), 27},
                {text("Use ENTER for next Field"), false},
                {text("ARRA Audit"), true},
                {text("Date Modified"), stamp(DemoPractice::today(), 0)}});
        t->commit();
    }

    // The caller decides the sex, so the name and any Sex field written with it agree.
    QString personName(bool male) {
        return rnd_.pick(male ? L::maleFirstNames() : L::femaleFirstNames());
    }

    // A contact's name, with a sex drawn by chance(50) only to choose the given name; it is used
    // for contacts, emergency contacts and adjusters, which have no sex field.
    QString fullName() {
        const QString first = personName(rnd_.chance(50));
        const QString last = rnd_.pick(L::lastNames());
        return first + QLatin1Char(' ') + last;
    }

    // Writes count provider rows coded prefix plus a two-digit number, P01 to P06 or R01 to R12,
    // and appends each code to codes for later picks. Both provider tables share this row layout;
    // a field found in only one schema is checked below.
    void writeProviderTable(const char* tableName, const char* prefix, int count,
                            QStringList* codes) {
        auto t = table(tableName);
        for (int i = 1; i <= count; ++i) {
            const L::Place& p = place();
            const bool male = rnd_.chance(50);
            const QString first = personName(male);
            const QString last = rnd_.pick(L::lastNames());
            const QString code =
                QStringLiteral("%1%2").arg(text(prefix)).arg(i, 2, 10, QChar(u'0'));
            *codes << code;
            QVariantMap row{
                {text("Code"), code},
                {text("Last Name"), last},
                {text("First Name"), first},
                {text("Middle Initial"), QString(QChar(u'A' + rnd_.below(26)))},
                {text("Credentials"), rnd_.pick({text("MD"), text("DO"), text("NP"), text("PA")})},
                {text("Phone"), phone(p)},
                {text("Fax"), phone(p)},
                {text("License Number"), QStringLiteral("LIC") + rnd_.digits(7)},
                {text("Medicare Pin"), rnd_.digits(10)},
                {text("Medicaid Pin"), rnd_.digits(9)},
                {text("Medicare Particp Provider"), rnd_.chance(80)},
                {text("UPin"), QStringLiteral("U") + rnd_.digits(5)},
                {text("Specialty"), rnd_.pick(L::specialties())},
                {text("Email"),
                 QStringLiteral("%1.%2@example.org").arg(first.toLower(), last.toLower())},
                {text("Office"), phone(p)},
                {text("Date Created"), created()},
                {text("Date Modified"), stamp(DemoPractice::today(), i)},
                {text("Inactive"), false}};
            // Only a schema that has Signature on File gets that field and a tax ID. The tax ID's
            // draw therefore happens only for that table, and whether the field exists changes the
            // random sequence that follows.
            if (findTableSchema(text(tableName))->field(text("Signature on File"))) {
                row[text("Signature on File")] = true;
                row[text("Federal Tax ID")] = QStringLiteral("00-%1").arg(rnd_.digits(7));
            }
            addAddress(row, p);
            t->add(row);
        }
        t->commit();
    }

    // Attending providers come first, then referring ones; this order sets the random sequence.
    // The two code lists feed the patients' assigned providers and the cases' referring and
    // primary care providers.
    void writeProviders() {
        writeProviderTable("ZVPHY", "P", 6, &providers_);
        writeProviderTable("ZVRPH", "R", 12, &referring_);
    }

    // Adds one address book row per name, coded with prefix and the name's 1-based position, so
    // the third law firm is A03, and records the codes for writePatients. The caller owns and
    // commits the writer, so several kinds can share one ZVADD writer.
    void writeAddressKind(TableWriter& t, const QString& type, const char* prefix,
                          const QStringList& names, QStringList* codes) {
        for (int i = 0; i < names.size(); ++i) {
            const L::Place& p = place();
            const QString code =
                QStringLiteral("%1%2").arg(text(prefix)).arg(i + 1, 2, 10, QChar(u'0'));
            *codes << code;
            QVariantMap row{{text("Code"), code},
                            {text("Name"), names[i]},
                            {text("Type"), type},
                            {text("Phone"), phone(p)},
                            {text("Contact"), fullName()},
                            {text("Inactive"), false},
                            {text("Date Created"), created()},
                            {text("Date Modified"), stamp(DemoPractice::today(), i)}};
            addAddress(row, p);
            t.add(row);
        }
    }

    // Attorneys, employers, facilities and referral sources all go into the one address table,
    // told apart by Type and code prefix; a single commit follows all four kinds.
    void writeAddresses() {
        auto t = table("ZVADD");
        writeAddressKind(*t, text("Attorney"), "A", L::lawFirmNames(), &attorneys_);
        writeAddressKind(*t, text("Employer"), "E", L::companyNames(), &employers_);
        writeAddressKind(*t, text("Facility"), "F", L::facilityNames(), &facilities_);
        QStringList sources;
        for (const char* s : {"Newspaper", "Web search", "Friend or family", "Health fair",
                              "Insurance directory", "Community radio"})
            sources << text(s);
        writeAddressKind(*t, text("Referral Source"), "S", sources, &sources_);
        t->commit();
    }

    void writeInsurance() {
        auto t = table("ZVINS");
        const QStringList types{text("Medicare"),   text("Medicaid"),   text("Commercial"),
                                text("Commercial"), text("Commercial"), text("Commercial"),
                                text("HMO"),        text("PPO"),        text("Workers Comp"),
                                text("Commercial"), text("HMO"),        text("Commercial")};
        for (int i = 0; i < L::carrierNames().size(); ++i) {
            const L::Place& p = place();
            const QString code = QStringLiteral("I%1").arg(i + 1, 2, 10, QChar(u'0'));
            carriers_ << code;
            QVariantMap row{
                {text("Code"), code},
                {text("Name"), L::carrierNames()[i]},
                {text("Phone"), phone(p)},
                {text("Extension"), rnd_.chance(30) ? rnd_.digits(3) : QString()},
                {text("Fax"), phone(p)},
                {text("Contact"), text("Provider Services")},
                {text("Plan Name"), L::carrierNames()[i].section(QLatin1Char(' '), 0, 1)},
                {text("Type"), types.value(i)},
                {text("Procedure Code Set"), text("1")},
                {text("Diagnosis Code Set"), text("3")},
                {text("Signature on File"), true},
                {text("Default Billing Method"), text("E")},
                {text("PrimaryClaimsPayerID"), rnd_.digits(5)},
                {text("Physician Signature on File"), true},
                {text("Insured Signature on File"), true},
                {text("Carrier ID number"), rnd_.digits(9)},
                {text("Date Created"), created()},
                {text("Date Modified"), stamp(DemoPractice::today(), i)},
                {text("Inactive"), false},
                {text("IOD"), i + 1},
                {text("Insurance Class"), types.value(i).left(10)},
                {text("Icd 10 Effective Date"), QDate(2015, 10, 1)}};
            addAddress(row, p);
            t->add(row);
        }
        t->commit();
    }

    // Writes one row per listed diagnosis and collects the practice codes into diagnoses_, which
    // cases pick from. A description copy stays blank where its code is missing, as for MISC.
    void writeDiagnoses() {
        auto t = table("ZVDIA");
        for (const L::Diagnosis& d : L::diagnoses()) {
            diagnoses_ << d.code;
            t->add({{text("Code 1"), d.code},
                    {text("Description"), d.description},
                    {text("Code 2"), d.icd9},
                    {text("Code 2 Description"), d.icd9.isEmpty() ? QString() : d.description},
                    {text("Code 3"), d.icd10},
                    {text("Code 3 Description"), d.icd10.isEmpty() ? QString() : d.description},
                    {text("Inactive"), false},
                    {text("Date Created"), stamp(DemoPractice::today().addYears(-5), 0)},
                    {text("Date Modified"), stamp(DemoPractice::today(), 0)}});
        }
        t->commit();
    }

    // Builds a chart number from three surname letters, two given-name letters and a counter kept
    // per base. The first Adam Lee gets LEEAD000 and the next LEEAD001. After a thousand charts
    // share a base, it falls back to Z and the seven-digit count of charts issued so far, for
    // example Z0001500.
    QString chartNumber(const QString& last, const QString& first) {
        const QString base = upperLetters(last, 3) + upperLetters(first, 2);
        const int n = charts_[base]++;
        if (n < 1000)
            return base + QStringLiteral("%1").arg(n, 3, 10, QChar(u'0'));
        return QStringLiteral("Z%1").arg(int(chartList_.size()), 7, 10, QChar(u'0'));
    }

    // Writes patients together with their custom data, cases, case custom data and transactions,
    // keeping five writers open. Case and entry numbers run across the whole practice, starting at
    // 1. adults collects only the adult charts already written, so a child's guarantor can only be
    // an earlier patient.
    void writePatients() {
        auto patients = table("ZVPAT");
        auto custom = table("zvcpd");
        auto cases = table("ZVCAS");
        auto caseCustom = table("zvccd");
        auto transactions = table("ZVTRN");
        const QDate today = DemoPractice::today();
        int caseNumber = 0;
        int entryNumber = 0;
        QStringList adults;
        for (int i = 0; i < patients_; ++i) {
            const bool male = rnd_.chance(48);
            const QString first = personName(male);
            const QString last = rnd_.pick(L::lastNames());
            const QString chart = chartNumber(last, first);
            chartList_ << chart;
            const L::Place& p = place();
            // Birth dates run from the start of 1935 to one year before today(); adult means the
            // patient turned 18 on or before today().
            const QDate birth = rnd_.dateBetween(QDate(1935, 1, 1), today.addYears(-1));
            const bool adult = birth.addYears(18) <= today;
            const QString provider = rnd_.pick(providers_);
            const QDateTime since = created();
            // The elements of a braced list are evaluated left to right, so the row's fields are
            // drawn in written order. A conditional field draws its value only when its chance
            // succeeds; the Suffix chance, for example, is drawn only for adult males. Adding or
            // moving a field shifts every later value.
            QVariantMap row{
                {text("Chart Number"), chart},
                {text("Last Name"), last},
                {text("First Name"), first},
                {text("Middle Initial"),
                 rnd_.chance(70) ? QString(QChar(u'A' + rnd_.below(26))) : QString()},
                {text("Suffix"), adult && male && rnd_.chance(4)
                                     ? rnd_.pick({text("Jr"), text("Sr"), text("III")})
                                     : QString()},
                {text("Phone 1"), phone(p)},
                {text("Phone 2"), rnd_.chance(40) ? phone(p) : QString()},
                {text("Phone 3"), rnd_.chance(10) ? phone(p) : QString()},
                {text("Email"), rnd_.chance(50)
                                    ? QStringLiteral("%1.%2%3@example.com")
                                          .arg(first.toLower(), upperLetters(last, 3).toLower())
                                          .arg(i)
                                    : QString()},
                {text("Sex"), male ? text("Male") : text("Female")},
                {text("Date of Birth"), birth},
                // Area 9xx with group 00 is issued neither as a social security number nor as
                // a taxpayer number.
                {text("Social Security Number"), QStringLiteral("9%1-00-").arg(rnd_.digits(2))},
                {text("Patient ID #2"), QStringLiteral("MRN%1").arg(100000 + i)},
                {text("Patient Type"), text("Patient")},
                {text("Patient Indicator"), rnd_.chance(10)
                                                ? rnd_.pick({text("VIP"), text("Hearing"),
                                                             text("Interpret"), text("Transfer")})
                                                : QString()},
                {text("Assigned Provider"), provider},
                {text("Billing Code"), rnd_.pick({text("A"), text("B"), text("C")})},
                {text("Employer"), adult && rnd_.chance(45) ? rnd_.pick(employers_) : QString()},
                {text("Employment Status"),
                 adult ? rnd_.pick({text("Employed"), text("Retired"), text("Unemployed"),
                                    text("Self-employed")})
                       : text("Student")},
                {text("Marital Status"), adult ? rnd_.pick({text("Single"), text("Married"),
                                                            text("Divorced"), text("Widowed")})
                                               : text("Single")},
                {text("Emergency Contact"), fullName()},
                {text("Emergency Phone"), phone(p)},
                {text("Inactive"), rnd_.chance(3)},
                {text("Date Created"), since},
                {text("Date Modified"), stamp(since.date().addDays(rnd_.between(0, 30)), i)}};
            // The last four digits are appended only now, after every draw of the row initializer,
            // so they come later in the random sequence; the result has the form 9NN-00-NNNN.
            row[text("Social Security Number")] =
                row.value(text("Social Security Number")).toString() + rnd_.digits(4);
            addAddress(row, p);
            // The signature date, when present, is the day the patient record was created.
            if (rnd_.chance(85)) {
                row[text("Signature on File")] = true;
                row[text("Signature Date")] = since.date();
            } else {
                row[text("Signature on File")] = false;
            }
            // The last payment, when present, is cents(1000) to cents(50000), that is, 10.00 to
            // 500.00.
            if (rnd_.chance(60)) {
                row[text("Last Payment Date")] = rnd_.dateBetween(today.addYears(-2), today);
                row[text("Last Payment Amount")] = cents(rnd_.between(1000, 50000));
            }
            row[text("Patient Reference Balance")] =
                rnd_.chance(30) ? cents(rnd_.between(500, 120000)) : 0.0;
            patients->add(row);
            if (adult)
                adults << chart;

            // Custom data is optional for each patient. Its Date Modified copies the patient
            // row's, so both records carry the same edit time.
            if (rnd_.chance(80))
                custom->add({{text("Chart Number"), chart},
                             {text("Preferred Pharmacy"), rnd_.pick(L::pharmacies())},
                             {text("Pharmacy Phone"), phone(p)},
                             {text("Allergies"), rnd_.pick(L::allergies())},
                             {text("Preferred Language"),
                              rnd_.chance(85) ? text("English")
                                              : rnd_.pick({text("Spanish"), text("Vietnamese"),
                                                           text("Polish"), text("Arabic")})},
                             {text("Referral Note"),
                              rnd_.chance(20) ? text("Prefers morning appointments") : QString()},
                             {text("Last Visit"), rnd_.dateBetween(today.addYears(-1), today)},
                             {text("Date Modified"), row.value(text("Date Modified"))}});

            // Some patients have no case at all; most have one, a few up to three.
            const int roll = rnd_.below(100);
            // With a roll below 100 and thresholds 8, 63 and 88, a patient has no case 8 times in
            // a hundred, one case 55 times, two 25 times and three 12 times.
            const int caseCount = roll < 8 ? 0 : roll < 63 ? 1 : roll < 88 ? 2 : 3;
            for (int c = 0; c < caseCount; ++c) {
                ++caseNumber;
                const QString description = rnd_.pick(L::caseDescriptions());
                // A description such as Work injury - wrist is both an injury and work-related.
                const bool injury = description.contains(QLatin1String("injury")) ||
                                    description.contains(QLatin1String("accident"));
                const bool work = description.startsWith(QLatin1String("Work"));
                // Adults guarantee their own cases. A child takes a random earlier adult patient,
                // or no one when no adult has been written yet or chance(5) comes up, so the first
                // patients may have blank guarantors.
                const QString guarantor =
                    adult ? chart
                          : (adults.isEmpty() || rnd_.chance(5) ? QString() : rnd_.pick(adults));
                // Cases open between the patient's creation date and today(); the visit and
                // payment dates are drawn from the opening day on.
                const QDate opened = rnd_.dateBetween(since.date(), today);
                QVariantMap cs{
                    {text("Chart Number"), chart},
                    {text("Case Number"), caseNumber},
                    {text("Description"), description},
                    {text("Case Closed"), rnd_.chance(20)},
                    {text("Guarantor"), guarantor},
                    {text("Assigned Provider"), provider},
                    {text("Referring Provider"),
                     rnd_.chance(40) ? rnd_.pick(referring_) : QString()},
                    {text("Primary Care Provider"),
                     rnd_.chance(30) ? rnd_.pick(referring_) : QString()},
                    {text("Referral Source"), rnd_.chance(30) ? rnd_.pick(sources_) : QString()},
                    {text("Attorney"),
                     injury && rnd_.chance(50) ? rnd_.pick(attorneys_) : QString()},
                    {text("Employer"), work ? rnd_.pick(employers_) : row.value(text("Employer"))},
                    {text("Facility"), rnd_.chance(30) ? rnd_.pick(facilities_) : QString()},
                    {text("Date of Injury"),
                     injury ? QVariant(opened.addDays(-rnd_.between(0, 10))) : QVariant()},
                    {text("First Consultation Date"), opened},
                    {text("Related To Employment"), work},
                    {text("Related To Accident"),
                     description.contains(QLatin1String("Motor")) ? text("Auto") : QString()},
                    {text("Annual Deductible"),
                     double(rnd_.pick({text("0"), text("250"), text("500"), text("1000"),
                                       text("2500")})
                                .toInt())},
                    {text("Copayment Amount"),
                     double(rnd_.pick({text("0"), text("10"), text("20"), text("25"), text("40")})
                                .toInt())},
                    {text("Lab Charges"), rnd_.chance(25) ? cents(rnd_.between(1500, 30000)) : 0.0},
                    {text("Date Created"), stamp(opened, caseNumber)},
                    {text("Date Modified"), stamp(opened, caseNumber)}};
                // A work case takes one carrier. Any other case takes none with chance(8), two
                // with chance(30), or else one. chance(5) then adds one more, and the loop below
                // stops at three slots.
                int carrierCount = work ? 1 : rnd_.chance(8) ? 0 : rnd_.chance(30) ? 2 : 1;
                if (rnd_.chance(5))
                    ++carrierCount;
                QStringList used;
                // A carrier already used skips its slot and leaves that number empty, so a case
                // can end with #1 and #3 but no #2. A work case always draws carriers_.at(8), so
                // any second slot repeats it and stays empty.
                for (int k = 1; k <= carrierCount && k <= 3; ++k) {
                    QString carrier = work ? carriers_.at(8) : rnd_.pick(carriers_);
                    if (used.contains(carrier))
                        continue;
                    used << carrier;
                    const QString n = QString::number(k);
                    cs[QStringLiteral("Insurance Carrier #") + n] = carrier;
                    // The insured is the guarantor, or the patient itself when no guarantor was
                    // chosen. Child is written whenever another patient guarantees, and only
                    // children get another patient as guarantor.
                    cs[QStringLiteral("Insured #") + n] = guarantor.isEmpty() ? chart : guarantor;
                    cs[QStringLiteral("Insured Relationship #") + n] =
                        guarantor == chart || guarantor.isEmpty() ? text("Self") : text("Child");
                    cs[QStringLiteral("Policy Number #") + n] =
                        upperLetters(last, 3) + rnd_.digits(9);
                    cs[QStringLiteral("Group Number #") + n] = QStringLiteral("G") + rnd_.digits(6);
                }
                QStringList codes;
                // One diagnosis, plus independent chances of 50, 20 and 5 for more, gives one to
                // four. The loop below redraws until it has that many distinct codes.
                int diagnosisCount = 1;
                for (const int percent : {50, 20, 5})
                    if (rnd_.chance(percent))
                        ++diagnosisCount;
                while (codes.size() < diagnosisCount) {
                    const QString code = rnd_.pick(diagnoses_);
                    if (!codes.contains(code))
                        codes << code;
                }
                for (int k = 0; k < codes.size(); ++k)
                    cs[QStringLiteral("Diagnosis %1").arg(k + 1)] = codes[k];
                cases->add(cs);

                if (rnd_.chance(60))
                    caseCustom->add(
                        {{text("Case Number"), caseNumber},
                         {text("Claim Reference"), QStringLiteral("CLM-") + rnd_.digits(8)},
                         {text("Adjuster Name"), injury ? fullName() : QString()},
                         {text("Adjuster Phone"), injury ? phone(p) : QString()},
                         {text("Injury Description"), injury ? description : QString()},
                         {text("Return To Work Date"),
                          work ? QVariant(opened.addDays(rnd_.between(7, 60))) : QVariant()},
                         {text("Date Modified"), stamp(opened, caseNumber)}});

                // Each case gets exactly one charge; the allowed amount is 80 percent of the
                // price, so 140.00 is allowed 112.00.
                const L::Procedure& proc =
                    L::procedures().at(rnd_.below(int(L::procedures().size())));
                const QDate visit = rnd_.dateBetween(opened, today);
                ++entryNumber;
                QVariantMap charge{{text("Entry Number"), entryNumber},
                                   {text("Chart Number"), chart},
                                   {text("Case Number"), caseNumber},
                                   {text("Date From"), visit},
                                   {text("Date To"), visit},
                                   {text("Transaction Type"), text("A")},
                                   {text("Procedure Code"), proc.code},
                                   {text("Units"), 1.0},
                                   {text("Unit Amount"), proc.amount},
                                   {text("Total Amount"), proc.amount},
                                   {text("Allowed Amount"), proc.amount * 0.8},
                                   {text("Attending Provider"), provider},
                                   {text("Place of Service"), text("11")},
                                   {text("Type of Service"), text("1")},
                                   {text("Description"), proc.description},
                                   {text("Transaction_Status"), text("Open")},
                                   {text("Date Created"), stamp(visit, entryNumber)},
                                   {text("Date Modified"), stamp(visit, entryNumber)}};
                // The charge carries each diagnosis code of the case and sets the matching
                // Diagnosis N flag to true.
                for (int k = 0; k < codes.size(); ++k) {
                    charge[QStringLiteral("Diagnosis Code %1").arg(k + 1)] = codes[k];
                    charge[QStringLiteral("Diagnosis %1").arg(k + 1)] = true;
                }
                transactions->add(charge);
                // With chance(40), an insurance payment follows 21 days after the visit as a
                // negative amount equal to the allowed amount, so a 95.00 charge leaves 19.00
                // open. It takes the next entry number, so entry numbers stay unique and in write
                // order.
                if (rnd_.chance(40)) {
                    ++entryNumber;
                    const double paid = proc.amount * 0.8;
                    transactions->add(
                        {{text("Entry Number"), entryNumber},
                         {text("Chart Number"), chart},
                         {text("Case Number"), caseNumber},
                         {text("Date From"), visit.addDays(21)},
                         {text("Date To"), visit.addDays(21)},
                         {text("Transaction Type"), text("I")},
                         {text("Procedure Code"), text("INSPAY")},
                         {text("Units"), 1.0},
                         {text("Unit Amount"), -paid},
                         {text("Total Amount"), -paid},
                         {text("Attending Provider"), provider},
                         {text("Description"), text("Insurance payment")},
                         {text("Transaction_Status"), text("Paid")},
                         {text("Date Created"), stamp(visit.addDays(21), entryNumber)},
                         {text("Date Modified"), stamp(visit.addDays(21), entryNumber)}});
                }
            }
        }
        // All five writers commit only after the loop over patients.
        patients->commit();
        custom->commit();
        cases->commit();
        caseCustom->commit();
        transactions->commit();
    }

    // Writes the users, the permission grid, the password policy and the password history, then
    // creates the tables the programs fill later. Each block keeps its writer in its own scope, so
    // that writer is destroyed once its table is committed.
    void writeSecurity() {
        const QDate today = DemoPractice::today();
        const QDateTime modified = stamp(today, 0);
        {
            auto t = table("zvsec");
            for (const DemoPractice::User& u : DemoPractice::users()) {
                // Only level 1 users get the security question and answer. The answer is the first
                // place's city in capitals, the place writePractice used.
                const bool admin = u.accessLevel == 1;
                t->add({{text("Name"), u.name},
                        {text("Code"), u.code},
                        {text("Password"), u.password},
                        {text("Access Level"), QString::number(u.accessLevel)},
                        {text("Inactive"), u.inactive},
                        {text("Question"),
                         admin ? text("Which town is the demo practice in?") : QString()},
                        {text("Answer"), admin ? L::places().first().city.toUpper() : QString()},
                        {text("Date Modified"), modified}});
            }
            t->commit();
        }
        {
            // Level 1 may do everything; the lower levels lose more of the practice program's
            // administration. In the editor level 4 may not start the Letter Wizard (item 252)
            // and level 5 may not use the program at all (item 215).
            auto t = table("zvper");
            // Items 0 to 366. Level 1 has every item. Items ending in 9 count as administrative:
            // level 2 gets them only when item % 20 == 9 (9, 29, 49, ...), and levels 3 to 5 never
            // do. Level 4 also loses items divisible by three, and level 5 keeps only odd ones. So
            // item 7 is open to levels 1 to 5, while item 6 is closed to levels 4 and 5.
            for (int item = 0; item <= 366; ++item) {
                QString window = text("Practice program");
                QString process = QStringLiteral("Operation %1").arg(item);
                // These three items belong to the editor rather than to the practice program. None
                // of them ends in 9, and the editor flag below closes all three to level 5 and
                // only item 252 to level 4.
                if (item == 215 || item == 251 || item == 252) {
                    window = text("Scrivora");
                    process = item == 215   ? text("Program access")
                              : item == 251 ? text("New document")
                                            : text("Letter Wizard");
                }
                const bool admin = item % 10 == 9;
                const bool editor = item == 215 || item == 251 || item == 252;
                t->add({{text("Item Number"), item},
                        {text("Window"), window},
                        {text("Process"), process},
                        {text("Level 1"), true},
                        {text("Level 2"), !admin || item % 20 == 9},
                        {text("Level 3"), !admin && item != 366},
                        {text("Level 4"), editor ? item != 252 : !admin && item % 3 != 0},
                        {text("Level 5"), !editor && !admin && item % 2 == 1},
                        {text("Date Modified"), modified}});
            }
            t->commit();
        }
        {
            // A single policy row. Its eight-character minimum and maximum agree with every demo
            // user's password, each of which has eight letters and digits.
            auto t = table("zvLPM");
            t->add({{text("Renewal Interval"), 0},
                    {text("Reuse Period"), 90},
                    {text("Min Characters"), 8},
                    {text("Max Characters"), 8},
                    {text("Alphanumeric"), true},
                    {text("Max Attempts"), 5},
                    {text("Disable Period"), 15},
                    {text("Date Modified"), today}});
            t->commit();
        }
        {
            // Seeds the password history with each user's current password, last used thirty days
            // before today().
            auto t = table("zvPSW");
            for (const DemoPractice::User& u : DemoPractice::users())
                t->add({{text("User"), u.code},
                        {text("Password"), u.password},
                        {text("Date Used"), today.addDays(-30)},
                        {text("Date Modified"), today},
                        {text("Active"), true}});
            t->commit();
        }
        // Filled by the programs as they run: logins, print audit, dictionary accounts.
        for (const char* name : {"zvLIO", "zvAUDM", "zvpwd"})
            table(name)->commit();
    }

    // Runs after build's connection is closed, with a new connection on the same folder. It
    // creates zvddf.add with the administrator's fallback password, then opens it on the server
    // when the connection is remote, or as a local file otherwise. It sets the comment to the
    // practice name plus (demo), requires logins, puts the security account into the service
    // group, and registers every practice table by its file name.
    void writeDictionary() {
        const QString path = QDir(folder_).filePath(QStringLiteral("zvddf.add"));
        // The folder's connection, on the server when the root folder has a connection file.
        db::Connection connection;
        connection.setPath(folder_);
        db::Dictionary::create(connection, path, kAdminFallbackPassword);
        const std::unique_ptr<db::Dictionary> opened =
            connection.remote()
                ? std::make_unique<db::Dictionary>(connection.pg(), *connection.serverAddress(),
                                                   connection.schema(), path)
                : std::make_unique<db::Dictionary>(path);
        db::Dictionary& dictionary = *opened;
        dictionary.setProperty(QStringLiteral("Comment"), name_ + QStringLiteral(" (demo)"));
        dictionary.setProperty(QStringLiteral("Log_In_Required"), QStringLiteral("True"));
        // Rights are not verified, so the tables need no grants: the programs' own accounts
        // and every user's account may read and write all of them.
        dictionary.setProperty(QStringLiteral("Verify_Access_Rights"), QStringLiteral("False"));
        const QString users = QStringLiteral("Users");
        const QString service = QStringLiteral("Jorvane");
        dictionary.createGroup(users);
        dictionary.createGroup(service);
        dictionary.createUser(kSecurityUser, kSecurityPassword, service);
        // Every table of the practice schema is registered, including those writeSecurity left
        // empty.
        for (const TableSchema& t : practiceTables())
            dictionary.registerTable(t.name, t.fileName());
    }

    void writeTemplates() {
        const QString dir = QDir(folder_).filePath(QStringLiteral("SkwData/Template"));
        // These blocks are placed in front of each template's body. Merge fields are written as
        // {{Table.Field}}, and an empty entry is an empty paragraph.
        const QStringList letterHead{
            text("{{Practice.Practice Name}}"), text("{{Practice.Street 1}}"),
            text("{{Practice.City}}, {{Practice.State}} {{Practice.Zip Code}}"),
            text("Phone {{Practice.Phone}}"), QString()};
        const QStringList patientAddress{
            text("{{System.Long Date}}"),
            QString(),
            text("{{Patient.First Name}} {{Patient.Middle Initial}} {{Patient.Last Name}}"),
            text("{{Patient.Street 1}}"),
            text("{{Patient.City}}, {{Patient.State}} {{Patient.Zip Code}}"),
            QString()};
        // The templates name tables such as Patient, Case, Guarantor and Insurance Carrier #1,
        // whose fields match the columns written above; Case Custom.Claim Reference, for example,
        // comes from zvccd.
        const QList<DemoDocument> templates{
            {"Appointment Reminder", "Reminder of a visit that is due",
             letterHead + patientAddress +
                 QStringList{
                     text("Dear {{Patient.First Name}},"), QString(),
                     text("Our records show that you are due for a visit with "
                          "{{Assigned Provider.First Name}} {{Assigned Provider.Last Name}}, "
                          "{{Assigned Provider.Credentials}}. Please call us at "
                          "{{Practice.Phone}} to arrange a time that suits you."),
                     QString(), text("Sincerely,"), QString(), text("{{Practice.Practice Name}}")}},
            {"Insurance Information", "The insurance we have on file for a case",
             letterHead + patientAddress +
                 QStringList{
                     text("Re: case {{Case.Case Number}}, {{Case.Description}}"), QString(),
                     text("Dear {{Guarantor.First Name}} {{Guarantor.Last Name}},"), QString(),
                     text("We have the following insurance on file for this case. Please "
                          "let us know if anything has changed."),
                     QString(),
                     text("Primary carrier: {{Insurance Carrier #1.Name}}, policy "
                          "{{Case.Policy Number #1}}, insured "
                          "{{Insured #1.First Name}} {{Insured #1.Last Name}}"),
                     text("Secondary carrier: {{Insurance Carrier #2.Name}}"),
                     text("Diagnosis: {{Diagnosis 1.Description}} ({{Diagnosis 1.Code 3}})"),
                     QString(), text("Thank you,"), text("{{Practice.Practice Name}}")}},
            {"Referral Thank You", "Thanks a referring provider for a patient",
             letterHead +
                 QStringList{
                     text("{{System.Numeric Date}}"), QString(),
                     text("{{Referring Provider.First Name}} {{Referring Provider.Last Name}}, "
                          "{{Referring Provider.Credentials}}"),
                     text("{{Referring Provider.Street 1}}"),
                     text("{{Referring Provider.City}}, {{Referring Provider.State}} "
                          "{{Referring Provider.Zip Code}}"),
                     QString(), text("Dear Dr. {{Referring Provider.Last Name}},"), QString(),
                     text("Thank you for referring {{Patient.First Name}} "
                          "{{Patient.Last Name}} (born {{Patient.Date of Birth}}), whom "
                          "we saw for {{Case.Description}}. Our findings: "
                          "{{System.Template Fillin}}"),
                     text("Allergies on file: {{Patient Custom.Allergies}}. Claim "
                          "reference: {{Case Custom.Claim Reference}}."),
                     QString(), text("Kind regards,"),
                     text("{{Assigned Provider.First Name}} {{Assigned Provider.Last Name}}")}},
            {"Balance Reminder", "A friendly note about an open balance",
             letterHead + patientAddress +
                 QStringList{text("Dear {{Patient.First Name}} {{Patient.Last Name}},"), QString(),
                             text("Thank you for your payment of ${{Patient.Last Payment Amount}} "
                                  "on {{Patient.Last Payment Date}}. Your remaining balance is "
                                  "${{Patient.Patient Reference Balance}}."),
                             QString(), text("Billing office, {{Practice.Practice Name}}")}}};
        // Unlike the samples, templates overwrite any file of the same name.
        saveDocuments(dir, text("Practice Administrator"), templates, false);
    }

    QString folder_;
    QString name_;
    int patients_;
    // One stream for the whole practice; every draw advances it, so the order of the calls sets
    // the data.
    DemoRandom rnd_;
    // Set only while build() runs and points at its local connection; table() dereferences it.
    db::Connection* connection_ = nullptr;
    // Codes collected in write order as the tables are written, for later random picks; chartList_
    // also supplies the count for the Z fallback of chartNumber.
    QStringList providers_, referring_, attorneys_, employers_, facilities_, sources_, carriers_,
        diagnoses_, chartList_;
    // For each chart-number base, how many charts have used it so far.
    QHash<QString, int> charts_;
};

} // namespace

// The practices in list order. The first gets the requested patient count and becomes the
// remembered practice. folder is the subfolder of the root and also names the practice's schema on
// a server.
const QList<DemoPractice::Practice>& DemoPractice::practices() {
    static const QList<Practice> list{
        {QStringLiteral("Northgate Family Practice"), QStringLiteral("Northgate")},
        {QStringLiteral("Riverside Orthopedics"), QStringLiteral("Riverside")}};
    return list;
}

// Demo logins: one for each access level from 1 to 5, plus an inactive level 3 user. Codes and
// passwords go both into the user table and into the password history.
const QList<DemoPractice::User>& DemoPractice::users() {
    static const QList<User> list{{QStringLiteral("ADMIN"),
                                   QStringLiteral("Practice Administrator"),
                                   QStringLiteral("ADMIN001"), 1, false},
                                  {QStringLiteral("DOCTOR"), QStringLiteral("Demo Physician"),
                                   QStringLiteral("DOCTOR02"), 2, false},
                                  {QStringLiteral("NURSE"), QStringLiteral("Demo Nurse"),
                                   QStringLiteral("NURSE003"), 3, false},
                                  {QStringLiteral("FRONT"), QStringLiteral("Front Desk"),
                                   QStringLiteral("FRONT004"), 4, false},
                                  {QStringLiteral("TEMP"), QStringLiteral("Temporary Help"),
                                   QStringLiteral("TEMP0005"), 5, false},
                                  {QStringLiteral("FORMER"), QStringLiteral("Former Employee"),
                                   QStringLiteral("FORMER06"), 3, true}};
    return list;
}

// A constant day rather than the clock, so every derived date and stamp repeats on each run with
// the same seed.
QDate DemoPractice::today() {
    return QDate(2024, 6, 3);
}

// value() consumes the next argument by advancing i and throws when none follows. Any argument not
// listed here throws, as do a --patients value outside 1 to 1000000, a --seed that is not a whole
// number, and a blank --server. Only --program-folder is required, so --root alone is rejected. A
// repeated option overwrites the earlier value.
DemoPractice::Options DemoPractice::parse(const QStringList& arguments) {
    Options o;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(("Missing value after " + a).toStdString());
            return arguments[++i];
        };
        if (a == QLatin1String("--program-folder")) {
            o.programFolder = value();
        } else if (a == QLatin1String("--root")) {
            o.rootFolder = value();
        } else if (a == QLatin1String("--patients")) {
            bool ok = false;
            o.patients = value().toInt(&ok);
            if (!ok || o.patients < 1 || o.patients > 1000000)
                throw std::invalid_argument("--patients takes a number from 1 to 1000000");
        } else if (a == QLatin1String("--seed")) {
            bool ok = false;
            o.seed = value().toULongLong(&ok);
            if (!ok)
                throw std::invalid_argument("--seed takes a whole number");
        } else if (a == QLatin1String("--if-missing")) {
            o.ifMissing = true;
        } else if (a == QLatin1String("--no-remember")) {
            o.remember = false;
        } else if (a == QLatin1String("--server")) {
            o.server = value();
            if (o.server.trimmed().isEmpty())
                throw std::invalid_argument("--server takes a connection string");
        } else {
            throw std::invalid_argument(("Unknown argument " + a).toStdString());
        }
    }
    if (o.programFolder.isEmpty())
        throw std::invalid_argument("--program-folder is required");
    return o;
}

// Describes the options that parse() accepts; the two must change together.
QString DemoPractice::usage() {
    return QStringLiteral(
        "SkDemo --program-folder DIR [--root DIR] [--patients N] [--seed N] [--if-missing]\n"
        "       [--no-remember] [--server CONNINFO]\n"
        "Builds the synthetic demo practice: the root data folder (default DIR/DemoData) with\n"
        "two practices, and sample documents in DIR/SkSample. --if-missing keeps an existing\n"
        "demo. Unless --no-remember, the demo becomes the remembered practice when no root data\n"
        "folder is remembered yet.\n"
        "--server puts the practices' tables on that PostgreSQL server (host, port, dbname and\n"
        "the role that makes the schemas; its password from ~/.pgpass or PGPASSFILE), writes\n"
        "the connection file SkwServer.cfg into the root folder and, when remembering, makes\n"
        "Skw start in client/server mode. Existing schemas of the demo are never replaced.\n");
}

// Only stores the options; nothing is checked or written until run().
DemoPractice::DemoPractice(Options options) : options_(std::move(options)) {}

// The root is --root when given, else DemoData under the program folder. It is made absolute and
// cleaned, so a relative path resolves against the current directory and any .. is folded away.
QString DemoPractice::rootFolder() const {
    const QString root = options_.rootFolder.isEmpty()
                             ? QDir(options_.programFolder).filePath(QStringLiteral("DemoData"))
                             : options_.rootFolder;
    return QDir::cleanPath(QDir(root).absolutePath());
}

// A practice's folder under the real root; index must be within practices(), as at() requires.
QString DemoPractice::practiceFolder(int index) const {
    return sys::joinPath(rootFolder(), practices().at(index).folder);
}

// A root counts as holding a demo when it contains either the practice list's table file or the
// server connection file.
bool DemoPractice::exists() const {
    return !sys::findInFolder(rootFolder(), practiceListTable().fileName()).isEmpty() ||
           !sys::findInFolder(rootFolder(), kConnectionFile).isEmpty();
}

// Returns false when an existing demo is kept under --if-missing and true after a build; every
// failure throws. The registry is updated in both cases. report may be empty, so it is tested
// before each use.
bool DemoPractice::run(const Report& report) {
    const QString root = rootFolder();
    if (exists() && options_.ifMissing) {
        if (report)
            report(QStringLiteral("The demo practice is already in %1").arg(root));
        rememberDemo(report);
        return false;
    }
    // Any existing root path stops the build, even one that is not a demo, so the tool never
    // writes into an existing folder.
    if (QFileInfo::exists(root))
        throw std::runtime_error(
            QStringLiteral("%1 exists already; remove it to build the demo again")
                .arg(root)
                .toStdString());
    // Built beside its place and renamed into it, so that an interrupted build leaves no half
    // practice where the programs look.
    const QString staging = root + QStringLiteral(".partial");
    // Removes a staging folder left by an earlier interrupted run.
    QDir(staging).removeRecursively();
    // With a server, the schemas are checked before anything is made, so a clash fails before any
    // file exists.
    if (!options_.server.isEmpty())
        checkServerFree();
    if (!sys::makeGroupFolders(staging))
        throw std::runtime_error(QStringLiteral("Cannot create %1").arg(staging).toStdString());
    try {
        // The connection file first: every connection of the build finds its schema by it.
        if (!options_.server.isEmpty())
            db::writeServerFile(staging, db::serverAddressOf(options_.server));
        buildRoot(staging);
    } catch (...) {
        // On failure the staging folder is removed, and on a server the demo schemas are dropped
        // too. An error from that cleanup is swallowed so that the build's own exception is the
        // one rethrown.
        QDir(staging).removeRecursively();
        if (!options_.server.isEmpty()) {
            try {
                dropFromServer();
            } catch (const std::exception&) {
                // The build's own error says more; the schemas' names say what is left.
            }
        }
        throw;
    }
    // The finished folder moves into place in a single rename.
    if (!QDir().rename(staging, root))
        throw std::runtime_error(
            QStringLiteral("Cannot rename %1 to %2").arg(staging, root).toStdString());
    if (!options_.server.isEmpty()) {
        // In its place: the shared data records the root folder's path.
        try {
            server_root::Prepare(root);
        } catch (...) {
            QDir(root).removeRecursively();
            try {
                dropFromServer();
            } catch (const std::exception&) {
                // The first error says more; the schemas' names say what is left.
            }
            throw;
        }
    }
    // Samples are written only after the build has succeeded, into the program folder rather than
    // the root.
    writeSamples();
    if (report)
        report(QStringLiteral("Built the demo practice in %1 (%2 patients)")
                   .arg(root)
                   .arg(options_.patients));
    rememberDemo(report);
    return true;
}

// Writes the practice list first. Each row names a practice, its final folder under the real root
// rather than the staging path, and a GUID. Then each practice is built in its staging subfolder.
void DemoPractice::buildRoot(const QString& staging) const {
    {
        db::Connection connection;
        connection.setPath(staging);
        TableWriter list(connection, practiceListTable());
        // The list's stream is derived from the seed by a constant XOR, so its draws do not shift
        // those of the practices.
        DemoRandom ids(options_.seed ^ 0x5EEDULL);
        for (int i = 0; i < practices().size(); ++i)
            list.add({{QStringLiteral("DataSet Name"), practices()[i].name},
                      {QStringLiteral("Data Path"), practiceFolder(i)},
                      {QStringLiteral("GL_Practice_ID"), guid(ids)}});
        list.commit();
    }
    // The second practice is smaller: it is there to switch practices, not to measure.
    for (int i = 0; i < practices().size(); ++i) {
        // With the default 2000 patients the second practice gets 500; max keeps it at one for
        // counts below four.
        const int patients = i == 0 ? options_.patients : std::max(1, options_.patients / 4);
        // Each builder is seeded with seed + index * 7919, so the default seed 27 gives 27 and
        // 7946, and the two practices differ yet stay reproducible.
        PracticeBuilder(QDir(staging).filePath(practices()[i].folder), practices()[i].name,
                        patients, options_.seed + std::uint64_t(i) * 7919)
            .build();
    }
}

// Writes the two sample documents into SkSample under the program folder and keeps any that
// already exist, so edits survive a rebuild.
void DemoPractice::writeSamples() const {
    const QString dir = QDir(options_.programFolder).filePath(QStringLiteral("SkSample"));
    sys::makeGroupFolders(dir);
    const QList<DemoDocument> samples{
        {"Welcome to Scrivora",
         "What the demo practice holds",
         {text("Welcome to Scrivora."), QString(),
          text("This demo comes with two synthetic practices, Northgate Family Practice and "
               "Riverside Orthopedics. Every patient, provider and address in them is made up."),
          QString(),
          text("Open the Letter Wizard to merge one of the practice's templates with its "
               "patients, or use Insert Template in a document to fill one for a single "
               "patient and case.")}},
        {"Sample Patient Letter",
         "A letter with merge fields",
         {text("{{System.Long Date}}"), QString(),
          text("{{Patient.First Name}} {{Patient.Last Name}}"), text("{{Patient.Street 1}}"),
          text("{{Patient.City}}, {{Patient.State}} {{Patient.Zip Code}}"), QString(),
          text("Dear {{Patient.First Name}},"), QString(),
          text("This sample shows how merge fields look in a letter. Each field in brackets is "
               "filled from the practice data when the letter is merged."),
          QString(), text("{{Practice.Practice Name}}")}}};
    saveDocuments(dir, QStringLiteral("Sample"), samples, true);
}

namespace {

// The demo's builder logs in as the connection string's role: libpq's defaults are what the
// programs' connections without a dictionary user use.
db::PgDb builderSession(const QString& conninfo) {
    // BuildAs is called with the connection string first; the session is then opened from the
    // server address with both arguments of conninfo left empty.
    server_root::BuildAs(conninfo);
    return db::PgDb(db::serverAddressOf(conninfo).conninfo({}, {}));
}

// The shared schema followed by one schema per practice folder. The check and the drop both use
// this list, so they cover the same schemas.
QStringList demoSchemas() {
    QStringList schemas{db::sharedSchema()};
    for (const DemoPractice::Practice& p : DemoPractice::practices())
        schemas << db::practiceSchema(p.folder);
    return schemas;
}

} // namespace

// Fails on the first demo schema already in pg_namespace, before any file or schema is made; the
// schema name is passed as a query parameter.
void DemoPractice::checkServerFree() const {
    const db::PgDb session = builderSession(options_.server);
    for (const QString& schema : demoSchemas())
        if (session.exec(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = $1"), {schema})
                .rows() > 0)
            throw std::runtime_error(QStringLiteral("The server has the schema %1 already; drop it "
                                                    "to build the demo there again")
                                         .arg(schema)
                                         .toStdString());
}

// Drops each demo schema's dictionary and then the schema itself with CASCADE, quoting its name;
// IF EXISTS lets the DROP run after a build that stopped before creating every schema.
void DemoPractice::dropFromServer() const {
    const db::PgDb session = builderSession(options_.server);
    for (const QString& schema : demoSchemas()) {
        db::dropPgDictionary(session, schema);
        session.exec(
            QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(db::pgQuoteIdentifier(schema)));
    }
}

// Does nothing under --no-remember or when a root data path is already remembered, so an existing
// setting is never replaced. With a server, it first marks the last connection as Remote in
// LastCon.cfg; then it stores the root and the first practice's folder.
void DemoPractice::rememberDemo(const Report& report) const {
    if (!options_.remember)
        return;
    sys::Registry registry;
    if (!registry.readString(kRegistryKey, kRootValue).value_or(QString()).isEmpty())
        return;
    if (!options_.server.isEmpty()) {
        // Skw without arguments takes the type of its last connection.
        sys::IniFile lastCon(QDir(options_.programFolder).filePath(QStringLiteral("LastCon.cfg")));
        lastCon.writeString(QStringLiteral("Connection"), QStringLiteral("Type"),
                            QStringLiteral("Remote"));
        lastCon.save();
    }
    registry.writeString(kRegistryKey, kRootValue, rootFolder());
    registry.writeString(kRegistryKey, kPracticeValue, practiceFolder(0));
    if (report)
        report(QStringLiteral("Remembered %1 as the current practice").arg(practiceFolder(0)));
}

} // namespace tools
