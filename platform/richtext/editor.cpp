#include "platform/richtext/editor.h"

#include "platform/richtext/color_table.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/richtext/text_properties.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextList>
#include <cmath>
#include <utility>

namespace rich {

const QString Editor::mimeType = QStringLiteral("application/x-scrivora-rich");

namespace {
// Space around and between the pages, in points (144 twips).
constexpr double pageMargin = 7.2;

struct Movement {
    QKeySequence::StandardKey key;
    QTextCursor::MoveOperation operation;
    QTextCursor::MoveMode mode;
};

const Movement movements[] = {
    {QKeySequence::MoveToNextChar, QTextCursor::Right, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToPreviousChar, QTextCursor::Left, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToNextWord, QTextCursor::WordRight, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToPreviousWord, QTextCursor::WordLeft, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToNextLine, QTextCursor::Down, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToPreviousLine, QTextCursor::Up, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToStartOfLine, QTextCursor::StartOfLine, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToEndOfLine, QTextCursor::EndOfLine, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToStartOfDocument, QTextCursor::Start, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToEndOfDocument, QTextCursor::End, QTextCursor::MoveAnchor},
    {QKeySequence::SelectNextChar, QTextCursor::Right, QTextCursor::KeepAnchor},
    {QKeySequence::SelectPreviousChar, QTextCursor::Left, QTextCursor::KeepAnchor},
    {QKeySequence::SelectNextWord, QTextCursor::WordRight, QTextCursor::KeepAnchor},
    {QKeySequence::SelectPreviousWord, QTextCursor::WordLeft, QTextCursor::KeepAnchor},
    {QKeySequence::SelectNextLine, QTextCursor::Down, QTextCursor::KeepAnchor},
    {QKeySequence::SelectPreviousLine, QTextCursor::Up, QTextCursor::KeepAnchor},
    {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine, QTextCursor::KeepAnchor},
    {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine, QTextCursor::KeepAnchor},
    {QKeySequence::SelectStartOfDocument, QTextCursor::Start, QTextCursor::KeepAnchor},
    {QKeySequence::SelectEndOfDocument, QTextCursor::End, QTextCursor::KeepAnchor},
};

QTextCharFormat withoutField(QTextCharFormat f) {
    f.clearProperty(prop::FieldName);
    f.clearProperty(prop::FieldId);
    return f;
}
} // namespace

Editor::Editor(QWidget* parent)
    : QAbstractScrollArea(parent), doc_(std::make_unique<Document>()),
      cursor_(doc_->textDocument()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Dark);
    // Typing merges into the last undo step without a new one, so a change of length counts
    // as an edit as well.
    connect(doc_->textDocument(), &QTextDocument::undoCommandAdded, this,
            [this] { edited_ = true; });
    connect(doc_->textDocument(), &QTextDocument::contentsChange, this,
            [this](int, int removed, int added) { edited_ = edited_ || removed != added; });
    connect(doc_->textDocument(), &QTextDocument::contentsChanged, this, [this] {
        updateScrollBars();
        viewport()->update();
        if (std::exchange(edited_, false))
            emit textChanged();
    });
    updateScrollBars();
}

Editor::~Editor() = default;

void Editor::loadRtf(const QString& path) {
    {
        const QSignalBlocker quiet(doc_->textDocument());
        RtfReader::load(path, *doc_);
    }
    setTextCursor(QTextCursor(doc_->textDocument()));
    updateScrollBars();
    viewport()->update();
    emit textChanged();
}

void Editor::loadPlainText(const QString& path) {
    {
        const QSignalBlocker quiet(doc_->textDocument());
        rich::loadPlainText(path, *doc_);
    }
    setTextCursor(QTextCursor(doc_->textDocument()));
    updateScrollBars();
    viewport()->update();
    emit textChanged();
}

void Editor::saveRtf(const QString& path) const {
    RtfWriter::save(*doc_, path);
}

void Editor::setPageSetup(const PageSetup& page) {
    doc_->setPageSetup(page);
    doc_->textDocument()->setModified(true);
    updateScrollBars();
    viewport()->update();
    emit textChanged();
}

