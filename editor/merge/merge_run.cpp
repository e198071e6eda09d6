/*
 * Reads the RTF template, parses it once, and for each selected bookmark moves the dataset to that
 * record, asks the resolver for every merge field's text in template order, and appends a merged
 * copy to the output, with a page break between letters. The resolver needs BeginRecord before
 * each record's fields and EndRecords once at the end, even when a step throws, so that held
 * failures get written. The two print helpers pass the finished document to a page layout or to a
 * part printer.
 */
#include "editor/merge/merge_run.h"

#include "editor/merge/merge_resolver.h"
#include "platform/db/connection.h"
#include "platform/richtext/document.h"
#include "platform/richtext/page_layout.h"
#include "platform/richtext/part_printer.h"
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
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(templatePath, file.errorString())
                                     .toStdString());
    const QByteArray rtf = file.readAll();
    file.close();

    // Parsed once: each record appends a copy with its values in place of the fields.
    rich::Document templ;
    rich::RtfReader::read(rtf, templ);
    // The names keep the template's merge-field order, and each record's values list is filled in
    // that same order for appendMerged.
    QStringList names;
    for (const rich::MergeFieldSpan& field : templ.mergeFields())
        names.append(field.name);

    // Each letter looks up its patient's case, providers, carriers and practice: on a server
    // those not read for an earlier letter.
    const db::ReadSnapshot snapshot(records.connection());
    output.clear();
    const rich::Document::Batch batch(output);
    bool outputEmpty = true;
    const int count = int(selection.size());
    bool cancelled = false;
    QStringList values;
    try {
        for (int i = 0; i < count; ++i) {
            // BeginRecord comes before the cancel check, so a cancelled pass has already begun its
            // record; the EndRecords call after the loop closes it.
            resolver.BeginRecord(i + 1, count);
            if (advance && advance(i + 1, count)) {
                cancelled = true;
                break;
            }
            records.gotoBookmark(selection.at(i));
            values.clear();
            for (const QString& name : names)
                values.append(resolver.MergeText(name));
            // A record whose field failed while complete records are required is skipped. The flag
            // is then reset so that the next record starts clear.
            if (!resolver.MissingField) {
                // Only the first kept letter sets the page setup, and later ones get a page break
                // first, so the output never opens on a blank page. For example, if record 1 is
                // skipped and record 2 is kept, record 2 sets the page setup.
                if (outputEmpty) {
                    output.setPageSetup(templ.pageSetup());
                } else {
                    QTextCursor cursor(output.textDocument());
                    cursor.movePosition(QTextCursor::End);
                    rich::Document::insertPageBreak(cursor);
                }
                output.appendMerged(templ, values);
                outputEmpty = false;
            }
            resolver.MissingField = false;
        }
    } catch (...) {
        resolver.EndRecords(); // the failures so far are written all the same
        throw;
    }
    resolver.EndRecords();
    return !cancelled;
}

int PrintPages(const rich::Document& document, QPrinter& printer, int fromPage, int toPage,
               int copies, rich::PartPrinter* parts) {
    const int printed = rich::PageLayout(document).print(printer, fromPage, toPage, copies, parts);
    // Zero pages printed counts as a failure, never as an empty job.
    if (printed == 0)
        throw std::runtime_error("The printer cannot print.");
    return printed;
}

int PrintLayout(const rich::Document& document, const QPrinter& printer, rich::PartPrinter& parts) {
    // The part printer's own count is used only when the print goes to its target, it can cut, and
    // it reports at least one page. Otherwise the document's layout is counted.
    if (rich::PartPrinter::printsTo(printer) && parts.canCut())
        if (const int pages = parts.pageCount(); pages > 0)
            return pages;
    return document.pageCount();
}

} // namespace merge_run
