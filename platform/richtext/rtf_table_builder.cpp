#include "platform/richtext/rtf_table_builder.h"

#include "platform/richtext/text_properties.h"

#include <QTextTable>
#include <algorithm>
#include <numeric>
#include <utility>

namespace rich {

namespace {

QList<QTextBlock> cellBlocks(const QTextTableCell& cell) {
    QList<QTextBlock> out;
    for (QTextBlock b = cell.firstCursorPosition().block();
         b.isValid() && b.position() <= cell.lastPosition(); b = b.next())
        out.append(b);
    return out;
}

} // namespace

void RtfTableBuilder::resetRow() {
    rowDef_.clear();
    cellDef_ = CellDef();
    gapGiven_ = false;
    padding_ = {};
    rowAlignment_ = Qt::AlignLeft;
    rowHeight_ = 0;
}

void RtfTableBuilder::setRowHeight(int twips) {
    rowHeight_ = std::clamp(twips, -31680, 31680);
    for (CellDef& d : rowDef_)
        d.rowHeight = rowHeight_;
}

void RtfTableBuilder::setGap(int twips) {
    gap_ = twips;
    gapGiven_ = true;
}

// LibreOffice gives a table's padding so (3 for twips), without \trgaph.
void RtfTableBuilder::setPadding(QByteArrayView word, int value) {
    const bool cell = word.startsWith("clpad");
    const bool unit = word.endsWith("fl");
    int& kept = cell ? (unit ? padding_.cellUnit : padding_.cell)
                     : (unit ? padding_.rowUnit : padding_.row);
    if (kept < 0) // the first cell's
        kept = value;
}

int RtfTableBuilder::cellPadding() const {
    if (!gapGiven_) {
        if (padding_.cellUnit == 3 && padding_.cell >= 0)
            return padding_.cell;
        if (padding_.rowUnit == 3 && padding_.row >= 0)
            return padding_.row;
    }
    return gap_;
}

void RtfTableBuilder::setMergeMark(QByteArrayView word) {
    if (word == "clmgf")
        cellDef_.hFirst = true;
    else if (word == "clmrg")
        cellDef_.hNext = true;
    else if (word == "clvmgf")
        cellDef_.vFirst = true;
    else
        cellDef_.vNext = true;
}

void RtfTableBuilder::endCellDef(int right) {
    // Room for the widest table a file may hold: every column as wide as a page can be.
    cellDef_.right = std::clamp(right, -31680, 31680 * (maxDefinedColumns + 1));
    cellDef_.rowHeight = rowHeight_;
    if (rowDef_.size() < maxDefinedColumns)
        rowDef_.append(cellDef_);
    cellDef_ = CellDef();
}

bool RtfTableBuilder::spills(QTextCursor& body, const PageSetup& page, bool& bodyUsed) {
    if (spilled_)
        return true;
    if (!table_ || columnOf(cellIndex_) < widestColumns())
        return false;
    struct Paragraph {
        bool continuesLine;
        QTextBlockFormat block;
        QTextCharFormat mark;
        QList<std::pair<QString, QTextCharFormat>> runs;
    };
    spillWidth_ = std::max<int>(1, rowDef_.size());
    QList<Paragraph> paragraphs;
    for (int i = 0; i < cellIndex_; ++i) {
        const QTextTableCell cell = table_->cellAt(row_, columnOf(i));
        for (QTextBlock b = cell.firstCursorPosition().block();
             b.isValid() && b.position() <= cell.lastPosition(); b = b.next()) {
            const bool first = b.position() == cell.firstPosition();
            Paragraph p{first && i % spillWidth_ > 0, b.blockFormat(), b.charFormat(), {}};
            for (auto it = b.begin(); !it.atEnd(); ++it)
                p.runs.append({it.fragment().text(), it.fragment().charFormat()});
            paragraphs.append(p);
        }
    }
    // The table is the last thing read, and the body goes on at the document's end.
    if (row_ == 0) {
        table_->removeRows(0, table_->rows()); // with the table and its block after
        table_ = nullptr;
        bodyUsed = usedBeforeTable_;
    } else {
        table_->removeRows(row_, table_->rows() - row_);
        if (table_->columns() > rowColumns_) // those its cells added
            table_->removeColumns(rowColumns_, table_->columns() - rowColumns_);
        rowStarted_ = false;
        close(body, page);
        bodyUsed = false;
    }
    body.movePosition(QTextCursor::End);
    for (Paragraph& p : paragraphs) {
        if (p.continuesLine) {
            // The tab takes the format of the text after it, if any.
            if (!p.runs.isEmpty() && p.runs.first().second.objectType() == QTextFormat::NoObject)
                p.runs.first().first.prepend(u'\t');
            else
                body.insertText(QStringLiteral("\t"), p.mark);
        } else if (bodyUsed) {
            body.insertBlock(p.block, p.mark);
        } else {
            body.setBlockFormat(p.block);
            body.setBlockCharFormat(p.mark);
        }
        bodyUsed = true;
        for (const auto& [text, format] : p.runs)
            body.insertText(text, format);
    }
    spillCell_ = cellIndex_ % spillWidth_;
    cellUsed_ = false;
    spilled_ = true;
    return true;
}

QTextCursor RtfTableBuilder::cellCursor(QTextCursor& body, bool& bodyUsed) {
    if (!table_) {
        // The block before the table stays, used or not.
        usedBeforeTable_ = std::exchange(bodyUsed, true);
        // Qt keeps the block the table is inserted into before the table and starts a new
        // one after it.
        // The row gap is the space between the text of two cells, half of it each side of
        // their edge: the table begins that far left of the first cell's text.
        QTextTableFormat f;
        f.setCellSpacing(0);
        f.setCellPadding(0);
        f.setBorder(0);
        f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        f.setBorderCollapse(true);
        tableAlignment_ = rowAlignment_;
        tableLeft_ = trleft_;
        tableGap_ = std::clamp(cellPadding(), 0, 1440);
        if (tableLeft_ - tableGap_ != 0)
            f.setLeftMargin(twipsToFormat(tableLeft_ - tableGap_));
        // Adding rows one at a time costs Qt a pass over the table each: start with as many
        // as the table before had (a merged batch repeats its template's table) and remove
        // those left over when the table ends. Columns come with the cells' edges.
        table_ = body.insertTable(lastTableRows_, 1, f);
        row_ = col_ = cellIndex_ = 0;
        cellUsed_ = rowStarted_ = false;
        rowDefs_.clear();
        rowCells_.clear();
        tableEdges_.clear();
    }
    if (!rowStarted_) {
        startRow();
        rowStarted_ = true;
    }
    col_ = columnOf(cellIndex_);
    col_ = std::min(col_, widestColumns() - 1);
    if (col_ >= table_->columns())
        table_->appendColumns(col_ + 1 - table_->columns());
    // Rows are added in growing batches (those left over go when the table ends): each
    // addition costs Qt a pass over the whole table.
    if (row_ >= table_->rows())
        table_->appendRows(std::max(row_ + 1 - table_->rows(), table_->rows() / 8));
    return table_->cellAt(row_, col_).lastCursorPosition();
}

void RtfTableBuilder::endCell() {
    ++cellIndex_;
    cellUsed_ = false;
    if (spilled_)
        spillCell_ = (spillCell_ + 1) % spillWidth_;
}

void RtfTableBuilder::endRow() {
    if (std::exchange(spilled_, false))
        return;
    nextRow();
}

void RtfTableBuilder::nextRow() {
    if (rowDefs_.size() <= row_)
        rowDefs_.append(rowDef_);
    ++row_;
    col_ = cellIndex_ = 0;
    cellUsed_ = rowStarted_ = false;
}

// Which columns of the table each cell of the row covers. Every row keeps its own cell
// edges: the table's columns lie between the edges of all its rows, and a cell spans those
// between its own (so merged cells as LibreOffice writes them, or a title row over a grid).
void RtfTableBuilder::startRow() {
    for (const CellDef& d : rowDef_)
        addEdge(d.right);
    rowColumns_ = table_->columns();
    rowCells_.clear();
    int col = 0;
    for (const CellDef& d : rowDef_) {
        const int end = std::max(col, edgeIndex(d.right));
        rowCells_.append({col, end - col + 1});
        col = end + 1;
    }
}

// An edge that splits a column adds one after it: what the rows above hold stays left.
void RtfTableBuilder::addEdge(int right) {
    qsizetype i = 0;
    while (i < tableEdges_.size() && tableEdges_[i] < right - edgeTolerance)
        ++i;
    if ((i < tableEdges_.size() && tableEdges_[i] <= right + edgeTolerance) ||
        tableEdges_.size() >= maxDefinedColumns)
        return;
    tableEdges_.insert(i, right);
    if (table_->columns() >= tableEdges_.size())
        return;
    if (i + 1 < table_->columns())
        table_->insertColumns(int(i) + 1, 1);
    else
        table_->appendColumns(1);
}

int RtfTableBuilder::edgeIndex(int right) const {
    int i = 0;
    while (i + 1 < tableEdges_.size() && tableEdges_[i] < right - edgeTolerance)
        ++i;
    return i;
}

int RtfTableBuilder::widestColumns() const {
    return std::max<int>(maxColumns, int(tableEdges_.size()));
}

int RtfTableBuilder::columnOf(int cellIndex) const {
    if (cellIndex < rowCells_.size())
        return rowCells_[cellIndex].first;
    if (rowCells_.isEmpty())
        return cellIndex;
    const auto& last = rowCells_.last();
    return last.first + last.second + int(cellIndex - rowCells_.size());
}

// Qt gives an empty paragraph right before the rows it removes the format of the row after:
// the paragraphs of the last row kept get their own back.
void RtfTableBuilder::removeRowsFrom(int row) {
    QList<QList<QTextBlockFormat>> kept;
    for (int c = 0; c < table_->columns() && row > 0; ++c) {
        kept.append(QList<QTextBlockFormat>());
        for (const QTextBlock& b : cellBlocks(table_->cellAt(row - 1, c)))
            kept.last().append(b.blockFormat());
    }
    table_->removeRows(row, table_->rows() - row);
    for (int c = 0; c < kept.size(); ++c) {
        const QList<QTextBlock> now = cellBlocks(table_->cellAt(row - 1, c));
        for (qsizetype i = 0; i < kept[c].size() && i < now.size(); ++i)
            if (now[i].blockFormat() != kept[c][i])
                QTextCursor(now[i]).setBlockFormat(kept[c][i]);
    }
}

bool RtfTableBuilder::close(QTextCursor& body, const PageSetup& page) {
    spilled_ = false;
    if (!table_)
        return false;
    const int used = std::max(1, row_ + (rowStarted_ ? 1 : 0));
    if (table_->rows() > used)
        removeRowsFrom(used);
    lastTableRows_ = std::clamp(used, 1, maxGuessedRows);
    if (rowDefs_.size() < table_->rows())
        rowDefs_.append(rowDef_);
    QTextTableFormat f = table_->format();
    SizedTable sized{table_, {}, tableLeft_, page, tableAlignment_};
    int left = tableLeft_;
    for (const int edge : tableEdges_) {
        sized.twips.append(std::clamp(edge - left, 1, 31680));
        left = edge;
    }
    setColumnWidths(f, sized);
    sizedTables_.append(sized);
    table_->setFormat(f);
    formatCells();
    body.setPosition(table_->lastPosition() + 1);
    table_ = nullptr;
    return true;
}

void RtfTableBuilder::fitTo(const PageSetup& page) {
    for (SizedTable& sized : sizedTables_)
        if (!(sized.page == page)) {
            sized.page = page;
            QTextTableFormat f = sized.table->format();
            setColumnWidths(f, sized);
            sized.table->setFormat(f);
        }
}

// Qt may give the paragraphs of the cells it merges, and of the other cells of their rows,
// the format of an empty cell it takes in: they get their own back. An empty first cell
// gives way to the others' text, if they have any.
void RtfTableBuilder::merge(int row, int column, int rows, int columns) {
    struct Formats {
        int row, column;
        QList<QTextBlockFormat> formats;
    };
    QList<Formats> kept;
    for (int r = row; r < row + rows; ++r)
        for (int c = 0; c < table_->columns(); ++c) {
            const QTextTableCell cell = table_->cellAt(r, c);
            if (cell.row() != r || cell.column() != c ||
                (c >= column && c < column + columns && (r != row || c != column)))
                continue;
            Formats f{r, c, {}};
            for (const QTextBlock& b : cellBlocks(cell))
                f.formats.append(b.blockFormat());
            kept.append(f);
        }
    const QTextTableCell first = table_->cellAt(row, column);
    const bool empty = first.firstPosition() == first.lastPosition();
    table_->mergeCells(row, column, rows, columns);
    const QTextTableCell merged = table_->cellAt(row, column);
    const bool gaveWay = empty && merged.firstPosition() != merged.lastPosition();
    for (const Formats& f : kept) {
        if (gaveWay && f.row == row && f.column == column)
            continue;
        const QList<QTextBlock> now = cellBlocks(table_->cellAt(f.row, f.column));
        for (qsizetype i = 0; i < f.formats.size() && i < now.size(); ++i)
            if (now[i].blockFormat() != f.formats[i])
                QTextCursor(now[i]).setBlockFormat(f.formats[i]);
    }
}

// LibreOffice writes the cells of a table sized in percent as if the page were many times
// wider. A table that would run off the paper is fitted to the text column, as it shows it.
// The table is measured as it will be saved, where a column the file gives no width has
// an equal share of the text column, so that a saved table reads back the same.
void RtfTableBuilder::fitToPaper(QList<int>& columns, int count, int trleft,
                                 const PageSetup& page) {
    const int content = std::max(720, page.paperWidth - page.marginLeft - page.marginRight);
    columns.resize(std::min<qsizetype>(columns.size(), count));
    const qint64 total = std::accumulate(columns.begin(), columns.end(), qint64(0)) +
                         qint64(count - columns.size()) * (content / count);
    const int indent = std::max(trleft, 0);
    if (total <= 0 || indent + total <= page.paperWidth - page.marginLeft)
        return;
    const int text = std::max(720, content - indent);
    while (columns.size() < count)
        columns.append(content / count);
    for (int& w : columns)
        w = std::max(1, int(w * text / total));
    // A column narrower than the edges a reader tells apart would run into its neighbour when
    // the file is read again: it takes that room from the widest, while that has it to give.
    const int least = edgeTolerance + 2;
    if (qint64(least) * columns.size() <= text)
        for (int& w : columns)
            if (w < least) {
                int& widest = *std::max_element(columns.begin(), columns.end());
                if (widest - (least - w) < least)
                    break;
                widest -= least - w;
                w = least;
            }
}

void RtfTableBuilder::setColumnWidths(QTextTableFormat& f, const SizedTable& sized) {
    QList<int> twips = sized.twips;
    fitToPaper(twips, sized.table->columns(), sized.trleft, sized.page);
    QList<QTextLength> widths;
    for (const int w : twips)
        widths.append(QTextLength(QTextLength::FixedLength, twipsToFormat(w)));
    if (!widths.isEmpty())
        f.setColumnWidthConstraints(widths);
    // Rows centred or right-aligned stand so between the margins, wherever \trleft puts them.
    if (sized.alignment & (Qt::AlignHCenter | Qt::AlignRight)) {
        const PageSetup& p = sized.page;
        const int slack = std::max(0, p.paperWidth - p.marginLeft - p.marginRight -
                                          std::accumulate(twips.begin(), twips.end(), 0));
        f.setLeftMargin(twipsToFormat(sized.alignment & Qt::AlignRight ? slack : slack / 2));
        f.setProperty(prop::TableAlignment, int(sized.alignment));
    }
}

bool RtfTableBuilder::plainCell(int r, int c) const {
    const QTextTableCell cell = table_->cellAt(r, c);
    return cell.row() == r && cell.column() == c && cell.rowSpan() == 1 && cell.columnSpan() == 1;
}

void RtfTableBuilder::formatCells() {
    QList<QList<PlacedCell>> rows;
    for (int r = 0; r < table_->rows() && r < rowDefs_.size(); ++r) {
        QList<PlacedCell> cells;
        int column = 0;
        for (const CellDef& d : rowDefs_[r]) {
            if (column >= table_->columns())
                break;
            const int end = std::min(std::max(column, edgeIndex(d.right)), table_->columns() - 1);
            if (d.hNext && !cells.isEmpty() && cells.last().def.hFirst) {
                cells.last().columns = end - cells.last().column + 1;
                cells.last().def.borders[3] = d.borders[3];
            } else {
                cells.append({r, column, end - column + 1, 1, d});
            }
            column = end + 1;
        }
        rows.append(cells);
    }
    auto below = [&](int r, const PlacedCell& above) -> PlacedCell* {
        if (r >= rows.size())
            return nullptr;
        for (PlacedCell& c : rows[r])
            if (c.column == above.column && c.columns == above.columns && c.def.vNext)
                return &c;
        return nullptr;
    };
    QList<PlacedCell> merged;
    for (int r = 0; r < rows.size(); ++r)
        for (PlacedCell& c : rows[r]) {
            if (c.rows == 0) // merged into the cell above
                continue;
            if (c.def.vFirst)
                while (PlacedCell* next = below(r + c.rows, c)) {
                    c.def.borders[2] = next->def.borders[2];
                    next->rows = 0;
                    ++c.rows;
                }
            formatCell(c);
            if (c.rows > 1 || c.columns > 1)
                merged.append(c);
        }
    for (const PlacedCell& c : merged) {
        bool free = true;
        for (int i = c.row; i < c.row + c.rows && free; ++i)
            for (int j = c.column; j < c.column + c.columns && free; ++j)
                free = i < table_->rows() && plainCell(i, j);
        if (free)
            merge(c.row, c.column, c.rows, c.columns);
    }
}

void RtfTableBuilder::formatCell(const PlacedCell& c) {
    QTextTableCell cell = table_->cellAt(c.row, c.column);
    QTextTableCellFormat f = cell.format().toTableCellFormat();
    const double gap = twipsToFormat(tableGap_);
    f.setLeftPadding(gap);
    f.setRightPadding(gap);
    f.setTopPadding(0);
    f.setBottomPadding(0);
    const QBrush black(Qt::black);
    f.setBorderBrush(black);
    for (int i = 0; i < 4; ++i)
        setCellSide(f, i, c.def.borders[size_t(i)], c.def.styles[size_t(i)]);
    if (const QColor bg = color_(c.def.background); bg.isValid())
        f.setBackground(bg);
    if (c.def.rowHeight != 0 && c.rows == 1)
        f.setProperty(prop::RowHeight, c.def.rowHeight);
    cell.setFormat(f);
}

} // namespace rich
