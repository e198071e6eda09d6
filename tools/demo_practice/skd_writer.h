#pragma once

#include <QString>
#include <QStringList>

namespace tools {

// Writes a document file (".skd") of the demo through the rich-text engine: the document
// variables the lists and the merge need (title, subject, the comment with date and author, the
// page count), and a body of plain paragraphs in which "{{Category.Field}}" becomes a merge
// field. Needs a QGuiApplication (the page count comes from the layout).
class SkdWriter {
public:
    QString title;
    QString subject;
    QString author;
    QString date; // "m/d/yyyy"
    QStringList paragraphs;

    // Writes to a temporary file beside path and renames it into place; throws rich::Error.
    void save(const QString& path) const;
};

} // namespace tools
