#pragma once

#include <QByteArrayView>
#include <QString>

namespace rich {

class Document;

// Replaces the document's content by text in UTF-8 (when it is that) or cp1252; CR LF, LF or
// CR end a paragraph.
void readPlainText(QByteArrayView bytes, Document& document);
// Throws rich::Error when the file cannot be read.
void loadPlainText(const QString& path, Document& document);

} // namespace rich
