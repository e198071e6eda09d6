/*
 * Tests the data-bound widgets (grid, locate dialog, incremental search, lookup combo) against the
 * fixture's patients table, read in last-name index order. Each test binds a widget to the
 * dataset, drives it with calls or simulated keys, and then checks both what the widget shows and
 * where the dataset's current record ends up. Column lines are tab-separated: field name, width in
 * characters, then title. An empty title heads the column with the field name, and a field the
 * table lacks still gets a column, with empty text.
 */
#include "platform/db/table.h"
#include "platform/widgets/data_grid.h"
#include "platform/widgets/db_lookup_combo.h"
#include "platform/widgets/incremental_search.h"
#include "platform/widgets/locate_dialog.h"
#include "tests/support/practice_fixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace {

// Gives each test the four practice patients, opened through IDXLASTNAME so that row numbers
// follow last names: ALB01, JON01, then the two SMI charts, SMI02 before SMI01.
class DataWidgetsTest : public PracticeTest {
protected:
    void SetUp() override {
        // The base set-up runs first, because makePatients and open both need the practice it
        // prepares.
        PracticeTest::SetUp();
        makePatients();
        patients.setTableName("zvpat");
        patients.setIndexName("IDXLASTNAME");
        patients.open();
    }

    // Built with the fixture, before SetUp runs, but only opened at the end of SetUp.
    db::Table patients{&connection};
};

TEST_F(DataWidgetsTest, GridShowsTheColumnLinesAndMovesTheDataset) {
    wid::DataGrid grid;
    grid.setSelected({"Chart Number\t8\tChart", "Last Name\t20\t", "Missing\t5\tGone"});
    grid.setDataset(&patients);
    auto* model = grid.datasetModel();
    // Three columns, although the field Missing does not exist; its cells read empty.
    ASSERT_EQ(model->rowCount(), 4);
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Chart");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Last Name");
    EXPECT_EQ(model->text(0, 1), "Albert"); // index order
    EXPECT_EQ(model->text(0, 2), "");

    int changes = 0;
    QObject::connect(&grid, &wid::DataGrid::rowChanged, [&] { ++changes; });
    // Moving the grid's current row moves the dataset to that record: row 2 is SMI02, and
    // rowChanged fires once.
    grid.setCurrentIndex(model->index(2, 0));
    EXPECT_EQ(patients.fieldByName("Chart Number").asString(), "SMI02");
    EXPECT_EQ(changes, 1);

    // A column the user widens keeps its width in its line.
    const int charWidth = grid.charPixels();
    // A width of 30 characters plus 8 pixels reads back as 30 in the column's line, and applying
    // the lines gives the same pixel width again.
    grid.horizontalHeader()->resizeSection(1, 30 * charWidth + 8);
    EXPECT_EQ(grid.selected()[1], "Last Name\t30\t");
    grid.applySelected();
    EXPECT_EQ(grid.columnWidth(1), 30 * charWidth + 8);
    // A narrow column still shows its whole title.
    EXPECT_GE(grid.columnWidth(0),
              grid.horizontalHeader()->fontMetrics().horizontalAdvance("Chart") + 8);

    // Every field when there is no column list; the dataset keeps its row on refresh.
    grid.setSelected({});
    // With an empty list every field of the table gets a column, nine here.
    grid.applySelected();
    EXPECT_EQ(model->columnCount(), 9);
    grid.refresh();
    // The refresh rebuilds the rows but keeps the grid on row 2 and the dataset on SMI02.
    EXPECT_EQ(grid.currentDatasetRow(), 2);
    EXPECT_EQ(patients.fieldByName("Chart Number").asString(), "SMI02");
}