void Editor::setTextCursor(const QTextCursor& cursor) {
    cursor_ = cursor;
    moved();
}

void Editor::moved() {
    caretShown_ = true;
    ensureCaretVisible();
    viewport()->update();
    emit caretMoved();
    emit formatChanged();
}

void Editor::goToPage(int page) {
    QTextCursor c(doc_->textDocument());
    c.setPosition(pages().positionOfPage(page));
    setTextCursor(c);
}

void Editor::goToLine(int documentLine) {
    QTextCursor c(doc_->textDocument());
    c.setPosition(pages().positionOfLine(documentLine));
    setTextCursor(c);
}

QTextCharFormat Editor::currentCharFormat() const {
    if (!cursor_.hasSelection())
        return cursor_.charFormat();
    // Of the first selected character, not of the one before the caret.
    QTextCursor first(doc_->textDocument());
    first.setPosition(cursor_.selectionStart() + 1);
    return first.charFormat();
}

void Editor::setCurrentCharFormat(const QTextCharFormat& format) {
    cursor_.setCharFormat(format);
    // An empty paragraph keeps what is typed into it next, so a click into it or a caret
    // that comes back does not lose the pending attributes.
    if (!cursor_.hasSelection() && cursor_.block().length() == 1)
        cursor_.setBlockCharFormat(format);
    viewport()->update();
    emit formatChanged();
}

void Editor::mergeCurrentCharFormat(const QTextCharFormat& format) {
    cursor_.mergeCharFormat(format);
    if (!cursor_.hasSelection() && cursor_.block().length() == 1)
        cursor_.mergeBlockCharFormat(format);
    viewport()->update();
    emit formatChanged();
}

void Editor::mergeBlockFormat(const QTextBlockFormat& format) {
    cursor_.mergeBlockFormat(format);
    viewport()->update();
    emit formatChanged();
}

void Editor::toggleStrikeOut() {
    QTextCharFormat f;
    f.setFontStrikeOut(!currentCharFormat().fontStrikeOut());
    mergeCurrentCharFormat(f);
}

void Editor::toggleSuperscript() {
    QTextCharFormat f;
    f.setVerticalAlignment(currentCharFormat().verticalAlignment() ==
                                   QTextCharFormat::AlignSuperScript
                               ? QTextCharFormat::AlignNormal
                               : QTextCharFormat::AlignSuperScript);
    mergeCurrentCharFormat(f);
}

void Editor::toggleSubscript() {
    QTextCharFormat f;
    f.setVerticalAlignment(currentCharFormat().verticalAlignment() ==
                                   QTextCharFormat::AlignSubScript
                               ? QTextCharFormat::AlignNormal
                               : QTextCharFormat::AlignSubScript);
    mergeCurrentCharFormat(f);
}

void Editor::setFontFamily(const QString& family) {
    QTextCharFormat f;
    f.setFontFamilies({family});
    mergeCurrentCharFormat(f);
}

void Editor::setFontSize(double points) {
    if (points <= 0)
        return;
    QTextCharFormat f;
    f.setFontPointSize(points);
    mergeCurrentCharFormat(f);
}

void Editor::setTextColor(int paletteIndex) {
    QTextCharFormat f;
    f.setForeground(paletteColor(paletteIndex));
    mergeCurrentCharFormat(f);
}

void Editor::setParagraphColor(int paletteIndex) {
    QTextBlockFormat f;
    f.setBackground(paletteColor(paletteIndex));
    mergeBlockFormat(f);
}

void Editor::setAlignment(Qt::Alignment alignment) {
    QTextBlockFormat f;
    f.setAlignment(alignment);
    mergeBlockFormat(f);
}

Qt::Alignment Editor::alignment() const {
    return cursor_.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
}

void Editor::setLineHeight(int percent) {
    QTextBlockFormat f;
    f.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
    mergeBlockFormat(f);
}

QList<QTextBlock> Editor::selectedBlocks() const {
    QList<QTextBlock> blocks;
    const QTextBlock last = doc_->textDocument()->findBlock(cursor_.selectionEnd());
    for (QTextBlock b = doc_->textDocument()->findBlock(cursor_.selectionStart()); b.isValid();
         b = b.next()) {
        blocks.append(b);
        if (b == last)
            break;
    }
    return blocks;
}

