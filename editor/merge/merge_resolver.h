#pragma once

#include "editor/merge/merge_errors.h"
#include "library/data/cp_table.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

namespace db {
class Connection;
}

// The practice tables of a merge and the record being merged: turns a merge field name
// ("Category.Field") into the table, the record and the field to read, and records every field
// that cannot be filled. The Letter Wizard's batch merge and a document's template insertion
// both resolve through it.
class MergeResolver {
public:
    explicit MergeResolver(db::Connection* practice);

    // A merge field name split at its first point; no point gives two empty parts.
    static void SplitFieldName(const QString& name, QString* category, QString* field);

    // --- state of the merge
    QString DataPath;
    bool CaseMode = false;      // the records are cases (current row of tblCase)
    bool SingleMode = false;    // one patient and case chosen
    bool LastCaseMode = false;  // patient mode: the patient's last case, else the first
    bool NoPrintMissing = true; // "Do not print patients if there is a missing field."
    bool PreviewRun = false;    // failures write no merge-error line
    bool MissingField = false;  // a field of the record failed while NoPrintMissing is set
    bool NewRecord = false;     // no merge-error line written for the record yet
    int RecordNo = 0;
    int RecordCount = 0;
    QString MergeError;
    QString LastChart;
    QString LastCase;

    // Writes failures in the order they happened: at once outside a batch merge; in a batch a
    // few times a second and when it ends, so that a window takes many in one edit.
    std::function<void(const QList<MergeFailure>&)> AddMergeErrors;

    TcpTable tblPatient;
    TcpTable tblPatientLookup;
    TcpTable tblCase;
    TcpTable tblCaseLookup;
    TcpTable tblAdd;
    TcpTable tblInsurance;
    TcpTable tblRefProv;
    TcpTable tblpractice;
    TcpTable tblDiagnosis;
    TcpTable tblPhysician;
    TcpTable tblCustomPat;
    TcpTable tblCustomCase;

    // The patient and case tables when their files exist, then the custom tables.
    void OpenPracticeTables();
    void OpenCustomTables();
    // The Letter Wizard's lists: "Full Name" on both patient tables, and on the case table the
    // patient's name ("PName") and address and birth date, read from tblPatient.
    void AddCalculatedFields();

    // Positions the table on exactly that chart and case (both key fields compared, so another
    // chart's case is never taken). False when the pair does not exist.
    static bool FindCase(const QString& caseNumber, const QString& chartNumber, TcpTable& table);

    // A batch merge's next record: between this and EndRecords the rows found for one field
    // serve the record's later fields, the table files found the batch's. EndRecords writes the
    // failures still held.
    void BeginRecord(int recordNo, int recordCount);
    void EndRecords();

    // The text of a merge field name for the current record (the merge's callback).
    QString MergeText(const QString& name);
    // Never fails outward: a failure gives empty text and is recorded.
    QString ResolveMergeField(const QString& category, const QString& field);
    // Without patient data: System values, every other category empty without error.
    static QString ResolveSystemField(const QString& category, const QString& field);
    // Template insertion: with a chart and a case the full resolution, else System values.
    QString ResolveTemplateField(const QString& category, const QString& field,
                                 const QString& caseNumber, const QString& chartNumber);

private:
    TcpTable* CategoryTable(const QString& category, QString* keyField);
    bool ExistsInDataPath(const TcpTable& table);
    // findKey, skipped when the record already moved the table to that key.
    bool Seek(TcpTable& table, const QVariantList& key);
    bool SeekCase(const QString& caseNumber, const QString& chartNumber, TcpTable& table);

    // Forgets the rows found for the record.
    void ForgetRecord();
    void WriteMergeErrors();

    bool keepRows_ = false; // also: a batch merge runs
    QList<MergeFailure> failures_;
    QElapsedTimer sinceWritten_;
    QHash<const TcpTable*, QVariantList> sought_;
    QHash<const TcpTable*, bool> exists_;
    // The patient's case of the record (patient mode), once found.
    struct PatientCase {
        QString chart;
        QString caseNumber;
        bool found = false;
    };
    std::optional<PatientCase> patientCase_;
    // Opens the table when closed, on the primary index.
    void Ensure(TcpTable& table) const;
};
