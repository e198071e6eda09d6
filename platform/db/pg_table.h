#pragma once

#include "platform/db/table_store.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

namespace db {

class PgDb;
class PgResult;
class PgTransaction;

// A practice's table on the database server: "<schema>"."<name in lower case>" with a
// "rowid bigserial" column first (insertion order) and the table's columns after it, under
// their own names. The schema's catalogue keeps what the server's types do not say:
// adt_columns (table_name, position, name, type, size, required) with the original types,
// adt_indexes (id, table_name, name, fields, descending, is_unique) with the index tags in
// order, each a real index "<table>_ix<id>", and adt_stamps (table_name, stamp), a counter a
// statement trigger bumps on every change. Strings are stored without trailing blanks and
// compare byte by byte (collation "C"), Money is numeric(19,4), an AutoInc column a serial.
class PgTable : public TableStore {
public:
    // What the session's tables keep while it reads in a snapshot (PgDb::readEpoch), by
    // table: two datasets on one table read a row once.
    struct Kept;
    using KeptByTable = QHash<QString, std::shared_ptr<Kept>>;

    // heldRows: the rows this session has locked for edits (shared by every table of the
    // session, since the server lets a session take its own advisory lock twice).
    // keptByTable: the session's, none for a table of its own.
    // Throws FileError TableNotFound, NotATableFile (no catalogue).
    PgTable(const PgDb& db, const QString& schema, const QString& name, QSet<qint64>* heldRows,
            KeptByTable* keptByTable = nullptr);
    ~PgTable() override;

    // The server's name of a table ("ZVPAT.ADT", "zvpat" -> "zvpat").
    static QString serverName(const QString& name);
    static bool exists(const PgDb& db, const QString& schema, const QString& name);
    // Creates the table, its catalogue rows and indexes in one transaction (the schema and
    // its catalogue too when missing); TableExists when it is there already.
    static void create(const PgDb& db, const QString& schema, const QString& name,
                       const FieldDefs& fields, const IndexDefs& indexes);
    // The server's column type of a field.
    static QString columnType(FieldType type);

    QString label() const override;
    QString identity() const override;
    const FieldDefs& fields() const override { return fields_; }
    const IndexDefs& indexes() const override { return indexes_; }

    void addIndex(const IndexDef& index) override;
    QVariantList read(qint64 rowId) override;
    qint64 changeStamp() const override;
    qint64 insert(QVariantList row) override;
    void update(qint64 rowId, const QVariantList& row) override;
    bool updateIfUnchanged(qint64 rowId, const QVariantList& expected,
                           const QVariantList& row) override;
    void remove(qint64 rowId) override;
    void copyIn(const NextRowFn& next) override;
    QList<qint64> rowIds(int index, const QVariantList& low = {},
                         const QVariantList& high = {}) const override;
    QList<qint64> findKeys(int index, const QVariantList& key) const override;
    void scan(int index, const QList<int>& columns, const ScanFn& fn) const override;
    // An advisory lock of the session (its key from the table and the row id), so a
    // closed connection or a killed workstation leaves none behind.
    std::unique_ptr<RowLock> lockRow(qint64 rowId) override;
    void beginBatch() override;
    void commitBatch() override;
    void rollbackBatch() noexcept override;

private:
    // Runs a statement; a busy table is named in the error as locally.
    PgResult run(const QString& sql, const QVariantList& params = {}) const;
    void loadCatalogue();
    QString table() const; // "schema"."name"
    QString columnList() const;
    QString orderBy(int index) const;
    // "$n::type" for a value of the field at column c, appending its server form to params.
    QString bind(int c, const QVariant& value, QVariantList* params) const;
    QVariantList rowFrom(const PgResult& result, int row, int firstColumn) const;
    void write(const QString& sql, const QVariantList& params);

    // Rows and key lookups kept while the session reads in a snapshot, shared with the
    // session's other tables of the same catalogue.
    bool keeping() const;
    void shareKept();
    KeptByTable* keptByTable_;
    std::shared_ptr<Kept> kept_;
    // The row ids last listed, whose rows a snapshot's read fetches many at a time.
    void remember(const QList<qint64>& ids) const;
    // Rows found by a key: within the last listing when they are part of it, so that reads
    // go on fetching the rows that follow them there.
    void rememberFound(const QList<qint64>& ids) const;
    qsizetype listedAt(qint64 rowId) const; // -1 when not listed
    mutable QList<qint64> listed_;
    mutable QHash<qint64, qsizetype> listedAt_; // made when first needed

    // Many key lookups on one index in a snapshot: all its keys read in one statement and
    // the lookups answered from them.
    struct KeptIndex {
        int lookups = 0;
        bool loaded = false;
        QList<qint64> ids;       // in the index's order
        QList<QStringList> keys; // each row's key values as keyText gives them
        QHash<int, QHash<QString, QList<qint64>>> byPrefix; // per number of key values
    };
    // A key value as the server compares it with "=" or "IS NULL"; none when that
    // comparison is left to the server.
    std::optional<QString> keyText(int column, const QVariant& value, bool stored) const;
    const QList<qint64>* keptLookup(int index, const QVariantList& key) const;
    void loadIndexKeys(int index, KeptIndex& kept) const;

    const PgDb& db_;
    QString schema_;
    QString name_;
    QSet<qint64>* heldRows_;
    std::unique_ptr<PgTransaction> batch_;
    FieldDefs fields_;
    IndexDefs indexes_;
};

} // namespace db
