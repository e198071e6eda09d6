#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// Finds existing entries below one folder by relative name as the system's resolver does (the
// exact name first, else one that differs in letter case only), reading each folder once, so
// that walking thousands of names stays linear. Changes made through the program are told to
// it with added() and removed().
class CaseResolver {
public:
    explicit CaseResolver(const QString& base);

    // base/relative with every existing component in its own spelling; the components from
    // the first missing one on are kept as given.
    QString resolve(const QString& relative);
    void added(const QString& path);
    void removed(const QString& path);

private:
    struct Folder {
        QSet<QString> names;
        QHash<QString, QStringList> byLowerCase; // the spellings of one name, in name order
    };
    Folder* folder(const QString& path);

    QString base_;
    QHash<QString, Folder> folders_;
};
