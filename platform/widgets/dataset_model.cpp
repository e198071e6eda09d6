/*
 * Splits column lines into GridColumn values and presents a dataset as a table model. reload keeps
 * the dataset's bookmarks and one field pointer per column, and only does so while the dataset is
 * active and in Browse state. Cell texts are read on demand, 128 rows at a time through
 * withRecord, and cached per block. Reverse lookups from bookmark to row fill a hash on first use.
 * Header data makes the titles of the bold fields bold and dark blue.
 */
#include "platform/widgets/dataset_model.h"

#include "platform/db/error.h"
#include "platform/system/number_text.h"

#include <QColor>
#include <QFont>
#include <algorithm>

namespace wid {

GridColumn parseColumnLine(const QString& line) {
    const QStringList parts = line.split(QLatin1Char('\t'));
    GridColumn c;
    // value() gives an empty string for any part that is missing. "NAME" parses to field NAME with
    // an empty width, title and rest.
    c.field = parts.value(0);
    c.width = parts.value(1);
    c.title = parts.value(2);
    c.rest = parts.mid(3);
    return c;
}

DatasetModel::DatasetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DatasetModel::setDataset(db::Dataset* dataset) {
    dataset_ = dataset;
    reload();
}

void DatasetModel::setColumns(const QList<GridColumn>& columns) {
    beginResetModel();
    columns_ = columns;
    endResetModel();
    // The field pointers depend on the columns, so the rows are taken again after the columns
    // change.
    reload();
}

QString DatasetModel::display(db::Field& field) const {
    // Currency names are matched in upper case. A null field falls back to asString instead of
    // showing $0.00.
    if (currency_.contains(field.fieldName().toUpper()) && !field.isNull())
        return QStringLiteral("$") + sys::formatFloat(QStringLiteral("#,##0.00"), field.asFloat());
    return field.asString();
}

void DatasetModel::reload() {
    beginResetModel();
    bookmarks_.clear();
    rowOf_.clear();
    blocks_.clear();
    fields_.clear();
    // A dataset that is closed or not in Browse (for instance while editing) shows no rows.
    if (dataset_ && dataset_->active() && dataset_->state() == db::Dataset::State::Browse) {
        for (const GridColumn& c : columns_)
            fields_ << dataset_->findField(c.field);
        bookmarks_ = dataset_->bookmarks();
    }
    endResetModel();
}

const QList<QStringList>& DatasetModel::block(int index) const {
    auto found = blocks_.constFind(index);
    if (found != blocks_.constEnd())
        return *found;
    // A grid scrolled over every row of a large table keeps only the blocks of late.
    if (blocks_.size() >= 256)
        blocks_.clear();
    QList<QStringList> rows;
    // The last block may be short. Example: with 300 bookmarks, block 2 covers rows 256 to 299.
    const int end = std::min(int(bookmarks_.size()), (index + 1) * BlockRows);
    for (int r = index * BlockRows; r < end; ++r) {
        QStringList row;
        try {
            // Each field is read inside withRecord for the row's bookmark.
            dataset_->withRecord(bookmarks_[r], [&] {
                for (db::Field* f : fields_)
                    row << (f ? display(*f) : QString());
            });
        } catch (const db::Error&) {
            // A row that cannot be read shows empty; the grid is being painted.
        }
        // A row that failed is still appended, so rows keep their place in the block.
        rows << row;
    }
    return *blocks_.insert(index, rows);
}

int DatasetModel::rowOfBookmark(db::Dataset::Bookmark bookmark) const {
    // rowOf_ is cleared in reload and rebuilt here on first use. With no bookmarks every lookup
    // gives -1.
    if (rowOf_.isEmpty())
        for (int r = 0; r < bookmarks_.size(); ++r)
            rowOf_.insert(bookmarks_[r], r);
    return rowOf_.value(bookmark, -1);
}

QString DatasetModel::text(int row, int column) const {
    if (row < 0 || row >= bookmarks_.size() || !dataset_)
        return {};
    // Example: row 300 is block 2, offset 44. value() gives an empty text for a row or column the
    // block does not have.
    return block(row / BlockRows).value(row % BlockRows).value(column);
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(bookmarks_.size());
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    // The tooltip shows the same text, so a value cut off by its column can still be read.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return text(index.row(), index.column());
    return {};
}

void DatasetModel::setBoldFields(const QSet<QString>& upperNames) {
    bold_ = upperNames;
    // The grid widens any title the bold font no longer fits.
    if (!columns_.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::FontRole && orientation == Qt::Horizontal &&
        bold_.contains(columns_.value(section).field.toUpper())) {
        QFont font;
        font.setBold(true);
        return font;
    }
    if (role == Qt::ForegroundRole && orientation == Qt::Horizontal &&
        bold_.contains(columns_.value(section).field.toUpper()))
        return QColor(Qt::darkBlue);
    if (role != Qt::DisplayRole)
        return {};
    // Row titles are empty; the row header draws its own indicator instead.
    if (orientation == Qt::Vertical)
        return QString();
    return columns_.value(section).title;
}

} // namespace wid
