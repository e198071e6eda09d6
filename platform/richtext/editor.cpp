/*
 * Edits a Document in a scroll area that paints the pages itself, with one QTextCursor, cursor_,
 * as caret and selection. Key, mouse, drag-and-drop and input-method events all end in changes to
 * cursor_ or the text, followed by moved(), which restarts the blink, scrolls the caret into view,
 * repaints and emits caretMoved and formatChanged. Geometry runs through scale() and the
 * documentToView/viewToDocument pair, which add the gaps between pages that the laid-out text does
 * not have. Typing and deleting are grouped into undo steps by editInRun, using run_, runAt_ and
 * the undo-command count. Merge fields behave as single units: positions inside them are pushed to
 * an edge and selections are widened to cover them.
 */
#include "platform/richtext/editor.h"

#include "platform/richtext/color_table.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rich_error.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/richtext/text_properties.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFileInfo>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <cmath>
#include <utility>

namespace rich {

// Format of the editor's own clipboard and drag data; its payload is the same RTF that also goes
// out as text/rtf, and insertFromMimeData tries it first.
const QString Editor::mimeType = QStringLiteral("application/x-scrivora-rich");

namespace {
// Space around and between the pages, in points (144 twips).
constexpr double pageMargin = 7.2;

// Binds a standard key sequence to a cursor move; movement() walks the table in order and takes
// the first match, and the KeepAnchor rows extend the selection instead of collapsing it.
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

// Works on a copy and strips the merge-field marks, so text typed next to or over a field does not
// become part of one.
QTextCharFormat withoutField(QTextCharFormat f) {
    f.clearProperty(prop::FieldName);
    f.clearProperty(prop::FieldId);
    return f;
}

// The editor whose selection is being dragged.
const Editor* dragSource = nullptr;

// The side of a picture's handles, in pixels.
constexpr double handleSize = 7;
// The narrowest a table column or a picture side gets by the mouse, in points.
constexpr double narrowestColumn = 9;
// Limits for a picture's side in points; resizedPicture multiplies them by scale() to get pixels.
constexpr double smallestSide = 2;
constexpr double largestSide = 1584; // 22 inches

// Lower-case suffixes that insertableFiles accepts as pictures, next to rtf and txt; insertFile
// hands such files to pictureFromFile.
const QStringList pictureSuffixes = {u"png"_qs, u"jpg"_qs, u"jpeg"_qs, u"jpe"_qs,  u"bmp"_qs,
                                     u"dib"_qs, u"gif"_qs, u"tif"_qs,  u"tiff"_qs, u"pcx"_qs};

// True when any URL names a local file; data without URLs gives an empty list and so false.
bool hasLocalFiles(const QMimeData* source) {
    const QList<QUrl> urls = source->hasUrls() ? source->urls() : QList<QUrl>();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

// The three formats that carry RTF, in the order insertFromMimeData reads them.
bool hasRichText(const QMimeData* source) {
    return source->hasFormat(Editor::mimeType) || source->hasFormat(u"text/rtf"_qs) ||
           source->hasFormat(u"application/rtf"_qs);
}

// Finds the fragment covering the character at position within its block; the result is invalid
// when no fragment covers it or the character is not a picture, so callers test isValid.
QTextImageFormat imageAt(const QTextDocument& doc, int position) {
    const QTextBlock block = doc.findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.position() <= position && position < f.position() + f.length())
            return f.charFormat().toImageFormat();
    }
    return {};
}

// Corners first (clockwise from the top left), then the middles of the sides (from the top).
QList<QPointF> handlePoints(const QRectF& r) {
    // This order is the handle index used by pictureHandleAt, the pointer shapes in mouseMoveEvent
    // and resizedPicture: 0 to 3 are corners, 4 to 7 sides, and the opposite of any handle lies
    // two places on within its group.
    return {r.topLeft(),
            r.topRight(),
            r.bottomRight(),
            r.bottomLeft(),
            {r.center().x(), r.top()},
            {r.right(), r.center().y()},
            {r.center().x(), r.bottom()},
            {r.left(), r.center().y()}};
}
} // namespace

// Starts with an empty Document owned by doc_ and the caret at its start; the text document's
// signals, connected below, drive repainting and textChanged.
Editor::Editor(QWidget* parent)
    : QAbstractScrollArea(parent), doc_(std::make_unique<Document>()),
      cursor_(doc_->textDocument()) {
    // Strong focus and input-method support let the editor receive keys, composed text and Tab
    // (see focusNextPrevChild).
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    // Tracking without buttons lets mouseMoveEvent set the pointer shape over handles, column
    // edges and pictures.
    viewport()->setMouseTracking(true);
    // Drops are enabled on the viewport as well, since drag events reach the scroll area through
    // it.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setBackgroundRole(QPalette::Dark);
    // Typing merges into the last undo step without a new one, so a change of length counts
    // as an edit as well.
    connect(doc_->textDocument(), &QTextDocument::undoCommandAdded, this, [this] {
        edited_ = true;
        ++undoCommands_;
    });
    connect(doc_->textDocument(), &QTextDocument::modificationChanged, this,
            &Editor::modificationChanged);
    // A pure format change reports equal removed and added counts, so it is left to
    // undoCommandAdded to flag.
    connect(doc_->textDocument(), &QTextDocument::contentsChange, this,
            [this](int, int removed, int added) { edited_ = edited_ || removed != added; });
    // Runs after each change; textChanged goes out only when one of the handlers above flagged an
    // edit, and std::exchange resets the flag for the next change.
    connect(doc_->textDocument(), &QTextDocument::contentsChanged, this, [this] {
        updateScrollBars();
        viewport()->update();
        if (std::exchange(edited_, false))
            emit textChanged();
    });
    updateScrollBars();
}

Editor::~Editor() = default;

// Signals are blocked while the reader fills the document, so the per-change handlers neither
// repaint nor emit during loading; caret, scroll range and view are reset once afterwards and
// textChanged emitted once. An Error thrown by the reader leaves before the caret is reset, and
// the blocker is released on the way out.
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

// The same steps as loadRtf, with the plain-text reader.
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

// Writes the whole document; the modified flag is left untouched, for the caller to clear with
// setModified.
void Editor::saveRtf(const QString& path) const {
    RtfWriter::save(*doc_, path);
}

// A page-setup change is not an undo step, so the modified flag is set directly; the scroll range
// follows the new paper height and width.
void Editor::setPageSetup(const PageSetup& page) {
    doc_->setPageSetup(page);
    doc_->textDocument()->setModified(true);
    updateScrollBars();
    viewport()->update();
    emit textChanged();
}

// Replacing the cursor ends any typing or deleting run, so the next edit starts a new undo step.
void Editor::setTextCursor(const QTextCursor& cursor) {
    cursor_ = cursor;
    run_ = Run::None;
    moved();
}

namespace {
// Each on or off phase lasts half the platform's flash time, e.g. a 1000 ms flash time toggles
// every 500 ms; a flash time of zero or less falls back to 500 ms.
int blinkInterval() {
    return QApplication::cursorFlashTime() > 0 ? QApplication::cursorFlashTime() / 2 : 500;
}
} // namespace

void Editor::moved() {
    caretShown_ = true;
    // The caret stays on while the user types or moves it.
    if (blink_.isActive())
        blink_.start(blinkInterval(), this);
    // Scrolls only when the caret is outside the view; formatChanged goes out on every move so
    // format controls follow the character at the new place.
    ensureCaretVisible();
    viewport()->update();
    emit caretMoved();
    emit formatChanged();
}

void Editor::goToPage(int page) {
    QTextCursor c(doc_->textDocument());
    c.setPosition(pages().positionOfPage(page));
    setTextCursor(c);
    // The page's top edge at the top of the view, with the gap above it; bringing the caret
    // into view alone would leave the top of a page below the view's top out of sight.
    const int shown = std::clamp(page, 0, std::max(doc_->pageCount() - 1, 0));
    // The clamp keeps a page past the end on the last one and an empty page count at 0; e.g. page
    // 3 with 792 pt pages (stride 799.2) at scale 1.5 scrolls to 3596.
    verticalScrollBar()->setValue(int(shown * pageStride() * scale()));
    // The caret is scrolled to only if it is still off screen after the page top was set.
    ensureCaretVisible();
}

// Counts lines on the caret's current page; a caret with no page (a negative number) uses the
// first.
void Editor::goToLine(int line) {
    QTextCursor c(doc_->textDocument());
    c.setPosition(pages().positionOfLineOnPage(std::max(caretPlace().page, 0), line));
    setTextCursor(c);
}

