/*
 * Reads and writes one slot of the dataset's record buffer, converting between the stored
 * in-memory form and typed accessors. Every write goes through requireWritable, so writing outside
 * edit or insert state, or outside calculation for calculated fields, throws DatasetState.
 */
#include "platform/db/field.h"

#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/values.h"

namespace db {

Field::Field(Dataset* dataset, FieldDef def, int column, bool calculated)
    : dataset_(dataset), def_(std::move(def)), column_(column), calculated_(calculated) {}

QVariant Field::value() const {
    return dataset_->buffer_.value(column_);
}

bool Field::isNull() const {
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

QString Field::asString() const {
    return values::asString(def_.type, value());
}

qint64 Field::asInteger() const {
    // Money is held as ten-thousandths and integer division truncates: 125000 gives 12, not 13.
    if (def_.type == FieldType::Money)
        return value().toLongLong() / values::kMoneyScale;
    if (def_.type == FieldType::Double)
        return qint64(value().toDouble());
    // Text is trimmed and parsed, and text that is not a number gives 0.
    if (def_.type == FieldType::Char || def_.type == FieldType::Memo)
        return asString().trimmed().toLongLong();
    return value().toLongLong();
}

double Field::asFloat() const {
    if (def_.type == FieldType::Money)
        return double(value().toLongLong()) / values::kMoneyScale;
    if (def_.type == FieldType::Char || def_.type == FieldType::Memo)
        return asString().trimmed().toDouble();
    return value().toDouble();
}

qint64 Field::asMoney() const {
    if (def_.type == FieldType::Money)
        return value().toLongLong();
    qint64 scaled = 0;
    // Other types are read through their string form; scaled starts at 0, so the result is 0
    // unless parseMoney writes it.
    values::parseMoney(asString(), &scaled);
    return scaled;
}

bool Field::asBoolean() const {
    return !isNull() && value().toBool();
}

QDate Field::asDate() const {
    const QVariant v = value();
    // A datetime drops its time; anything else that is not a date is parsed from its text.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return values::parseDate(v.toString());
}

QDateTime Field::asDateTime() const {
    const QVariant v = value();
    // A plain date becomes midnight UTC.
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    return v.toDateTime();
}

void Field::requireWritable() const {
    const auto st = dataset_->state();
    const bool writable = st == Dataset::State::Edit || st == Dataset::State::Insert ||
                          (calculated_ && st == Dataset::State::CalcFields);
    if (!writable)
        throw DataError(
            DatasetState,
            QStringLiteral("Dataset not in edit or insert mode (field '%1')").arg(def_.name));
}

void Field::store(const QVariant& normalized) {
    requireWritable();
    // Writes straight into the slot without normalizing, so callers must pass the in-memory form.
    dataset_->buffer_[column_] = normalized;
}

void Field::setValue(const QVariant& value) {
    // Checked before normalizing, so a dataset in the wrong state reports DatasetState before any
    // conversion runs.
    requireWritable();
    store(values::normalize(def_, value));
}

void Field::setAsString(const QString& text) {
    requireWritable();
    store(values::fromString(def_, text));
}

void Field::setMoney(qint64 tenThousandths) {
    // Money takes the scaled integer as it is; other types get the amount, so 25000 becomes 2.5.
    if (def_.type == FieldType::Money)
        store(QVariant::fromValue(tenThousandths));
    else
        setValue(double(tenThousandths) / values::kMoneyScale);
}

void Field::clear() {
    // An invalid QVariant, which isNull reports as null.
    store(QVariant());
}

} // namespace db