void Editor::toggleList(QTextListFormat::Style style) {
    const QList<QTextBlock> blocks = selectedBlocks();
    QTextList* current = cursor_.currentList();
    const bool remove = current && current->format().style() == style;
    cursor_.beginEditBlock();
    QTextList* list = nullptr;
    for (const QTextBlock& block : blocks) {
        QTextCursor c(block);
        QTextBlockFormat bf = block.blockFormat();
        if (QTextList* old = block.textList())
            old->remove(block);
        if (remove) {
            bf = c.blockFormat();
            bf.setLeftMargin(0);
            bf.setTextIndent(0);
            c.setBlockFormat(bf);
            continue;
        }
        bf = c.blockFormat();
        bf.setLeftMargin(36);
        bf.setTextIndent(-18);
        c.setBlockFormat(bf);
        if (list) {
            list->add(c.block());
        } else {
            QTextListFormat lf;
            lf.setStyle(style);
            lf.setIndent(0);
            list = c.createList(lf);
        }
    }
    cursor_.endEditBlock();
    viewport()->update();
    emit formatChanged();
}

void Editor::toggleBold() {
    QTextCharFormat f;
    f.setFontWeight(currentCharFormat().fontWeight() >= QFont::DemiBold ? QFont::Normal
                                                                        : QFont::Bold);
    mergeCurrentCharFormat(f);
}

void Editor::toggleItalic() {
    QTextCharFormat f;
    f.setFontItalic(!currentCharFormat().fontItalic());
    mergeCurrentCharFormat(f);
}

void Editor::toggleUnderline() {
    QTextCharFormat f;
    f.setFontUnderline(!currentCharFormat().fontUnderline());
    mergeCurrentCharFormat(f);
}

void Editor::setDefaultFont(const QFont& font) {
    doc_->textDocument()->setDefaultFont(font);
}

bool Editor::insideField(int position, MergeFieldSpan* span) const {
    for (const MergeFieldSpan& f : doc_->mergeFields()) {
        if (f.start < position && position < f.end) {
            if (span)
                *span = f;
            return true;
        }
    }
    return false;
}

QTextCharFormat Editor::insertionFormat() const {
    // Text typed over a selection looks like the selection's start, as in other word processors.
    return withoutField(currentCharFormat());
}

void Editor::insertText(const QString& text) {
    MergeFieldSpan field;
    if (!cursor_.hasSelection() && insideField(cursor_.position(), &field))
        cursor_.setPosition(field.end);
    const QTextCharFormat format = insertionFormat();
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    cursor_.insertText(t, format);
    moved();
}

void Editor::insertMergeField(const QString& name) {
    doc_->insertMergeField(cursor_, name);
    moved();
}

void Editor::insertPageBreak() {
    Document::insertPageBreak(cursor_);
    moved();
}

void Editor::insertPicture(const Picture& picture) {
    doc_->insertPicture(cursor_, picture);
    moved();
}

void Editor::insertDocument(const Document& source, bool atEnd) {
    if (atEnd) {
        QTextCursor end(doc_->textDocument());
        end.movePosition(QTextCursor::End);
        doc_->insertDocument(end, source);
    } else {
        doc_->insertDocument(cursor_, source);
    }
    moved();
}

bool Editor::isModified() const {
    return doc_->textDocument()->isModified();
}
void Editor::setModified(bool modified) {
    doc_->textDocument()->setModified(modified);
}

void Editor::setZoom(int percent) {
    percent = std::clamp(percent, 10, 500);
    if (percent == zoom_)
        return;
    zoom_ = percent;
    updateScrollBars();
    ensureCaretVisible();
    viewport()->update();
    emit zoomChanged(zoom_);
}

bool Editor::find(const QString& text, QTextDocument::FindFlags flags) {
    lastFind_ = text;
    lastFlags_ = flags;
    if (text.isEmpty())
        return false;
    const QTextCursor found = doc_->textDocument()->find(text, cursor_, flags);
    if (found.isNull())
        return false;
    setTextCursor(found);
    return true;
}

