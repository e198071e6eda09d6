#pragma once

#include "platform/db/table.h"

#include <functional>

// The dataset class of the practice tables: table names in lower case, the "Date Modified"
// stamp on every post (with a hidden field when the declared field list lacks it), zero
// numbers and false flags on a new record, and "empty literal means null" in filters.
class TcpTable : public db::Table {
public:
    explicit TcpTable(db::Connection* connection = nullptr);

    bool dontAddDateModified() const { return dontAddDateModified_; }
    void setDontAddDateModified(bool on) { dontAddDateModified_ = on; }
    bool forceLocal() const { return forceLocal_; }
    void setForceLocal(bool on) { forceLocal_ = on; }
    bool exactMatch() const { return exactMatch_; }
    void setExactMatch(bool on) { exactMatch_ = on; }
    // A table the user may look at but not change: the controls bound to it stand still.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    // Always "1.5 ", whatever is written.
    QString version() const { return version_; }
    void setVersion(const QString&) { version_ = QStringLiteral("1.5 "); }
    std::function<void(int)> OnCopyTable;

    // Opening and closing through the practice conventions; a failed open raises the
    // original error (its class and code).
    void SetActive(bool value);
    bool GetActive() const { return active(); }
    void Open() { SetActive(true); }
    // The dataset's own open, without the practice conventions: named apart from Open.
    void OpenPlain() { db::Table::open(); }
    // Opens and restores the previous state; false (closed) on any failure.
    bool CanOpen();
    // Rewrites empty literals to null, keeps the index, and switches the filter.
    void SetFiltered(bool value);
    bool GetFiltered() const { return filteredFlag_; }
    void SetRange(const QVariantList& startValues, const QVariantList& endValues);
    void CancelRange();
    void CreateTable() { createTable(); }
    // One of the current fields is named exactly so (case-sensitive).
    bool HasField(const QString& name) const;

    void post() override;
    void doOnNewRecord() override;

    // The filter text with its empty literals replaced by null (quoted texts are read as
    // tokens, so 'O''Brien' stays whole); an empty literal in CTOD('') at position 7 or later
    // takes the whole group.
    static QString RewriteEmptyLiterals(const QString& filter);

private:
    // Callers choose Open or OpenPlain; through a dataset pointer open stays the plain one.
    using db::Table::open;

    bool dontAddDateModified_ = false;
    bool readOnly_ = false;
    bool forceLocal_ = false;
    bool exactMatch_ = false;
    QString version_ = QStringLiteral("1.5 ");
    bool filteredFlag_ = false;
    bool keepIndex_ = false;
    bool hiddenDateField_ = false; // "Date Modified" appended to the declared fields
};
