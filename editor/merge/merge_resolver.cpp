/*
 * Resolves merge field names such as Category.Field to text taken from the practice tables for the
 * record being merged, and collects the fields that fail. The opener sets DataPath and the mode
 * flags, positions tblCase or tblPatient on the record, and brackets each record with BeginRecord
 * and the whole run with EndRecords. Between those calls keepRows_ is on, and the resolver caches
 * which tables exist, the key each table was last sought by, and the patient's case, so that
 * repeated fields of one record skip lookups. Failures are queued in failures_ and handed to
 * AddMergeErrors in batches during a run, or at once outside one.
 */
#include "editor/merge/merge_resolver.h"

#include "editor/merge/form_parts.h"
#include "library/data/cp_data_module.h"
#include "platform/db/error.h"
#include "platform/db/field.h"
#include "platform/system/clock.h"
#include "platform/system/date_text.h"
#include "platform/system/error.h"
#include "platform/system/number_text.h"
#include "platform/system/paths.h"

#include <QFileInfo>

namespace {

// The failure text for every field that needs a case when the record has none, or when its context
// could not be read.
const QString NoCaseText = QStringLiteral("This Patient does not have a case.");

// A failure of one field: its text becomes the merge error.
struct FieldFailure {
    QString text;
};

// The index is PRIMARY unless another is given.
void setUp(TcpTable& table, const char* name, const char* index = "PRIMARY") {
    table.setTableName(QString::fromLatin1(name));
    table.setIndexName(QString::fromLatin1(index));
}

// The key value of a field as the index compares it: numbers as numbers, text trimmed.
QVariant keyOf(db::Field& field) {
    // A null integer becomes an invalid QVariant, which emptyKey treats as no key.
    if (db::isIntegerType(field.dataType()))
        return field.isNull() ? QVariant() : QVariant::fromValue(field.asInteger());
    return field.asString().trimmed();
}

// Opens the case table when closed; false when the pair cannot be a key of it.
bool caseKey(const QString& caseNumber, const QString& chartNumber, TcpTable& table,
             QVariantList* key) {
    // The table is opened even when the pair is then refused.
    if (!table.active())
        table.Open();
    bool number = false;
    // Example: " 12 " gives 12; "12a" or an empty case number fails the conversion, and the key is
    // refused, as it is for a blank chart.
    const qint64 caseValue = caseNumber.trimmed().toLongLong(&number);
    if (!number || chartNumber.trimmed().isEmpty())
        return false;
    *key = {chartNumber.trimmed(), caseValue};
    return true;
}

// An integer 0 is not empty here, since its text is "0".
bool emptyKey(const QVariant& key) {
    return !key.isValid() || key.isNull() || key.toString().trimmed().isEmpty();
}

} // namespace

MergeResolver::MergeResolver(db::Connection* practice)
    : tblPatient(practice), tblPatientLookup(practice), tblCase(practice), tblCaseLookup(practice),
      tblAdd(practice), tblInsurance(practice), tblRefProv(practice), tblpractice(practice),
      tblDiagnosis(practice), tblPhysician(practice), tblCustomPat(practice),
      tblCustomCase(practice) {
    // Each table uses the practice connection. Field lookups move the lookup tables and tblCase's
    // lookup twin, which leaves tblPatient and tblCase on the record being merged.
    setUp(tblPatient, "ZVPAT.Adt", "Primary");
    setUp(tblPatientLookup, "ZVPAT.Adt");
    setUp(tblCase, "ZVCAS.Adt");
    setUp(tblCaseLookup, "ZVCAS.Adt");
    setUp(tblAdd, "ZVADD.Adt");
    setUp(tblInsurance, "ZVINS.Adt");
    setUp(tblRefProv, "ZVRPH.Adt");
    setUp(tblpractice, "ZVPRA.Adt", "");
    setUp(tblDiagnosis, "ZVDia");
    setUp(tblPhysician, "ZVPHY.Adt");
    setUp(tblCustomPat, "zvcpd.adt");
    setUp(tblCustomCase, "zvccd.adt");
}

void MergeResolver::SplitFieldName(const QString& name, QString* category, QString* field) {
    // Example: "Case.Case Number" gives Case and Case Number. The split is at the first point; a
    // name without one gives two empty strings.
    const qsizetype point = name.indexOf(QLatin1Char('.'));
    *category = point < 0 ? QString() : name.left(point);
    *field = point < 0 ? QString() : name.mid(point + 1);
}

