#pragma once

#include <QList>
#include <QString>

namespace rich {

// The standard RTF user-property type codes.
enum class VariableType : int { Integer = 3, Boolean = 11, Text = 30, Date = 64 };

struct Variable {
    QString name;
    QString value;
    int type = int(VariableType::Text);
};

// The named values a document carries in its file (title, subject, comment, page count and any
// others a document brings along). Names compare without regard to case; the list keeps the
// order in which the variables were created.
class DocumentVariables {
public:
    // Creates the variable or replaces the value (and type) of the existing one, which keeps its
    // place and its spelling.
    void set(const QString& name, const QString& value, int type = int(VariableType::Text));
    bool contains(const QString& name) const;
    // Empty when the variable does not exist.
    QString value(const QString& name) const;
    int type(const QString& name) const;
    void remove(const QString& name);
    void clear() { list_.clear(); }
    const QList<Variable>& list() const { return list_; }
    bool operator==(const DocumentVariables&) const = default;

private:
    qsizetype indexOf(const QString& name) const;
    QList<Variable> list_;
};

inline bool operator==(const Variable& a, const Variable& b) {
    return a.name == b.name && a.value == b.value && a.type == b.type;
}

} // namespace rich
