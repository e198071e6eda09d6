#pragma once

#include <QString>

class QIODevice;

// The list columns of a document file, read without loading the document.
struct DocumentHeader {
    QString title;
    QString date;
    QString subject;
    QString author;
};

// Scans the file's first bytes for the title, subject and comment groups and stops after the
// comment; the comment "[[[" + date + " " + author gives date and author. Escapes in the
// values (\'hh, \uN, \\, \{, \}) are decoded. A group the file lacks gives an empty value.
// Throws rich::Error when the file cannot be opened or read.
DocumentHeader ReadDocumentHeader(const QString& fileName);
// The same scan over an open device.
DocumentHeader ReadDocumentHeader(QIODevice& device);