bool MergeResolver::ExistsInDataPath(const TcpTable& table) {
    // Only during a record run is the answer cached per table; outside one, the folder is checked
    // on every call.
    if (keepRows_) {
        const auto known = exists_.constFind(&table);
        if (known != exists_.constEnd())
            return *known;
    }
    QString file = table.tableName();
    // A name without an extension, such as ZVDia, is looked up as ZVDia.adt.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".adt");
    const bool exists = TcpDataModule::TableInFolder(table.connection(), DataPath, file);
    if (keepRows_)
        exists_.insert(&table, exists);
    return exists;
}

void MergeResolver::BeginRecord(int recordNo, int recordCount) {
    RecordNo = recordNo;
    RecordCount = recordCount;
    // The record's first queued failure carries NewRecord, which makes the errors document write
    // the record heading.
    NewRecord = true;
    // Drops the previous record's caches; exists_ stays for the whole run.
    ForgetRecord();
    keepRows_ = true;
    // The timer starts at the first record, so the first batch is written at least 250 ms into the
    // run.
    if (!sinceWritten_.isValid())
        sinceWritten_.start();
    // Failures are written only at record starts, and only once 250 ms have passed since the last
    // write, so many records go into one insertion.
    if (!failures_.isEmpty() && sinceWritten_.elapsed() >= 250)
        WriteMergeErrors();
}

void MergeResolver::EndRecords() {
    // Ends caching, so lookups after the run go to the tables each time, then writes what is left
    // in the queue.
    ForgetRecord();
    exists_.clear();
    keepRows_ = false;
    WriteMergeErrors();
}

void MergeResolver::ForgetRecord() {
    sought_.clear();
    patientCase_.reset();
}

void MergeResolver::WriteMergeErrors() {
    // Restarted even when there is nothing to write.
    sinceWritten_.start();
    if (failures_.isEmpty())
        return;
    // The queue is taken and emptied before the callback runs; with no callback, the failures are
    // dropped.
    const QList<MergeFailure> failures = std::exchange(failures_, {});
    if (AddMergeErrors)
        AddMergeErrors(failures);
}

bool MergeResolver::Seek(TcpTable& table, const QVariantList& key) {
    // A table already sought by the same key in this record is taken to be still on that row, so a
    // caller that moves a table by other means must remove its entry, as ResolveMergeField does
    // for tblCaseLookup.
    if (keepRows_ && sought_.value(&table) == key)
        return true;
    const bool found = table.findKey(key);
    // A failed seek, or any seek outside a run, removes the entry.
    if (keepRows_ && found)
        sought_.insert(&table, key);
    else
        sought_.remove(&table);
    return found;
}

bool MergeResolver::SeekCase(const QString& caseNumber, const QString& chartNumber,
                             TcpTable& table) {
    QVariantList key;
    // A refused key fails without seeking.
    return caseKey(caseNumber, chartNumber, table, &key) && Seek(table, key);
}

void MergeResolver::Ensure(TcpTable& table) const {
    if (!table.active())
        table.Open();
}

void MergeResolver::OpenPracticeTables() {
    // The patient and case tables open only when their files are in the data folder; the custom
    // tables go through ExistsInDataPath and its cache.
    if (TcpDataModule::TableInFolder(tblPatient.connection(), DataPath,
                                     QStringLiteral("ZvPat.Adt"))) {
        Ensure(tblPatient);
        Ensure(tblPatientLookup);
    }
    if (TcpDataModule::TableInFolder(tblCase.connection(), DataPath, QStringLiteral("ZvCas.Adt"))) {
        Ensure(tblCase);
        Ensure(tblCaseLookup);
    }
    OpenCustomTables();
}

void MergeResolver::OpenCustomTables() {
    if (ExistsInDataPath(tblCustomPat))
        Ensure(tblCustomPat);
    if (ExistsInDataPath(tblCustomCase))
        Ensure(tblCustomCase);
}

bool MergeResolver::FindCase(const QString& caseNumber, const QString& chartNumber,
                             TcpTable& table) {
    QVariantList key;
    // Unlike SeekCase, it always seeks and leaves the cache alone.
    return caseKey(caseNumber, chartNumber, table, &key) && table.findKey(key);
}

