/*
 * Reads a document file's title, subject and comment by scanning its bytes rather than parsing the
 * rich text. ReadDocumentHeader looks for each '{', takes the next byte as the control character
 * and the five after it as a key. For a known key it skips to the value, which ByteScanner::value
 * reads up to '}' while decoding escapes. Scanning ends after the comment; the comment's text
 * after its "[" marker is split at the first space into date and author. A read error throws
 * rich::Error, while the end of the file just ends the scan with what was found.
 */
#include "editor/documents/document_header.h"

#include "platform/richtext/rich_error.h"
#include "platform/richtext/rtf_tokenizer.h"
#include "platform/system/ansi_text.h"

#include <QCoreApplication>
#include <QFile>

namespace {

class ByteScanner {
public:
    explicit ByteScanner(QIODevice& file) : file_(file) {}

    // A getChar failure at the end of the device means end of file; anywhere else it is a read
    // error and throws.
    bool next(char* c) {
        if (file_.getChar(c))
            return true;
        if (!file_.atEnd())
            throw rich::Error(
                QStringLiteral("Cannot read the document: %1").arg(file_.errorString()));
        return false;
    }

    // False when the file ends before n bytes were read.
    bool skip(int n) {
        char c;
        for (int i = 0; i < n; ++i)
            if (!next(&c))
                return false;
        return true;
    }

    // The value up to the closing brace (or the end of the file), escapes decoded.
    QString value() {
        QString text;
        char c;
        while (next(&c)) {
            if (c == '}')
                break;
            if (c != '\\') {
                text += sys::fromAnsi(c);
                continue;
            }
            char d;
            if (!next(&d)) {
                text += u'\\';
                break;
            }
            if (d == '\\' || d == '{' || d == '}') {
                text += QChar(d);
            } else if (d == '\'') {
                text += hexEscape();
            } else if (d == 'u') {
                text += unicodeEscape();
            } else {
                // Any other control word stays as it is.
                text += u'\\';
                // The byte after the backslash is pushed back and read again as plain text, so
                // "\par" stays "\par", and a '}' there still ends the value.
                file_.ungetChar(d);
            }
        }
        return text;
    }

private:
    static int hexDigit(char c) { return rich::RtfTokenizer::hexValue(c); }

    QString hexEscape() {
        char hi, lo;
        if (!next(&hi))
            return QStringLiteral("\\'");
        if (!next(&lo))
            return QStringLiteral("\\'") + QChar(hi);
        // With a non-hex digit, lo is pushed back, and so is hi when it is '}' or '\\', so it can
        // still end the value or start an escape; any other hi stays as text after "\'".
        if (hexDigit(hi) < 0 || hexDigit(lo) < 0) {
            file_.ungetChar(lo);
            if (hi == '}' || hi == '\\') {
                file_.ungetChar(hi);
                return QStringLiteral("\\'");
            }
            return QStringLiteral("\\'") + QChar(hi);
        }
        // Two hex digits make one cp1252 byte: "\'e9" gives 14 * 16 + 9 = 233.
        return sys::fromAnsi(char(hexDigit(hi) * 16 + hexDigit(lo)));
    }

    // \uN followed by one substitute character for readers without Unicode.
    QString unicodeEscape() {
        QByteArray digits;
        char c = 0;
        bool more = next(&c);
        if (more && c == '-') {
            digits += c;
            more = next(&c);
        }
        // At most seven characters are taken, the sign included.
        while (more && c >= '0' && c <= '9' && digits.size() < 7) {
            digits += c;
            more = next(&c);
        }
        bool ok = false;
        const int n = digits.toInt(&ok);
        if (!ok) {
            if (more)
                file_.ungetChar(c);
            return QStringLiteral("\\u") + QString::fromLatin1(digits);
        }
        // A space that ends the number belongs to the escape and is dropped; any other byte is
        // pushed back.
        if (more && c != ' ')
            file_.ungetChar(c);
        // The substitute: one byte, or one \'hh escape.
        char s;
        // A '}' is pushed back so it ends the value, "\'hh" is skipped as four bytes, another
        // backslash and its byte are both pushed back, and any other single byte is dropped.
        if (next(&s)) {
            if (s == '}') {
                file_.ungetChar(s);
            } else if (s == '\\') {
                char t;
                if (next(&t)) {
                    if (t == '\'')
                        skip(2);
                    else {
                        file_.ungetChar(t);
                        file_.ungetChar(s);
                    }
                }
            }
        }
        return QString(QChar(char16_t(n < 0 ? n + 65536 : n)));
    }

    QIODevice& file_;
};

} // namespace

DocumentHeader ReadDocumentHeader(const QString& fileName) {
    // Lets pending events run before each file is read.
    QCoreApplication::processEvents();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw rich::Error(
            QStringLiteral("Cannot open file %1: %2").arg(fileName, file.errorString()));
    return ReadDocumentHeader(file);
}

DocumentHeader ReadDocumentHeader(QIODevice& device) {
    ByteScanner scan(device);
    QString title, subject, comment;
    char c;
    while (scan.next(&c)) {
        if (c != '{')
            continue;
        QByteArray key;
        // The byte after '{' is skipped, so "{\title " yields the key "title".
        if (!scan.skip(1))
            break;
        while (key.size() < 5 && scan.next(&c))
            key += c;
        if (key.size() < 5)
            break;
        if (key == "title") {
            // After "title" one byte, the space, comes before the value; after "subje" and "comme"
            // three bytes do: "ct " and "nt ".
            if (scan.skip(1))
                title = scan.value();
        } else if (key == "subje") {
            if (scan.skip(3))
                subject = scan.value();
        } else if (key == "comme") {
            if (scan.skip(3))
                comment = scan.value();
            // Nothing after the comment is read.
            break;
        }
    }
    DocumentHeader header;
    header.title = title;
    header.subject = subject;
    // The last character is left out of the search, so a '[' that ends the comment is not taken as
    // the marker; the three characters from the first '[' are dropped: "[[[D A" leaves "D A",
    // giving date "D" and author "A".
    if (const qsizetype open = comment.left(comment.size() - 1).indexOf(u'['); open >= 0)
        comment = comment.mid(open + 3);
    // Searching the whole comment (not all but its last character) keeps the date of a
    // comment whose author is empty out of the author column.
    if (const qsizetype blank = comment.indexOf(u' '); blank >= 0) {
        header.date = comment.left(blank);
        header.author = comment.mid(blank + 1);
    } else {
        header.author = comment;
    }
    return header;
}
