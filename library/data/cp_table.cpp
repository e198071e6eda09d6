/*
 * Wraps the dataset's open, filter, post and new-record steps with the practice conventions.
 * SetActive and SetFiltered both drop the current index while the dataset opens or filters and put
 * it back afterwards. They keep it in place instead when SetRange has set keepIndex_, which
 * CancelRange clears again. SetActive may append a hidden "Date Modified" field, which post then
 * stamps. SetFiltered passes the filter text through RewriteEmptyLiterals before filtering.
 */
#include "library/data/cp_table.h"

#include "platform/db/error.h"
#include "platform/db/filter.h"
#include "platform/db/values.h"

namespace {

const QString kDateModified = QStringLiteral("Date Modified");

} // namespace

TcpTable::TcpTable(db::Connection* connection) : db::Table(connection) {}

bool TcpTable::HasField(const QString& name) const {
    const QStringList names = active() ? fieldNames() : declaredFieldNames();
    return names.contains(name, Qt::CaseSensitive);
}

void TcpTable::SetActive(bool value) {
    // The name is lowered only while the dataset is closed, so the table name of an open dataset
    // is never changed here.
    if (!active() && !tableName().isEmpty())
        setTableName(tableName().toLower());
    if (!value) {
        close();
        return;
    }
    if (active())
        return;
    // Either spelling counts as present, and an empty declared field list is left as it is.
    if (!dontAddDateModified_ && !hiddenDateField_ && !HasField(kDateModified) &&
        !HasField(QStringLiteral("Date_Modified")) && !declaredFieldNames().isEmpty()) {
        setFieldNames(declaredFieldNames() << kDateModified);
        hiddenDateField_ = true;
    }
    QString remembered;
    if (!indexName().isEmpty() && !keepIndex_) {
        remembered = indexName();
        setIndexName(QString());
    }
    auto restoreIndex = [&] {
        if (!remembered.isEmpty())
            setIndexName(remembered);
    };
    try {
        open();
    } catch (const db::Error& e) {
        const bool hadHidden = hiddenDateField_;
        if (hiddenDateField_) {
            QStringList names = declaredFieldNames();
            names.removeLast();
            setFieldNames(names);
            hiddenDateField_ = false;
        }
        if (!(hadHidden &&
              e.message().contains(QStringLiteral("Field 'Date Modified' not found")))) {
            if (!remembered.isEmpty() && !active())
                setIndexName(remembered);
            throw;
        }
        open();
    }
    // The appended column is hidden so it does not show among the declared fields.
    if (hiddenDateField_)
        if (db::Field* f = findField(kDateModified))
            f->setVisible(false);
    restoreIndex();
}

bool TcpTable::CanOpen() {
    const bool was = active();
    try {
        SetActive(true);
        // Returns to the state from before the call, so a table that was open stays open and a
        // closed one is closed again.
        SetActive(was);
        return true;
    } catch (...) {
        SetActive(false);
        return false;
    }
}

QString TcpTable::RewriteEmptyLiterals(const QString& text) {
    QString out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('[')) { // a field name in brackets is no literal
            const qsizetype close = text.indexOf(QLatin1Char(']'), i);
            const qsizetype end = close < 0 ? n : close + 1;
            out += text.mid(i, end - i);
            i = end;
            continue;
        }
        if (c != QLatin1Char('\'') && c != QLatin1Char('"')) {
            out += c;
            ++i;
            continue;
        }
        // Literals are read as the filter parser reads them, so only a literal that is
        // really empty changes: """Bob" is the text "Bob with a leading quote.
        const qsizetype end = db::Filter::scanQuoted(text, i);
        if (end < 0) { // unterminated: the parser reports it
            out += text.mid(i);
            break;
        }
        // scanQuoted returns the index just past the closing quote, so an empty literal '' spans
        // exactly two characters. For example, 'ab' starting at i ends at i + 4 and is copied
        // unchanged.
        if (end != i + 2) {
            out += text.mid(i, end - i);
            i = end;
            continue;
        }
        // An empty literal at 1-based position out.size() + 1: CTOD('') from position 7 on
        // loses the whole group of eight characters.
        if (out.size() >= 6 &&
            out.mid(out.size() - 5, 4).compare(QLatin1String("CTOD"), Qt::CaseInsensitive) == 0) {
            out.chop(5);
            out += QLatin1String("null");
            i += 3;
            continue;
        }
        // Example: "name = ''" becomes "name = null".
        out += QLatin1String("null");
        i += 2;
    }
    return out;
}

void TcpTable::SetFiltered(bool value) {
    if (value) {
        setFilter(RewriteEmptyLiterals(filter()));
        QString remembered;
        if (!indexName().isEmpty() && !keepIndex_) {
            remembered = indexName();
            setIndexName(QString());
        }
        try {
            setFiltered(true);
        } catch (...) {
            if (!remembered.isEmpty())
                setIndexName(remembered);
            throw;
        }
        if (!remembered.isEmpty()) {
            setIndexName(remembered);
            first(); // a new filter starts at the first row, in index order
        }
    } else {
        setFiltered(false);
    }
    // The flag changes only when the switch succeeded; if setFiltered throws, the flag keeps its
    // old value.
    filteredFlag_ = value;
}

void TcpTable::SetRange(const QVariantList& startValues, const QVariantList& endValues) {
    // keepIndex_ stays set until CancelRange, so any opens and filters in the meantime keep the
    // index the range was set on.
    keepIndex_ = true;
    setRange(startValues, endValues);
}

void TcpTable::CancelRange() {
    keepIndex_ = false;
    cancelRange();
}

void TcpTable::post() {
    // The stamp is written only for an edit or an insert, and it also reaches the hidden field
    // that SetActive appends.
    if (!dontAddDateModified_ && HasField(kDateModified) &&
        (state() == State::Edit || state() == State::Insert))
        fieldByName(kDateModified).setAsDateTime(db::values::now());
    db::Table::post();
}

void TcpTable::doOnNewRecord() {
    for (int i = 0; i < fieldCount(); ++i) {
        db::Field& f = field(i);
        if (f.isCalculated())
            continue;
        switch (f.dataType()) {
        case db::FieldType::Integer:
            f.setAsInteger(0);
            break;
        case db::FieldType::Double:
        case db::FieldType::Money:
            f.setAsFloat(0.0);
            break;
        case db::FieldType::Logical:
            f.setAsBoolean(false);
            break;
        default:
            break;
        }
    }
    // The zeros are set before the base call, so anything the base call assigns to the new record
    // replaces them.
    db::Table::doOnNewRecord();
}