QString MergeResolver::ResolveSystemField(const QString& category, const QString& field) {
    // Any category other than System gives empty text, not a failure.
    if (category != QLatin1String("System"))
        return QString();
    const QDateTime now = sys::now();
    if (field == QLatin1String("Numeric Date"))
        return sys::shortDateText(now.date());
    // Always the English month names, whatever the settings say.
    if (field == QLatin1String("Long Date"))
        return sys::formatDate(QStringLiteral("mmmm d, yyyy"), now.date());
    if (field == QLatin1String("Time"))
        return sys::longTimeText(now.time());
    if (field == QLatin1String("Template Fillin"))
        return QStringLiteral("[Template Fillin]");
    return QString();
}

QString MergeResolver::ResolveTemplateField(const QString& category, const QString& field,
                                            const QString& caseNumber, const QString& chartNumber) {
    // Table fields resolve only when both chart and case are given; otherwise only system fields
    // give text.
    if (!chartNumber.isEmpty() && !caseNumber.isEmpty())
        return ResolveMergeField(category, field);
    return ResolveSystemField(category, field);
}

QString MergeResolver::MergeText(const QString& name) {
    QString category, field;
    SplitFieldName(name, &category, &field);
    return ResolveMergeField(category, field);
}

// Maps a category to the table holding its fields and, in keyField, the field of the current case
// row whose value is that table's key. An empty key means the chart for most categories; Case and
// Practice are positioned differently. An unknown category returns null.
TcpTable* MergeResolver::CategoryTable(const QString& category, QString* keyField) {
    keyField->clear();
    struct Entry {
        const char* category;
        TcpTable* table;
        const char* key; // field of the current case; empty: chart or no key
    };
    // Several categories share a table under different keys. For example, Attorney and Employer
    // both seek tblAdd, by the case row's Attorney and Employer values, and Guarantor and the
    // insureds seek tblPatientLookup by values from the case row.
    const Entry entries[] = {
        {"Patient", &tblPatientLookup, ""},
        {"Patient Custom", &tblCustomPat, ""},
        {"Case Custom", &tblCustomCase, "Case Number"},
        {"Case", &tblCaseLookup, ""},
        {"Assigned Provider", &tblPhysician, "Assigned Provider"},
        {"Provider", &tblPhysician, "Assigned Provider"},
        {"Attorney", &tblAdd, "Attorney"},
        {"Employer", &tblAdd, "Employer"},
        {"Facility", &tblAdd, "Facility"},
        {"Referral Source", &tblAdd, "Referral Source"},
        {"Guarantor", &tblPatientLookup, "Guarantor"},
        {"Insured #1", &tblPatientLookup, "Insured #1"},
        {"Insured #2", &tblPatientLookup, "Insured #2"},
        {"Insured #3", &tblPatientLookup, "Insured #3"},
        {"Insurance Carrier #1", &tblInsurance, "Insurance Carrier #1"},
        {"Insurance Carrier #2", &tblInsurance, "Insurance Carrier #2"},
        {"Insurance Carrier #3", &tblInsurance, "Insurance Carrier #3"},
        {"Diagnosis 1", &tblDiagnosis, "Diagnosis 1"},
        {"Diagnosis 2", &tblDiagnosis, "Diagnosis 2"},
        {"Diagnosis 3", &tblDiagnosis, "Diagnosis 3"},
        {"Diagnosis 4", &tblDiagnosis, "Diagnosis 4"},
        {"Primary Care Provider", &tblRefProv, "Primary Care Provider"},
        {"Referring Provider", &tblRefProv, "Referring Provider"},
        {"Practice", &tblpractice, ""},
    };
    // The category text must match exactly; the first match wins.
    for (const Entry& e : entries)
        if (category == QLatin1String(e.category)) {
            *keyField = QString::fromLatin1(e.key);
            return e.table;
        }
    return nullptr;
}

