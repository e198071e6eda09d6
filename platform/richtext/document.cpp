#include "platform/richtext/document.h"

#include "platform/richtext/pagination.h"
#include "platform/richtext/text_properties.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextObjectInterface>
#include <QUrl>
#include <climits>
#include <cmath>

namespace rich {

namespace {
QImage makeDevice() {
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(2835); // 72 dpi
    device.setDotsPerMeterY(2835);
    return device;
}

// Qt sizes such lengths by device dpi / screen dpi (a whole number of dots per inch): a page
// margin of known size on our device shows the screen's dpi.
double measureFormatScale() {
    constexpr double probe = 7200;
    QImage device = makeDevice();
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&device);
    doc.setDocumentMargin(0);
    doc.setPageSize(QSizeF(4 * probe, 4 * probe));
    QTextFrameFormat root = doc.rootFrame()->frameFormat();
    root.setLeftMargin(probe);
    doc.rootFrame()->setFrameFormat(root);
    QTextCursor(&doc).insertText(QStringLiteral("x"));
    const double laidOut = doc.documentLayout()->blockBoundingRect(doc.begin()).left();
    if (laidOut <= 0)
        return 1;
    return std::round(72 * probe / laidOut) / 72;
}

// Lays pictures out at the size their formats give, to the twip: Qt's own handler rounds it to
// whole dots of the layout's device, which are points here.
class PictureHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) override {
        const QTextImageFormat f = format.toImageFormat();
        if (f.hasProperty(prop::FloatBox)) // drawn by the page where the shape lies
            return {};
        QSizeF size(f.width(), f.height());
        if (size.width() <= 0 || size.height() <= 0) {
            // Without a size, the image's pixels are format units, and a missing side follows
            // the other one's scale.
            const QSizeF image = this->image(doc, f).size();
            if (image.isEmpty())
                return {};
            if (size.width() > 0)
                size.setHeight(image.height() * size.width() / image.width());
            else if (size.height() > 0)
                size.setWidth(image.width() * size.height() / image.height());
            else
                size = image;
        }
        const QPaintDevice* device = doc->documentLayout()->paintDevice();
        const double dots = device ? device->logicalDpiY() / 72.0 : 1;
        return QSizeF(formatToPoints(size.width()), formatToPoints(size.height())) * dots;
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int,
                    const QTextFormat& format) override {
        const QImage image = this->image(doc, format.toImageFormat());
        if (!image.isNull() && !format.hasProperty(prop::FloatBox))
            painter->drawImage(rect, image);
    }

private:
    static QImage image(QTextDocument* doc, const QTextImageFormat& f) {
        return doc->resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
    }
};
} // namespace

double formatScale() {
    if (!qGuiApp) // nothing lays out without one; do not keep a guess
        return 1;
    static const double scale = measureFormatScale();
    return scale;
}

Document::Document() : text_(std::make_unique<QTextDocument>()), device_(makeDevice()) {
    preferOpenTypeCopies();
    text_->documentLayout()->setPaintDevice(&device_);
    text_->documentLayout()->registerHandler(QTextFormat::ImageObject,
                                             new PictureHandler(text_.get()));
    text_->setDefaultFont(QFont(QStringLiteral("Times New Roman"), 12));
    text_->setDocumentMargin(0);
    // Tabs past the last stop go to every half inch, as in RTF without \deftab.
    QTextOption option = text_->defaultTextOption();
    option.setTabStopDistance(pointsToFormat(36));
    text_->setDefaultTextOption(option);
    applyPageSetup();
    layOutLineHeights(*text_, 0, 0);
    text_->setUndoRedoEnabled(true);
    // Line heights follow the fonts of each edit, and list items their labels, laid out once the
    // edit is complete.
    QObject::connect(text_.get(), &QTextDocument::contentsChange, text_.get(),
                     [this](int from, int, int added) {
                         changedFrom_ = std::min(changedFrom_, from);
                         changedTo_ = std::max(changedTo_, from + added);
                         pagesValid_ = false;
                     });
    QObject::connect(text_->documentLayout(), &QAbstractTextDocumentLayout::update, text_.get(),
                     [this] { pagesValid_ = false; });
    const auto labels = std::make_shared<ListLabelLayout>();
    QObject::connect(text_.get(), &QTextDocument::contentsChanged, text_.get(), [this, labels] {
        const int from = std::exchange(changedFrom_, INT_MAX);
        const int to = std::exchange(changedTo_, -1);
        if (heightsKept_)
            return;
        // What an undo brings back was laid out when it was made; an edit now would lose the
        // steps to redo. A batch lays its lines and list items out when it ends. The list labels
        // did not see those changes: the next edit lays out all of them.
        if (batch_ || text_->isRedoAvailable()) {
            labels->forget();
            return;
        }
        if (to < 0)
            return;
        const QScopedValueRollback kept(heightsKept_, true);
        layOutLineHeights(*text_, from, to);
        labels->update(*text_, from, to);
        fitRowHeights(*text_, from, to);
    });
    // Text pasted or inserted from a document whose sections have margins of their own brings
    // them along, as space before the first paragraph does. (Formats stay with the text once
    // made, so no edit takes them away.)
    QObject::connect(text_.get(), &QTextDocument::contentsChanged, text_.get(), [this] {
        if (!ownPages_ && !heightsKept_ && !batch_ && needsOwnPages())
            applyPageSetup();
    });
}

