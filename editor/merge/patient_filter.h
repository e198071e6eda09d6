#pragma once

#include "platform/db/field_def.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

class TcpTable;

// A criterion value the filter cannot take (the message is for the user).
class FilterValueError : public std::runtime_error {
public:
    explicit FilterValueError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// The patient filter's criteria and the filter expression built from them. Values are written
// as literals of the engine's filter language (quotes doubled, numbers checked), so a value
// can never change what the expression does.
namespace patient_filter {

extern const QString MonthMessage;

// Filter items, the parts separated by four blanks.
QString MatchItem(const QString& field, const QString& value, bool monthOnly);
QString RangeItem(const QString& field, const QString& beginning, const QString& ending,
                  bool monthOnly);
// The lines shown in the selection list.
QString MatchLine(const QString& field, const QString& value);
QString RangeLine(const QString& field, const QString& beginning, const QString& ending);

// A typed date as the filter compares it; sets the month-only mark (at most two characters).
QString CheckDate(const QString& value, bool* monthOnly);
// A month-only value: a whole number 1 to 12.
bool IsMonth(const QString& value);

// The expression of the items; typeOf gives a field's type (none: not a field).
// Throws FilterValueError for a value its field cannot take.
QString BuildFilter(const QStringList& items,
                    const std::function<std::optional<db::FieldType>(const QString&)>& typeOf);

// Sets the items' filter on the target (the field types come from the patient lookup table,
// else the case lookup table); no items clears the filter.
void SetFilter(const QStringList& items, TcpTable& target, TcpTable& patientLookup,
               TcpTable& caseLookup);

} // namespace patient_filter
