#include "platform/richtext/part_printer.h"

#include "platform/richtext/document.h"
#include "platform/richtext/page_layout.h"
#include "platform/richtext/pdf_join.h"
#include "platform/richtext/rich_error.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QSet>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QThread>
#include <QUrl>
#include <cmath>
#include <latch>
#include <memory>

namespace rich {

namespace {

// A place to cut: a paragraph of the main text that starts a page and follows a paragraph (not
// a table: Qt tucks an empty paragraph after a table into its last row), with the spacing
// after that paragraph.
struct Cut {
    int position = 0;
    double spacingBefore = 0;
};

QList<Cut> cuts(QTextDocument* text) {
    QSet<int> breaking; // block formats starting a page
    QSet<int> listed;   // block formats of list items
    const QList<QTextFormat> formats = text->allFormats();
    for (qsizetype i = 0; i < formats.size(); ++i) {
        if (!formats[i].isBlockFormat())
            continue;
        if (formats[i].toBlockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            breaking.insert(int(i));
        if (formats[i].objectIndex() >= 0)
            listed.insert(int(i));
    }
    if (breaking.isEmpty())
        return {};
    // A list numbers its items through the whole document: no cut inside one.
    QHash<QTextList*, std::pair<int, int>> lists;
    if (!listed.isEmpty())
        for (QTextBlock b = text->begin(); b.isValid(); b = b.next())
            if (listed.contains(b.blockFormatIndex()))
                if (QTextList* list = b.textList()) {
                    auto it = lists.find(list);
                    if (it == lists.end())
                        lists.insert(list, {b.position(), b.position()});
                    else
                        it->second = b.position();
                }
    QList<Cut> result;
    QTextBlock previous;
    for (QTextFrame::iterator it = text->rootFrame()->begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid()) {
            previous = QTextBlock();
            continue;
        }
        if (previous.isValid() && breaking.contains(block.blockFormatIndex()) &&
            std::none_of(lists.cbegin(), lists.cend(), [&](const std::pair<int, int>& span) {
                return span.first < block.position() && block.position() <= span.second;
            }))
            result.append({block.position(), previous.blockFormat().bottomMargin()});
        previous = block;
    }
    return result;
}

// What the threads need of the printer.
struct Output {
    QPageLayout paper;
    int resolution = 0;
    QString title;
    QString creator;
};

struct Part {
    // The part's text, from the paragraph break before the cut to the one after. Filled in
    // without a page size, so that nothing is laid out before its thread does it.
    std::unique_ptr<Document> doc;
    bool first = false;
    bool last = false;
    int pages = 0; // of the whole document's
    QByteArray pdf;
    int printed = 0;
};

// Copies the text between the anchor and the position of the whole's cursor into a part, with
// the whole's settings and pictures.
void copyPart(const Document& document, const QTextCursor& selection,
              const QHash<QString, QImage>& images, const QTextFrameFormat& root, Part& part,
              double spacingBefore) {
    const QTextDocument* whole = document.textDocument();
    part.doc = std::make_unique<Document>();
    QTextDocument* text = part.doc->textDocument();
    text->setPageSize(QSizeF(0, 0)); // no layout here: the part's thread does it
    text->setUndoRedoEnabled(false);
    text->setDefaultFont(whole->defaultFont());
    text->setDefaultTextOption(whole->defaultTextOption());
    text->setIndentWidth(whole->indentWidth());
    text->setUseDesignMetrics(whole->useDesignMetrics());
    text->rootFrame()->setFrameFormat(root);
    for (auto it = images.cbegin(); it != images.cend(); ++it)
        text->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    QTextCursor cursor(text);
    if (!part.first) {
        QTextBlockFormat before;
        before.setBottomMargin(spacingBefore);
        cursor.setBlockFormat(before);
    }
    cursor.insertFragment(selection.selection());
    // Lines keep their glyphs after layout, so drawing does not shape the text again.
    for (QTextBlock b = text->begin(); b.isValid(); b = b.next())
        b.layout()->setCacheEnabled(true);
}

// Lays out the part and gives the number of its own pages: a part after the first has a first
// page that holds only the paragraph standing for the text before, and the last paragraph of a
// part before the last is the empty one after the break, on the page where the next begins.
int layOut(const PageSetup& page, const Part& part) {
    part.doc->setPageSetup(page);
    const int pages = part.doc->pageCount();
    if (part.last)
        return pages - (part.first ? 0 : 1);
    const QTextDocument* text = part.doc->textDocument();
    const double height = text->pageSize().height();
    const QRectF next = text->documentLayout()->blockBoundingRect(text->lastBlock());
    return int(std::floor(next.top() / height)) - (part.first ? 0 : 1);
}

// Draws the part's pages that fall in the whole document's range from..to, offset being the
// whole document's pages before the part.
void draw(const Output& output, Part& part, int offset, int fromPage, int toPage) {
    const int from = std::max(fromPage, offset + 1);
    const int to = std::min(toPage, offset + part.pages);
    if (from > to)
        return;
    QBuffer buffer(&part.pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(output.resolution);
    writer.setPageLayout(output.paper);
    writer.setTitle(output.title);
    writer.setCreator(output.creator);
    QPainter painter(&writer);
    const double scale = output.resolution / 72.0;
    const PageLayout pages(*part.doc);
    const int shift = part.first ? 0 : 1; // the part's own page of the whole's page
    for (int page = from; page <= to; ++page) {
        if (page != from)
            writer.newPage();
        painter.save();
        painter.scale(scale, scale);
        pages.paintPage(painter, page - 1 - offset + shift);
        painter.restore();
    }
    painter.end();
    part.printed = to - from + 1;
}

} // namespace

std::optional<int> PartPrinter::print(const Document& document, QPrinter& printer, int fromPage,
                                      int toPage, int copies, int partLength, int maxParts) {
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty() ||
        printer.pdfVersion() != QPagedPaintDevice::PdfVersion_1_4 ||
        printer.colorMode() != QPrinter::Color)
        return std::nullopt;
    QTextDocument* text = document.textDocument();
    const int length = text->characterCount();
    const int threads = maxParts > 0 ? maxParts : std::min(QThread::idealThreadCount(), 8);
    const int wanted = std::min(threads, length / std::max(1, partLength));
    if (wanted < 2)
        return std::nullopt;
    const QList<Cut> places = cuts(text);
    QList<Cut> chosen;
    for (const Cut& cut : places)
        if (qint64(cut.position) * wanted >= qint64(length) * (chosen.size() + 1)) {
            chosen.append(cut);
            if (chosen.size() == wanted - 1)
                break;
        }
    if (chosen.isEmpty())
        return std::nullopt;

