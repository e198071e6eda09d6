/*
 * Shows a list widget's TAB-separated lines as columns and keeps a header's sections in step with
 * them. TrhTabListBox stores a width and a visibility for each column, with widths in the unit
 * chosen by calc_, plus a current column that the setters address. ColumnPixels turns a stored
 * width into pixels through UnitFactor, and TabLineDelegate uses it while painting.
 * TrhTabListHeader copies those pixel widths into its sections and writes a dragged section's size
 * back into the box.
 */
#include "library/controls/tab_list_box.h"

#include <QEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <cmath>
#include <stdexcept>

namespace {

// Halves to even, as widths were always rounded.
int roundWidth(double value) {
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(value));
}

class TabLineDelegate : public QStyledItemDelegate {
public:
    explicit TabLineDelegate(TrhTabListBox* box) : QStyledItemDelegate(box), box_(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The style draws background, selection and focus from a copy with its text emptied, so
        // only the fields painted below show text.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        box_->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, box_);
        painter->save();
        painter->setPen(option.palette.color(
            (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        const QStringList fields = index.data().toString().split(QLatin1Char('\t'));
        int left = option.rect.left() + 3;
        for (int column = 0; column < box_->Columns() && column < fields.size(); ++column) {
            const int width = box_->ColumnPixels(column);
            if (box_->ColumnVisible(column)) {
                // A text too long for its column ends in an ellipsis a little before the next
                // column, so two columns never run into each other.
                const QRect cell(left, option.rect.top(), qMax(0, width - 4), option.rect.height());
                painter->setClipRect(cell);
                painter->drawText(
                    cell, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(fields[column], Qt::ElideRight, cell.width()));
            }
            // A hidden column still advances the left edge, so it leaves a blank gap of its width.
            left += width;
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), option.fontMetrics.height() + 3);
    }

private:
    TrhTabListBox* box_;
};

} // namespace

TrhTabListBox::TrhTabListBox(QWidget* parent) : QListWidget(parent) {
    widths_ = {std::max(0, width() - 8)};
    visible_ = {true};
    setItemDelegate(new TabLineDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TrhTabListBox::SetColumns(int count) {
    // Counts stay between 1 and 255. Resizing keeps the surviving columns, adds new ones 0 wide
    // and visible, and moves a current column that no longer exists to 0.
    if (count <= 0 || count > 255 || count == Columns())
        return;
    widths_.resize(count, 0);
    visible_.resize(count, true);
    if (column_ >= count)
        column_ = 0;
    widthsChanged();
}

void TrhTabListBox::SetColumn(int column) {
    if (column >= 0 && column < Columns())
        column_ = column;
}

void TrhTabListBox::SetColWidth(int width) {
    if (column_ >= Columns() || widths_[column_] == width)
        return;
    widths_[column_] = std::clamp(width, 0, 65535);
    widthsChanged();
}

void TrhTabListBox::SetColVisible(bool visible) {
    if (column_ >= Columns() || visible_[column_] == visible)
        return;
    visible_[column_] = visible;
    // Visibility only repaints: no columnWidthsChanged is emitted.
    viewport()->update();
}

double TrhTabListBox::UnitFactor() const {
    const QFontMetricsF metrics(font());
    switch (calc_) {
    case TWidthCalc::wcAverageChar:
        // The width of the 52 letters divided by 52: if they measure 364 pixels, one unit is 7.0
        // pixels.
        return metrics.horizontalAdvance(
                   QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
               52.0;
    case TWidthCalc::wcMaxChar:
        return metrics.maxWidth();
    default:
        return 1.0;
    }
}

void TrhTabListBox::SetColWidthCalc(TWidthCalc calc) {
    if (calc == calc_)
        return;
    // Taking the factors before and after the switch keeps each column at about the same pixels:
    // going from pixels to 7.0-pixel units, a 70-pixel column becomes 10. A factor of 0 leaves the
    // numbers alone.
    const double oldFactor = UnitFactor();
    calc_ = calc;
    const double newFactor = UnitFactor();
    for (int& w : widths_)
        w = newFactor > 0 ? roundWidth(oldFactor * w / newFactor) : w;
    widthsChanged();
}

int TrhTabListBox::ColumnPixels(int column) const {
    // A column out of range reads as width 0.
    return roundWidth(widths_.value(column) * UnitFactor());
}

QString TrhTabListBox::ColText(const QString& line, int column) {
    return line.section(QLatin1Char('\t'), column, column);
}

QString TrhTabListBox::GetSelectedColText(int column) const {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        throw std::out_of_range("List index out of bounds (-1)");
    return ColText(selected.first()->text(), column);
}

void TrhTabListBox::changeEvent(QEvent* event) {
    QListWidget::changeEvent(event);
    // Row heights come from font metrics, so a font change lays the items out again.
    if (event->type() == QEvent::FontChange)
        doItemsLayout();
}

void TrhTabListBox::widthsChanged() {
    viewport()->update();
    emit columnWidthsChanged();
}

TrhTabListHeader::TrhTabListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setModel(new QStandardItemModel(0, 0, this));
    setSectionsClickable(false);
    setMinimumSectionSize(1);
    setStretchLastSection(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // One line of captions: the list below takes the height a layout gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTextElideMode(Qt::ElideRight);
    connect(this, &QHeaderView::sectionResized, this, &TrhTabListHeader::sectionSized);
}

QSize TrhTabListHeader::sizeHint() const {
    // Narrow sections would otherwise make the style ask for wrapped, taller captions.
    return {QHeaderView::sizeHint().width(), fontMetrics().height() + 8};
}

QSize TrhTabListHeader::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void TrhTabListHeader::SetListBox(TrhTabListBox* listBox) {
    listBox_ = listBox;
    if (!listBox)
        return;
    if (count() == 0) {
        QStringList captions;
        for (int i = 1; i <= listBox->Columns(); ++i)
            captions << QString::number(i);
        SetSections(captions);
    } else {
        ListWidthsToSections();
    }
}

QStringList TrhTabListHeader::Sections() const {
    QStringList captions;
    for (int i = 0; i < count(); ++i)
        captions << model()->headerData(i, Qt::Horizontal).toString();
    return captions;
}

void TrhTabListHeader::SetSections(const QStringList& captions) {
    auto* sections = static_cast<QStandardItemModel*>(model());
    // Section resizes caused by the new count must not be written back into the list; the widths
    // follow once synchronisation is back on.
    synchronise_ = false;
    sections->setColumnCount(int(captions.size()));
    for (int i = 0; i < captions.size(); ++i)
        sections->setHeaderData(i, Qt::Horizontal, captions[i]);
    synchronise_ = true;
    ListWidthsToSections();
}

void TrhTabListHeader::ListWidthsToSections() {
    if (!listBox_)
        return;
    synchronise_ = false;
    // The last section stretches and is never sized here: with 3 columns, only sections 0 and 1
    // take the list's widths.
    for (int column = 0; column + 1 < listBox_->Columns() && column < count(); ++column) {
        const int pixels = listBox_->ColumnPixels(column);
        resizeSection(column, pixels == 0 ? 10 : pixels);
    }
    synchronise_ = true;
}

void TrhTabListHeader::sectionSized(int section, int, int newSize) {
    // Resizes made while widths are copied from the list, and sections beyond the list's columns,
    // are not written back.
    if (!synchronise_ || !listBox_ || section >= listBox_->Columns())
        return;
    // The dragged size is in pixels, so the unit goes to pixels for the store and back afterwards,
    // converting every width each time; the current column is put back too.
    const TWidthCalc calc = listBox_->ColWidthCalc();
    listBox_->SetColWidthCalc(TWidthCalc::wcPixels);
    const int column = listBox_->Column();
    listBox_->SetColumn(section);
    listBox_->SetColWidth(newSize);
    listBox_->SetColumn(column);
    listBox_->SetColWidthCalc(calc);
}