// Works in two phases. First the record context is found: chart, case and whether a case exists,
// with the lookup tables positioned. Then the category's table is positioned and the field is
// read. Any failure empties the text, sets MergeError and, unless this is a preview run, is queued
// for the errors document.
QString MergeResolver::ResolveMergeField(const QString& category, const QString& field) {
    const QString name = category + QLatin1Char('.') + field;
    bool noCase = false;
    QString chart, caseNumber;
    QString failure;
    QString text;

    try {
        // Record context.
        OpenCustomTables();
        Ensure(tblCase);
        Ensure(tblCaseLookup);
        Ensure(tblPatient);
        Ensure(tblPatientLookup);
        // Here the record is a tblCase row, which gives both the chart and the case.
        if (CaseMode || SingleMode) {
            chart = tblCase.fieldByName(QStringLiteral("Chart Number")).asString().trimmed();
            caseNumber = tblCase.fieldByName(QStringLiteral("Case Number")).asString().trimmed();
            Seek(tblPatientLookup, {chart});
            // A missing case fails every category except Patient; unlike the patient branch,
            // Patient Custom fails too.
            if (!SeekCase(caseNumber, chart, tblCaseLookup) &&
                category != QLatin1String("Patient")) {
                noCase = true;
                failure = NoCaseText;
            }
        } else {
            // Here the record is a tblPatient row, and its case must be looked up by chart.
            chart = tblPatient.fieldByName(QStringLiteral("Chart Number")).asString().trimmed();
            Seek(tblPatientLookup, {chart});
            // The case found is kept per chart in patientCase_, so within a run the search happens
            // once per record.
            if (!patientCase_ || patientCase_->chart != chart) {
                // The search below moves tblCaseLookup, so its cached key is dropped first.
                sought_.remove(&tblCaseLookup);
                PatientCase found{chart, QString(), false};
                // An empty chart is never sought.
                found.found = !chart.isEmpty() && tblCaseLookup.findKey({chart});
                if (found.found && LastCaseMode) {
                    // Forward while the next row belongs to the same chart.
                    while (true) {
                        // Walks forward row by row; on a row of another chart it steps back one,
                        // leaving the table on the chart's last row in index order. At eof it
                        // stops without stepping back.
                        tblCaseLookup.next();
                        if (tblCaseLookup.eof())
                            break;
                        if (tblCaseLookup.fieldByName(QStringLiteral("Chart Number"))
                                .asString()
                                .trimmed() != chart) {
                            tblCaseLookup.prior();
                            break;
                        }
                    }
                }
                if (found.found) {
                    found.caseNumber = tblCaseLookup.fieldByName(QStringLiteral("Case Number"))
                                           .asString()
                                           .trimmed();
                    bool number = false;
                    const qint64 value = found.caseNumber.toLongLong(&number);
                    // Only a numeric case number is cached, in the same chart and number form that
                    // SeekCase builds.
                    if (keepRows_ && number)
                        sought_.insert(&tblCaseLookup, {chart, value});
                }
                patientCase_ = found;
            } else if (patientCase_->found) {
                // Another field may have moved the table: back to the record's case.
                SeekCase(patientCase_->caseNumber, chart, tblCaseLookup);
            }
            caseNumber = patientCase_->caseNumber;
            const bool found = patientCase_->found;
            // Outside a run the case is not kept, so every field repeats the search.
            if (!keepRows_)
                patientCase_.reset();
            // Without a case, only Patient and Patient Custom fields can resolve.
            if (!found && category != QLatin1String("Patient") &&
                category != QLatin1String("Patient Custom")) {
                noCase = true;
                failure = NoCaseText;
            }
        }
    } catch (const std::exception&) {
        // Any error while finding the context is treated as a record without a case.
        noCase = true;
        failure = NoCaseText;
    }

    try {
        if (category == QLatin1String("System")) {
            text = ResolveSystemField(category, field);
        } else {
            QString keyField;
            TcpTable* table = CategoryTable(category, &keyField);
            // An unknown category, or a table whose file is not in the data folder, fails as not
            // found.
            if (!table || !ExistsInDataPath(*table))
                throw FieldFailure{QStringLiteral("Field ") + name + QStringLiteral(" not found.")};
            Ensure(*table);
            // Example: field Attorney.Name with no matching row gives "No Attorney.Name."
            const FieldFailure noRecord{QStringLiteral("No ") + name + QLatin1Char('.')};
            if (category == QLatin1String("Practice")) {
                // Its first row, read once for the record.
                if (!keepRows_ || !sought_.contains(table)) {
                    table->first();
                    if (table->eof())
                        throw noRecord;
                    if (keepRows_)
                        sought_.insert(table, {});
                }
            } else if (noCase) {
                throw noRecord;
            } else {
                QVariantList key;
                if (category == QLatin1String("Case")) {
                    // The case row itself: it was found by both key values above.
                    if (!SeekCase(caseNumber, chart, *table))
                        throw noRecord;
                } else {
                    // Chart-keyed categories seek by the chart; the others take their key from the
                    // named field of the current case row. For example, Referring Provider seeks
                    // tblRefProv by the case's Referring Provider value.
                    if (keyField.isEmpty())
                        key = {chart};
                    else
                        key = {keyOf(tblCaseLookup.fieldByName(keyField))};
                    // A blank or null key value fails without seeking.
                    if (emptyKey(key.first()) || !Seek(*table, key))
                        throw noRecord;
                }
            }
            try {
                db::Field& f = table->fieldByName(field);
                text = f.asString();
                const db::FieldType type = f.dataType();
                // Double and money fields are printed as currency text.
                if (type == db::FieldType::Double || type == db::FieldType::Money) {
                    // A blank amount reads as 0, so an empty money field prints as zero in
                    // currency form.
                    const QString number = text.trimmed().isEmpty() ? QStringLiteral("0") : text;
                    const std::optional<double> value = sys::parseNumber(number);
                    // Text that does not parse as a number fails the field.
                    if (!value)
                        throw FieldFailure{QStringLiteral("Invalid Currency Amount.  Field: ") +
                                           name};
                    text = sys::currencyText(*value);
                }
            } catch (const ::db::Error& error) {
                // The old programs' words for a field the table lacks; any other failure
                // keeps its own message.
                if (error.code() != ::db::FieldNotFound)
                    throw;
                throw FieldFailure{QStringLiteral("No case selected.  Field: ") + name};
            }
        }
    } catch (const FieldFailure& f) {
        failure = f.text;
    } catch (const std::exception& error) {
        // Other errors keep their own message, with the field name appended.
        failure = sys::messageOf(error) + QStringLiteral("  Field: ") + name;
    }

    // Any failure empties the text, so the field merges as blank.
    if (!failure.isEmpty()) {
        text.clear();
        MergeError = failure;
        // MissingField is only ever set here, never cleared.
        if (NoPrintMissing)
            MissingField = true;
    }
    // Chart and case are recorded after every field, successful or not, even when empty.
    LastChart = chart;
    LastCase = caseNumber;
    // Preview runs set MergeError but queue nothing for the errors document.
    if (!failure.isEmpty() && !PreviewRun && AddMergeErrors) {
        failures_.append({LastChart, LastCase, MergeError, QString::number(RecordNo),
                          QString::number(RecordCount), NewRecord});
        // Only the record's first queued failure carries NewRecord.
        NewRecord = false;
        // Outside a record run, each failure is written at once.
        if (!keepRows_)
            WriteMergeErrors();
    }
    return text;
}

