/*
 * Keeps a document's named variables in one list and finds them by a linear, case-insensitive scan
 * in indexOf. Every other method goes through indexOf, so names differing only in case all reach
 * the same entry. That entry keeps its first spelling and its place in the list.
 */
#include "platform/richtext/document_variables.h"

namespace rich {

qsizetype DocumentVariables::indexOf(const QString& name) const {
    for (qsizetype i = 0; i < list_.size(); ++i)
        if (list_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DocumentVariables::set(const QString& name, const QString& value, int type) {
    const qsizetype i = indexOf(name);
    if (i < 0) {
        list_.append({name, value, type});
        return;
    }
    list_[i].value = value;
    list_[i].type = type;
}

bool DocumentVariables::contains(const QString& name) const {
    return indexOf(name) >= 0;
}

QString DocumentVariables::value(const QString& name) const {
    const qsizetype i = indexOf(name);
    return i < 0 ? QString() : list_[i].value;
}

int DocumentVariables::type(const QString& name) const {
    const qsizetype i = indexOf(name);
    // A missing variable reports the Text code, the same default a new Variable gets.
    return i < 0 ? int(VariableType::Text) : list_[i].type;
}

void DocumentVariables::remove(const QString& name) {
    const qsizetype i = indexOf(name);
    if (i >= 0)
        list_.removeAt(i);
}

} // namespace rich
