#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tools {

// A minimal writer of the editor's document files (".skd"), enough for the demo's templates
// and samples: the header groups the document lists scan (title, subject, then the user
// properties with the comment and the page count), then a body of plain paragraphs in which
// "{{Category.Field}}" becomes a merge field. The rich-text engine's own writer replaces it once
// that is available to the tools.
class SkdWriter {
public:
    QString title;
    QString subject;
    QString author;
    QString date; // "m/d/yyyy"
    QStringList paragraphs;

    QByteArray toRtf() const;
    // Writes to a temporary file beside path and renames it into place; throws
    // std::runtime_error.
    void save(const QString& path) const;
};

} // namespace tools
