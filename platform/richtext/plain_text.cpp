#include "platform/richtext/plain_text.h"

#include "platform/richtext/document.h"
#include "platform/richtext/rich_error.h"
#include "platform/system/ansi_text.h"

#include <QFile>

namespace rich {

void readPlainText(QByteArrayView bytes, Document& document) {
    document.clear();
    QString text = sys::fromAnsi(bytes);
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