Document::~Document() = default;

void Document::setPageSetup(const PageSetup& page) {
    page_ = page;
    applyPageSetup();
}

// Qt's paged layout has the same margins on every page and gives the first paragraph no space
// before it.
bool Document::needsOwnPages() const {
    const QTextFrame::iterator first = text_->rootFrame()->begin();
    if (!first.atEnd() && !first.currentFrame() &&
        first.currentBlock().blockFormat().topMargin() > 0)
        return true;
    const QList<QTextFormat> formats = text_->allFormats();
    return std::any_of(formats.begin(), formats.end(), [](const QTextFormat& f) {
        return f.isBlockFormat() && f.hasProperty(prop::PageMargins);
    });
}

void Document::applyPageSetup() {
    // Pages whose margins differ, or whose first paragraph has space before it, are cut from one
    // column: its top and bottom margins are the pages'.
    ownPages_ = needsOwnPages();
    pagesValid_ = false;
    // A null page size is what keeps Qt's layout from running: the margins go first, so that
    // a document read without layout is laid out once, not once for each.
    QTextFrameFormat root = text_->rootFrame()->frameFormat();
    root.setLeftMargin(twipsToFormat(page_.marginLeft));
    root.setRightMargin(twipsToFormat(page_.marginRight));
    root.setTopMargin(ownPages_ ? 0 : twipsToFormat(page_.marginTop));
    root.setBottomMargin(ownPages_ ? 0 : twipsToFormat(page_.marginBottom));
    {
        const QScopedValueRollback kept(heightsKept_, true);
        text_->rootFrame()->setFrameFormat(root);
    }
    // Rows given their heights before the layout runs are not laid out twice; where every row
    // surely keeps them, nothing is laid out here: a file read to be saved, or printed in
    // parts, never lays out the whole.
    bool settled = false;
    if (!batch_ && text_->pageSize().width() <= 0) {
        const QScopedValueRollback kept(heightsKept_, true);
        settled = fitRowHeights(*text_, 0, text_->characterCount(), true);
    }
    text_->setPageSize(batch_ ? QSizeF(0, 0)
                              : QSizeF(twipsToPoints(page_.paperWidth),
                                       ownPages_ ? -1 : twipsToPoints(page_.paperHeight)));
    // Rows with a height of their own follow their text as the page lays it out.
    const QScopedValueRollback kept(heightsKept_, true);
    if (!settled)
        fitRowHeights(*text_, 0, text_->characterCount());
}

const std::vector<PageSlice>& Document::ownPages() const {
    if (!pagesValid_) {
        pages_ = cutPages(*text_, page_);
        pagesValid_ = true; // laying out on the way told of changes that are in
    }
    return pages_;
}

PageSlice Document::pageSlice(int page) const {
    if (ownPages_ && !batch_) {
        const std::vector<PageSlice>& pages = ownPages();
        return pages[size_t(std::clamp(page, 0, int(pages.size()) - 1))];
    }
    const double height = twipsToPoints(page_.paperHeight);
    page = std::max(page, 0);
    return {page * height, (page + 1) * height, -page * height, twipsToPoints(page_.marginTop),
            twipsToPoints(page_.marginBottom)};
}

int Document::pageAt(double y) const {
    if (ownPages_ && !batch_) {
        const std::vector<PageSlice>& pages = ownPages();
        const auto after = std::upper_bound(pages.begin(), pages.end(), y,
                                            [](double v, const PageSlice& p) { return v < p.top; });
        return std::max(0, int(after - pages.begin()) - 1);
    }
    return std::max(0, int(y / twipsToPoints(page_.paperHeight)));
}

void Document::clear() {
    const bool undo = text_->isUndoRedoEnabled();
    text_->setUndoRedoEnabled(false); // the empty paragraph's line height is no step to undo
    text_->clear();
    layOutLineHeights(*text_, 0, 0);
    text_->setUndoRedoEnabled(undo);
    variables_.clear();
    pictures_.clear();
    decoded_.clear();
    kept_ = KeptRtf();
    page_ = PageSetup();
    applyPageSetup();
}

bool Document::isEmpty() const {
    return text_->isEmpty();
}

