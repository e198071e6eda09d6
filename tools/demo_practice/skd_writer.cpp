/*
 * Builds a rich-text document from the writer's paragraphs in 12-point Times New Roman, turning
 * each "{{...}}" run into a merge field, then sets the document variables and hands the document
 * to the RTF writer. The page count variable comes from the layout of the filled document, so it
 * is set only after the body is in.
 */
#include "tools/demo_practice/skd_writer.h"

#include "platform/richtext/document.h"
#include "platform/richtext/rtf_writer.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace tools {

void SkdWriter::save(const QString& path) const {
    rich::Document doc;
    QTextCursor cursor(doc.textDocument());
    QTextCharFormat plain;
    plain.setFontFamilies({QStringLiteral("Times New Roman")});
    plain.setFontPointSize(12);
    cursor.setCharFormat(plain);
    // The name inside the braces may hold no "}": "Dear {{A.B}}, hi" gives the text "Dear ", a
    // merge field named "A.B" and the text ", hi".
    static const QRegularExpression field(QStringLiteral("\\{\\{([^}]+)\\}\\}"));
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        // New blocks go only between paragraphs: the first paragraph fills the block the empty
        // document starts with, and an empty list leaves that one block empty.
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), plain);
        const QString& paragraph = paragraphs[i];
        qsizetype at = 0;
        for (auto it = field.globalMatch(paragraph); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            cursor.insertText(paragraph.mid(at, m.capturedStart() - at), plain);
            doc.insertMergeField(cursor, m.captured(1));
            at = m.capturedEnd();
        }
        // The text after the last field, or the whole paragraph when it has no field.
        cursor.insertText(paragraph.mid(at), plain);
    }
    doc.variables().set(QStringLiteral("title"), title);
    doc.variables().set(QStringLiteral("subject"), subject);
    doc.variables().set(QStringLiteral("comment"),
                        QStringLiteral("[[[") + date + QLatin1Char(' ') + author);
    // Set last, once the body and variables are in the document the page count is taken from.
    doc.variables().set(QStringLiteral("totalpages"), QString::number(doc.pageCount()));
    rich::RtfWriter::save(doc, path);
}

} // namespace tools