// Adds computed fields: Full Name on both patient tables, and on tblCase the patient's name,
// address and birth date, copied from tblPatient by chart.
void MergeResolver::AddCalculatedFields() {
    auto fullName = [](db::Dataset& d) {
        // Example: Smith, John Q; a blank middle initial leaves a trailing space.
        return fieldText(d, "Last Name") + QStringLiteral(", ") + fieldText(d, "First Name") +
               QLatin1Char(' ') + fieldText(d, "Middle Initial");
    };
    for (TcpTable* patients : {&tblPatient, &tblPatientLookup}) {
        patients->addCalculatedField(QStringLiteral("Full Name"), db::FieldType::Char, 40);
        patients->onCalcFields = [fullName](db::Dataset& d) {
            d.fieldByName(QStringLiteral("Full Name")).setAsString(fullName(d));
        };
    }
    TcpTable& cases = tblCase;
    cases.addCalculatedField(QStringLiteral("PName"), db::FieldType::Char, 65);
    const char* const copied[][2] = {{"pStreet", "Street 1"},
                                     {"pCity", "City"},
                                     {"pState", "State"},
                                     {"pZip", "Zip Code"},
                                     {"pDateBirth", "Date of Birth"}};
    for (const auto& c : copied)
        cases.addCalculatedField(QString::fromLatin1(c[0]), db::FieldType::Char, 35);
    // Each case row seeks tblPatient by its chart, which moves that table's current row.
    cases.onCalcFields = [this, fullName, copied](db::Dataset& d) {
        TcpTable& patients = tblPatient;
        const QString chart = fieldText(d, "Chart Number");
        // The copy happens only when tblPatient is open, the chart is not blank and the patient is
        // found.
        if (!patients.active() || chart.isEmpty() || !patients.findKey({chart})) {
            d.fieldByName(QStringLiteral("PName")).setAsString(QString());
            return;
        }
        d.fieldByName(QStringLiteral("PName")).setAsString(fullName(patients));
        for (const auto& c : copied)
            d.fieldByName(QString::fromLatin1(c[0])).setAsString(fieldText(patients, c[1]));
    };
}
