#pragma once

#include <QDialog>
#include <QPoint>
#include <QStringList>

class QTableWidget;
class QPushButton;
class QCheckBox;
class QListWidget;

namespace db {
class Dataset;
}

// "Grid Columns": the column layout of a data grid as rows of field, caption and width. It
// works on column lines only; the grid applies and stores what OK hands back (BuildSpecs).
// Rows are counted from 0 here; the first FixedRowCount rows can be neither edited nor moved.
class TFormColumnEdit : public QDialog {
    Q_OBJECT

public:
    static constexpr int RowHeight = 16;

    explicit TFormColumnEdit(QWidget* parent = nullptr);

    void SetFixedRowCount(int count) { fixedRows_ = count; }
    void LoadSpecs(const QStringList& lines) { columnLines_ = lines; }
    void SetDataset(db::Dataset* dataset) { dataset_ = dataset; }
    void SetEditorTable(const QString& name) { tableName_ = name; }
    void FillGrid();
    QStringList BuildSpecs() const;
    void setHelpContext(int context) { helpContext_ = context; }
    int helpContext() const { return helpContext_; }

    // The commands, as the buttons and the dragging run them.
    void btnAddClick();
    void AppendFields(const QStringList& names);
    void btnRemoveClick();
    void RemoveRow(int row);
    void InsertRow(int row, const QString& field, const QString& caption, const QString& width);
    void btnUpClick();
    void btnDownClick();
    void btnResetClick();
    void btnOKClick();
    // A row dragged from one row and dropped on another (-1: on the header).
    void GridDragDrop(int sourceRow, int dropRow);
    // The fields the data set offers that are not shown yet, as the Add Fields list shows them.
    QStringList ListAvailableFields() const;

    QTableWidget* grid() const { return grid_; }
    QStringList fieldsList() const { return fields_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ParseSpecs();
    void RefreshHeader();
    void SwapRows(int a, int b);
    void setRow(int row, const QString& field, const QString& caption, const QString& width);
    QString cell(int row, int column) const;
    QString FieldWidthText(const QString& field) const;

    QTableWidget* grid_;
    QStringList fields_;
    QStringList widths_;
    QStringList captions_;
    QString tableName_;
    QStringList columnLines_;
    db::Dataset* dataset_ = nullptr;
    int fixedRows_ = 0;
    int helpContext_ = 0;
    int dragRow_ = -1;
    QPoint dragFrom_;
    bool dragging_ = false;
};

// "Add Fields": a multiple-choice list of field names, sorted or in table order.
class TFormAddFields : public QDialog {
    Q_OBJECT

public:
    explicit TFormAddFields(QWidget* parent = nullptr);

    void SetFields(const QStringList& fields, bool keepCopy);
    QStringList ChosenFields() const;
    void cbSortClick();

private:
    QListWidget* list_;
    QCheckBox* sort_;
    QStringList tableOrder_;
};
