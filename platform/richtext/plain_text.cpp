/*
 * Decodes a plain-text file's bytes into the document's paragraphs: UTF-8 when the bytes are valid
 * UTF-8, cp1252 otherwise. Line ends are unified, and the text goes in as one insertion with undo
 * off, so the document loads unmodified.
 */
#include "platform/richtext/plain_text.h"

#include "platform/richtext/document.h"
#include "platform/richtext/rich_error.h"
#include "platform/system/ansi_text.h"

#include <QFile>
#include <QStringDecoder>

namespace rich {

namespace {

// UTF-8 (with or without its byte-order mark) when the bytes are that; cp1252 otherwise.
QString decodedText(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    // A stateless decoder reports any invalid sequence through hasError after decode; a single bad
    // byte sends the whole text to cp1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? sys::fromAnsi(bytes) : text;
}

} // namespace

void readPlainText(QByteArrayView bytes, Document& document) {
    document.clear();
    QString text = decodedText(bytes);
    // CR LF goes first, so that its CR is not turned into a second paragraph end.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QTextCursor cursor(document.textDocument());
    document.textDocument()->setUndoRedoEnabled(false);
    cursor.insertText(text);
    document.textDocument()->setUndoRedoEnabled(true);
    document.textDocument()->setModified(false);
}

void loadPlainText(const QString& path, Document& document) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
    readPlainText(file.readAll(), document);
}

} // namespace rich