TEST_F(DataWidgetsTest, GridMarksItsCurrentRowAlsoWhenNothingIsSelected) {
    wid::DataGrid grid;
    // With multiple selection, selected rows mean chosen rows, so the current row needs a mark of
    // its own in the row header.
    grid.setSelectionMode(QAbstractItemView::MultiSelection); // selection means "chosen"
    grid.setSelected({"Chart Number\t8\tChart"});
    grid.setDataset(&patients);
    grid.resize(300, 200);
    grid.show();
    grid.clearSelection();
    grid.selectionModel()->setCurrentIndex(grid.model()->index(2, 0),
                                           QItemSelectionModel::NoUpdate);
    ASSERT_TRUE(grid.selectionModel()->selectedRows().isEmpty());
    QHeaderView* header = grid.verticalHeader();
    const QImage image = header->viewport()->grab().toImage();
    // Counts the pixels darker than gray 80 across the full header width, over the height of one
    // row's section.
    auto darkPixels = [&](int row) {
        const int top = header->sectionViewportPosition(row);
        int dark = 0;
        for (int y = top; y < top + header->sectionSize(row); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 80;
        return dark;
    };
    EXPECT_GT(darkPixels(2), 4);
    EXPECT_EQ(darkPixels(1), 0);
}

// 1000 more patients, all named "Zz", so they sort after the four originals: 1004 rows, with P0000
// at row 4 and P0496 at row 500.
TEST_F(DataWidgetsTest, GridReadsOnlyTheRowsItShowsAndNeverMovesTheDataset) {
    patients.beginBatch();
    for (int i = 0; i < 1000; ++i) {
        patients.append();
        patients.fieldByName("Chart Number").setAsString(QString("P%1").arg(i, 4, 10, QChar('0')));
        patients.fieldByName("Last Name").setAsString("Zz");
        patients.post();
    }
    patients.commitBatch();
    // The table is closed before the calculated field is added, and then reopened with it.
    patients.close();
    int calculated = 0;
    patients.addCalculatedField("Mark", db::FieldType::Char, 10);
    patients.onCalcFields = [&](db::Dataset& d) {
        ++calculated;
        d.fieldByName("Mark").setAsString(d.fieldByName("Chart Number").asString() + "*");
    };
    patients.open();
    patients.last();
    // Resets the count after last(), so that only the grid's reads are counted.
    calculated = 0;
    wid::DataGrid grid;
    grid.setSelected({"Chart Number\t8\tChart", "Mark\t8\tMark"});
    grid.setDataset(&patients);
    grid.resize(300, 200);
    grid.show();
    QApplication::processEvents();
    auto* model = grid.datasetModel();
    ASSERT_EQ(model->rowCount(), 1004);
    // Fewer than 300 calculated rows out of 1004 shows that the grid reads blocks of rows around
    // the ones it shows.
    EXPECT_LT(calculated, 300); // a few blocks, not every row
    EXPECT_EQ(model->text(1003, 1), "P0999*");
    EXPECT_EQ(model->text(500, 0), "P0496");
    // The dataset's bookmark maps back to the grid's last row, and the dataset was not moved by
    // the grid's reads.
    EXPECT_EQ(model->rowOfBookmark(patients.bookmark()), 1003);
    EXPECT_EQ(patients.fieldByName("Chart Number").asString(), "P0999"); // still the last row

    // Rows read stay as they were read until the grid reads the dataset again.
    EXPECT_EQ(model->text(0, 0), "ALB01");
    patients.first();
    // Deleting the first record does not change the grid's cached row 0; only the refresh drops
    // it, leaving 1003 rows with JON01 first.
    patients.remove();
    EXPECT_EQ(model->text(0, 0), "ALB01");
    grid.refresh();
    EXPECT_EQ(model->rowCount(), 1003);
    EXPECT_EQ(model->text(0, 0), "JON01");
}

// "MIT" matches anywhere in the name, in any case: first SMI02, then SMI01. A failed findNext
// leaves the record where it was.
TEST_F(DataWidgetsTest, LocateFindsFirstAndNext) {
    wid::LocateDialog locate;
    locate.setDataset(&patients);
    locate.setSearchField("Last Name");
    locate.setSearchValue("MIT");
    ASSERT_TRUE(locate.findFirst()); // anywhere, any case
    EXPECT_EQ(patients.fieldByName("Chart Number").asString(), "SMI02");
    ASSERT_TRUE(locate.findNext());
    EXPECT_EQ(patients.fieldByName("Chart Number").asString(), "SMI01");
    EXPECT_FALSE(locate.findNext());
    EXPECT_EQ(patients.fieldByName("Chart Number").asString(), "SMI01");

    // No last name begins with MIT. A case-sensitive exact "jones" fails too, and the same search
    // without case finds JON01.
    locate.setMatch(wid::LocateDialog::Match::Beginning);
    EXPECT_FALSE(locate.findFirst());
    locate.setCaseSensitive(true);
    locate.setSearchValue("jones");
    locate.setMatch(wid::LocateDialog::Match::Exact);
    EXPECT_FALSE(locate.findFirst());
    locate.setCaseSensitive(false);
    EXPECT_TRUE(locate.findFirst());
    EXPECT_EQ(patients.fieldByName("Chart Number").asString(), "JON01");
}

// "jo" moves the table to JON01. "jox" matches nothing, so the record stays put.
TEST_F(DataWidgetsTest, IncrementalSearchFollowsTheTyping) {
    wid::IncrementalSearch search;
    search.setDataset(&patients);
    search.setSearchField("Last Name");
    QTest::keyClicks(&search, "jo");
    EXPECT_EQ(patients.fieldByName("Chart Number").asString(), "JON01");
    QTest::keyClicks(&search, "x");
    EXPECT_EQ(patients.fieldByName("Chart Number").asString(), "JON01");
}

// The combo looks up patients and writes into the Chart Number field of the cases table.
TEST_F(DataWidgetsTest, LookupComboChoosesARowAndSetsTheBoundField) {
    db::Table cases(&connection);
    makeCases();
    cases.setTableName("zvcas");
    cases.open();

    wid::DbLookupCombo combo;
    combo.setLookupTable(&patients);
    combo.setLookupField("Chart Number");
    combo.setSelected({"Chart Number\t8\tChart", "Last Name\t20\tLast Name"});
    combo.setDataSource(&cases, "Chart Number");
    combo.show();
    // Bound, the combo shows the field of the current record, and follows its moves.
    EXPECT_EQ(combo.text(), cases.fieldByName("Chart Number").asString());
    cases.last();
    EXPECT_EQ(combo.text(), cases.fieldByName("Chart Number").asString());
    cases.first();
    QString chosen;
    QObject::connect(&combo, &wid::DbLookupCombo::valueChosen,
                     [&](const QString& v) { chosen = v; });

    combo.dropDown();
    auto* list = combo.findChild<wid::DataGrid*>("lookupList");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->datasetModel()->rowCount(), 4);
    // Ctrl+Home goes to row 0 (ALB01) and Down to row 1 (JON01). Return closes the list, emits the
    // value, and puts the cases record into Edit.
    QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(combo.isDroppedDown());
    EXPECT_EQ(chosen, "JON01");
    EXPECT_EQ(combo.text(), "JON01");
    EXPECT_EQ(cases.state(), db::Dataset::State::Edit);
    EXPECT_EQ(cases.fieldByName("Chart Number").asString(), "JON01");

    // Already editing: the field is set all the same.
    combo.setText("ALB01");
    ASSERT_TRUE(combo.lookupText("alb01"));
    combo.dropDown();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(cases.fieldByName("Chart Number").asString(), "ALB01");
    cases.cancel();

    // A read-only combo refuses to open its list.
    combo.setReadOnly(true);
    combo.dropDown();
    EXPECT_FALSE(combo.isDroppedDown());
}