    QHash<QString, QImage> images;
    for (const QTextFormat& format : text->allFormats())
        if (format.isImageFormat()) {
            const QString name = format.toImageFormat().name();
            const QVariant image = text->resource(QTextDocument::ImageResource, QUrl(name));
            if (image.canConvert<QImage>())
                images.insert(name, image.value<QImage>());
        }
    const QTextFrameFormat root = text->rootFrame()->frameFormat();
    std::vector<Part> parts(chosen.size() + 1);
    const Output output{printer.pageLayout(), printer.resolution(), printer.docName(),
                        printer.creator()};
    const PageSetup page = document.pageSetup();
    std::latch laidOut(qsizetype(parts.size()));
    std::vector<std::unique_ptr<QThread>> workers;
    bool started = true;
    {
        // Inside an edit block a cursor moves without laying the text out up to where it goes;
        // nothing is edited, so nobody need hear of it (and a text without undo must not come
        // out of the block modified).
        const QSignalBlocker quiet(text);
        const bool modified = text->isModified();
        QTextCursor cursor(text);
        cursor.beginEditBlock();
        for (size_t i = 0; i < parts.size(); ++i) {
            Part& part = parts[i];
            part.first = i == 0;
            part.last = i + 1 == parts.size();
            cursor.setPosition(part.first ? 0 : chosen[i - 1].position - 1);
            cursor.setPosition(part.last ? length - 1 : chosen[i].position,
                               QTextCursor::KeepAnchor);
            copyPart(document, cursor, images, root, part,
                     part.first ? 0 : chosen[i - 1].spacingBefore);
            // The part's thread starts while the next part is copied.
            workers.emplace_back(QThread::create([&, i] {
                Part& own = parts[i];
                own.pages = std::max(0, layOut(page, own));
                laidOut.arrive_and_wait();
                int offset = 0;
                int total = 0;
                for (size_t k = 0; k < parts.size(); ++k) {
                    offset += k < i ? parts[k].pages : 0;
                    total += parts[k].pages;
                }
                const int from = std::clamp(fromPage, 1, total);
                draw(output, own, offset, from, std::clamp(toPage, from, total));
                own.doc.reset(); // in the thread it belongs to
            }));
            part.doc->textDocument()->moveToThread(workers.back().get());
            workers.back()->start();
            if (!workers.back()->isRunning()) { // no thread to be had: let the others end
                started = false;
                laidOut.count_down();
            }
        }
        cursor.endEditBlock();
        text->setModified(modified);
    }
    for (const auto& worker : workers)
        worker->wait();
    if (!started)
        return std::nullopt;

    QList<QByteArray> files;
    int printed = 0;
    for (Part& part : parts)
        if (part.printed > 0) {
            files.append(std::move(part.pdf));
            printed += part.printed;
        }
    const QList<QByteArray> once = files;
    for (int copy = 1; copy < copies; ++copy)
        files.append(once);
    QByteArray joined;
    try {
        joined = joinPdfs(files);
    } catch (const Error&) {
        return std::nullopt; // not what Qt's writer makes here: print the usual way
    }
    QSaveFile out(printer.outputFileName());
    if (!out.open(QIODevice::WriteOnly) || out.write(joined) != joined.size() || !out.commit())
        return 0;
    return printed * std::max(copies, 1);
}

} // namespace rich