bool Editor::findNext() {
    return find(lastFind_, lastFlags_);
}

bool Editor::replace(const QString& text, const QString& with, QTextDocument::FindFlags flags) {
    const Qt::CaseSensitivity cs =
        flags & QTextDocument::FindCaseSensitively ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (cursor_.hasSelection() && cursor_.selectedText().compare(text, cs) == 0) {
        cursor_.insertText(with);
        emit caretMoved();
    }
    return find(text, flags);
}

int Editor::replaceAll(const QString& text, const QString& with, QTextDocument::FindFlags flags) {
    if (text.isEmpty())
        return 0;
    flags &= ~QTextDocument::FindBackward; // all of them, from the start
    int count = 0;
    QTextCursor at(doc_->textDocument());
    at.beginEditBlock();
    for (;;) {
        QTextCursor found = doc_->textDocument()->find(text, at, flags);
        if (found.isNull())
            break;
        found.insertText(with);
        at.setPosition(found.position());
        ++count;
    }
    at.endEditBlock();
    moved();
    return count;
}

QMimeData* Editor::createMimeData() const {
    auto* mime = new QMimeData; // handed to the clipboard, which owns it
    if (!cursor_.hasSelection())
        return mime;
    const std::unique_ptr<Document> part = doc_->extract(cursor_);
    const QByteArray rtf = RtfWriter::write(*part);
    mime->setData(mimeType, rtf);
    mime->setData(QStringLiteral("text/rtf"), rtf);
    mime->setText(part->plainText());
    return mime;
}

bool Editor::canInsertFromMimeData(const QMimeData* source) const {
    return source && (source->hasFormat(mimeType) || source->hasFormat("text/rtf") ||
                      source->hasFormat("application/rtf") || source->hasText());
}

void Editor::insertFromMimeData(const QMimeData* source) {
    if (!source)
        return;
    QByteArray rtf = source->data(mimeType);
    if (rtf.isEmpty())
        rtf = source->data(QStringLiteral("text/rtf"));
    if (rtf.isEmpty())
        rtf = source->data(QStringLiteral("application/rtf"));
    if (!rtf.isEmpty()) {
        Document part;
        RtfReader::read(rtf, part);
        if (cursor_.hasSelection())
            cursor_.removeSelectedText();
        doc_->insertDocument(cursor_, part);
        moved();
    } else if (source->hasText()) {
        insertText(source->text());
    }
}

void Editor::undo() {
    edited_ = doc_->textDocument()->isUndoAvailable();
    doc_->textDocument()->undo(&cursor_);
    moved();
}

void Editor::redo() {
    edited_ = doc_->textDocument()->isRedoAvailable();
    doc_->textDocument()->redo(&cursor_);
    moved();
}

void Editor::cut() {
    if (!cursor_.hasSelection())
        return;
    copy();
    cursor_.removeSelectedText();
    moved();
}

void Editor::copy() {
    if (cursor_.hasSelection())
        QGuiApplication::clipboard()->setMimeData(createMimeData());
}

void Editor::paste() {
    insertFromMimeData(QGuiApplication::clipboard()->mimeData());
}

void Editor::selectAll() {
    cursor_.select(QTextCursor::Document);
    moved();
}

// --- geometry --------------------------------------------------------------------------------

double Editor::scale() const {
    return zoom_ / 100.0 * logicalDpiY() / 72.0;
}
double Editor::pageHeight() const {
    return doc_->textDocument()->pageSize().height();
}
double Editor::pageStride() const {
    return pageHeight() + pageMargin;
}

double Editor::pageLeft() const {
    const double s = scale();
    const double page = doc_->textDocument()->pageSize().width() * s;
    return std::max(pageMargin * s, (viewport()->width() - page) / 2);
}

QPointF Editor::documentToView(const QPointF& point) const {
    const int page = std::max(0, int(point.y() / pageHeight()));
    const double inPage = point.y() - page * pageHeight();
    const double s = scale();
    return QPointF(pageLeft() + point.x() * s - horizontalScrollBar()->value(),
                   (pageMargin + page * pageStride() + inPage) * s - verticalScrollBar()->value());
}

