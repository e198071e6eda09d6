#pragma once

#include <QHeaderView>
#include <QListWidget>
#include <QPointer>
#include <QStringList>
#include <QVector>

// Unit of the column widths: pixels, the font's average character width, or its widest.
enum class TWidthCalc { wcPixels, wcAverageChar, wcMaxChar };

// A list box whose items are lines of TAB-separated fields drawn as columns of fixed widths.
class TrhTabListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TrhTabListBox(QWidget* parent = nullptr);

    int Columns() const { return int(widths_.size()); }
    // A count other than 0 resizes the columns, keeping the common part; new ones are 0 wide.
    void SetColumns(int count);
    // The column that ColWidth and ColVisible address; taken only when it exists.
    int Column() const { return column_; }
    void SetColumn(int column);
    int ColWidth() const { return widths_.value(column_); }
    void SetColWidth(int width);
    bool ColVisible() const { return visible_.value(column_, true); }
    void SetColVisible(bool visible);
    TWidthCalc ColWidthCalc() const { return calc_; }
    // Converts every width into the new unit.
    void SetColWidthCalc(TWidthCalc calc);

    // Pixels per width unit in the current font.
    double UnitFactor() const;
    // Column's width in pixels.
    int ColumnPixels(int column) const;
    bool ColumnVisible(int column) const { return visible_.value(column, true); }

    // The field of the selected item at that column (0-based): empty when the line has fewer
    // fields. Throws std::out_of_range without a selected item.
    QString GetSelectedColText(int column) const;
    // The field of a line.
    static QString ColText(const QString& line, int column);

signals:
    void columnWidthsChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void widthsChanged();

    QVector<int> widths_;
    QVector<bool> visible_;
    int column_ = 0;
    TWidthCalc calc_ = TWidthCalc::wcPixels;
};

// The header above a TrhTabListBox: one captioned section per column; dragging a border
// resizes that column of the list.
class TrhTabListHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit TrhTabListHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    TrhTabListBox* ListBox() const { return listBox_; }
    // Links the list box: without sections the header gets one per column, captioned "1",
    // "2", ...; the list's widths go to the sections.
    void SetListBox(TrhTabListBox* listBox);
    QStringList Sections() const;
    void SetSections(const QStringList& captions);
    // The list box's column widths to the sections (a column 0 wide gives a 10-pixel section).
    void ListWidthsToSections();

private:
    void sectionSized(int section, int oldSize, int newSize);

    QPointer<TrhTabListBox> listBox_;
    bool synchronise_ = true;
};
