#include "editor/merge/merge_run.h"

#include "editor/merge/merge_resolver.h"
#include "platform/richtext/document.h"
#include "platform/richtext/page_layout.h"
#include "platform/richtext/rtf_reader.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextCursor>
#include <algorithm>
#include <stdexcept>

namespace merge_run {

bool MergeRun(MergeResolver& resolver, const QString& templatePath, db::Dataset& records,
              const QList<db::Dataset::Bookmark>& selection, rich::Document& output,
              const Advance& advance) {
    // The file is read once; every record merges a fresh copy of it.
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(templatePath, file.errorString())
                                     .toStdString());
    const QByteArray rtf = file.readAll();
    file.close();

    output.clear();
    rich::Document merged;
    bool outputEmpty = true;
    const int count = int(selection.size());
    bool cancelled = false;
    for (int i = 0; i < count; ++i) {
        resolver.RecordNo = i + 1;
        resolver.RecordCount = count;
        resolver.NewRecord = true;
        if (advance && advance(i + 1, count)) {
            cancelled = true;
            break;
        }
        records.gotoBookmark(selection.at(i));
        merged.clear();
        rich::RtfReader::read(rtf, merged);
        merged.merge([&resolver](const QString& name) { return resolver.MergeText(name); });
        if (!resolver.MissingField) {
            QTextCursor cursor(output.textDocument());
            cursor.movePosition(QTextCursor::End);
            if (outputEmpty)
                output.setPageSetup(merged.pageSetup());
            else
                rich::Document::insertPageBreak(cursor);
            output.insertDocument(cursor, merged);
            outputEmpty = false;
        }
        resolver.MissingField = false;
    }
    return !cancelled;
}

int PrintPages(const rich::Document& document, QPrinter& printer, int fromPage, int toPage,
               int copies) {
    const int printed = rich::PageLayout(document).print(printer, fromPage, toPage, copies);
    if (printed == 0)
        throw std::runtime_error("The printer cannot print.");
    return printed;
}

} // namespace merge_run
