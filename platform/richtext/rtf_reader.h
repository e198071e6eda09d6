#pragma once

#include <QByteArrayView>
#include <QString>

namespace rich {

class Document;

// Reads RTF into a document: what RtfWriter writes, and RTF of other word processors (text,
// character and paragraph formats, style sheets, lists, tables, pictures, page setup, document
// information, user properties, merge fields; text in the document's and the fonts' code pages).
// Unknown destinations are skipped; field instructions are never followed. Any input gives a
// document, never a crash; nesting deeper than maxDepth is ignored.
class RtfReader {
public:
    static constexpr int maxDepth = 400;
    // Replaces the document's content.
    static void read(QByteArrayView rtf, Document& document);
    // Throws rich::Error when the file cannot be read or is not RTF.
    static void load(const QString& path, Document& document);
    // The data begins as RTF does.
    static bool isRtf(QByteArrayView data);
};

} // namespace rich
