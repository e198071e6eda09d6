// Filter expressions from arbitrary bytes (cp1252): the empty-literal rewrite, parsing
// against a patient-like field list and evaluation on a few rows, case-sensitive and not.
// Only db::Error may come out; anything else is a finding.
#include "library/data/cp_table.h"
#include "platform/db/error.h"
#include "platform/db/filter.h"
#include "platform/system/ansi_text.h"

#include <QDate>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const db::FieldDefs fields = {
        {"Chart Number", db::FieldType::Char, 8},    {"Last Name", db::FieldType::Char, 20},
        {"Policy #", db::FieldType::Char, 6},        {"Balance", db::FieldType::Money},
        {"Visits", db::FieldType::Integer},          {"Rate", db::FieldType::Double},
        {"Inactive", db::FieldType::Logical},        {"Date Of Birth", db::FieldType::Date},
        {"Date Modified", db::FieldType::TimeStamp}, {"Start", db::FieldType::Time}};
    static const QList<QVariantList> rows = {
        {QStringLiteral("A1"), QStringLiteral("O'Brien"), QVariant(), qlonglong(125000),
         qlonglong(3), 1.5, true, QDate(1970, 5, 3),
         QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC), QTime(9, 30)},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant(), QVariant()},
    };
    const QString text =
        sys::fromAnsi(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& filter : {text, TcpTable::RewriteEmptyLiterals(text)}) {
        try {
            const db::Filter f = db::Filter::parse(filter, fields);
            for (const QVariantList& row : rows) {
                f.matches(row, Qt::CaseSensitive);
                f.matches(row, Qt::CaseInsensitive);
            }
        } catch (const db::Error&) {
        }
    }
    return 0;
}
