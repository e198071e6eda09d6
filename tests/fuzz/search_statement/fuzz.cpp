// Search texts from arbitrary bytes (cp1252) against a field list of every kind of field:
// whatever the text, the statement is one statement whose words, names and symbols are those
// the builder writes itself; the text may only appear inside quoted literals or as numbers.
#include "library/forms/search_statement.h"
#include "platform/db/error.h"
#include "platform/db/sql_translator.h"
#include "platform/system/ansi_text.h"

#include <QSet>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

std::optional<db::FieldType> typeOf(const QString& field) {
    static const QHash<QString, db::FieldType> types = {
        {"Last Name", db::FieldType::Char},   {"Visits", db::FieldType::Integer},
        {"Inactive", db::FieldType::Logical}, {"Date Of Birth", db::FieldType::Date},
        {"Start Time", db::FieldType::Time},  {"Seen", db::FieldType::TimeStamp}};
    if (!types.contains(field))
        return std::nullopt;
    return types.value(field);
}

SearchInput input(const QString& text) {
    SearchInput in;
    in.table = QStringLiteral("zvpat");
    in.fieldText = QStringLiteral("Last Name, Visits, Inactive, Date Of Birth, Start Time, Seen");
    in.searchText = text;
    in.hideInactive = true;
    in.inactiveField = QStringLiteral("Inactive");
    in.fieldTypeOf = typeOf;
    return in;
}

// Everything but literals and numbers, in upper case.
QSet<QString> vocabulary(const QStringList& lines, int* statements) {
    QSet<QString> out;
    const QList<db::SqlStatement> parts = db::SqlTranslator::split(lines.join(QLatin1Char('\n')));
    *statements = int(parts.size());
    for (const db::SqlStatement& st : parts)
        for (const db::SqlToken& t : st)
            if (t.kind != db::SqlToken::String && t.kind != db::SqlToken::Number)
                out << QString::number(int(t.kind)) + QLatin1Char(':') + t.text.toUpper();
    return out;
}

const QSet<QString>& allowed() {
    static const QSet<QString> words = [] {
        QSet<QString> all;
        int n = 0;
        for (const char* text : {"smi 12 y 5/3/2005 9:30 12/25/2005", "a 1 n 5 9 9:3",
                                 "a 1 n 5/3 10: 9:", "b 1 f 12 2:30PM 1/2"})
            all |= vocabulary(BuildSearchStatement(input(QString::fromLatin1(text))).lines, &n);
        return all;
    }();
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        sys::fromAnsi(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    const SearchStatement st = BuildSearchStatement(input(text));
    int statements = 0;
    QSet<QString> used;
    try {
        used = vocabulary(st.lines, &statements);
    } catch (const db::Error&) {
        std::abort(); // an unterminated literal: the text broke out of its quotes
    }
    if (statements != 1 || !allowed().contains(used))
        std::abort();
    return 0;
}
