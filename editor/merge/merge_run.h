#pragma once

#include "platform/db/dataset.h"

#include <QList>
#include <QString>
#include <functional>

class MergeResolver;
class QPrinter;

namespace rich {
class Document;
class PartPrinter;
} // namespace rich

// The batch merge: the template merged once per selected record, the merged copies joined into
// one output document, each record's letter starting on a new page.
namespace merge_run {

// Called once per record before it is merged (position from 1, count); true cancels the run
// (the record of this pass is then left out).
using Advance = std::function<bool(int record, int count)>;

// Merges the template file for each bookmark of the records' dataset, in the order given, into
// the output (cleared first). A record with a missing field is left out when the resolver is
// asked for complete records. Returns false when the run was cancelled.
bool MergeRun(MergeResolver& resolver, const QString& templatePath, db::Dataset& records,
              const QList<db::Dataset::Bookmark>& selection, rich::Document& output,
              const Advance& advance = {});

// Prints pages from..to (1-based, clamped: 1..INT_MAX is every page, without laying the
// document out first) of the document, copies times, as one print job; through parts when
// given (see PrintLayout). Returns the pages printed.
int PrintPages(const rich::Document& document, QPrinter& printer, int fromPage, int toPage,
               int copies, rich::PartPrinter* parts = nullptr);

// The pages a print dialog offers: a print to a PDF file lays a long document out in parts on
// threads, which the print then draws (pass parts to PrintPages); any other print counts and
// draws the document's own layout.
int PrintLayout(const rich::Document& document, const QPrinter& printer, rich::PartPrinter& parts);

} // namespace merge_run