QString Document::plainText() const {
    QString text = text_->toPlainText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::Nbsp, u' ');
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

int Document::wordCount() const {
    // Runs on every edit of a document window: one pass, no copies of the words.
    const QString text = text_->toPlainText();
    int words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0xFFFC: // a picture joins what stands either side of it
            continue;
        case u' ':
        case u'\t':
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case 0x00A0:
        case 0x2028:
        case 0x2029:
            inWord = false;
            continue;
        default:
            if (!inWord)
                ++words;
            inWord = true;
        }
    }
    return words;
}

int Document::pageCount() const {
    if (ownPages_ && !batch_)
        return int(ownPages().size());
    return std::max(1, text_->pageCount());
}

QString Document::mergeFieldText(const QString& name) {
    QString shown = name;
    shown.replace(u' ', u'_');
    return u'[' + shown + u']';
}

void Document::insertMergeField(QTextCursor& cursor, const QString& name) {
    QTextCharFormat plain = cursor.charFormat();
    plain.clearProperty(prop::FieldName);
    plain.clearProperty(prop::FieldId);
    QTextCharFormat field = plain;
    field.setProperty(prop::FieldName, name);
    field.setProperty(prop::FieldId, nextFieldId_++);
    cursor.insertText(mergeFieldText(name), field);
    cursor.setCharFormat(plain);
}

QList<MergeFieldSpan> Document::mergeFields() const {
    return mergeFieldsIn(0, INT_MAX);
}

QList<MergeFieldSpan> Document::mergeFieldsIn(int from, int to) const {
    QList<MergeFieldSpan> fields;
    int lastId = 0;
    for (QTextBlock block = text_->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() < from || fragment.position() >= to)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(prop::FieldName)) {
                lastId = 0;
                continue;
            }
            const int id = format.intProperty(prop::FieldId);
            const int end = fragment.position() + fragment.length();
            if (id != 0 && id == lastId && !fields.isEmpty() &&
                fields.last().end == fragment.position())
                fields.last().end = end;
            else
                fields.append({format.stringProperty(prop::FieldName), fragment.position(), end});
            lastId = id;
        }
        lastId = 0;
    }
    return fields;
}

int Document::merge(const std::function<QString(const QString&)>& value) {
    const QList<MergeFieldSpan> fields = mergeFields();
    QStringList values;
    for (const MergeFieldSpan& f : fields)
        values.append(value(f.name));
    replaceFields(fields, values);
    return int(fields.size());
}

void Document::replaceFields(const QList<MergeFieldSpan>& fields, const QStringList& values) {
    QTextCursor cursor(text_.get());
    cursor.beginEditBlock();
    for (qsizetype i = std::min(fields.size(), values.size()) - 1; i >= 0; --i) {
        cursor.setPosition(fields[i].start + 1);
        QTextCharFormat format = cursor.charFormat();
        format.clearProperty(prop::FieldName);
        format.clearProperty(prop::FieldId);
        cursor.setPosition(fields[i].start);
        cursor.setPosition(fields[i].end, QTextCursor::KeepAnchor);
        cursor.insertText(values[i], format);
    }
    cursor.endEditBlock();
}

void Document::appendMerged(const Document& source, const QStringList& values) {
    QTextCursor cursor(text_.get());
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position();
    // The fields keep the source's numbers: they are replaced at once, and numbers of their own
    // would leave a format per field and copy behind.
    insertCopy(cursor, source, false);
    replaceFields(mergeFieldsIn(start, cursor.position()), values);
}

Document::Batch::Batch(Document& document)
    : document_(document), undo_(document.text_->isUndoRedoEnabled()) {
    document_.text_->setUndoRedoEnabled(false);
    document_.batch_ = true;
    document_.applyPageSetup();
}

Document::Batch::~Batch() {
    document_.batchSource_ = BatchSource();
    document_.batch_ = false;
    {
        // One pass over the whole text gives what a pass after each append would: a line's
        // height depends only on its own paragraph.
        const QScopedValueRollback kept(document_.heightsKept_, true);
        layOutLineHeights(*document_.text_, 0, document_.text_->characterCount());
        layOutListLabels(*document_.text_);
    }
    document_.applyPageSetup();
    document_.text_->setUndoRedoEnabled(undo_);
}

void Document::insertPageBreak(QTextCursor& cursor) {
    QTextBlockFormat format = cursor.blockFormat();
    format.clearProperty(QTextFormat::ObjectIndex); // the new page leaves a list
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.insertBlock(format);
}