QTextCharFormat Editor::currentCharFormat() const {
    if (!cursor_.hasSelection())
        return cursor_.charFormat();
    // Of the first selected character, not of the one before the caret.
    QTextCursor first(doc_->textDocument());
    // A cursor's charFormat describes the character before it, so one past the selection start
    // reads the first selected character; e.g. selection 10 to 15 reads position 11, which
    // describes character 10.
    first.setPosition(cursor_.selectionStart() + 1);
    return first.charFormat();
}

void Editor::setCurrentCharFormat(const QTextCharFormat& format) {
    // With a selection this sets the selected text; without one it sets the format that the next
    // typed text takes.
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

// Formats that set tab stops, or touch neither the left margin nor the first-line indent, are
// merged plainly; others are applied paragraph by paragraph so each keeps its tab stops and
// first-line indent.
void Editor::mergeBlockFormat(const QTextBlockFormat& format) {
    if (format.hasProperty(QTextFormat::TabPositions) ||
        (!format.hasProperty(QTextFormat::BlockLeftMargin) &&
         !format.hasProperty(QTextFormat::TextIndent))) {
        cursor_.mergeBlockFormat(format);
    } else {
        // Tab stops stay where they are on the page when the indents move.
        cursor_.beginEditBlock();
        // All paragraphs change inside one edit block, so they are one undo step.
        for (const QTextBlock& block : selectedBlocks()) {
            QTextBlockFormat f = block.blockFormat();
            const QList<QTextOption::Tab> stops = tabStops(f);
            // A change of the left margin alone keeps the paragraph's own first-line indent, read
            // before the merge and written back with setFirstLineIndent after it.
            const double first = format.hasProperty(QTextFormat::TextIndent) ? format.textIndent()
                                                                             : firstLineIndent(f);
            f.merge(format);
            setFirstLineIndent(f, first);
            setTabStops(f, stops);
            QTextCursor(block).setBlockFormat(f);
        }
        cursor_.endEditBlock();
    }
    viewport()->update();
    emit formatChanged();
}

// Replaces, not merges, the tab stops of every paragraph the selection touches, as one undo step.
void Editor::setParagraphTabStops(const QList<QTextOption::Tab>& stops) {
    cursor_.beginEditBlock();
    for (const QTextBlock& block : selectedBlocks()) {
        QTextBlockFormat f = block.blockFormat();
        setTabStops(f, stops);
        QTextCursor(block).setBlockFormat(f);
    }
    cursor_.endEditBlock();
    viewport()->update();
    emit formatChanged();
}

// The toggles read the format at the selection start (currentCharFormat), so a mixed selection
// takes the opposite of its first character.
void Editor::toggleStrikeOut() {
    QTextCharFormat f;
    f.setFontStrikeOut(!currentCharFormat().fontStrikeOut());
    mergeCurrentCharFormat(f);
}

void Editor::toggleSuperscript() {
    QTextCharFormat f;
    // Superscript and subscript share one property, so switching one on switches the other off.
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

// A size of zero or less is ignored.
void Editor::setFontSize(double points) {
    if (points <= 0)
        return;
    QTextCharFormat f;
    f.setFontPointSize(points);
    mergeCurrentCharFormat(f);
}

// The color is chosen by palette index and turned into a color by paletteColor before it is
// merged.
void Editor::setTextColor(int paletteIndex) {
    QTextCharFormat f;
    f.setForeground(paletteColor(paletteIndex));
    mergeCurrentCharFormat(f);
}

// The background belongs to the paragraph and goes through mergeBlockFormat, which handles indents
// and tabs there.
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

// Only the horizontal bits, so a vertical flag in the block format does not spoil a comparison
// with Qt::AlignLeft and the like.
Qt::Alignment Editor::alignment() const {
    return cursor_.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
}

// Proportional spacing in percent of single spacing, e.g. 150 for one and a half lines.
void Editor::setLineHeight(int percent) {
    QTextBlockFormat f;
    setLineSpacing(f, {QTextBlockFormat::ProportionalHeight, double(percent)});
    mergeBlockFormat(f);
}

// Every paragraph from the one holding the selection start to the one holding its end, at least
// the caret's own; a selection that ends at a paragraph's first position includes that paragraph.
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

namespace {
// Takes the paragraph out of its list, indented for a list item to come or as a plain one.
void outOfList(const QTextBlock& block, bool forList) {
    QTextCursor c(block);
    // The list is left first, then the paragraph's own indents are set: a 36 pt left margin with
    // an 18 pt hanging first line for a coming list item, 0 and 0 for plain text.
    if (QTextList* old = block.textList())
        old->remove(block);
    QTextBlockFormat bf = c.blockFormat();
    // The tab stops are read before the indents change and set back afterwards.
    const QList<QTextOption::Tab> stops = tabStops(bf);
    bf.setLeftMargin(forList ? 36 : 0);
    setFirstLineIndent(bf, forList ? -18 : 0);
    setTabStops(bf, stops);
    c.setBlockFormat(bf);
    // Only a plain paragraph has its tab layout updated here; toggleList does it after adding the
    // paragraph to its new list.
    if (!forList)
        updateTabLayout(c.block());
}
} // namespace

// The style of the caret's current list takes every selected paragraph out of lists; any other
// style puts them all into one new list, created from the first paragraph with the rest added to
// it.
void Editor::toggleList(QTextListFormat::Style style) {
    const QList<QTextBlock> blocks = selectedBlocks();
    QTextList* current = cursor_.currentList();
    // Decided from the list at the caret alone: with the caret in a bulleted paragraph, a bullet
    // press takes every selected paragraph out, numbered ones too.
    const bool remove = current && current->format().style() == style;
    cursor_.beginEditBlock();
    QTextList* list = nullptr;
    for (const QTextBlock& block : blocks) {
        QTextCursor c(block);
        outOfList(block, !remove);
        if (remove)
            continue;
        if (list) {
            list->add(c.block());
        } else {
            QTextListFormat lf;
            lf.setStyle(style);
            // Indent 0 adds no list indentation of its own; outOfList has already set the margin
            // and hanging indent.
            lf.setIndent(0);
            list = c.createList(lf);
        }
        updateTabLayout(c.block());
    }
    cursor_.endEditBlock();
    viewport()->update();
    emit formatChanged();
}

// Any weight from DemiBold up counts as bold, so semibold text toggles to Normal.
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

// True only strictly inside a field: its start and end positions count as outside, so the caret
// can rest on either side of it.
bool Editor::insideField(int position, MergeFieldSpan* span) const {
    // A field never crosses a paragraph: only the position's own is looked at.
    const QTextBlock block = doc_->textDocument()->findBlock(position);
    if (!block.isValid())
        return false;
    // Looks only at the fields within the position's own paragraph.
    for (const MergeFieldSpan& f :
         doc_->mergeFieldsIn(block.position(), block.position() + block.length())) {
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

// placeText followed by moved(); typeText calls placeText inside editInRun, which calls moved()
// itself.
void Editor::insertText(const QString& text) {
    placeText(text);
    moved();
}

void Editor::placeText(const QString& text) {
    MergeFieldSpan field;
    // A caret inside a field jumps to its end, so typed text goes after the field instead of
    // splitting it.
    if (!cursor_.hasSelection() && insideField(cursor_.position(), &field))
        cursor_.setPosition(field.end);
    // A selection that cuts into a field grows to cover it, so the field is replaced whole.
    selectWholeFields();
    const QTextCharFormat format = insertionFormat();
    QString t = text;
    // CRLF is replaced before lone CR, so a Windows line end becomes one paragraph break, not two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    cursor_.beginEditBlock();
    // Only paragraphs after this one, that is the ones the insertion creates, are checked for
    // copied page breaks below.
    const int first = doc_->textDocument()->findBlock(cursor_.selectionStart()).blockNumber();
    cursor_.insertText(t, format);
    // New paragraphs take the format of the one they split, but a page break stays with the
    // first of them: Enter after a page break does not start page after page.
    for (QTextBlock b = cursor_.block(); b.isValid() && b.blockNumber() > first; b = b.previous())
        if (Document::startsPage(b)) {
            // e.g. Enter at the end of a paragraph that starts a page: the new paragraph copies
            // the page break, and the copy is set back to automatic.
            QTextBlockFormat f = b.blockFormat();
            f.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
            QTextCursor(b).setBlockFormat(f);
        }
    cursor_.endEditBlock();
}

void Editor::newParagraph() {
    // Enter in an empty list item ends the list, as in other word processors.
    if (!cursor_.hasSelection() && cursor_.currentList() && cursor_.block().length() == 1) {
        cursor_.beginEditBlock();
        // The empty item leaves its list and its list indents, and no new paragraph is added.
        outOfList(cursor_.block(), false);
        cursor_.endEditBlock();
        moved();
        return;
    }
    insertText(QStringLiteral("\n"));
}

// Widens a selection whose ends fall inside fields to the fields' outer edges, keeping its
// direction.
void Editor::selectWholeFields() {
    if (!cursor_.hasSelection())
        return;
    int start = cursor_.selectionStart(), end = cursor_.selectionEnd();
    MergeFieldSpan field;
    if (insideField(start, &field))
        start = field.start;
    if (insideField(end, &field))
        end = field.end;
    // A selection made backwards keeps its caret at the start after widening.
    const bool forward = cursor_.position() > cursor_.anchor();
    cursor_.setPosition(forward ? start : end);
    cursor_.setPosition(forward ? end : start, QTextCursor::KeepAnchor);
}

// Runs edit as an undo step that joins the previous one or starts a new one, then records where
// the run stands: its kind, the caret position and the undo count at its end.
void Editor::editInRun(Run run, bool newStep, const std::function<void()>& edit) {
    // The run goes on only where it stopped, with its step still the last one, and never
    // across a save: undo must be able to come back to the saved text.
    const bool join = !newStep && run == run_ && cursor_.anchor() == runAt_ &&
                      undoCommands_ == runCommands_ && isModified();
    // The anchor must stand where the run ended, so a click elsewhere ends the run, and no other
    // undo command may have come since; isModified false means the text matches the saved one.
    if (join)
        cursor_.joinPreviousEditBlock();
    else
        cursor_.beginEditBlock();
    edit();
    cursor_.endEditBlock();
    run_ = run;
    runAt_ = cursor_.position();
    // After a joined edit the count is unchanged, after a new step it has grown by one; the next
    // join compares against this value.
    runCommands_ = undoCommands_;
    moved();
}

namespace {
// Apostrophes and underscores belong to words, so "don't" is typed as one undo step.
bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'\'' || c == u'_';
}
} // namespace

void Editor::typeText(const QString& text) {
    if (text.isEmpty())
        return;
    const int at = cursor_.position();
    const QChar before = at > 0 ? doc_->textDocument()->characterAt(at - 1) : QChar();
    // A new word is a new step to undo; the blank or punctuation after a word stays with it.
    const bool startsWord = isWordCharacter(text[0]) && !isWordCharacter(before);
    // A selection always starts a new step, so the deleted text comes back alone. e.g. typing "hi
    // there" gives two steps: "hi " and "there".
    editInRun(Run::Typing, startsWord || cursor_.hasSelection(), [&] {
        // Overwrite mode selects the next character to be replaced, but not at a paragraph end, so
        // the paragraph break is never typed over.
        if (overwrite_ && !cursor_.hasSelection() && !cursor_.atBlockEnd()) {
            const QChar next = doc_->textDocument()->characterAt(at);
            // Fields and pictures are not typed over.
            if (next != QChar::ObjectReplacementCharacter && !insideField(at + 1))
                cursor_.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        }
        placeText(text);
    });
}

void Editor::setOverwriteMode(bool overwrite) {
    overwrite_ = overwrite;
    viewport()->update();
}

// The insertion itself is done by the Document on cursor_; moved() then updates caret, view and
// signals.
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

// atEnd inserts through a separate cursor at the document's end, so cursor_ is not moved there.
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

// The text document's modified flag, which undo and redo also change.
bool Editor::isModified() const {
    return doc_->textDocument()->isModified();
}
void Editor::setModified(bool modified) {
    doc_->textDocument()->setModified(modified);
}

// Clamped to 10 to 500 percent; an unchanged value does nothing and emits nothing.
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

// The text and flags are kept for findNext even when empty or not found; the search starts from
// cursor_, so repeated calls step from match to match, and a miss leaves the caret in place.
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

// Replaces only when the selection already equals the text under the flags' case rule, as after a
// previous find, then finds the next match; a first call therefore only selects.
bool Editor::replace(const QString& text, const QString& with, QTextDocument::FindFlags flags) {
    const Qt::CaseSensitivity cs =
        flags & QTextDocument::FindCaseSensitively ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (cursor_.hasSelection() && cursor_.selectedText().compare(text, cs) == 0) {
        cursor_.insertText(with);
        // Only caretMoved here; the text change is reported through the document's signals.
        emit caretMoved();
    }
    return find(text, flags);
}

// An empty search text replaces nothing and returns 0.
int Editor::replaceAll(const QString& text, const QString& with, QTextDocument::FindFlags flags) {
    if (text.isEmpty())
        return 0;
    flags &= ~QTextDocument::FindBackward; // all of them, from the start
    int count = 0;
    QTextCursor at(doc_->textDocument());
    // The edit block makes all replacements one undo step.
    at.beginEditBlock();
    for (;;) {
        QTextCursor found = doc_->textDocument()->find(text, at, flags);
        if (found.isNull())
            break;
        found.insertText(with);
        // The search goes on after the inserted replacement, so one that contains the text, e.g.
        // "a" to "aa", is not replaced again.
        at.setPosition(found.position());
        ++count;
    }
    at.endEditBlock();
    moved();
    return count;
}

// An empty selection gives empty data; otherwise the selection is copied into a new Document,
// written as RTF once and offered under both types, with plain text alongside.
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

// Rich text comes first; local file URLs are accepted only if at least one is of a kind
// insertableFiles takes, so data with only unsupported files is refused even when it also carries
// text.
bool Editor::canInsertFromMimeData(const QMimeData* source) const {
    if (!source)
        return false;
    if (hasRichText(source))
        return true;
    if (hasLocalFiles(source))
        return !insertableFiles(source).isEmpty();
    return source->hasText();
}

// Keeps the order of the URLs, skips directories and other suffixes, and compares suffixes without
// case, so PHOTO.JPG qualifies.
QStringList Editor::insertableFiles(const QMimeData* source) {
    QStringList files;
    if (!source || !source->hasUrls())
        return files;
    for (const QUrl& url : source->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        const QString suffix = info.suffix().toLower();
        if (info.isFile() &&
            (suffix == u"rtf" || suffix == u"txt" || pictureSuffixes.contains(suffix)))
            files.append(info.filePath());
    }
    return files;
}

// The same precedence as canInsertFromMimeData: own format, text/rtf, application/rtf, then files,
// then text.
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
    } else if (hasLocalFiles(source)) {
        const QStringList files = insertableFiles(source);
        if (files.isEmpty())
            return;
        // All files, and the removal of the selection, are one undo step.
        cursor_.beginEditBlock();
        if (cursor_.hasSelection())
            cursor_.removeSelectedText();
        for (const QString& file : files)
            insertFile(file);
        cursor_.endEditBlock();
        moved();
    } else if (source->hasText()) {
        // Plain text goes through insertText, so line ends are normalized and fields respected.
        insertText(source->text());
    }
}

// The reader is chosen by suffix; any other suffix is treated as a picture. A file that throws
// Error is skipped with a beep, and the other files of the same drop still go in.
void Editor::insertFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    try {
        if (suffix == u"rtf" || suffix == u"txt") {
            Document part;
            if (suffix == u"rtf")
                RtfReader::load(path, part);
            else
                rich::loadPlainText(path, part);
            doc_->insertDocument(cursor_, part);
        } else {
            doc_->insertPicture(cursor_, pictureFromFile(path));
        }
    } catch (const Error&) {
        QApplication::beep(); // a file that cannot be read adds nothing
    }
}

