#pragma once

#include "platform/db/dataset.h"

#include <QAbstractTableModel>
#include <QHash>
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

// The rows of a dataset as a table. A reload takes the bookmarks of the visible rows; the texts
// of the columns' fields are read when a row is first shown, a block of rows at a time, without
// moving the dataset. Each row keeps its record's bookmark, so the grid can move the dataset to
// the row the user picks.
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

    // Takes the dataset's rows again (a closed dataset gives none); the dataset does not move.
    void reload();
    int rowOfBookmark(db::Dataset::Bookmark bookmark) const;
    db::Dataset::Bookmark bookmarkAt(int row) const { return bookmarks_.value(row, -1); }
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    static constexpr int BlockRows = 128;
    QString display(db::Field& field) const;
    const QList<QStringList>& block(int index) const;

    db::Dataset* dataset_ = nullptr;
    QList<GridColumn> columns_;
    QList<db::Field*> fields_; // of the columns, null for a column without a field
    QList<db::Dataset::Bookmark> bookmarks_;
    mutable QHash<db::Dataset::Bookmark, int> rowOf_; // filled when first asked
    mutable QHash<int, QList<QStringList>> blocks_;   // rows read so far, by block
    QSet<QString> currency_;
    QSet<QString> bold_;
};

} // namespace wid
