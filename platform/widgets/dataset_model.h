#pragma once

#include "platform/db/dataset.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QStringList>

namespace wid {

// One column of a data grid as its column line describes it: field TAB width TAB title
// [TAB read-only mark [TAB further fields]].
struct GridColumn {
    QString field;
    QString width; // characters, as written
    QString title;
    QStringList rest; // the fourth field on
    bool readOnly() const { return !rest.isEmpty() && rest.first() == QLatin1String("T"); }
};
GridColumn parseColumnLine(const QString& line);

// The rows of a dataset as a table: the texts of the columns' fields, read in one pass when
// the model is reloaded. Each row remembers its record's bookmark, so the grid can move the
// dataset to the row the user picks.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit DatasetModel(QObject* parent = nullptr);

    db::Dataset* dataset() const { return dataset_; }
    void setDataset(db::Dataset* dataset);
    const QList<GridColumn>& columns() const { return columns_; }
    void setColumns(const QList<GridColumn>& columns);
    // Fields shown as money ("$1,234.50").
    void setCurrencyFields(const QSet<QString>& upperNames) { currency_ = upperNames; }
    // Columns whose titles are drawn bold (the fields the rows are sorted and searched by).
    void setBoldFields(const QSet<QString>& upperNames);

    // Reads the dataset's rows again (a closed dataset gives none); keeps its current row.
    void reload();
    int rowOfBookmark(db::Dataset::Bookmark bookmark) const;
    db::Dataset::Bookmark bookmarkAt(int row) const { return bookmarks_.value(row, -1); }
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString display(db::Field& field) const;

    db::Dataset* dataset_ = nullptr;
    QList<GridColumn> columns_;
    QList<db::Dataset::Bookmark> bookmarks_;
    QList<QStringList> rows_;
    QSet<QString> currency_;
    QSet<QString> bold_;
};

} // namespace wid
