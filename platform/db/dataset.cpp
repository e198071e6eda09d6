/*
 * Implements a cursor over an ordered list of row keys that a subclass supplies through
 * openSource, sourceKeys, readSource and closeSource. The keys are fetched lazily: invalidateKeys
 * only marks them dirty, and ensureKeys, called at the start of most navigation and query methods,
 * rebuilds keys_ through the filter and repositions on the kept key. The current row is read into
 * buffer_, physical columns first and calculated ones after, and onCalcFields fills the calculated
 * ones while the state is CalcFields. Every load, and every close, then notifies the registered
 * DataLinks. posOf_ is a key-to-position index built on demand and cleared whenever keys_ is
 * replaced.
 */
#include "platform/db/dataset.h"

#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/values.h"

#include <algorithm>

namespace db {

Dataset::Dataset() = default;
// Links that outlive the dataset get a null pointer, so that their own destructor or setDataset
// does not call back into a destroyed dataset.
Dataset::~Dataset() {
    for (DataLink* link : links_)
        link->dataset_ = nullptr;
    if (connection_)
        connection_->forget(this);
}

void Dataset::detach(DataLink* link) {
    std::erase(links_, link);
}

void Dataset::notifyLinks() {
    // A link may let go of the dataset (or another link) while it is told.
    const std::vector<DataLink*> links = links_;
    // The loop walks a copy and checks each link against the live list, so a link detached during
    // an earlier callback is not told, and erasing from links_ cannot invalidate the loop.
    for (DataLink* link : links)
        if (std::find(links_.begin(), links_.end(), link) != links_.end())
            link->recordChanged();
}

void Dataset::setConnection(Connection* connection) {
    if (connection == connection_)
        return;
    // Closing first means the dataset is never left open across a change of connection. Calling
    // forget and then remember keeps each connection's record of its datasets in step.
    close();
    if (connection_)
        connection_->forget(this);
    connection_ = connection;
    if (connection_)
        connection_->remember(this);
}

void Dataset::requireActive() const {
    if (state_ == State::Inactive)
        throw DataError(DatasetState, QStringLiteral("Cannot perform this operation on a closed "
                                                     "dataset (%1)")
                                          .arg(name_));
}

void Dataset::requireBrowse() const {
    // This runs first so that a closed dataset reports the closed-dataset error rather than the
    // browse-mode one.
    requireActive();
    if (state_ != State::Browse)
        throw DataError(DatasetState, QStringLiteral("Dataset not in browse mode (%1)").arg(name_));
}

void Dataset::checkBrowseMode() {
    requireBrowse();
}

void Dataset::setFieldNames(const QStringList& names) {
    declared_ = names;
}

void Dataset::addCalculatedField(const QString& name, FieldType type, int size) {
    calcDefs_ << FieldDef{name, type, size, false};
}

void Dataset::open() {
    if (active())
        return;
    if (connection_ && !connection_->connected())
        connection_->connect();
    // openSource stays outside the try: if it throws, there is nothing to undo yet.
    defs_ = openSource();
    try {
        buildFields();
        if (!filterText_.trimmed().isEmpty())
            filter_ = Filter::parse(filterText_, defs_);
        else
            filter_ = Filter();
    } catch (...) {
        closeSource();
        defs_.clear();
        throw;
    }
    // The state becomes Browse before first(), because first() demands browse mode. keysDirty_
    // makes first() fetch the keys, and keepKey_ = -1 with pos_ = -1 makes positioning start at
    // row 0.
    state_ = State::Browse;
    keysDirty_ = true;
    keepKey_ = -1;
    pos_ = -1;
    afterOpen();
    first();
}

void Dataset::close() {
    if (!active())
        return;
    // The method ends with notifyLinks, so controls see the cleared buffer and eof/bof both true,
    // just as for an empty dataset.
    state_ = State::Inactive;
    closeSource();
    keys_.clear();
    posOf_.clear();
    keysDirty_ = true;
    pos_ = -1;
    eof_ = bof_ = true;
    clearBuffer();
    notifyLinks();
}

void Dataset::buildFields() {
    // Field objects of the same name live on across a reopen, as declared fields do, so that
    // callers holding one keep a valid field.
    std::vector<std::unique_ptr<Field>> old = std::move(fields_);
    fields_.clear();
    // Reuses an old field with the same name (case-insensitive) and the same calculated flag.
    // Moving it out leaves a null in old, which the f && test skips, so each old field is claimed
    // at most once; any name not matched gets a new Field.
    auto make = [&](const FieldDef& def, int column, bool calculated) {
        for (auto& f : old) {
            if (f && f->calculated_ == calculated &&
                f->def_.name.compare(def.name, Qt::CaseInsensitive) == 0) {
                f->def_ = def;
                f->column_ = column;
                fields_.push_back(std::move(f));
                return;
            }
        }
        fields_.push_back(std::make_unique<Field>(this, def, column, calculated));
    };
    // Returns the first source column whose name matches case-insensitively, or -1.
    auto column = [&](const QString& name) {
        for (int i = 0; i < defs_.size(); ++i)
            if (defs_[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    if (declared_.isEmpty()) {
        for (int i = 0; i < defs_.size(); ++i)
            make(defs_[i], i, false);
    } else {
        for (const QString& name : declared_) {
            const int c = column(name);
            if (c < 0)
                throw DataError(FieldNotFound, QStringLiteral("Field '%1' not found").arg(name));
            make(defs_[c], c, false);
        }
    }
    // Calculated fields take column numbers after the physical ones. With 5 source columns, the
    // second calculated field (i = 1) gets column 5 + 1 = 6.
    for (int i = 0; i < calcDefs_.size(); ++i)
        make(calcDefs_[i], int(defs_.size()) + i, true);
    // index_ is reassigned to the field's position in the new order, since declared names may
    // reorder the fields or reused fields may shift.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->index_ = int(i);
    clearBuffer();
}

void Dataset::clearBuffer() {
    // One null per physical and per calculated column. For example, 5 columns and 2 calculated
    // fields give 7 entries.
    buffer_.fill(QVariant(), defs_.size() + calcDefs_.size());
}

Field* Dataset::findField(const QString& name) {
    for (auto& f : fields_)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& Dataset::fieldByName(const QString& name) {
    if (Field* f = findField(name))
        return *f;
    throw DataError(FieldNotFound, QStringLiteral("Field '%1' not found").arg(name));
}

QStringList Dataset::fieldNames() const {
    QStringList out;
    for (const auto& f : fields_)
        out << f->fieldName();
    return out;
}

bool Dataset::passesFilter(const QVariantList& row) const {
    // A row passes whenever filtering is off or the filter is empty; otherwise the parsed filter
    // decides with the chosen case sensitivity.
    return !filtered_ || filter_.isEmpty() || filter_.matches(row, filterCs_);
}

QList<qint64> Dataset::filterKeys(const QList<qint64>& keys) {
    QList<qint64> kept;
    // Reads every row once; subclasses may override this to filter without reading row by row.
    for (qint64 k : keys)
        if (passesFilter(readSource(k)))
            kept << k;
    return kept;
}

void Dataset::invalidateKeys(qint64 keepKey) {
    keysDirty_ = true;
    keepKey_ = keepKey;
}

void Dataset::ensureKeys() {
    requireActive();
    if (!keysDirty_)
        return;
    // The flag is cleared before rebuilding because positionOnKey loads the row and notifies the
    // links. A link that calls eof() or recNo() from recordChanged then finds the keys clean and
    // does not start a second rebuild.
    keysDirty_ = false;
    QList<qint64> keys = sourceKeys();
    if (filtered_ && !filter_.isEmpty())
        keys = filterKeys(keys);
    keys_ = std::move(keys);
    // Positions in the old index refer to the previous list; positionOf rebuilds the index on its
    // next call.
    posOf_.clear();
    positionOnKey(keepKey_);
}

void Dataset::positionOnKey(qint64 key) {
    if (keys_.isEmpty()) {
        pos_ = -1;
        eof_ = bof_ = true;
        clearBuffer();
        return;
    }
    // When the kept key is gone, the old position is clamped into the new range. For example, with
    // pos_ 7 and 5 rows left, nearest = clamp(7, 0, 4) = 4, the last row.
    const int nearest = std::clamp(pos_, 0, int(keys_.size()) - 1);
    const int pos = key >= 0 ? positionOf(key) : -1;
    setPosition(pos >= 0 ? pos : nearest);
}

void Dataset::setPosition(int pos) {
    pos_ = pos;
    loadCurrent();
}

qint64 Dataset::neighbourKey() {
    ensureKeys();
    // Prefers the following row and falls back to the preceding one. It returns -1 when the
    // current row is the only one: with pos_ 0 and 1 key, both tests fail.
    if (pos_ + 1 < keys_.size())
        return keys_[pos_ + 1];
    return pos_ > 0 ? keys_[pos_ - 1] : -1;
}

bool Dataset::moveToKey(qint64 key) {
    ensureKeys();
    if (!bookmarkValid(key))
        return false;
    setPosition(positionOf(key));
    // A successful jump clears both flags, just as a step of next() or prior() would.
    bof_ = eof_ = false;
    return true;
}

void Dataset::reloadCurrent() {
    ensureKeys();
    loadCurrent();
}

bool Dataset::hasCurrent() {
    ensureKeys();
    return pos_ >= 0;
}

qint64 Dataset::currentKey() {
    return hasCurrent() ? keys_[pos_] : -1;
}

void Dataset::loadCurrent() {
    // With no current row, the buffer is cleared but the links are still told, so they show an
    // empty record.
    if (pos_ < 0 || pos_ >= keys_.size()) {
        clearBuffer();
        notifyLinks();
        return;
    }
    QVariantList row = readSource(keys_[pos_]);
    // Resizing pads the calculated slots with nulls after the physical values that readSource
    // returns.
    if (row.size() != defs_.size() + calcDefs_.size()) // a shared row stays shared otherwise
        row.resize(defs_.size() + calcDefs_.size());
    buffer_ = std::move(row);
    calculate();
    notifyLinks();
}

void Dataset::calculate() {
    if (calcDefs_.isEmpty() || !onCalcFields)
        return;
    // The state is CalcFields while onCalcFields runs. It is restored on return and also when the
    // handler throws; withRecord refuses to run in this state, so the handler cannot nest it.
    const State saved = state_;
    state_ = State::CalcFields;
    try {
        onCalcFields(*this);
    } catch (...) {
        state_ = saved;
        throw;
    }
    state_ = saved;
}

void Dataset::first() {
    checkBrowseMode();
    ensureKeys();
    if (!keys_.isEmpty())
        setPosition(0);
    // bof is always set here; eof only when there are no rows at all.
    bof_ = true;
    eof_ = keys_.isEmpty();
}

void Dataset::last() {
    checkBrowseMode();
    ensureKeys();
    if (!keys_.isEmpty())
        setPosition(int(keys_.size()) - 1);
    // Mirrors first(): eof is always set here, and bof only when the dataset is empty.
    eof_ = true;
    bof_ = keys_.isEmpty();
}

void Dataset::next() {
    checkBrowseMode();
    ensureKeys();
    if (pos_ + 1 < keys_.size()) {
        setPosition(pos_ + 1);
        bof_ = eof_ = false;
    } else {
        // At the last row the position stays where it is and only eof is raised; bof is left as it
        // was.
        eof_ = true;
    }
}

void Dataset::prior() {
    checkBrowseMode();
    ensureKeys();
    if (pos_ > 0) {
        setPosition(pos_ - 1);
        bof_ = eof_ = false;
    } else {
        bof_ = true;
    }
}

int Dataset::moveBy(int distance) {
    // One jump, as far as steps of next() or prior() would go, without reading the rows between.
    if (distance > 0 && !eof()) {
        checkBrowseMode();
        ensureKeys();
        // The sum is computed in 64 bits so a huge distance cannot overflow int. Example: 10 rows,
        // pos_ 7, distance 5 gives target min(12, 9) = 9, moved 2, and eof becomes true because 5
        // > 2. With distance 2 the target is also 9, but eof stays false.
        const int target = int(std::min<qint64>(qint64(pos_) + distance, keys_.size() - 1));
        const int moved = target - pos_;
        if (moved > 0) {
            setPosition(target);
            bof_ = eof_ = false;
        }
        eof_ = distance > moved;
        return moved;
    }
    if (distance < 0 && !bof()) {
        checkBrowseMode();
        ensureKeys();
        // Example: pos_ 2, distance -5 gives target max(-3, 0) = 0 and moved -2. bof becomes true
        // because -5 < -2. A distance of 0 falls through and returns 0.
        const int target = int(std::max<qint64>(qint64(pos_) + distance, 0));
        const int moved = target - pos_;
        if (moved < 0) {
            setPosition(target);
            bof_ = eof_ = false;
        }
        bof_ = distance < moved;
        return moved;
    }
    return 0;
}

bool Dataset::eof() {
    ensureKeys();
    // An empty key list counts as eof whatever the flags say.
    return eof_ || keys_.isEmpty();
}

bool Dataset::bof() {
    ensureKeys();
    return bof_ || keys_.isEmpty();
}

bool Dataset::isEmpty() {
    ensureKeys();
    // A record being inserted makes the dataset non-empty even before it has a key.
    return keys_.isEmpty() && state_ != State::Insert;
}

int Dataset::recNo() {
    ensureKeys();
    // pos_ is -1 when there is no current row, which gives 0.
    return pos_ + 1;
}

int Dataset::recordCount() {
    ensureKeys();
    return int(keys_.size());
}

Dataset::Bookmark Dataset::bookmark() {
    return currentKey();
}

int Dataset::positionOf(qint64 key) {
    // The index is built on the first lookup after keys_ was replaced, so repeated lookups cost
    // one hash lookup each instead of a scan.
    if (posOf_.isEmpty())
        for (int i = 0; i < keys_.size(); ++i)
            posOf_.insert(keys_[i], i);
    return posOf_.value(key, -1);
}

bool Dataset::bookmarkValid(Bookmark bookmark) {
    ensureKeys();
    return positionOf(bookmark) >= 0;
}

void Dataset::gotoBookmark(Bookmark bookmark) {
    checkBrowseMode();
    if (!bookmarkValid(bookmark))
        throw DataError(RecordNotFound, QStringLiteral("Record not found (%1)").arg(name_));
    setPosition(positionOf(bookmark));
    bof_ = eof_ = false;
}

QList<Dataset::Bookmark> Dataset::bookmarks() {
    ensureKeys();
    return keys_;
}

bool Dataset::withRecord(Bookmark bookmark, const std::function<void()>& fn) {
    if (state_ == State::Inactive || state_ == State::CalcFields)
        return false;
    ensureKeys();
    if (positionOf(bookmark) < 0)
        return false;
    // The current buffer, edits included, moves into Restore. Its destructor puts the buffer back
    // whether fn returns or throws, and so does an exception from onCalcFields. pos_ does not
    // change and loadCurrent is not called, so no link is notified.
    struct Restore {
        Dataset& d;
        QVariantList saved;
        ~Restore() { d.buffer_ = std::move(saved); }
    } restore{*this, std::move(buffer_)};
    QVariantList row = readSource(bookmark);
    row.resize(defs_.size() + calcDefs_.size());
    buffer_ = std::move(row);
    calculate();
    fn();
    return true;
}

bool Dataset::locate(const QString& fields, const QVariantList& vals, LocateOptions options) {
    checkBrowseMode();
    ensureKeys();
    // Empty parts are dropped, so "a;;b" names two fields; each name is trimmed before lookup.
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.size() != vals.size())
        throw DataError(TypeMismatch, QStringLiteral("Locate needs one value per field"));
    QList<int> cols;
    QVariantList wanted;
    for (int i = 0; i < names.size(); ++i) {
        int c = -1;
        // Only physical columns in defs_ are searched, so a calculated field name raises
        // FieldNotFound.
        for (int j = 0; j < defs_.size() && c < 0; ++j)
            if (defs_[j].name.compare(names[i].trimmed(), Qt::CaseInsensitive) == 0)
                c = j;
        if (c < 0)
            throw DataError(FieldNotFound,
                            QStringLiteral("Field '%1' not found").arg(names[i].trimmed()));
        cols << c;
        // Text fields, and any field under partialKey, are matched on the value's string form, so
        // no normalisation is done.
        const bool text = isTextType(defs_[c].type) || options.partialKey;
        if (text) {
            wanted << vals[i].toString();
            continue;
        }
        // A value that cannot be a value of the field (letters typed for a number, a
        // number past the column's range) is in no row.
        try {
            wanted << values::normalize(defs_[c], vals[i]);
        } catch (const DataError& error) {
            if (error.code() == TypeMismatch || error.code() == ValueTooLong)
                return false;
            throw;
        }
    }
    const Qt::CaseSensitivity cs =
        options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The search starts at position 0: locate looks from the first visible row, not from the
    // current one.
    const qint64 key = firstMatch(
        cols,
        [&](const QVariantList& row) {
            for (int i = 0; i < cols.size(); ++i) {
                const FieldDef& f = defs_[cols[i]];
                const QVariant v = row.value(cols[i]);
                bool same = false;
                // There are three ways to compare: substring for partialKey, typed comparison with
                // the chosen case sensitivity for text fields, and typed comparison alone for the
                // other fields.
                if (options.partialKey)
                    same = values::asString(f.type, v).contains(wanted[i].toString(), cs);
                else if (isTextType(f.type))
                    same = values::compare(f.type, v, wanted[i], cs) == 0;
                else
                    same = values::compare(f.type, v, wanted[i]) == 0;
                if (!same)
                    return false;
            }
            return true;
        },
        0);
    return key >= 0 && moveToKey(key);
}

bool Dataset::findText(const QString& name, bool fromTop,
                       const std::function<bool(const QString&)>& match) {
    checkBrowseMode();
    ensureKeys();
    Field* field = findField(name);
    // From the last row, from equals the row count, so the search returns false without reading
    // anything.
    const int from = fromTop ? 0 : pos_ + 1;
    if (!field || from >= keys_.size())
        return false;
    qint64 key = -1;
    if (field->isCalculated()) {
        // Calculated values exist only after onCalcFields runs, so each row is loaded through
        // withRecord. The loop stops once a key is found.
        for (int p = from; p < keys_.size() && key < 0; ++p)
            withRecord(keys_[p], [&] {
                if (match(field->asString()))
                    key = keys_[p];
            });
    } else {
        // A data field goes through firstMatch with its single column, so a subclass may read only
        // that column.
        const int column = field->column_;
        const FieldType type = field->dataType();
        key = firstMatch(
            {column},
            [&](const QVariantList& row) {
                return match(values::asString(type, row.value(column)));
            },
            from);
    }
    return key >= 0 && moveToKey(key);
}

qint64 Dataset::firstMatch(const QList<int>&, const std::function<bool(const QVariantList&)>& match,
                           int from) {
    ensureKeys();
    // The column list is ignored here: whole rows are read in key order, and a negative from
    // counts as 0.
    for (int p = std::max(from, 0); p < keys_.size(); ++p)
        if (match(readSource(keys_[p])))
            return keys_[p];
    return -1;
}

bool Dataset::isVisible(qint64 key) {
    return visiblePosition(key) >= 0;
}

int Dataset::visiblePosition(qint64 key) {
    ensureKeys();
    return positionOf(key);
}

void Dataset::setFilter(const QString& text) {
    if (active()) {
        // Parsing happens before anything is assigned, so malformed text throws and leaves the old
        // text and filter in place. Under filtering, the keys are rebuilt and the cursor goes to
        // the first row.
        Filter parsed = text.trimmed().isEmpty() ? Filter() : Filter::parse(text, defs_);
        filterText_ = text;
        filter_ = std::move(parsed);
        if (filtered_) {
            invalidateKeys(-1);
            first();
        }
        return;
    }
    // While closed the text is stored unparsed; open() parses it against the columns.
    filterText_ = text;
}

void Dataset::setFiltered(bool on) {
    // Turning filtering on while open parses the stored text against the current columns, even
    // when it is already on. A parse error leaves filtered_ unchanged.
    if (active() && on)
        filter_ = filterText_.trimmed().isEmpty() ? Filter() : Filter::parse(filterText_, defs_);
    if (on == filtered_)
        return;
    filtered_ = on;
    if (active()) {
        invalidateKeys(-1);
        first();
    }
}

void Dataset::setFilterCaseInsensitive(bool on) {
    filterCs_ = on ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Only an applied filter depends on case sensitivity. The current row stays current if it
    // still passes; otherwise the nearest position is used.
    if (active() && filtered_)
        invalidateKeys(currentKey());
}

void Dataset::refresh() {
    checkBrowseMode();
    // Keys are re-read at once, keeping the current row when it is still visible and otherwise
    // falling back to the nearest position.
    invalidateKeys(currentKey());
    ensureKeys();
}

} // namespace db