QPointF Editor::viewToDocument(const QPointF& point) const {
    const double s = scale();
    const double x = (point.x() + horizontalScrollBar()->value() - pageLeft()) / s;
    const double y = (point.y() + verticalScrollBar()->value()) / s - pageMargin;
    const int page = std::clamp(int(std::floor(y / pageStride())), 0, doc_->pageCount() - 1);
    const double inPage = std::clamp(y - page * pageStride(), 0.0, pageHeight() - 0.01);
    return QPointF(x, page * pageHeight() + inPage);
}

QRectF Editor::caretRect() const {
    const QTextBlock block = cursor_.block();
    const QTextLayout* layout = block.layout();
    if (!layout)
        return {};
    const QRectF box = doc_->textDocument()->documentLayout()->blockBoundingRect(block);
    const int inBlock = cursor_.position() - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid())
        return QRectF(documentToView(box.topLeft()), QSizeF(1, 12 * scale()));
    const QPointF top(box.left() + line.cursorToX(inBlock), box.top() + line.y());
    return QRectF(documentToView(top), QSizeF(1, line.height() * scale()));
}

int Editor::hitTest(const QPointF& viewPoint) const {
    const int position =
        doc_->textDocument()->documentLayout()->hitTest(viewToDocument(viewPoint), Qt::FuzzyHit);
    return position < 0 ? doc_->textDocument()->characterCount() - 1 : position;
}

void Editor::updateScrollBars() {
    const double s = scale();
    const QSizeF page = doc_->textDocument()->pageSize();
    const int height = int((2 * pageMargin + doc_->pageCount() * pageStride()) * s);
    const int width = int((2 * pageMargin + page.width()) * s);
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void Editor::ensureCaretVisible() {
    const QRectF caret = caretRect();
    if (caret.isNull())
        return;
    QScrollBar* v = verticalScrollBar();
    if (caret.top() < 0)
        v->setValue(v->value() + int(caret.top()) - 10);
    else if (caret.bottom() > viewport()->height())
        v->setValue(v->value() + int(caret.bottom() - viewport()->height()) + 10);
    QScrollBar* h = horizontalScrollBar();
    if (caret.left() < 0)
        h->setValue(h->value() + int(caret.left()) - 10);
    else if (caret.right() > viewport()->width())
        h->setValue(h->value() + int(caret.right() - viewport()->width()) + 10);
}

// --- events ----------------------------------------------------------------------------------

void Editor::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    const double s = scale();
    const PageLayout layout = pages();
    const QSizeF page = layout.pageRect().size();
    QList<QAbstractTextDocumentLayout::Selection> selections;
    if (cursor_.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor_;
        selection.format.setBackground(palette().color(QPalette::Highlight));
        selection.format.setForeground(palette().color(QPalette::HighlightedText));
        selections.append(selection);
    }
    const int caret =
        hasFocus() && caretShown_ && !cursor_.hasSelection() ? cursor_.position() : -1;
    for (int p = 0; p < layout.pageCount(); ++p) {
        const double top = (pageMargin + p * pageStride()) * s - verticalScrollBar()->value();
        if (top > viewport()->height())
            break;
        if (top + page.height() * s < 0)
            continue;
        painter.save();
        painter.translate(pageLeft() - horizontalScrollBar()->value(), top);
        painter.scale(s, s);
        layout.paintPage(painter, p, caret, selections);
        painter.setPen(QPen(Qt::black, 0));
        painter.drawRect(QRectF(QPointF(0, 0), page));
        painter.restore();
    }
}

void Editor::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