void Editor::undo() {
    restoreStep(true);
}

void Editor::redo() {
    restoreStep(false);
}

void Editor::restoreStep(bool undo) {
    QTextDocument* d = doc_->textDocument();
    run_ = Run::None;
    if (!(undo ? d->isUndoAvailable() : d->isRedoAvailable()))
        return;
    // So textChanged goes out even when the undo restores equal lengths without adding an undo
    // command.
    edited_ = true;
    // The last change the undo or redo reports is recorded through a connection that lives only
    // for this call.
    int from = -1, added = 0, removed = 0;
    const QMetaObject::Connection watch =
        connect(d, &QTextDocument::contentsChange, this, [&](int at, int out, int in) {
            from = at;
            removed = out;
            added = in;
        });
    undo ? d->undo(&cursor_) : d->redo(&cursor_);
    // Disconnected right after, so later edits do not write into these local variables.
    disconnect(watch);
    // What comes back is selected, as it was before it went: deleted or typed-over text, or
    // the text whose format changed (also when redone). Typing taken back leaves the caret
    // where it began, typing redone after it.
    if (from >= 0 && added > 0 && (undo || added == removed)) {
        // e.g. undoing the deletion of 5 characters at 20 reports 20 with 5 added and selects 20
        // to 25; the end never passes the last position before the final paragraph separator.
        int end = std::min(from + added, d->characterCount() - 1);
        if (added == removed && end > from && d->findBlock(end).position() == end)
            --end; // a paragraph's format: not into the next paragraph
        cursor_.setPosition(from);
        cursor_.setPosition(end, QTextCursor::KeepAnchor);
        selectWholeFields();
    }
    moved();
}

