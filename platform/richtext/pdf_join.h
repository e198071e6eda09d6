#pragma once

#include <QByteArray>
#include <QList>

namespace rich {

// Joins PDF files that Qt's PDF writer made (one flat page tree each, a plain cross-reference
// table) into one file holding all their pages in order. The first file gives the document
// information; images that two files embed alike are kept once. Throws rich::Error when a file
// is not of that shape.
QByteArray joinPdfs(const QList<QByteArray>& files);

} // namespace rich
