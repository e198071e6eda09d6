#pragma once

#include <QByteArray>
#include <QString>

namespace rich {

class Document;

// Writes a document as RTF: the header groups that the document lists scan (title, subject,
// other information, then the user properties with the comment first), each starting a line,
// all before the body; then the body with everything the model holds. The same document always
// gives the same bytes.
class RtfWriter {
public:
    static QByteArray write(const Document& document);
    // Writes to a temporary file beside path and renames it into place. Throws rich::Error.
    static void save(const Document& document, const QString& path);
    // A value as RTF text: \\, \{, \}, \'hh for cp1252 bytes outside printable ASCII, \uN? for
    // characters beyond cp1252.
    static QByteArray escape(const QString& text);
};

} // namespace rich