// The drop-down shows its first column from the left, also after the list was stepped
// sideways, whatever was typed and whether or not a row is there to show.
TEST_F(DataWidgetsTest, TheDropDownOpensOnItsFirstColumn) {
    wid::DbLookupCombo combo;
    combo.setLookupTable(&patients);
    combo.setLookupField("Chart Number");
    combo.setSelected({"Chart Number\t10\tChart Number", "Last Name\t30\tLast Name",
                       "First Name\t30\tFirst Name"});
    combo.setAutoDropDown(true);
    combo.show();
    // The combo must be the active window, or the key clicks sent to its editor go nowhere.
    QApplication::setActiveWindow(&combo);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&combo));
    combo.editor()->setFocus();
    // F4 opens the list, and two Right steps scroll it sideways, so each check below starts from a
    // list that is not at its left edge.
    auto sideways = [&] {
        QTest::keyClick(combo.editor(), Qt::Key_F4);
        auto* list = combo.findChild<wid::DataGrid*>("lookupList");
        EXPECT_TRUE(list && combo.isDroppedDown());
        if (!list)
            return list;
        QTest::keyClick(list, Qt::Key_Right);
        QTest::keyClick(list, Qt::Key_Right);
        EXPECT_GT(list->horizontalScrollBar()->value(), 0) << "the list scrolls sideways";
        return list;
    };
    auto fromTheLeft = [&](wid::DataGrid* list, const char* what) {
        // After the pause the list has followed the text.
        QTest::qWait(wid::DbLookupCombo::SearchDelayMs + 100);
        EXPECT_TRUE(combo.isDroppedDown()) << what;
        EXPECT_EQ(list->horizontalScrollBar()->value(), 0) << what;
        EXPECT_EQ(list->columnViewportPosition(0), 0) << what;
        EXPECT_EQ(combo.text(), "12x") << what;
    };

    wid::DataGrid* list = sideways();
    ASSERT_TRUE(list);
    // Typed while the list is down: the keys go on in the text.
    QTest::keyClicks(list, "12x");
    fromTheLeft(list, "typed into the open list");
    QTest::keyClick(list, Qt::Key_Escape);

    sideways();
    QTest::keyClick(list, Qt::Key_Escape);
    // No row to show (a chart without cases): typing opens the list all the same.
    patients.setFilter("[Chart Number] = \"NONE\"");
    patients.setFiltered(true);
    combo.setText(QString());
    QTest::keyClicks(combo.editor(), "12x");
    // The same list object is shown again, so the pointer from the first drop-down stays usable.
    ASSERT_EQ(list->datasetModel()->rowCount(), 0);
    fromTheLeft(list, "opened with no row");
    QTest::keyClick(list, Qt::Key_Escape);
}

} // namespace
