#pragma once

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPen>
#include <QRectF>

class QPainter;
class QPrinter;

namespace rich {

class Document;
class PartPrinter;

// Where the caret stands: page, line on the page and in the document, and column, all 0-based.
struct CaretPlace {
    int page = 0;
    int line = 0;
    int column = 0;
};

// The paginated layout of a document: the pages as the printer and the preview show them. The
// layout is the document's own (in points on pages of its page setup), so page count and page
// breaks are the same everywhere.
class PageLayout {
public:
    explicit PageLayout(const Document& document) : doc_(document) {}

    int pageCount() const;
    // One page in points, its top left at the painter's origin.
    QRectF pageRect() const;
    // With the caret (at a position, or -1) and selections as an editor shows them.
    void paintPage(QPainter& painter, int page, int caret = -1,
                   const QList<QAbstractTextDocumentLayout::Selection>& selections = {}) const;

    // Looks only at the caret's page: the status bar asks at every edit.
    CaretPlace caretPlace(int position) const;
    // The line of a position counted from the document's start.
    int documentLine(int position) const;
    // The first position on a page (clamped to the document), or of a document line.
    int positionOfPage(int page) const;
    int positionOfLine(int documentLine) const;
    // The first position of a line of a page, counted as caretPlace counts it (clamped to the
    // page's last line).
    int positionOfLineOnPage(int page, int line) const;

    // Prints pages from..to (1-based, inclusive; clamped, so 1..INT_MAX prints all) on the
    // printer, which takes the document's paper size and orientation, the given number of
    // times one after the other (the printer's own copy count becomes 1). Returns the number of
    // pages printed, 0 when the printer cannot print. A long document going to a PDF file is
    // laid out and drawn on several threads (see PartPrinter), not with the document's layout:
    // by parts when given (whose count the caller may already have), else by parts of its own.
    int print(QPrinter& printer, int fromPage, int toPage, int copies = 1,
              PartPrinter* parts = nullptr) const;

private:
    // A paragraph border on the page: where its lines go, which of them, how, and the
    // paragraph's shading.
    struct Border {
        QRectF rect;
        int sides = 0;
        QPen pen;
        QColor shading;
    };
    QList<Border> borders(const QRectF& clip) const;
    struct Floating {
        QRectF rect;
        QImage image;
        bool behind = false;
    };
    QList<Floating> floating(int page) const;
    void drawText(QPainter& painter, QAbstractTextDocumentLayout::PaintContext context) const;
    void drawRows(QPainter& painter,
                  const QAbstractTextDocumentLayout::PaintContext& context) const;
    void paintLeaders(QPainter& painter, const QRectF& clip) const;
    void paintDoubleLines(QPainter& painter, const QRectF& clip) const;
    void paintListLabels(QPainter& painter, const QRectF& clip) const;

    const Document& doc_;
};

} // namespace rich