// Copies first, so the clipboard has the data before the text goes.
void Editor::cut() {
    if (!cursor_.hasSelection())
        return;
    copy();
    cursor_.removeSelectedText();
    moved();
}

// The clipboard takes ownership of the new mime data.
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
    // Pixels per point: zoom percent times the screen's dpi over 72; e.g. 150 % at 96 dpi gives
    // 2.0.
    return zoom_ / 100.0 * logicalDpiY() / 72.0;
}
double Editor::pageHeight() const {
    return twipsToPoints(doc_->pageSetup().paperHeight);
}
// From one page's top to the next: its height plus one gap.
double Editor::pageStride() const {
    return pageHeight() + pageMargin;
}

// Pages are centered in the viewport, but never closer than one gap to its left edge; e.g. a 612
// pt page at scale 1 in an 800 px view starts at 94 px.
double Editor::pageLeft() const {
    const double s = scale();
    const double page = twipsToPoints(doc_->pageSetup().paperWidth) * s;
    return std::max(pageMargin * s, (viewport()->width() - page) / 2);
}

// The laid-out text has no gaps between pages; pageAt finds the page of y, its slice shift places
// y on that page, and the page offset, scale and scroll position follow.
QPointF Editor::documentToView(const QPointF& point) const {
    const int page = doc_->pageAt(point.y());
    const double inPage = point.y() + doc_->pageSlice(page).shift;
    const double s = scale();
    return QPointF(pageLeft() + point.x() * s - horizontalScrollBar()->value(),
                   (pageMargin + page * pageStride() + inPage) * s - verticalScrollBar()->value());
}

QPointF Editor::viewToDocument(const QPointF& point) const {
    const double s = scale();
    const double x = (point.x() + horizontalScrollBar()->value() - pageLeft()) / s;
    const double y = (point.y() + verticalScrollBar()->value()) / s - pageMargin;
    // Points above the first page or below the last one fall on those pages.
    const int page = std::clamp(int(std::floor(y / pageStride())), 0, doc_->pageCount() - 1);
    // A point in the gap after a page falls just inside that page's bottom edge.
    const double inPage = std::clamp(y - page * pageStride(), 0.0, pageHeight() - 0.01);
    // Above or below the page's text is its first or last line (a point inside: lines stand a
    // little out of their room, into the page before or after).
    const PageSlice slice = doc_->pageSlice(page);
    const double top = slice.top + 1;
    const double bottom = std::min(slice.bottom, pageHeight() - slice.shift) - 1;
    return QPointF(x, std::clamp(inPage - slice.shift, top, std::max(top, bottom)));
}

QRectF Editor::caretRect() const {
    return caretRectAt(cursor_.position());
}

// A paragraph with no layout gives a null rectangle, which ensureCaretVisible skips; a position
// with no line yet gets a 12-point caret at the paragraph's top left.
QRectF Editor::caretRectAt(int position) const {
    const QTextBlock block = doc_->textDocument()->findBlock(position);
    const QTextLayout* layout = block.layout();
    if (!layout)
        return {};
    const QRectF box = doc_->textDocument()->documentLayout()->blockBoundingRect(block);
    const int inBlock = position - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid())
        return QRectF(documentToView(box.topLeft()), QSizeF(1, 12 * scale()));
    const QPointF top(box.left() + line.cursorToX(inBlock), box.top() + line.y());
    return QRectF(documentToView(top), QSizeF(1, line.height() * scale()));
}

// In document coordinates, unlike caretRect, so callers map its top left with documentToView and
// multiply its size by scale(); its width is the advance across the picture's character, and an
// invalid position gives a null rectangle.
QRectF Editor::pictureRect(int position) const {
    const QTextImageFormat image = imageAt(*doc_->textDocument(), position);
    const QTextBlock block = doc_->textDocument()->findBlock(position);
    if (!image.isValid() || !block.layout())
        return {};
    const int inBlock = position - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(inBlock);
    if (!line.isValid())
        return {};
    const QRectF box = doc_->textDocument()->documentLayout()->blockBoundingRect(block);
    const double left = line.cursorToX(inBlock), right = line.cursorToX(inBlock + 1);
    // A picture stands on the base line.
    const double height = image.height() > 0 ? formatToPoints(image.height()) : line.ascent();
    // The top is the baseline minus the height; e.g. an ascent of 14 pt and a 10 pt picture give a
    // top 4 pt below the line's top.
    return QRectF(box.left() + left, box.top() + line.y() + line.ascent() - height, right - left,
                  height);
}

// One edge per column boundary in document x, index k being the left edge of column k; boundaries
// hidden inside a merged cell of that row stay -1, and a position outside the table gives an empty
// list.
QList<double> Editor::columnEdges(QTextTable* table, int position) const {
    const QTextTableCell at = table->cellAt(position);
    if (!at.isValid())
        return {};
    // The middle of the gap between two cells' contents is their border; the outer edges are
    // as far from the contents.
    const QAbstractTextDocumentLayout* layout = doc_->textDocument()->documentLayout();
    QList<std::pair<double, double>> contents;
    QList<int> ends;
    // Walks the position's row cell by cell, a merged cell advancing by its span.
    for (int c = 0; c < table->columns();) {
        const QTextTableCell cell = table->cellAt(at.row(), c);
        const QRectF box = layout->blockBoundingRect(cell.firstCursorPosition().block());
        contents.append({box.left(), box.right()});
        ends.append(cell.column() + cell.columnSpan());
        c = cell.column() + cell.columnSpan();
    }
    const QTextTableFormat f = table->format();
    // With one cell in the row there is no gap to measure, so half of it is taken from padding
    // plus half the border, converted from format units.
    double half = formatToPoints(f.cellPadding() + f.border() / 2);
    // e.g. contents at 10 to 100 and 110 to 200 give a half gap of 5 and edges 5, 105 and 205.
    if (contents.size() > 1)
        half = (contents[1].first - contents[0].second) / 2;
    QList<double> edges(table->columns() + 1, -1);
    edges[0] = contents[0].first - half;
    for (qsizetype i = 0; i < contents.size(); ++i)
        edges[ends[i]] = contents[i].second + half;
    return edges;
}

// A fuzzy hit gives the nearest position; a miss maps to the last position before the final
// paragraph separator.
int Editor::hitTest(const QPointF& viewPoint) const {
    const int position =
        doc_->textDocument()->documentLayout()->hitTest(viewToDocument(viewPoint), Qt::FuzzyHit);
    return position < 0 ? doc_->textDocument()->characterCount() - 1 : position;
}