bool Editor::movement(QKeyEvent* event) {
    for (const Movement& m : movements) {
        if (!event->matches(m.key))
            continue;
        cursor_.movePosition(m.operation, m.mode);
        MergeFieldSpan field;
        if (insideField(cursor_.position(), &field)) {
            const bool forward =
                m.operation == QTextCursor::Right || m.operation == QTextCursor::WordRight ||
                m.operation == QTextCursor::Down || m.operation == QTextCursor::EndOfLine;
            cursor_.setPosition(forward ? field.end : field.start, m.mode);
        }
        moved();
        return true;
    }
    if (event->matches(QKeySequence::MoveToNextPage) ||
        event->matches(QKeySequence::MoveToPreviousPage) ||
        event->matches(QKeySequence::SelectNextPage) ||
        event->matches(QKeySequence::SelectPreviousPage)) {
        const bool down = event->key() == Qt::Key_PageDown;
        const auto mode = event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor
                                                                 : QTextCursor::MoveAnchor;
        const int page = caretPlace().page + (down ? 1 : -1);
        cursor_.setPosition(page < 0 ? 0 : pages().positionOfPage(page), mode);
        moved();
        return true;
    }
    return false;
}

void Editor::removeSelectionOrField(bool forward, QTextCursor::MoveOperation unit) {
    if (!cursor_.hasSelection()) {
        const int at = cursor_.position() + (forward ? 0 : -1);
        for (const MergeFieldSpan& f : doc_->mergeFields()) {
            if (f.start <= at && at < f.end) {
                cursor_.setPosition(f.start);
                cursor_.setPosition(f.end, QTextCursor::KeepAnchor);
                break;
            }
        }
    }
    if (!cursor_.hasSelection())
        cursor_.movePosition(unit, QTextCursor::KeepAnchor);
    cursor_.removeSelectedText();
    moved();
}

void Editor::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Bold)) {
        toggleBold();
    } else if (event->matches(QKeySequence::Italic)) {
        toggleItalic();
    } else if (event->matches(QKeySequence::Underline)) {
        toggleUnderline();
    } else if (movement(event)) {
    } else if (event->key() == Qt::Key_Backspace) {
        removeSelectionOrField(false, QTextCursor::PreviousCharacter);
    } else if (event->key() == Qt::Key_Delete) {
        removeSelectionOrField(true, QTextCursor::NextCharacter);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ShiftModifier)
            insertText(QString(QChar::LineSeparator));
        else
            insertText(QStringLiteral("\n"));
    } else if (event->key() == Qt::Key_Tab) {
        insertText(QStringLiteral("\t"));
    } else if (!event->text().isEmpty() && event->text()[0].isPrint() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        insertText(event->text());
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void Editor::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int position = hitTest(event->position());
    cursor_.setPosition(position, event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor
                                                                         : QTextCursor::MoveAnchor);
    MergeFieldSpan field;
    if (insideField(position, &field))
        cursor_.setPosition(position - field.start < field.end - position ? field.start : field.end,
                            cursor_.hasSelection() ? QTextCursor::KeepAnchor
                                                   : QTextCursor::MoveAnchor);
    moved();
}

void Editor::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    cursor_.setPosition(hitTest(event->position()), QTextCursor::KeepAnchor);
    moved();
}

void Editor::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void Editor::mouseDoubleClickEvent(QMouseEvent* event) {
    const int position = hitTest(event->position());
    cursor_.setPosition(position);
    MergeFieldSpan field;
    if (insideField(position, &field) || insideField(position + 1, &field)) {
        cursor_.setPosition(field.start);
        cursor_.setPosition(field.end, QTextCursor::KeepAnchor);
    } else {
        cursor_.select(QTextCursor::WordUnderCursor);
    }
    moved();
}

void Editor::focusInEvent(QFocusEvent* event) {
    blink_.start(QApplication::cursorFlashTime() > 0 ? QApplication::cursorFlashTime() / 2 : 500,
                 this);
    caretShown_ = true;
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void Editor::focusOutEvent(QFocusEvent* event) {
    blink_.stop();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void Editor::timerEvent(QTimerEvent* event) {
    if (event->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    caretShown_ = !caretShown_;
    viewport()->update();
}

void Editor::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty())
        insertText(event->commitString());
    event->accept();
}

QVariant Editor::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle)
        return caretRect().toRect();
    if (query == Qt::ImCursorPosition)
        return cursor_.position() - cursor_.block().position();
    if (query == Qt::ImSurroundingText)
        return cursor_.block().text();
    return QAbstractScrollArea::inputMethodQuery(query);
}

} // namespace rich
