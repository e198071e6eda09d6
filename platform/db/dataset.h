#pragma once

#include "platform/db/data_link.h"
#include "platform/db/field.h"
#include "platform/db/filter.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace db {

class Connection;

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // the value may stand anywhere in the field's text
};

// What Table and Query share: fields by name, the record buffer, states, navigation over
// an ordered list of row keys, bookmarks, Locate and filters.
class Dataset {
public:
    enum class State { Inactive, Browse, Edit, Insert, CalcFields };
    using Bookmark = qint64;

    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    // Opening connects it when it is not connected; disconnecting it closes the dataset.
    Connection* connection() const { return connection_; }
    void setConnection(Connection* connection);

    void open();
    void close();
    bool active() const { return state_ != State::Inactive; }
    void setActive(bool active) { active ? open() : close(); }
    State state() const { return state_; }

    // Declared ("persistent") fields: when set, only these fields exist, in this order, and
    // opening fails with "Field 'X' not found" for one without a column. Empty: all columns.
    void setFieldNames(const QStringList& names);
    QStringList declaredFieldNames() const { return declared_; }
    void addCalculatedField(const QString& name, FieldType type, int size = 0);
    std::function<void(Dataset&)> onCalcFields;

    int fieldCount() const { return int(fields_.size()); }
    Field& field(int i) { return *fields_.at(std::size_t(i)); }
    Field* findField(const QString& name);   // case-insensitive
    Field& fieldByName(const QString& name); // throws "Field 'X' not found"
    QStringList fieldNames() const;
    // The columns of the underlying data (when open).
    const FieldDefs& fieldDefs() const { return defs_; }

    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof();
    bool bof();
    bool isEmpty();
    int recNo();       // 1-based position, 0 when empty
    int recordCount(); // visible rows
    Bookmark bookmark();
    bool bookmarkValid(Bookmark bookmark);
    void gotoBookmark(Bookmark bookmark); // DataError when the row is gone
    // The bookmarks of the visible rows, in the current order.
    QList<Bookmark> bookmarks();
    // Runs fn with the bookmark's row in the record buffer (calculated fields included), then
    // puts the current record back (with its edits): the position does not move. False,
    // without running fn, when the row is not visible or the dataset is closed.
    bool withRecord(Bookmark bookmark, const std::function<void()>& fn);
    // Fields separated by ';', one value per field. Moves to the first match in the
    // current order; false (and no move) when none.
    bool locate(const QString& fields, const QVariantList& values, LocateOptions options = {});
    // Moves to the first visible row, from the first one or after the current one, whose text
    // of the field passes match; false (and no move) when none. For a data field only its
    // column is read.
    bool findText(const QString& field, bool fromTop,
                  const std::function<bool(const QString&)>& match);

    QString filter() const { return filterText_; }
    virtual void setFilter(const QString& text); // parsed at once when open: malformed raises
    bool filtered() const { return filtered_; }
    virtual void setFiltered(bool filtered);
    void setFilterCaseInsensitive(bool on);
    bool filterCaseInsensitive() const { return filterCs_ == Qt::CaseInsensitive; }

    void refresh();

protected:
    Dataset();

    // The columns of the source when it opens; the source's ordered row keys; one row.
    virtual FieldDefs openSource() = 0;
    virtual void closeSource() = 0;
    virtual QList<qint64> sourceKeys() = 0;
    virtual QVariantList readSource(qint64 key) = 0;
    virtual void afterOpen() {}
    // The first visible row at or after position from, in the current order, that match
    // accepts (match sees at least the given columns); -1 when none. By default row by row.
    virtual qint64 firstMatch(const QList<int>& columns,
                              const std::function<bool(const QVariantList&)>& match, int from);
    bool isVisible(qint64 key);
    // The row's position among the visible ones, -1 when it is not visible.
    int visiblePosition(qint64 key);
    // The keys whose rows pass the filter, in order; by default row by row.
    virtual QList<qint64> filterKeys(const QList<qint64>& keys);
    const Filter& activeFilter() const { return filter_; }
    // Pending edits before a move: Table posts them; a read-only dataset has none.
    virtual void checkBrowseMode();

    void requireActive() const;
    void requireBrowse() const;
    void setState(State state) { state_ = state; }
    QVariantList& buffer() { return buffer_; }
    // The keys changed (order, range, a row written): rebuilt at the next move, keeping the
    // current row when it is still there.
    void invalidateKeys(qint64 keepKey);
    // The row that becomes current when the current one is deleted.
    qint64 neighbourKey();
    // Makes the row current when it is among the visible ones.
    bool moveToKey(qint64 key);
    void reloadCurrent();
    void ensureKeys();
    void positionOnKey(qint64 key); // after ensureKeys; nearest row when the key is gone
    bool hasCurrent();
    qint64 currentKey();
    void loadCurrent();
    void calculate();
    void clearBuffer();
    bool passesFilter(const QVariantList& row) const;

private:
    friend class Field;
    friend class Connection;
    friend class DataLink;
    void detach(DataLink* link);
    // The links hear of the new current record (or of the close).
    void notifyLinks();
    std::vector<DataLink*> links_;
    void setPosition(int pos);
    int positionOf(qint64 key); // in keys_, -1 when absent
    void buildFields();

    QString name_;
    Connection* connection_ = nullptr;
    State state_ = State::Inactive;
    QStringList declared_;
    FieldDefs calcDefs_;
    FieldDefs defs_;
    std::vector<std::unique_ptr<Field>> fields_;
    QVariantList buffer_; // physical columns, then calculated ones

    QList<qint64> keys_;
    QHash<qint64, int> posOf_;
    bool keysDirty_ = true;
    qint64 keepKey_ = -1;
    int pos_ = -1;
    bool eof_ = true;
    bool bof_ = true;

    QString filterText_;
    bool filtered_ = false;
    Filter filter_;
    Qt::CaseSensitivity filterCs_ = Qt::CaseSensitive;
};

} // namespace db