// Full height is a gap above and below plus one stride per page; e.g. 3 pages of 792 pt at scale 1
// give 2412 px, and the range is that less the viewport height, never negative.
void Editor::updateScrollBars() {
    const double s = scale();
    const int height = int((2 * pageMargin + doc_->pageCount() * pageStride()) * s);
    const int width = int((2 * pageMargin + twipsToPoints(doc_->pageSetup().paperWidth)) * s);
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void Editor::ensureCaretVisible() {
    // Not shown yet, the viewport has no real size: scrolling now would hide the top of the
    // page once it is shown. The caret is brought into view when the editor is shown.
    if (!isVisible())
        return;
    const QRectF caret = caretRect();
    if (caret.isNull())
        return;
    QScrollBar* v = verticalScrollBar();
    // Each direction scrolls on its own by the overshoot plus a 10-pixel margin.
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
    // The caret position handed to paintPage, or -1 for none: not drawn without focus, in the
    // blink's off phase or while text is selected.
    const int caret =
        hasFocus() && caretShown_ && !cursor_.hasSelection() ? cursor_.position() : -1;
    for (int p = 0; p < layout.pageCount(); ++p) {
        // Pages come in order, so the first one below the view ends the loop and ones above it are
        // skipped.
        const double top = (pageMargin + p * pageStride()) * s - verticalScrollBar()->value();
        if (top > viewport()->height())
            break;
        if (top + page.height() * s < 0)
            continue;
        painter.save();
        // Each page is painted in points from its own top left; the pen of width 0 draws a
        // one-pixel frame at any scale.
        painter.translate(pageLeft() - horizontalScrollBar()->value(), top);
        painter.scale(s, s);
        layout.paintPage(painter, p, caret, selections);
        painter.setPen(QPen(Qt::black, 0));
        painter.drawRect(QRectF(QPointF(0, 0), page));
        painter.restore();
    }
    if (caret >= 0 && overwrite_ && !cursor_.atBlockEnd()) {
        // Typing over: the caret covers the character it replaces.
        const QRectF here = caretRectAt(caret), next = caretRectAt(caret + 1);
        // Only when the next position is on the same line and to the right, so a line wrap draws
        // no box.
        if (qFuzzyCompare(here.top(), next.top()) && next.left() > here.left()) {
            // Difference with white inverts the pixels under the character.
            painter.setCompositionMode(QPainter::CompositionMode_Difference);
            painter.fillRect(QRectF(here.topLeft(), QPointF(next.left(), here.bottom())),
                             Qt::white);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    paintMouseMarks(painter);
}

void Editor::paintMouseMarks(QPainter& painter) {
    const QColor ink = palette().color(QPalette::Text);
    // The drop marker is the caret rectangle widened by one pixel on each side.
    if (dropPosition_ >= 0)
        painter.fillRect(caretRectAt(dropPosition_).adjusted(-1, 0, 1, 0), ink);
    if (const int picture = selectedPicture(); picture >= 0) {
        const QRectF r = pictureRect(picture);
        const QRectF shown(documentToView(r.topLeft()), r.size() * scale());
        painter.setPen(QPen(ink, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(shown);
        for (const QPointF& p : handlePoints(shown))
            painter.fillRect(
                QRectF(p.x() - handleSize / 2, p.y() - handleSize / 2, handleSize, handleSize),
                ink);
        // During a resize the dashed rectangle shows the size a release would give.
        if (resizeHandle_ >= 0) {
            painter.setPen(QPen(ink, 1, Qt::DashLine));
            painter.drawRect(resizedPicture(resizeTo_));
        }
    }
    if (columnTable_) {
        const QRectF frame =
            doc_->textDocument()->documentLayout()->frameBoundingRect(columnTable_);
        const QPointF top = documentToView({columnTo_, frame.top()});
        // 0.01 short of the table's bottom, so the point is mapped on the table's own page.
        const QPointF bottom = documentToView({columnTo_, frame.bottom() - 0.01});
        painter.setPen(QPen(ink, 1, Qt::DashLine));
        painter.drawLine(top, bottom);
    }
}

void Editor::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// The scroll range and the caret's view need the real viewport size, which exists only once the
// widget is shown.
void Editor::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    updateScrollBars();
    ensureCaretVisible();
}

bool Editor::movement(QKeyEvent* event) {
    for (const Movement& m : movements) {
        if (!event->matches(m.key))
            continue;
        // Any caret move ends the typing or deleting run.
        run_ = Run::None;
        cursor_.movePosition(m.operation, m.mode);
        MergeFieldSpan field;
        // A move that lands inside a field goes on to the field's far side: its end for Right,
        // WordRight, Down and EndOfLine, its start for the rest.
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
        // Page Down by key code moves down; Shift extends the selection.
        movePage(event->key() == Qt::Key_PageDown, event->modifiers() & Qt::ShiftModifier
                                                       ? QTextCursor::KeepAnchor
                                                       : QTextCursor::MoveAnchor);
        return true;
    }
    return false;
}

void Editor::movePage(bool down, QTextCursor::MoveMode mode) {
    // A screen further, the caret where it stood on the screen; at the end of the
    // document, to its first or last position.
    const QRectF caret = caretRect();
    // One screen is the viewport height less the caret's height, at least 1 pixel; e.g. a 600 px
    // view with an 18 px caret moves 582 px.
    const int screen = std::max(1, viewport()->height() - int(caret.height()));
    const QPointF target = caret.center() + QPointF(0, down ? screen : -screen);
    int position =
        doc_->textDocument()->documentLayout()->hitTest(viewToDocument(target), Qt::FuzzyHit);
    // When the hit fails or does not move the caret, as on the last screen, the caret goes to the
    // document's end or start.
    if (position < 0 || position == cursor_.position())
        position = down ? doc_->textDocument()->characterCount() - 1 : 0;
    QScrollBar* v = verticalScrollBar();
    // The view scrolls by the same amount, so the caret keeps its place on the screen.
    v->setValue(v->value() + (down ? screen : -screen));
    cursor_.setPosition(outsideField(position), mode);
    run_ = Run::None;
    moved();
}

void Editor::removeSelectionOrField(bool forward, QTextCursor::MoveOperation unit) {
    if (!forward && unit == QTextCursor::PreviousCharacter && !cursor_.hasSelection() &&
        cursor_.atBlockStart() && cursor_.currentList()) {
        // Backspace at the start of a list item takes away its bullet or number first.
        cursor_.beginEditBlock();
        outOfList(cursor_.block(), false);
        cursor_.endEditBlock();
        run_ = Run::None;
        moved();
        return;
    }
    bool single = false;
    if (!cursor_.hasSelection()) {
        const int at = cursor_.position() + (forward ? 0 : -1);
        // The character to go is at the caret for Delete and before it for Backspace; if it lies
        // in a field, counting the field's start, the whole field is selected instead.
        for (const MergeFieldSpan& f : doc_->mergeFields()) {
            if (f.start <= at && at < f.end) {
                cursor_.setPosition(f.start);
                cursor_.setPosition(f.end, QTextCursor::KeepAnchor);
                break;
            }
        }
    }
    if (!cursor_.hasSelection()) {
        // Only a single-character deletion can join a run; a word, a field or a selection is a
        // step of its own.
        single = unit == QTextCursor::PreviousCharacter || unit == QTextCursor::NextCharacter;
        cursor_.movePosition(unit, QTextCursor::KeepAnchor);
    }
    selectWholeFields();
    // Characters deleted one after the other are one step to undo; a selection or a word is
    // one of its own.
    editInRun(forward ? Run::Delete : Run::Backspace, !single,
              [this] { cursor_.removeSelectedText(); });
}

void Editor::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Other modifier bits are dropped so the exact comparisons below see only Shift, Ctrl and Alt.
    // The branch order matters: Ctrl+Enter comes before plain Enter, and word deletion before
    // plain Backspace and Delete.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Also the keys of the system the program's users come from, whatever this desktop binds.
    if (event->matches(QKeySequence::Undo) ||
        (key == Qt::Key_Backspace && modifiers == Qt::AltModifier)) {
        undo();
    } else if (event->matches(QKeySequence::Redo) ||
               (key == Qt::Key_Y && modifiers == Qt::ControlModifier)) {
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
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        removeSelectionOrField(false, QTextCursor::PreviousWord);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        removeSelectionOrField(true, QTextCursor::NextWord);
    } else if (key == Qt::Key_Backspace) {
        removeSelectionOrField(false, QTextCursor::PreviousCharacter);
    } else if (key == Qt::Key_Delete) {
        removeSelectionOrField(true, QTextCursor::NextCharacter);
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
               modifiers == Qt::ControlModifier) {
        insertPageBreak();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (modifiers & Qt::ShiftModifier)
            insertText(QString(QChar::LineSeparator));
        else
            newParagraph();
    } else if (key == Qt::Key_Insert && !modifiers) {
        setOverwriteMode(!overwrite_);
    } else if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
               !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        const bool forward = key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier);
        // Outside a table Tab types a tab character and Shift+Tab does nothing.
        if (!moveBetweenCells(forward) && forward)
            typeText(QStringLiteral("\t"));
    } else if (key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        openContextMenu();
    } else if (!event->text().isEmpty() && event->text()[0].isPrint() &&
               !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        typeText(event->text());
    } else {
        // Keys not handled go to the base class and are not accepted here.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool Editor::moveBetweenCells(bool forward) {
    QTextTable* table = cursor_.currentTable();
    if (!table)
        return false;
    const QTextTableCell cell = table->cellAt(cursor_.position());
    const int columns = table->columns();
    // Cells in reading order; a merged cell counts once, at its top left.
    int index = cell.row() * columns + cell.column();
    QTextTableCell target;
    // Steps through cells in row-major order, skipping slots covered by a merged cell whose top
    // left is elsewhere; e.g. with 2 columns, forward from row 0 column 1 reaches row 1 column 0.
    while (!target.isValid()) {
        index += forward ? 1 : -1;
        if (index < 0)
            return true; // the first cell: nowhere to go
        if (index >= table->rows() * columns) {
            // Tab in the last cell adds a row, as word processors do.
            table->appendRows(1);
            target = table->cellAt(table->rows() - 1, 0);
            break;
        }
        const QTextTableCell c = table->cellAt(index / columns, index % columns);
        if (c.row() == index / columns && c.column() == index % columns)
            target = c;
    }
    // The next cell's text is selected, ready to be typed over.
    cursor_.setPosition(target.lastCursorPosition().position());
    // The caret ends at the cell's start with the anchor at its end.
    cursor_.setPosition(target.firstCursorPosition().position(), QTextCursor::KeepAnchor);
    run_ = Run::None;
    moved();
    return true;
}

// Falls back to the viewport's middle when the caret is off screen.
void Editor::openContextMenu() {
    QPoint at = caretRect().center().toPoint();
    if (!viewport()->rect().contains(at))
        at = viewport()->rect().center();
    // As a click there would: in the viewport's coordinates.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
    QAbstractScrollArea::viewportEvent(&menu);
}

// Keyboard context-menu events open the menu at the caret; openContextMenu sends its own event to
// viewportEvent, not back through here.
bool Editor::event(QEvent* event) {
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        openContextMenu();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

bool Editor::focusNextPrevChild(bool) {
    return false; // Tab belongs to the text
}

void Editor::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Ctrl zooms as the zoom buttons do, a step a notch (fine wheels add up to notches).
    wheelZoom_ += event->angleDelta().y();
    // Whole notches are taken out and the remainder kept; e.g. two deltas of 60 add up to one
    // notch of 120 with nothing left.
    const int notches = wheelZoom_ / QWheelEvent::DefaultDeltasPerStep;
    wheelZoom_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0)
        setZoom(zoom_ + zoomStep * notches);
    event->accept();
}

void Editor::mousePressEvent(QMouseEvent* event) {
    // What is being composed goes in where it was typed, before the caret moves.
    if (preeditAt_ >= 0)
        QGuiApplication::inputMethod()->commit();
    if (preeditAt_ >= 0)
        setPreedit(QString()); // no input method took it: it is not shown any longer
    const QPointF at = event->position();
    const int exact =
        doc_->textDocument()->documentLayout()->hitTest(viewToDocument(at), Qt::ExactHit);
    // Off the text the exact hit is -1, which fails the range test.
    const bool inSelection = cursor_.hasSelection() && exact >= cursor_.selectionStart() &&
                             exact <= cursor_.selectionEnd();
    run_ = Run::None;
    // A right press moves the caret outside the selection and then stops; the menu itself comes
    // from the context-menu event.
    if (event->button() == Qt::RightButton) {
        // The pop-up menu acts where the user pointed, unless that is the selection.
        if (!inSelection) {
            cursor_.setPosition(outsideField(hitTest(at)));
            moved();
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // A press soon after a double click and close to it is the triple click.
    if (sinceDoubleClick_.isValid() &&
        sinceDoubleClick_.elapsed() < QApplication::doubleClickInterval() &&
        (at.toPoint() - lastDoubleClick_).manhattanLength() < QApplication::startDragDistance()) {
        sinceDoubleClick_.invalidate();
        selectUnit(hitTest(at), Unit::Paragraph);
        return;
    }
    // Press targets are tried in order: a handle of the selected picture, a table column edge, the
    // selection, a picture, then plain text; each sets one mode that the following moves and the
    // release act on.
    if (const int handle = pictureHandleAt(at); handle >= 0) {
        const QRectF r = pictureRect(selectedPicture());
        resizeHandle_ = handle;
        resizeFrom_ = QRectF(documentToView(r.topLeft()), r.size() * scale());
        resizeTo_ = at;
        return;
    }
    QTextTable* table = nullptr;
    if (columnEdgeAt(at, &table, &columnEdge_)) {
        columnTable_ = table;
        columnRow_ = table->cellAt(hitTest(at)).row();
        columnFrom_ = columnTo_ = viewToDocument(at).x();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    if (!extend && inSelection) {
        // Over the selection: a drag moves it, a click puts the caret there.
        maybeDrag_ = true;
        dragStart_ = at.toPoint();
        return;
    }
    // A click on a picture selects its one character, which makes it selectedPicture and shows its
    // handles.
    if (const int picture = pictureAt(at); picture >= 0 && !extend) {
        cursor_.setPosition(picture);
        cursor_.setPosition(picture + 1, QTextCursor::KeepAnchor);
        moved();
        return;
    }
    selecting_ = true;
    if (extend) {
        unit_ = Unit::Character;
        extendSelection(hitTest(at));
        return;
    }
    unit_ = Unit::Character;
    cursor_.setPosition(outsideField(hitTest(at)));
    // The start of a character-wise selection, kept for extendSelection.
    unitFrom_ = unitTo_ = cursor_.position();
    moved();
}

QTextCursor Editor::unitAround(int position, Unit unit) const {
    QTextCursor c(doc_->textDocument());
    c.setPosition(position);
    MergeFieldSpan field;
    if (unit == Unit::Paragraph) {
        c.movePosition(QTextCursor::StartOfBlock);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    } else if (unit == Unit::Word &&
               (insideField(position, &field) || insideField(position + 1, &field))) {
        // A field touching the position on either side counts as the word there, so a double click
        // right before a field's first character selects the field.
        c.setPosition(field.start);
        c.setPosition(field.end, QTextCursor::KeepAnchor);
    } else if (unit == Unit::Word) {
        c.select(QTextCursor::WordUnderCursor);
    }
    return c;
}

void Editor::selectUnit(int position, Unit unit) {
    cursor_ = unitAround(position, unit);
    unit_ = unit;
    unitFrom_ = cursor_.selectionStart();
    unitTo_ = cursor_.selectionEnd();
    selecting_ = true;
    moved();
}

void Editor::extendSelection(int position) {
    if (unit_ == Unit::Character) {
        cursor_.setPosition(position, QTextCursor::KeepAnchor);
    } else {
        // Whole words or paragraphs, the first one staying selected.
        const QTextCursor c = unitAround(position, unit_);
        // Dragging before the first unit anchors at its end, otherwise at its start, never ending
        // before its end; e.g. a word at 10 to 15 dragged to one at 3 to 6 selects from 15 back to
        // 3.
        if (c.selectionStart() < unitFrom_) {
            cursor_.setPosition(unitTo_);
            cursor_.setPosition(c.selectionStart(), QTextCursor::KeepAnchor);
        } else {
            cursor_.setPosition(unitFrom_);
            cursor_.setPosition(std::max(c.selectionEnd(), unitTo_), QTextCursor::KeepAnchor);
        }
    }
    selectWholeFields();
    moved();
}

namespace {
// How near the view's top or bottom a drag scrolls the view, in pixels.
constexpr int dragScrollEdge = 24;
} // namespace

// Timer tick for two cases: a drop drag near the top or bottom scrolls a step and moves the
// marker, and a selection drag outside the view extends the selection, which scrolls through
// moved(); otherwise the timer stops.
void Editor::autoScroll() {
    if (dropPosition_ >= 0) {
        // A drag near the top or bottom brings in the text beyond, to drop it there.
        QScrollBar* v = verticalScrollBar();
        if (mouseAt_.y() < dragScrollEdge)
            v->setValue(v->value() - v->singleStep());
        else if (mouseAt_.y() > viewport()->height() - dragScrollEdge)
            v->setValue(v->value() + v->singleStep());
        else
            autoScroll_.stop();
        dropPosition_ = outsideField(hitTest(mouseAt_));
        viewport()->update();
        return;
    }
    // Beyond the view's edge the selection goes on, and the view follows the caret there.
    if (selecting_ && !viewport()->rect().contains(mouseAt_.toPoint()))
        extendSelection(hitTest(mouseAt_));
    else
        autoScroll_.stop();
}

void Editor::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    // Resize and column drags only track the pointer here; the change is made on release.
    if (resizeHandle_ >= 0) {
        resizeTo_ = at;
        viewport()->update();
        return;
    }
    if (columnTable_) {
        columnTo_ = viewToDocument(at).x();
        viewport()->update();
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        // The pointer shows what a press does here.
        static const Qt::CursorShape handles[] = {
            Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
            Qt::SizeVerCursor,   Qt::SizeHorCursor,   Qt::SizeVerCursor,   Qt::SizeHorCursor};
        QTextTable* table = nullptr;
        int edge = 0;
        Qt::CursorShape shape = Qt::IBeamCursor;
        if (const int handle = pictureHandleAt(at); handle >= 0)
            shape = handles[handle];
        else if (columnEdgeAt(at, &table, &edge))
            shape = Qt::SplitHCursor;
        else if (pictureAt(at) >= 0)
            shape = Qt::ArrowCursor;
        viewport()->setCursor(shape);
        return;
    }
    if (maybeDrag_) {
        if ((at.toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance())
            startDrag();
        return;
    }
    if (!selecting_)
        return;
    mouseAt_ = at;
    extendSelection(hitTest(at));
    // The timer runs only while the pointer is outside the view; autoScroll stops it once the
    // pointer is back.
    if (!viewport()->rect().contains(at.toPoint()))
        autoScroll_.start(50, this);
}

void Editor::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    selecting_ = false;
    autoScroll_.stop();
    if (resizeHandle_ >= 0) {
        const QRectF r = resizedPicture(event->position());
        const int picture = selectedPicture();
        resizeHandle_ = -1;
        // An unchanged size leaves the document alone, so a click on a handle adds no undo step.
        if (picture >= 0 && r.size() != resizeFrom_.size()) {
            QTextImageFormat f;
            // The size goes back from pixels to points, twips and format units; only width and
            // height change.
            f.setWidth(twipsToFormat(pointsToTwips(r.width() / scale())));
            f.setHeight(twipsToFormat(pointsToTwips(r.height() / scale())));
            QTextCursor c(doc_->textDocument());
            c.setPosition(picture);
            c.setPosition(picture + 1, QTextCursor::KeepAnchor);
            c.mergeCharFormat(f);
        }
        moved();
    } else if (columnTable_) {
        columnTo_ = viewToDocument(event->position()).x();
        moveColumnEdge();
        columnTable_ = nullptr;
        viewport()->update();
    } else if (std::exchange(maybeDrag_, false)) {
        cursor_.setPosition(outsideField(hitTest(event->position())));
        moved();
    }
}

int Editor::outsideField(int position) const {
    MergeFieldSpan field;
    if (!insideField(position, &field))
        return position;
    // To the nearer edge, ties to the end; e.g. in a field from 10 to 20, position 14 goes to 10
    // and 15 to 20.
    return position - field.start < field.end - position ? field.start : field.end;
}

// --- drag and drop ---------------------------------------------------------------------------

void Editor::startDrag() {
    maybeDrag_ = false;
    // The drag may be deleted while exec runs, so it is held by QPointer and deleted only if still
    // there.
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(createMimeData());
    // Follows the edits of a drop into this editor.
    QTextCursor source = cursor_;
    dragSource = this;
    movedInside_ = false;
    const Qt::DropAction action = execDrag(drag);
    dragSource = nullptr;
    // A move to elsewhere removes the source text here; a move inside this editor was already done
    // by dropEvent, which sets movedInside_.
    if (action == Qt::MoveAction && !movedInside_ && source.hasSelection()) {
        source.removeSelectedText();
        cursor_ = source;
        moved();
    }
    if (drag)
        drag->deleteLater();
}

// Both actions are offered, with move as the default.
Qt::DropAction Editor::execDrag(QDrag* drag) {
    return drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

Qt::DropAction Editor::dropAction(const QDropEvent& event) const {
    // Files are copied, never moved: the file manager would delete them.
    if (!hasRichText(event.mimeData()) && hasLocalFiles(event.mimeData()))
        return Qt::CopyAction;
    // Between our editors as inside one: Ctrl copies.
    if (dragSource)
        return event.modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction;
    // A proposal the source allows is taken; anything else copies.
    if (event.possibleActions() & event.proposedAction())
        return event.proposedAction();
    return Qt::CopyAction;
}

void Editor::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void Editor::dragMoveEvent(QDragMoveEvent* event) {
    if (!canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    // The marker follows the pointer, kept outside fields.
    dropPosition_ = outsideField(hitTest(event->position()));
    event->setDropAction(dropAction(*event));
    event->accept();
    mouseAt_ = event->position();
    // The timer starts near the top or bottom edge; autoScroll stops it once the pointer leaves
    // that band.
    if (mouseAt_.y() < dragScrollEdge || mouseAt_.y() > viewport()->height() - dragScrollEdge)
        autoScroll_.start(50, this);
    viewport()->update();
}

void Editor::dragLeaveEvent(QDragLeaveEvent*) {
    dropPosition_ = -1;
    autoScroll_.stop();
    viewport()->update();
}

void Editor::dropEvent(QDropEvent* event) {
    dropPosition_ = -1;
    autoScroll_.stop();
    viewport()->update();
    const QMimeData* mime = event->mimeData();
    if (!canInsertFromMimeData(mime)) {
        event->ignore();
        return;
    }
    const Qt::DropAction action = dropAction(*event);
    const int at = outsideField(hitTest(event->position()));
    const bool own = dragSource == this && cursor_.hasSelection();
    // A drop onto its own selection, ends included, does nothing.
    if (own && at >= cursor_.selectionStart() && at <= cursor_.selectionEnd()) {
        event->ignore(); // onto itself
        return;
    }
    // The move is one step to undo.
    QTextCursor target(doc_->textDocument());
    // target is a separate cursor so it shifts with the removal; e.g. 5 characters moved from 10
    // to 15 onto 30 are removed first and target becomes 25.
    target.setPosition(at);
    cursor_.beginEditBlock();
    if (own && action == Qt::MoveAction) {
        cursor_.removeSelectedText();
        movedInside_ = true;
    }
    const int start = target.position();
    cursor_.setPosition(start);
    insertFromMimeData(mime);
    const int end = cursor_.position();
    cursor_.endEditBlock();
    // The dropped text ends up selected.
    cursor_.setPosition(start);
    cursor_.setPosition(end, QTextCursor::KeepAnchor);
    event->setDropAction(action);
    event->accept();
    setFocus(Qt::MouseFocusReason);
    moved();
}

// --- pictures and table columns by the mouse -------------------------------------------------

int Editor::selectedPicture() const {
    // Only a selection of exactly one character that is a picture counts; the result is its
    // position, or -1.
    const int start = cursor_.selectionStart();
    if (cursor_.selectionEnd() - start != 1 || !imageAt(*doc_->textDocument(), start).isValid())
        return -1;
    return start;
}

int Editor::pictureAt(const QPointF& viewPoint) const {
    const int position = hitTest(viewPoint);
    // Both the hit position and the one before are tried, since a fuzzy hit on a picture's right
    // half gives the position after it.
    for (const int p : {position, position - 1}) {
        const QRectF r = p >= 0 ? pictureRect(p) : QRectF();
        if (!r.isNull() &&
            QRectF(documentToView(r.topLeft()), r.size() * scale()).contains(viewPoint))
            return p;
    }
    return -1;
}

int Editor::pictureHandleAt(const QPointF& viewPoint) const {
    const int picture = selectedPicture();
    if (picture < 0)
        return -1;
    const QRectF r = pictureRect(picture);
    const QList<QPointF> points =
        handlePoints(QRectF(documentToView(r.topLeft()), r.size() * scale()));
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF d = viewPoint - points[i];
        // The hit box is the handle plus one pixel around it, e.g. within 4.5 pixels of the point
        // for a 7-pixel handle.
        if (std::abs(d.x()) <= handleSize / 2 + 1 && std::abs(d.y()) <= handleSize / 2 + 1)
            return int(i);
    }
    return -1;
}

QRectF Editor::resizedPicture(const QPointF& viewPoint) const {
    const QRectF from = resizeFrom_;
    const double least = smallestSide * scale(), most = largestSide * scale();
    // The handle opposite the one dragged stays where it is.
    const QPointF fixed = handlePoints(
        from)[resizeHandle_ < 4 ? (resizeHandle_ + 2) % 4 : 4 + (resizeHandle_ - 2) % 4];
    // The fixed point above is the handle two places on within its group: 0 fixes 2, 1 fixes 3, 4
    // (top) fixes 6 (bottom), 5 fixes 7.
    double width = from.width(), height = from.height();
    const double dragX = std::abs(viewPoint.x() - fixed.x()),
                 dragY = std::abs(viewPoint.y() - fixed.y());
    if (resizeHandle_ < 4) {
        // A corner keeps the picture's shape.
        double factor = std::max(dragX / from.width(), dragY / from.height());
        // The larger stretch wins, clamped so the smaller side stays above the least and the
        // larger below the most; e.g. a 100 by 50 px picture dragged to 150 by 60 from the fixed
        // corner grows by 1.5 to 150 by 75.
        factor =
            std::clamp(factor, least / std::min(width, height), most / std::max(width, height));
        width *= factor;
        height *= factor;
    } else if (resizeHandle_ % 2 == 0) {
        // Top and bottom handles set only the height, left and right only the width, each to the
        // pointer's distance from the fixed side.
        height = std::clamp(dragY, least, most);
    } else {
        width = std::clamp(dragX, least, most);
    }
    // The rectangle grows away from the fixed handle.
    const int h = resizeHandle_;
    const bool leftwards = h == 0 || h == 3 || h == 7, upwards = h == 0 || h == 1 || h == 4;
    // e.g. the top-left corner (0) puts the left at the fixed corner's x less the new width; the
    // top and bottom handles keep the old left.
    const double x = h == 4 || h == 6 ? from.left() : leftwards ? fixed.x() - width : fixed.x();
    const double y = h == 5 || h == 7 ? from.top() : upwards ? fixed.y() - height : fixed.y();
    return QRectF(x, y, width, height);
}

bool Editor::columnEdgeAt(const QPointF& viewPoint, QTextTable** table, int* edge) const {
    const int position = hitTest(viewPoint);
    QTextCursor c(doc_->textDocument());
    c.setPosition(position);
    QTextTable* t = c.currentTable();
    if (!t)
        return false;
    const QList<double> edges = columnEdges(t, position);
    // Three pixels of tolerance expressed in points; index 0, the table's outer left edge, is
    // never a drag target.
    const double x = viewToDocument(viewPoint).x(), tolerance = 3 / scale();
    for (qsizetype k = 1; k < edges.size(); ++k) {
        if (edges[k] >= 0 && std::abs(x - edges[k]) <= tolerance) {
            *table = t;
            *edge = int(k);
            return true;
        }
    }
    return false;
}

// Fixed constraints are used when every column has one; otherwise the widths are measured along
// columnRow_, the row that mousePressEvent recorded.
QList<double> Editor::columnWidths(QTextTable* table) const {
    const QList<QTextLength> constraints = table->format().columnWidthConstraints();
    QList<double> widths;
    if (constraints.size() == table->columns() &&
        std::all_of(constraints.begin(), constraints.end(),
                    [](const QTextLength& l) { return l.type() == QTextLength::FixedLength; })) {
        for (const QTextLength& l : constraints)
            widths.append(formatToPoints(l.rawValue()));
        return widths;
    }
    // As laid out along the row; the edges inside merged cells share their cell evenly.
    QList<double> edges = columnEdges(table, table->cellAt(columnRow_, 0).firstPosition());
    for (qsizetype k = 1; k < edges.size(); ++k) {
        if (edges[k] >= 0)
            continue;
        qsizetype next = k;
        // e.g. edges 0, -1 and 200 become 0, 100 and 200.
        while (edges[next] < 0)
            ++next;
        edges[k] = edges[k - 1] + (edges[next] - edges[k - 1]) / double(next - k + 1);
    }
    for (qsizetype k = 1; k < edges.size(); ++k)
        widths.append(edges[k] - edges[k - 1]);
    return widths;
}

void Editor::moveColumnEdge() {
    QTextTable* table = columnTable_;
    if (!table || columnEdge_ < 1 || columnEdge_ > table->columns())
        return;
    QList<double> widths = columnWidths(table);
    const int left = columnEdge_ - 1;
    const bool last = columnEdge_ == table->columns();
    // The column right of the edge gives what the left one takes, so the table keeps its width;
    // the last edge widens or narrows the table.
    double move = std::max(columnTo_ - columnFrom_, narrowestColumn - widths[left]);
    // e.g. widths 100 and 80 dragged by +90 are capped by the right column at 80 less 9 = 71,
    // giving 171 and 9; a drag of -95 is held at 9 less 100 = -91.
    if (!last)
        move = std::min(move, widths[left + 1] - narrowestColumn);
    // A move of less than half a point changes nothing.
    if (std::abs(move) < 0.5)
        return;
    widths[left] += move;
    if (!last)
        widths[left + 1] -= move;
    QList<QTextLength> constraints;
    // Every column becomes a fixed width in format units.
    for (const double w : widths)
        constraints.append(QTextLength(QTextLength::FixedLength, twipsToFormat(pointsToTwips(w))));
    QTextTableFormat f = table->format();
    f.setColumnWidthConstraints(constraints);
    table->setFormat(f);
}

void Editor::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A double click cancels the pending drag, since a press arrives before it.
    maybeDrag_ = false;
    // A third click soon after selects the paragraph.
    lastDoubleClick_ = event->position().toPoint();
    sinceDoubleClick_.start();
    selectUnit(hitTest(event->position()), Unit::Word);
}

void Editor::focusInEvent(QFocusEvent* event) {
    blink_.start(blinkInterval(), this);
    caretShown_ = true;
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void Editor::focusOutEvent(QFocusEvent* event) {
    blink_.stop();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

// Two basic timers share this handler; any other timer goes to the base class.
void Editor::timerEvent(QTimerEvent* event) {
    if (event->timerId() == autoScroll_.timerId()) {
        autoScroll();
        return;
    }
    if (event->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    caretShown_ = !caretShown_;
    viewport()->update();
}

void Editor::inputMethodEvent(QInputMethodEvent* event) {
    // Composed characters (dead keys, compose sequences, input methods) arrive as a commit,
    // sometimes replacing characters typed before.
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        setPreedit(QString());
        if (event->replacementLength() > 0) {
            // The replacement start is relative to the caret and may be negative; e.g. a dead key
            // replacing the character before sends start -1, length 1.
            const int start = std::max(0, cursor_.position() + event->replacementStart());
            cursor_.setPosition(start);
            cursor_.setPosition(std::min(start + event->replacementLength(),
                                         doc_->textDocument()->characterCount() - 1),
                                QTextCursor::KeepAnchor);
        }
        // Committed text is typed as usual; a replacement without text only deletes what it
        // covers.
        if (!event->commitString().isEmpty())
            typeText(event->commitString());
        else if (cursor_.hasSelection())
            removeSelectionOrField(true, QTextCursor::NextCharacter);
    }
    setPreedit(event->preeditString());
    event->accept();
}

void Editor::setPreedit(const QString& text) {
    // What is being composed shows at the caret without being part of the text yet.
    QTextDocument* d = doc_->textDocument();
    if (preeditAt_ >= 0) {
        const QTextBlock shown = d->findBlock(preeditAt_);
        if (shown.isValid() && shown.layout()) {
            // The old composing text is cleared and its paragraph relaid out before any new one is
            // set, so at most one paragraph shows composing text.
            shown.layout()->setPreeditArea(-1, QString());
            d->markContentsDirty(shown.position(), shown.length());
        }
        preeditAt_ = -1;
    }
    if (!text.isEmpty()) {
        // Starting to compose deletes the selection, as typing would.
        if (cursor_.hasSelection())
            cursor_.removeSelectedText();
        const QTextBlock block = cursor_.block();
        block.layout()->setPreeditArea(cursor_.position() - block.position(), text);
        d->markContentsDirty(block.position(), block.length());
        // The paragraph's start is kept, so the next call finds the paragraph again with
        // findBlock.
        preeditAt_ = block.position();
    }
    viewport()->update();
}

QVariant Editor::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImCursorRectangle:
        // In the editor's own coordinates, as the input method and the menu key expect.
        return caretRect().toRect().translated(viewport()->pos());
    case Qt::ImCursorPosition:
        // Positions are relative to the caret's paragraph, matching ImSurroundingText, which is
        // that paragraph's text.
        return cursor_.position() - cursor_.block().position();
    case Qt::ImAnchorPosition:
        return cursor_.anchor() - cursor_.block().position();
    case Qt::ImSurroundingText:
        return cursor_.block().text();
    case Qt::ImCurrentSelection:
        return cursor_.selectedText();
    case Qt::ImFont:
        return currentCharFormat().font();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace rich