bool Document::startsPage(const QTextBlock& block) {
    return block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

QString Document::addPicture(const Picture& picture) {
    const QString name = QStringLiteral("rich-picture:%1").arg(nextPicture_++);
    pictures_[name] = picture;
    text_->addResource(QTextDocument::ImageResource, QUrl(name), decodedImage(picture));
    return name;
}

QImage Document::decodedImage(const Picture& picture) {
    // Placeholders depend on the sizes too.
    QByteArray key;
    for (const int n : {int(picture.kind), picture.sourceWidth, picture.sourceHeight,
                        picture.goalWidth, picture.goalHeight, picture.metafileMode})
        key.append(reinterpret_cast<const char*>(&n), sizeof n);
    key.append(picture.data);
    auto it = decoded_.constFind(key);
    if (it == decoded_.constEnd())
        it = decoded_.insert(key, pictureImage(picture));
    return *it;
}

void Document::insertPicture(QTextCursor& cursor, const Picture& picture, QSize goalTwips) {
    QTextImageFormat format;
    format.setName(addPicture(picture));
    QSize goal = goalTwips;
    if (goal.width() <= 0)
        goal.setWidth(picture.goalWidth);
    if (goal.height() <= 0)
        goal.setHeight(picture.goalHeight);
    if (goal.width() <= 0 || goal.height() <= 0) {
        const QImage image = decodedImage(picture);
        goal = QSize(image.width() * 15, image.height() * 15);
    }
    format.setWidth(twipsToFormat(goal.width()));
    format.setHeight(twipsToFormat(goal.height()));
    cursor.insertImage(format);
}

void Document::insertDocument(QTextCursor& cursor, const Document& source) {
    insertCopy(cursor, source, true);
}

void Document::insertCopy(QTextCursor& cursor, const Document& source, bool renumberFields) {
    // A merged letter keeps its template's letterhead.
    if (kept_.isEmpty())
        kept_ = source.kept_;
    for (auto it = source.kept_.fontTable.cbegin(); it != source.kept_.fontTable.cend(); ++it)
        if (!kept_.fontTable.contains(it.key()))
            kept_.fontTable.insert(it.key(), it.value());
    const int start = cursor.position();
    cursor.beginEditBlock();
    cursor.insertFragment(copyOf(source));
    if (!renumberFields && source.pictures_.empty()) { // nothing of the copy to rename
        cursor.endEditBlock();
        return;
    }
    const int end = cursor.position();
    // Pictures get names of this document, fields numbers of this document.
    QHash<int, int> fieldIds;
    QTextCursor walk(text_.get());
    for (QTextBlock b = text_->findBlock(start); b.isValid() && b.position() <= end; b = b.next()) {
        QList<QTextFragment> fragments;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().position() >= start && it.fragment().position() < end)
                fragments.append(it.fragment());
        for (const QTextFragment& fragment : fragments) {
            QTextCharFormat f = fragment.charFormat();
            bool changed = false;
            if (f.isImageFormat()) {
                QTextImageFormat image = f.toImageFormat();
                if (const Picture* p = source.picture(image.name())) {
                    image.setName(addPicture(*p));
                    f = image;
                    changed = true;
                }
            }
            if (renumberFields && f.hasProperty(prop::FieldName)) {
                const int old = f.intProperty(prop::FieldId);
                if (!fieldIds.contains(old))
                    fieldIds.insert(old, newFieldId());
                f.setProperty(prop::FieldId, fieldIds.value(old));
                changed = true;
            }
            if (changed) {
                walk.setPosition(fragment.position());
                walk.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                walk.setCharFormat(f);
            }
        }
    }
    cursor.endEditBlock();
}

QTextDocumentFragment Document::copyOf(const Document& source) {
    if (batch_ && batchSource_.document == &source)
        return batchSource_.copy;
    QTextCursor all(source.textDocument());
    all.select(QTextCursor::Document);
    QTextDocumentFragment copy(all);
    if (batch_)
        batchSource_ = {&source, copy};
    return copy;
}

std::unique_ptr<Document> Document::extract(const QTextCursor& selection) const {
    auto out = std::make_unique<Document>();
    out->setPageSetup(page_);
    out->kept_ = kept_;
    out->textDocument()->setDefaultFont(text_->defaultFont());
    QTextCursor target(out->textDocument());
    target.insertFragment(selection.selection());
    // The pictures keep their names: the new document holds exactly those it shows.
    for (QTextBlock b = out->textDocument()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QString name = f.toImageFormat().name();
            if (const Picture* p = picture(name); p && !out->pictures_.count(name)) {
                out->pictures_[name] = *p;
                out->textDocument()->addResource(QTextDocument::ImageResource, QUrl(name),
                                                 out->decodedImage(*p));
            }
        }
    out->nextPicture_ = nextPicture_;
    out->nextFieldId_ = nextFieldId_;
    return out;
}

const Picture* Document::picture(const QString& name) const {
    const auto it = pictures_.find(name);
    return it == pictures_.end() ? nullptr : &it->second;
}

} // namespace rich

#include "document.moc"
