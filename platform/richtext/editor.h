#pragma once

#include "platform/richtext/document.h"
#include "platform/richtext/page_layout.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextListFormat>
#include <memory>

class QMimeData;

namespace rich {

// The word-processing view of one document: its pages one below the other at a zoom, the
// caret and selection, typing, undo, the clipboard and find/replace. The document's layout
// is the one pages print from, so what the view shows is what prints.
class Editor : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Our own clipboard format: RTF that keeps merge fields and pictures between editors.
    static const QString mimeType;

    explicit Editor(QWidget* parent = nullptr);
    ~Editor() override;

    Document& document() { return *doc_; }
    const Document& document() const { return *doc_; }
    PageLayout pages() const { return PageLayout(*doc_); }

    // Files (errors as rich::Error); loading puts the caret at the start and clears undo.
    void loadRtf(const QString& path);
    void loadPlainText(const QString& path);
    void saveRtf(const QString& path) const;

    // Page size and margins; the pages lay out again.
    void setPageSetup(const PageSetup& page);

    QTextCursor textCursor() const { return cursor_; }
    void setTextCursor(const QTextCursor& cursor);
    CaretPlace caretPlace() const { return pages().caretPlace(cursor_.position()); }
    void goToPage(int page);
    void goToLine(int documentLine);

    // What typing inserts next ("pending" attributes) and the formats of the selection.
    QTextCharFormat currentCharFormat() const;
    void setCurrentCharFormat(const QTextCharFormat& format);
    void mergeCurrentCharFormat(const QTextCharFormat& format);
    void mergeBlockFormat(const QTextBlockFormat& format);
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void toggleStrikeOut();
    void toggleSuperscript();
    void toggleSubscript();
    void setFontFamily(const QString& family);
    void setFontSize(double points);
    // Colours of the 16-colour palette (color_table.h); the paragraph colour is its shading.
    void setTextColor(int paletteIndex);
    void setParagraphColor(int paletteIndex);
    // Paragraphs of the selection (or the caret's).
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const;
    // 100, 150 or 200 percent.
    void setLineHeight(int percent);
    // Makes the paragraphs a list of the style, or plain paragraphs when they are one already.
    void toggleList(QTextListFormat::Style style);
    // The font of new documents and of text without a font of its own.
    void setDefaultFont(const QFont& font);

    void insertText(const QString& text);
    void insertMergeField(const QString& name);
    void insertPageBreak();
    void insertPicture(const Picture& picture);
    // All paragraphs of another document at the caret, or at the end.
    void insertDocument(const Document& source, bool atEnd = false);

    bool isModified() const;
    void setModified(bool modified);
    int wordCount() const { return doc_->wordCount(); }
    int pageCount() const { return doc_->pageCount(); }

    // Percent of the real size (100 shows an inch as an inch on the screen).
    int zoom() const { return zoom_; }
    void setZoom(int percent);

    // Searches from the caret (backwards with FindBackward) and selects the match.
    bool find(const QString& text, QTextDocument::FindFlags flags = {});
    // Searches again for what find looked for last.
    bool findNext();
    // Replaces the selection when it is the text, then finds the next one.
    bool replace(const QString& text, const QString& with, QTextDocument::FindFlags flags = {});
    int replaceAll(const QString& text, const QString& with, QTextDocument::FindFlags flags = {});

    QMimeData* createMimeData() const;
    bool canInsertFromMimeData(const QMimeData* source) const;
    void insertFromMimeData(const QMimeData* source);

    // View geometry, for tests and companions: a document point (in points, pages stacked
    // without gaps) in viewport pixels and back.
    QPointF documentToView(const QPointF& point) const;
    QPointF viewToDocument(const QPointF& point) const;
    QRectF caretRect() const;

public slots:
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();

signals:
    void textChanged();
    void caretMoved();
    void zoomChanged(int percent);
    // The formats at the caret may have changed (tool panels show them).
    void formatChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    double scale() const;
    double pageHeight() const;
    double pageStride() const;
    // Where the pages' left edge stands in the viewport before scrolling: centred when the
    // view is wider than a page.
    double pageLeft() const;
    void updateScrollBars();
    void ensureCaretVisible();
    void moved();
    void removeSelectionOrField(bool forward, QTextCursor::MoveOperation unit);
    bool insideField(int position, MergeFieldSpan* span = nullptr) const;
    QTextCharFormat insertionFormat() const;
    int hitTest(const QPointF& viewPoint) const;
    bool movement(QKeyEvent* event);
    QList<QTextBlock> selectedBlocks() const;

    std::unique_ptr<Document> doc_;
    QTextCursor cursor_;
    // An edit (or an undo) is on its way: the next change of the contents is the user's and
    // not a repaint of marks, such as the spelling marks, which leave the text alone.
    bool edited_ = false;
    int zoom_ = 100;
    bool caretShown_ = true;
    QBasicTimer blink_;
    QString lastFind_;
    QTextDocument::FindFlags lastFlags_;
};

} // namespace rich
