/*
 * Checks TrhTabListBox, where items are tab-separated fields shown in columns. It covers reading a
 * field of the selected row, clamping the column count and the addressed column, and converting
 * column widths between pixels and average characters. TrhTabListHeader mirrors the box's columns
 * as sections and writes dragged section widths back into the box. It also drops its link when the
 * box is destroyed.
 */
#include "library/controls/tab_list_box.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// Reading a field without a selection throws `std::out_of_range`. Fields past the column count
// (index 2 of 2 columns) still read back, and an index past the last field gives an empty string.
TEST(TabListBox, FieldsBeyondTheColumnsStillReadBack) {
    TrhTabListBox box;
    box.SetColumns(2);
    box.addItem(QStringLiteral("A\tB\tC"));
    EXPECT_THROW(box.GetSelectedColText(0), std::out_of_range);
    box.setCurrentRow(0);
    EXPECT_EQ(box.GetSelectedColText(0), "A");
    EXPECT_EQ(box.GetSelectedColText(2), "C");
    EXPECT_EQ(box.GetSelectedColText(5), "");
}

TEST(TabListBox, ColumnCountAndSelectedColumn) {
    TrhTabListBox box;
    box.SetColumns(4);
    box.SetColumn(3);
    box.SetColWidth(40);
    // A count of 0 is ignored. Shrinking to 2 columns moves the addressed column from 3 back to 0,
    // and `SetColumn(7)` out of range leaves it at 0.
    box.SetColumns(0);
    EXPECT_EQ(box.Columns(), 4) << "0 columns changes nothing";
    box.SetColumns(2);
    EXPECT_EQ(box.Column(), 0) << "the addressed column no longer exists";
    box.SetColumn(7);
    EXPECT_EQ(box.Column(), 0);
}

TEST(TabListBox, WidthsConvertBetweenUnits) {
    TrhTabListBox box;
    QFont font = box.font();
    font.setPixelSize(12);
    box.setFont(font);
    // In pixel units the factor is 1.0. After switching to average characters it becomes pixels
    // per character, which is used below.
    const double average = box.UnitFactor();
    box.SetColWidthCalc(TWidthCalc::wcAverageChar);
    const double factor = box.UnitFactor();
    EXPECT_DOUBLE_EQ(average, 1.0);
    box.SetColWidthCalc(TWidthCalc::wcPixels);
    box.SetColumns(2);
    // A width of factor*10 pixels reads back as about 10 characters, then converts back within one
    // character's pixels of rounding.
    box.SetColWidth(int(factor * 10));
    box.SetColWidthCalc(TWidthCalc::wcAverageChar);
    EXPECT_NEAR(box.ColWidth(), 10, 1);
    box.SetColWidthCalc(TWidthCalc::wcPixels);
    EXPECT_NEAR(box.ColWidth(), int(factor * 10), int(factor));
}

TEST(TabListHeader, SectionsFollowTheListAndDragsResizeIt) {
    TrhTabListBox box;
    box.SetColumns(3);
    box.SetColumn(0);
    box.SetColWidth(80);
    box.SetColumn(1);
    // A width of 0 is expected to show as a 10-pixel section, not a vanished one.
    box.SetColWidth(0);
    auto header = std::make_unique<TrhTabListHeader>();
    header->SetListBox(&box);
    EXPECT_EQ(header->Sections(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(header->sectionSize(0), 80);
    EXPECT_EQ(header->sectionSize(1), 10) << "a column 0 wide gives a 10-pixel section";
    header->SetSections({"Title", "Author", "Date"});
    // Dragging section 1 to 55 pixels must write 55 into the box's column 1.
    header->resizeSection(1, 55);
    box.SetColumn(1);
    EXPECT_EQ(box.ColWidth(), 55);

    auto* other = new TrhTabListBox;
    header->SetListBox(other);
    // Deleting the attached box must clear the header's pointer. The resize that follows then has
    // no box to write into.
    delete other;
    EXPECT_EQ(header->ListBox(), nullptr);
    header->resizeSection(0, 30); // no list: nothing to follow
}

} // namespace
