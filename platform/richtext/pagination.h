#pragma once

#include "platform/richtext/document.h"

#include <vector>

class QTextDocument;

namespace rich {

// Cuts a document laid out as one column (no page height) into pages whose top and bottom
// margins are those of the paragraph each begins with (prop::PageMargins, else the page
// setup's). Lines move to the next page as Qt's paged layout moves them, paragraphs that start
// a page begin one, and table rows move whole unless taller than a page. The first page shows
// the space before the first paragraph, which Qt's layout leaves out. At least one page.
std::vector<PageSlice> cutPages(const QTextDocument& text, const PageSetup& setup);

} // namespace rich
