#include "platform/widgets/dataset_model.h"

#include "platform/db/error.h"
#include "platform/system/number_text.h"

#include <QColor>
#include <QFont>

namespace wid {

GridColumn parseColumnLine(const QString& line) {
    const QStringList parts = line.split(QLatin1Char('\t'));
    GridColumn c;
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
    reload();
}

QString DatasetModel::display(db::Field& field) const {
    if (currency_.contains(field.fieldName().toUpper()) && !field.isNull())
        return QStringLiteral("$") + sys::formatFloat(QStringLiteral("#,##0.00"), field.asFloat());
    return field.asString();
}

void DatasetModel::reload() {
    beginResetModel();
    bookmarks_.clear();
    rows_.clear();
    if (dataset_ && dataset_->active() && dataset_->state() == db::Dataset::State::Browse) {
        const db::Dataset::Bookmark current = dataset_->isEmpty() ? -1 : dataset_->bookmark();
        QList<db::Field*> fields;
        for (const GridColumn& c : columns_)
            fields << dataset_->findField(c.field);
        for (dataset_->first(); !dataset_->eof(); dataset_->next()) {
            QStringList row;
            for (db::Field* f : fields)
                row << (f ? display(*f) : QString());
            rows_ << row;
            bookmarks_ << dataset_->bookmark();
        }
        if (current >= 0 && dataset_->bookmarkValid(current))
            dataset_->gotoBookmark(current);
        else
            dataset_->first();
    }
    endResetModel();
}

int DatasetModel::rowOfBookmark(db::Dataset::Bookmark bookmark) const {
    return int(bookmarks_.indexOf(bookmark));
}

QString DatasetModel::text(int row, int column) const {
    return rows_.value(row).value(column);
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return text(index.row(), index.column());
    return {};
}

void DatasetModel::setBoldFields(const QSet<QString>& upperNames) {
    bold_ = upperNames;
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
    if (orientation == Qt::Vertical)
        return QString();
    return columns_.value(section).title;
}

} // namespace wid
