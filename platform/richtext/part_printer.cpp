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
#include <condition_variable>
#include <memory>
#include <mutex>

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
    // The text keeps the line heights the whole document gave it: none to work out again.
    const QSignalBlocker quiet(text);
    cursor.insertFragment(selection.selection());
    // Lines do not keep their glyphs after layout: drawing shapes them again in about the same
    // time, and kept they came to half the memory of a long print.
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

struct PartPrinter::State {
    const Document& document;
    QList<Cut> chosen;
    std::vector<Part> parts;
    std::vector<std::unique_ptr<QThread>> workers;
    bool laidOut = false;
    bool started = true; // every part got its thread
    bool drawn = false;
    // What the threads wait for between laying out and drawing.
    std::mutex mutex;
    std::condition_variable changed;
    int partsLaidOut = 0;
    bool go = false; // draw (when output is there) or just end
    std::optional<Output> output;
    int from = 1;
    int to = 0;

    int partLength = 0;
    int maxParts = 0;
    bool cutsFound = false;

    explicit State(const Document& doc) : document(doc) {}

    const QList<Cut>& cutsChosen();
    void layOutParts();
    void finish() {
        {
            const std::lock_guard lock(mutex);
            go = true;
        }
        changed.notify_all();
        for (const auto& worker : workers)
            worker->wait();
        workers.clear();
    }
};

PartPrinter::PartPrinter(const Document& document, int partLength, int maxParts)
    : state_(std::make_unique<State>(document)) {
    state_->partLength = partLength;
    state_->maxParts = maxParts;
}

// The places to cut, found the first time they are asked for.
const QList<Cut>& PartPrinter::State::cutsChosen() {
    if (cutsFound)
        return chosen;
    cutsFound = true;
    if (document.cutsOwnPages()) // its pages are not Qt's: cut, they would come out otherwise
        return chosen;
    QTextDocument* text = document.textDocument();
    const int length = text->characterCount();
    const int threads = maxParts > 0 ? maxParts : std::min(QThread::idealThreadCount(), 8);
    const int wanted = std::min(threads, length / std::max(1, partLength));
    if (wanted < 2)
        return chosen;
    const QList<Cut> places = cuts(text);
    for (const Cut& cut : places)
        if (qint64(cut.position) * wanted >= qint64(length) * (chosen.size() + 1)) {
            chosen.append(cut);
            if (chosen.size() == wanted - 1)
                break;
        }
    return chosen;
}

PartPrinter::~PartPrinter() {
    state_->finish();
}

bool PartPrinter::printsTo(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() &&
           printer.pdfVersion() == QPagedPaintDevice::PdfVersion_1_4 &&
           printer.colorMode() == QPrinter::Color;
}

bool PartPrinter::canCut() const {
    return !state_->cutsChosen().isEmpty();
}

void PartPrinter::State::layOutParts() {
    laidOut = true;
    QTextDocument* text = document.textDocument();
    const int length = text->characterCount();
    QHash<QString, QImage> images;
    for (const QTextFormat& format : text->allFormats())
        if (format.isImageFormat()) {
            const QString name = format.toImageFormat().name();
            const QVariant image = text->resource(QTextDocument::ImageResource, QUrl(name));
            if (image.canConvert<QImage>())
                images.insert(name, image.value<QImage>());
        }
    const QTextFrameFormat root = text->rootFrame()->frameFormat();
    parts.resize(chosen.size() + 1);
    const PageSetup page = document.pageSetup();
    // Inside an edit block a cursor moves without laying the text out up to where it goes;
    // nothing is edited, so nobody need hear of it (and a text without undo must not come out
    // of the block modified).
    const QSignalBlocker quiet(text);
    const bool modified = text->isModified();
    QTextCursor cursor(text);
    cursor.beginEditBlock();
    for (size_t i = 0; i < parts.size(); ++i) {
        Part& part = parts[i];
        part.first = i == 0;
        part.last = i + 1 == parts.size();
        cursor.setPosition(part.first ? 0 : chosen[i - 1].position - 1);
        cursor.setPosition(part.last ? length - 1 : chosen[i].position, QTextCursor::KeepAnchor);
        copyPart(document, cursor, images, root, part,
                 part.first ? 0 : chosen[i - 1].spacingBefore);
        // The part's thread starts while the next part is copied; it lays the part out, waits
        // for the print and draws it there.
        workers.emplace_back(QThread::create([this, page, i] {
            Part& own = parts[i];
            own.pages = std::max(0, layOut(page, own));
            std::unique_lock lock(mutex);
            ++partsLaidOut;
            changed.notify_all();
            changed.wait(lock, [this] { return go; });
            if (output) {
                int offset = 0;
                for (size_t k = 0; k < i; ++k)
                    offset += parts[k].pages;
                lock.unlock();
                draw(*output, own, offset, from, to);
            } else {
                lock.unlock();
            }
            own.doc.reset(); // in the thread it belongs to
        }));
        part.doc->textDocument()->moveToThread(workers.back().get());
        workers.back()->start();
        if (!workers.back()->isRunning()) { // no thread to be had: let the others end
            started = false;
            const std::lock_guard lock(mutex);
            ++partsLaidOut;
        }
    }
    cursor.endEditBlock();
    text->setModified(modified);
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return partsLaidOut == int(parts.size()); });
}

int PartPrinter::pageCount() {
    State& s = *state_;
    if (s.cutsChosen().isEmpty())
        return 0;
    if (!s.laidOut)
        s.layOutParts();
    if (!s.started)
        return 0;
    int total = 0;
    for (const Part& part : s.parts)
        total += part.pages;
    return total;
}

std::optional<int> PartPrinter::print(QPrinter& printer, int fromPage, int toPage, int copies) {
    State& s = *state_;
    if (!printsTo(printer) || s.cutsChosen().isEmpty() || s.drawn)
        return std::nullopt;
    const int total = pageCount();
    if (!s.started) {
        s.finish();
        return std::nullopt;
    }
    {
        const std::lock_guard lock(s.mutex);
        s.output = Output{printer.pageLayout(), printer.resolution(), printer.docName(),
                          printer.creator()};
        s.from = std::clamp(fromPage, 1, total);
        s.to = std::clamp(toPage, s.from, total);
    }
    s.finish();
    s.drawn = true;

    QList<QByteArray> files;
    int printed = 0;
    for (Part& part : s.parts)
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

std::optional<int> PartPrinter::print(const Document& document, QPrinter& printer, int fromPage,
                                      int toPage, int copies, int partLength, int maxParts) {
    if (!printsTo(printer))
        return std::nullopt;
    PartPrinter parts(document, partLength, maxParts);
    return parts.print(printer, fromPage, toPage, copies);
}

} // namespace rich
