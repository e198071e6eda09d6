#pragma once

#include <QObject>
#include <QStringList>

// SQL scripts and text templates kept as named components of a data module.
class TcpComponentStringList : public QObject {
public:
    explicit TcpComponentStringList(QObject* parent = nullptr, const QString& name = {})
        : QObject(parent) {
        setObjectName(name);
    }

    const QStringList& Items() const { return items_; }
    // Copies the lines; the list stays the same object.
    void setItems(const QStringList& lines) { items_ = lines; }

private:
    QStringList items_;
};
