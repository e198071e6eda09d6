/*
 * DataGrid builds its columns from the column lines, or from every visible dataset field when
 * there are none, and sizes each column from a character count and its title's width. It keeps the
 * grid's current row and the dataset's position in step. The syncing_ flag marks changes the grid
 * makes itself (model resets, setColumnWidth, selecting the current row). While it is set,
 * columnResized does not write widths back into the column lines and currentChanged does not move
 * the dataset. IndicatorHeader paints an arrow in the header section of the current row.
 */
#include "platform/widgets/data_grid.h"

#include <QHeaderView>
#include <QPainter>

namespace wid {

namespace {

// The row indicator: a grid whose selection means "chosen" (a multi-select list) still shows
// where its current row is, for instance after a search moved it.
class IndicatorHeader : public QHeaderView {
public:
    // The grid pointer is kept so painting can ask for the current row.
    explicit IndicatorHeader(QTableView* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid) {
        // As the table view's own header: a click picks the row.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        // Every section gets the normal header drawing, but only the current row's section gets
        // the arrow.
        if (logicalIndex != grid_->currentIndex().row())
            return;
        // h is the arrow height, made even and kept inside the section. Example: in the
        // 12-pixel-wide header with a 20-pixel row, min(8, 14) = 8, giving an arrow 8 tall and 4
        // wide, shifted left by 2 so it sits centered.
        const int h = qMin(rect.width() - 4, rect.height() - 6) / 2 * 2;
        if (h < 4)
            return;
        const int x = rect.center().x() - h / 4;
        const int y = rect.center().y();
        const QPoint arrow[3] = {{x, y - h / 2}, {x + h / 2, y}, {x, y + h / 2}};
        painter->save();
        painter->setClipRect(rect); // the style's header drawing leaves an empty clip behind
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // WindowText is used so the arrow follows the palette.
        painter->setBrush(palette().color(QPalette::WindowText));
        painter->drawPolygon(arrow, 3);
        painter->restore();
    }

private:
    QTableView* grid_;
};

} // namespace

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), model_(new DatasetModel(this)) {
    // The default vertical header is replaced before the model is set, so the new header is
    // attached to the model.
    setVerticalHeader(new IndicatorHeader(this));
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Clicking a column title does nothing.
    horizontalHeader()->setSectionsClickable(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // The 12-pixel width is what the arrow size in paintSection is fitted to.
    verticalHeader()->setFixedWidth(12);
    setWordWrap(true);
    // sectionResized also fires for the grid's own setColumnWidth calls; those run under syncing_
    // and are ignored.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { columnResized(section, size); });
    // A title that turns bold (the sort fields) keeps showing whole.
    connect(model_, &QAbstractItemModel::headerDataChanged, this, &DataGrid::fitTitles);
}

void DataGrid::columnResized(int section, int pixels) {
    // A width the user drags becomes the column line's width, so the layout keeps it.
    if (syncing_ || section < 0 || section >= selected_.size())
        return;
    QStringList parts = selected_[section].split(QLatin1Char('\t'));
    // A line holding only a field name gets an empty width slot to fill.
    while (parts.size() < 2)
        parts << QString();
    const int charWidth = charPixels();
    // This inverts the width formula in applySelected (chars × charPixels + 8), rounding to the
    // nearest character. Example: a digit 7 pixels wide and a column dragged to 78 pixels gives
    // (78 − 8 + 3) / 7 = 10 characters; the result is never below 1.
    parts[1] = QString::number(qMax(1, (pixels - 8 + charWidth / 2) / charWidth));
    selected_[section] = parts.join(QLatin1Char('\t'));
}

void DataGrid::setDataset(db::Dataset* dataset) {
    model_->setDataset(dataset);
    applySelected();
}

QString DataGrid::columnTitle(const GridColumn& column) const {
    return column.title.isEmpty() ? column.field : column.title;
}

void DataGrid::applySelected() {
    QList<GridColumn> columns;
    if (!selected_.isEmpty()) {
        for (const QString& line : selected_)
            columns << parseColumnLine(line);
    } else if (db::Dataset* d = dataset(); d && d->active()) {
        for (int i = 0; i < d->fieldCount(); ++i) {
            const db::Field& f = d->field(i);
            if (!f.visible())
                continue;
            // Without column lines, a field's size sets the width, capped at 40 characters, and a
            // field with no size gets 10.
            const int chars = f.size() > 0 ? qMin(f.size(), 40) : 10;
            columns << GridColumn{f.fieldName(), QString::number(chars), QString(), {}};
        }
    }
    // An empty title is replaced through the virtual columnTitle, so subclasses choose it.
    for (GridColumn& c : columns)
        c.title = columnTitle(c);
    // The model reset and the width changes below would otherwise be taken as user row picks and
    // drags.
    syncing_ = true;
    model_->setColumns(columns);
    const int charWidth = charPixels();
    for (int i = 0; i < columns.size(); ++i) {
        bool ok = false;
        const int chars = columns[i].width.toInt(&ok);
        // A title wider than its column's values still shows whole.
        setColumnWidth(i, qMax((ok && chars > 0 ? chars : 1) * charWidth, titlePixels(i)) + 8);
    }
    syncing_ = false;
    // The reset dropped the current index, so the dataset's row is selected again.
    showCurrentRow();
}

int DataGrid::titlePixels(int section) const {
    // Measured in the font the header draws it with (bold for the sort fields).
    QFont font = horizontalHeader()->font();
    const QVariant own = model_->headerData(section, Qt::Horizontal, Qt::FontRole);
    // The model's font is resolved against the header font, so attributes it leaves unset come
    // from the header.
    if (own.isValid())
        font = qvariant_cast<QFont>(own).resolve(font);
    return QFontMetrics(font).horizontalAdvance(
        model_->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString());
}

// Only widens columns and never narrows them. The widths are set under syncing_, so they are not
// written into the column lines.
void DataGrid::fitTitles() {
    syncing_ = true;
    for (int i = 0; i < model_->columnCount(); ++i)
        if (columnWidth(i) < titlePixels(i) + 8)
            setColumnWidth(i, titlePixels(i) + 8);
    syncing_ = false;
}

int DataGrid::charPixels() const {
    // Never below 1, so the division in columnResized is always defined.
    return qMax(1, fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

void DataGrid::refresh() {
    syncing_ = true;
    model_->reload();
    syncing_ = false;
    showCurrentRow();
}

int DataGrid::currentDatasetRow() const {
    db::Dataset* d = dataset();
    if (!d || !d->active() || d->isEmpty())
        return -1;
    // Also -1 when the dataset's bookmark is not among the rows the model last read.
    return model_->rowOfBookmark(d->bookmark());
}

void DataGrid::showCurrentRow() {
    const int row = currentDatasetRow();
    syncing_ = true;
    if (row >= 0 && model_->columnCount() > 0)
        setCurrentIndex(model_->index(row, qMax(0, currentIndex().column())));
    else
        clearSelection();
    syncing_ = false;
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Repaints the header on every row change, including the grid's own, so the arrow follows the
    // current row.
    if (current.row() != previous.row())
        verticalHeader()->viewport()->update();
    // Only a row picked by the user moves the dataset; moving within a row does not.
    if (syncing_ || !current.isValid() || current.row() == previous.row())
        return;
    db::Dataset* d = dataset();
    const db::Dataset::Bookmark b = model_->bookmarkAt(current.row());
    // The model's bookmarks date from its last reload, so each one is checked before the dataset
    // goes to it.
    if (d && d->active() && b >= 0 && d->bookmarkValid(b)) {
        d->gotoBookmark(b);
        emit rowChanged();
    }
}

} // namespace wid
