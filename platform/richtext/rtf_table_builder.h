#pragma once

#include "platform/richtext/document.h"

#include <QByteArrayView>
#include <QColor>
#include <QList>
#include <QTextCursor>
#include <array>
#include <functional>
#include <utility>

class QTextTable;
class QTextTableFormat;

namespace rich {

// Builds the tables of an RTF body as the reader meets them: the row definitions (\trowd to the
// last \cellx), then the cells and rows of text. It works out the table's geometry: the columns
// between the cells' edges of all rows, merged cells, borders, shading and padding, and column
// widths fitted to the page.
class RtfTableBuilder {
public:
    // Cells past those its definition gives a row are taken up to the widest table a word
    // processor makes; a definition may give a row more, up to a table of maxDefinedColumns.
    static constexpr int maxColumns = 63;
    static constexpr int maxDefinedColumns = 1000;

    // A cell of the row definition: its right edge, borders, merge marks and shading.
    struct CellDef {
        int right = 0;
        std::array<int, 4> borders{}; // top, left, bottom, right, in twips
        std::array<QTextFrameFormat::BorderStyle, 4> styles{
            QTextFrameFormat::BorderStyle_Solid, QTextFrameFormat::BorderStyle_Solid,
            QTextFrameFormat::BorderStyle_Solid, QTextFrameFormat::BorderStyle_Solid};
        bool hFirst = false, hNext = false, vFirst = false, vNext = false;
        int background = 0;
        int rowHeight = 0; // \trrh, the row's
    };

    // color: the file's colour of a colour table index (invalid for none).
    explicit RtfTableBuilder(std::function<QColor(int)> color) : color_(std::move(color)) {}

    // --- the row definition
    // \trowd: a new row definition.
    void resetRow();
    // \trgaph
    void setGap(int twips);
    // \clpadl, \trpaddl and their units \clpadfl, \trpaddfl.
    void setPadding(QByteArrayView word, int value);
    // \trleft
    void setRowLeft(int twips) { trleft_ = twips; }
    // \trrh
    void setRowHeight(int twips);
    // \trql, \trqc, \trqr: where the rows stand between the margins (a table's first row's).
    void setRowAlignment(Qt::Alignment alignment) { rowAlignment_ = alignment; }
    // The cell being defined, which its \cellx ends.
    CellDef& cell() { return cellDef_; }
    // \clmgf, \clmrg, \clvmgf, \clvmrg
    void setMergeMark(QByteArrayView word);
    // \cellx: the cell ends at right.
    void endCellDef(int right);

    // --- the text
    // A table is being read (also a row gone on into the body, until its row end).
    bool isOpen() const { return table_ != nullptr || spilled_; }
    // Whether the next paragraph goes into the body rather than a cell: its row has run past
    // the widest table (maxColumns, or as its rows define it) without a row end, so it is no
    // row. Its cells go on as lines of text
    // of as many cells as the row defines, a tab between two cells; the cells it had leave
    // the table for the body so (the table ends, and goes when it has no row left). body and
    // bodyUsed (whether its block has a paragraph) follow.
    bool spills(QTextCursor& body, const PageSetup& page, bool& bodyUsed);
    // Whether the next paragraph, going into the body, goes on in the body's last paragraph:
    // the first of a cell that is not the first of its line.
    bool continuesLine() const { return !cellUsed_ && spillCell_ > 0; }
    // Where the next paragraph of the current cell goes; a table inserted at body and a row
    // begun as needed. bodyUsed: as for spills.
    QTextCursor cellCursor(QTextCursor& body, bool& bodyUsed);
    // Whether the current cell has a paragraph; the cursor's paragraph makes it so.
    bool cellUsed() const { return cellUsed_; }
    void setCellUsed() { cellUsed_ = true; }
    // \cell, after its paragraph.
    void endCell();
    // \row
    void endRow();
    // Ends the table being read (true when there was one): the rows left over go, the columns
    // get their widths for page and the cells their formats; body goes on after the table.
    bool close(QTextCursor& body, const PageSetup& page);
    // Paper or margins given after the tables: they are fitted to the page the document has.
    void fitTo(const PageSetup& page);

private:
    // A table's column widths as the file gives them, and the page they were last fitted to.
    struct SizedTable {
        QTextTable* table;
        QList<int> twips;
        int trleft;
        PageSetup page;
        Qt::Alignment alignment;
    };
    // Each cell of each row as its row defines it: the columns it spans (also over the cells
    // merged into it), the rows merged below it, its borders, shading and padding.
    struct PlacedCell {
        int row = 0, column = 0, columns = 1, rows = 1;
        CellDef def;
    };

    int cellPadding() const;
    int widestColumns() const;
    void startRow();
    void nextRow();
    void addEdge(int right);
    int edgeIndex(int right) const;
    int columnOf(int cellIndex) const;
    void merge(int row, int column, int rows, int columns);
    void removeRowsFrom(int row);
    static void fitToPaper(QList<int>& columns, int count, int trleft, const PageSetup& page);
    static void setColumnWidths(QTextTableFormat& f, const SizedTable& sized);
    bool plainCell(int r, int c) const;
    void formatCells();
    void formatCell(const PlacedCell& c);

    std::function<QColor(int)> color_;
    QTextTable* table_ = nullptr;
    int row_ = 0, col_ = 0, cellIndex_ = 0;
    bool cellUsed_ = false;
    bool rowStarted_ = false;
    bool spilled_ = false;               // the row goes on in the body
    int spillWidth_ = 1, spillCell_ = 0; // its cells in a line, and the current one's place
    int rowColumns_ = 1;          // the table's columns before the row's cells past its definition
    bool usedBeforeTable_ = true; // the body's block before the table had a paragraph
    QList<int> tableEdges_;
    QList<std::pair<int, int>> rowCells_;
    QList<CellDef> rowDef_;
    QList<QList<CellDef>> rowDefs_;
    QList<SizedTable> sizedTables_; // every table read, for a page given after it
    CellDef cellDef_;
    int gap_ = 108;
    bool gapGiven_ = false;
    struct {
        int cell = -1, cellUnit = -1, row = -1, rowUnit = -1;
    } padding_;
    static constexpr int maxGuessedRows = 100;
    int lastTableRows_ = 1;
    int trleft_ = 0;
    Qt::Alignment rowAlignment_ = Qt::AlignLeft;
    int rowHeight_ = 0;
    Qt::Alignment tableAlignment_ = Qt::AlignLeft; // the first row's
    int tableLeft_ = 0, tableGap_ = 0;             // of the table being read
    static constexpr int edgeTolerance = 30;
};

} // namespace rich
