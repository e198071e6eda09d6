#pragma once

#include "platform/richtext/document.h"
#include "platform/richtext/page_layout.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextListFormat>
#include <functional>
#include <memory>

class QDrag;
class QMimeData;
class QPainter;
class QTextTable;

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
    // A line of the caret's page (0-based), as caretPlace counts lines.
    void goToLine(int line);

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
    // Tab stops of the selected paragraphs, in points from the text column's left edge.
    void setParagraphTabStops(const QList<QTextOption::Tab>& stops);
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

    // Unmodified again when undo or redo comes back to the text as last loaded or saved.
    bool isModified() const;
    void setModified(bool modified);
    // Typing replaces the characters after the caret (Insert switches).
    bool overwriteMode() const { return overwrite_; }
    void setOverwriteMode(bool overwrite);
    int wordCount() const { return doc_->wordCount(); }
    int pageCount() const { return doc_->pageCount(); }

    // Percent of the real size (100 shows an inch as an inch on the screen); the zoom buttons
    // and Ctrl with the wheel change it by a step.
    static constexpr int zoomStep = 10;
    int zoom() const { return zoom_; }
    void setZoom(int percent);

    // Searches from the caret (backwards with FindBackward) and selects the match.
    bool find(const QString& text, QTextDocument::FindFlags flags = {});
    // Searches again for what find looked for last.
    bool findNext();
    // Replaces the selection when it is the text, then finds the next one.
    bool replace(const QString& text, const QString& with, QTextDocument::FindFlags flags = {});
    int replaceAll(const QString& text, const QString& with, QTextDocument::FindFlags flags = {});

    // The clipboard's and drag and drop's data: our own format, RTF, local files (RTF and text
    // files insert their paragraphs, image files their picture; other files are refused) or
    // plain text.
    QMimeData* createMimeData() const;
    bool canInsertFromMimeData(const QMimeData* source) const;
    void insertFromMimeData(const QMimeData* source);
    // The files of a drop that can be inserted.
    static QStringList insertableFiles(const QMimeData* source);

    // View geometry, for tests and companions: a document point (in points, pages stacked
    // without gaps) in viewport pixels and back.
    QPointF documentToView(const QPointF& point) const;
    QPointF viewToDocument(const QPointF& point) const;
    QRectF caretRect() const;
    // Where the picture at the position stands in document points (null if there is none).
    QRectF pictureRect(int position) const;
    // The edges of the table's columns along the row at the position, in document points from
    // the left edge of the first column to the right edge of the last (-1 for an edge inside a
    // merged cell).
    QList<double> columnEdges(QTextTable* table, int position) const;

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
    void modificationChanged(bool modified);

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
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
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Runs a drag of the selection to its end (tests drive the drop themselves).
    virtual Qt::DropAction execDrag(QDrag* drag);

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
    // Consecutive typing (or deleting) is one step to undo per word.
    enum class Run { None, Typing, Backspace, Delete };
    void editInRun(Run run, bool newStep, const std::function<void()>& edit);
    void typeText(const QString& text);
    void placeText(const QString& text);
    void newParagraph();
    // The selection's ends moved out of merge fields, so no field is cut in two.
    void selectWholeFields();
    void restoreStep(bool undo);
    void movePage(bool down, QTextCursor::MoveMode mode);
    bool moveBetweenCells(bool forward);
    void openContextMenu();
    void setPreedit(const QString& text);
    // Selecting by the mouse in words or paragraphs after a double or triple click.
    enum class Unit { Character, Word, Paragraph };
    QTextCursor unitAround(int position, Unit unit) const;
    void selectUnit(int position, Unit unit);
    void extendSelection(int position);
    void autoScroll();
    bool insideField(int position, MergeFieldSpan* span = nullptr) const;
    QTextCharFormat insertionFormat() const;
    int hitTest(const QPointF& viewPoint) const;
    bool movement(QKeyEvent* event);
    QList<QTextBlock> selectedBlocks() const;
    QRectF caretRectAt(int position) const;
    // A drop or click position moved out of a merge field to its nearer end.
    int outsideField(int position) const;
    void startDrag();
    Qt::DropAction dropAction(const QDropEvent& event) const;
    void insertFile(const QString& path);
    // The position of the picture that is the whole selection, or -1.
    int selectedPicture() const;
    int pictureHandleAt(const QPointF& viewPoint) const;
    int pictureAt(const QPointF& viewPoint) const;
    QRectF resizedPicture(const QPointF& viewPoint) const;
    bool columnEdgeAt(const QPointF& viewPoint, QTextTable** table, int* edge) const;
    QList<double> columnWidths(QTextTable* table) const;
    void paintMouseMarks(QPainter& painter);
    void moveColumnEdge();

    std::unique_ptr<Document> doc_;
    QTextCursor cursor_;
    // An edit (or an undo) is on its way: the next change of the contents is the user's and
    // not a repaint of marks, such as the spelling marks, which leave the text alone.
    bool edited_ = false;
    int zoom_ = 100;
    bool caretShown_ = true;
    QBasicTimer blink_;
    QString lastFind_;
    bool overwrite_ = false;
    Run run_ = Run::None;
    int runAt_ = -1;
    // Undo steps the document added, to tell whether the last one is still the run's.
    int undoCommands_ = 0;
    int runCommands_ = -1;
    // The paragraph showing text being composed, by its position (-1: none).
    int preeditAt_ = -1;

    // The mouse selects from a press to its release, in units, scrolling the view while it
    // is beyond the view's edge.
    bool selecting_ = false;
    Unit unit_ = Unit::Character;
    int unitFrom_ = 0, unitTo_ = 0;
    QPoint lastDoubleClick_;
    QElapsedTimer sinceDoubleClick_;
    QPointF mouseAt_;
    int wheelZoom_ = 0;
    QBasicTimer autoScroll_;
    QTextDocument::FindFlags lastFlags_;

    // A press inside the selection that may become a drag of it.
    bool maybeDrag_ = false;
    QPoint dragStart_;
    // Set by a drop of this editor's own drag that moved the text already.
    bool movedInside_ = false;
    // Where a drag over the view would drop (-1 when none is under way).
    int dropPosition_ = -1;
    // Resizing the selected picture by handle 0-7 (corners 0-3 keep its shape), from its
    // rectangle in view pixels.
    int resizeHandle_ = -1;
    QRectF resizeFrom_;
    QPointF resizeTo_;
    // Moving the right edge of a table column, in document points.
    QPointer<QTextTable> columnTable_;
    int columnEdge_ = -1;
    int columnRow_ = 0;
    double columnFrom_ = 0, columnTo_ = 0;
};

} // namespace rich
