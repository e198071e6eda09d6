#pragma once

#include "platform/db/field_def.h"

#include <QDate>
#include <QDateTime>
#include <QVariant>

namespace db {

class Dataset;

// One field of a dataset's current record. Reading works in every open state; writing
// needs the dataset in edit or insert state (calculated fields: while they are computed).
class Field {
public:
    Field(Dataset* dataset, FieldDef def, int column, bool calculated);

    const QString& fieldName() const { return def_.name; }
    FieldType dataType() const { return def_.type; }
    int size() const { return def_.size; }
    const FieldDef& def() const { return def_; }
    bool isCalculated() const { return calculated_; }
    bool visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    int index() const { return index_; }

    QVariant value() const; // the in-memory form (values.h); Money as ten-thousandths
    bool isNull() const;
    QString asString() const;
    qint64 asInteger() const; // 0 for null
    double asFloat() const;   // money as its amount
    qint64 asMoney() const;   // ten-thousandths
    bool asBoolean() const;   // false for null
    QDate asDate() const;
    QDateTime asDateTime() const;

    void setValue(const QVariant& value); // numbers for Money are amounts
    void setAsString(const QString& text);
    void setAsInteger(qint64 value) { setValue(QVariant::fromValue(value)); }
    void setAsFloat(double value) { setValue(value); }
    void setAsBoolean(bool value) { setValue(value); }
    void setAsDate(const QDate& value) { setValue(value); }
    void setAsDateTime(const QDateTime& value) { setValue(value); }
    void setMoney(qint64 tenThousandths);
    void clear();

private:
    friend class Dataset;
    void requireWritable() const;
    void store(const QVariant& normalized);

    Dataset* dataset_;
    FieldDef def_;
    int column_; // slot in the dataset's record buffer
    bool calculated_;
    bool visible_ = true;
    int index_ = 0;
};

} // namespace db
