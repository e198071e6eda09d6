#pragma once

#include "platform/widgets/dataset_model.h"

#include <QStringList>
#include <QTableView>

namespace wid {

// A read-only grid over a dataset. Its columns follow the column list ("Selected": one column
// line per column, in display order); an empty list shows every field of the dataset.
// Picking a row moves the dataset there; refresh() reads the rows again.
class DataGrid : public QTableView {
    Q_OBJECT

public:
    explicit DataGrid(QWidget* parent = nullptr);

    db::Dataset* dataset() const { return model_->dataset(); }
    void setDataset(db::Dataset* dataset);
    DatasetModel* datasetModel() const { return model_; }

    QStringList selected() const { return selected_; }
    void setSelected(const QStringList& lines) { selected_ = lines; }
    // Shows the column list (or every field when it is empty) and reads the rows.
    void applySelected();
    // Reads the rows again and shows the dataset's current row.
    void refresh();
    // Selects the dataset's current row.
    void showCurrentRow();
    // The grid's row for the dataset's current record, -1 when none.
    int currentDatasetRow() const;
    // Pixels of one character of a column line's width: a digit's width, so that codes and
    // dates of that many characters fit.
    int charPixels() const;

signals:
    void rowChanged();

protected:
    // The title a column shows; a column line without a title shows the field's name.
    virtual QString columnTitle(const GridColumn& column) const;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void columnResized(int section, int pixels);
    int titlePixels(int section) const;
    void fitTitles();

    DatasetModel* model_;
    QStringList selected_;
    bool syncing_ = false;
};

} // namespace wid
