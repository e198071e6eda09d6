/*
 * Tests the column editor dialog on a practice fixture with a "zvdia" table. Each test loads specs
 * of tab-separated field, width and caption through fill, works the grid or a button, then reads
 * the outcome back with BuildSpecs, the grid's cells or the captured messages. The cases cover
 * trimming specs to three parts, repairing widths, adding fields, refusing to remove diagnosis
 * columns, moving rows by button and by mouse drag, restoring defaults, and the dialog's size and
 * help button.
 */
#include "library/controls/cp_col_edit.h"
#include "platform/help/help_hook.h"
#include "platform/widgets/message_dlg.h"
#include "tests/support/message_capture.h"
#include "tests/support/practice_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

class ColumnEditTest : public PracticeTest {
protected:
    // The table is created through a temporary table object on the shared connection, then opened
    // through the member table. "Hidden" is made invisible before the dataset reaches the editor,
    // and the available-field lists expected below do not include it.
    void SetUp() override {
        PracticeTest::SetUp();
        db::Table t(&connection);
        t.setTableName("zvdia");
        t.createFieldDefs() = {
            {"Code 1", db::FieldType::Char, 10},   {"Description", db::FieldType::Char, 70},
            {"Code 2", db::FieldType::Char, 10},   {"User Password", db::FieldType::Char, 8},
            {"Question", db::FieldType::Char, 20}, {"Answer", db::FieldType::Char, 20},
            {"Date_From", db::FieldType::Date},    {"Hidden", db::FieldType::Char, 5}};
        t.createTable();
        table.setTableName("zvdia");
        table.open();
        table.fieldByName("Hidden").setVisible(false);
        editor.SetDataset(&table);
    }

    // The fixed row count and the table name are set before LoadSpecs and FillGrid. A fixed count
    // of 1 makes the first row immovable, as MovingRows shows.
    void fill(const QStringList& lines, const QString& tableName = "zvdia", int fixed = 0) {
        editor.SetFixedRowCount(fixed);
        editor.SetEditorTable(tableName);
        editor.LoadSpecs(lines);
        editor.FillGrid();
    }
    // An absent item reads as an empty string, so an empty cell never dereferences null.
    QString cell(int row, int column) {
        auto* item = editor.grid()->item(row, column);
        return item ? item->text() : QString();
    }

    db::Table table{&connection};
    TFormColumnEdit editor;
};

// The fourth part "F" of the Units spec is dropped. The caption "Date_From" comes back as "Date
// From", both in the grid's caption column and in the built spec.
TEST_F(ColumnEditTest, RowsAndResultKeepTheFirstThreeFields) {
    fill({"Date_From\t12\tDate_From", "Units\t4\tUnits\tF", "Code 1\t12\tCode"});
    EXPECT_EQ(cell(0, 1), "Date From");
    EXPECT_EQ(editor.grid()->horizontalHeaderItem(2)->text(), "Width");
    EXPECT_EQ(editor.BuildSpecs(),
              (QStringList{"Date_From\t12\tDate From", "Units\t4\tUnits", "Code 1\t12\tCode"}));
}

// The widths are repaired: 12.5 becomes 12, and .5, an empty width and "1a" all become 1, while 7
// is left unchanged.
TEST_F(ColumnEditTest, WidthsAreRepairedAtOk) {
    fill({"A\t12.5\tA", "B\t.5\tB", "C\t\tC", "D\t1a\tD", "E\t7\tE"});
    editor.btnOKClick();
    EXPECT_EQ(editor.BuildSpecs(),
              (QStringList{"A\t12\tA", "B\t1\tB", "C\t1\tC", "D\t1\tD", "E\t7\tE"}));
}

// "ICD-9" is added as field "Code 2" with width 10, and Date_From is added with width 4 and
// caption "Date From". After both are added, only "Code" is still offered. In the add dialog, the
// sort flag first shows "a" at the top. Unchecking it restores the given order b, a, c.
// ChosenFields follows list order, not selection order.
TEST_F(ColumnEditTest, AddFieldsOffersWhatIsNotShown) {
    fill({"Description\t31\tDescription"});
    EXPECT_EQ(editor.ListAvailableFields(), (QStringList{"Code", "ICD-9", "Date_From"}));
    editor.AppendFields({"ICD-9", "Date_From"});
    EXPECT_EQ(editor.BuildSpecs(), (QStringList{"Description\t31\tDescription", "Code 2\t10\tICD-9",
                                                "Date_From\t4\tDate From"}));
    EXPECT_EQ(editor.ListAvailableFields(), QStringList{"Code"});

    TFormAddFields add;
    add.SetFields({"b", "a", "c"}, true);
    auto* list = add.findChild<QListWidget*>("lbFields");
    EXPECT_EQ(list->item(0)->text(), "a");
    add.findChild<QCheckBox*>("cbSort")->setChecked(true);
    add.cbSortClick();
    EXPECT_EQ(list->item(0)->text(), "b");
    list->item(2)->setSelected(true);
    list->item(0)->setSelected(true);
    EXPECT_EQ(add.ChosenFields(), (QStringList{"b", "c"}));
}

// In the GRIDTXND7 grid each removal is refused with a message, so two messages appear and all
// three rows remain. In ZVTRN the same column is removed without adding any message.
TEST_F(ColumnEditTest, DiagnosisColumnsStayInTransactionGrids) {
    MessageCapture capture;
    const QStringList& shown = capture.texts;
    fill({"Units\t4\tUnits", "Diagnosis Code 2\t11\tDiag 2", "Diagnosis_7\t1\t7"}, "GRIDTXND7");
    editor.grid()->setCurrentCell(1, 0);
    editor.btnRemoveClick();
    editor.grid()->setCurrentCell(2, 0);
    editor.btnRemoveClick();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith("Diagnosis cannot be removed from the grid."));
    EXPECT_EQ(editor.grid()->rowCount(), 3);

    fill({"Units\t4\tUnits", "Diagnosis Code 2\t11\tDiag 2"}, "ZVTRN");
    editor.grid()->setCurrentCell(1, 0);
    editor.btnRemoveClick();
    EXPECT_EQ(editor.BuildSpecs(), QStringList{"Units\t4\tUnits"});
    EXPECT_EQ(shown.size(), 2);
}

// With one fixed row, Up from row 1 and Down from the last row both leave the specs unchanged. Up
// from row 2 then swaps it with row 1, and the current row follows it.
TEST_F(ColumnEditTest, MovingRows) {
    fill({"A\t1\tA", "B\t2\tB", "C\t3\tC"}, "x", 1);
    editor.grid()->setCurrentCell(1, 0);
    editor.btnUpClick(); // the row above is fixed
    editor.grid()->setCurrentCell(2, 0);
    editor.btnDownClick(); // last row
    EXPECT_EQ(editor.BuildSpecs(), (QStringList{"A\t1\tA", "B\t2\tB", "C\t3\tC"}));
    editor.btnUpClick();
    EXPECT_EQ(editor.grid()->currentRow(), 1);
    EXPECT_EQ(editor.BuildSpecs(), (QStringList{"A\t1\tA", "C\t3\tC", "B\t2\tB"}));

    fill({"A\t1\tA", "B\t2\tB", "C\t3\tC"}, "x", 0);
    editor.GridDragDrop(2, -1); // on the header: first row
    EXPECT_EQ(editor.BuildSpecs(), (QStringList{"C\t3\tC", "A\t1\tA", "B\t2\tB"}));
    // Dropping row 1 onto row 1 changes nothing.
    editor.GridDragDrop(1, 1);
    EXPECT_EQ(editor.BuildSpecs(), (QStringList{"C\t3\tC", "A\t1\tA", "B\t2\tB"}));
}

// zvpac has default specs. "nodefault" has none, so restoring clears the rows and the header
// captions as well.
TEST_F(ColumnEditTest, RestorePutsTheDefaultBack) {
    fill({"A\t1\tA"}, "zvpac");
    editor.btnResetClick();
    EXPECT_EQ(editor.BuildSpecs(), (QStringList{"Code\t12\tCode", "Description\t70\tDescription"}));
    fill({"A\t1\tA"}, "nodefault");
    editor.btnResetClick();
    EXPECT_EQ(editor.grid()->rowCount(), 0);
    EXPECT_TRUE(editor.grid()->horizontalHeaderItem(0)->text().isEmpty());
    EXPECT_TRUE(editor.BuildSpecs().isEmpty());
}

// A mouse event on the grid's rows, with the buttons held as a user holds them.
void mouse(TFormColumnEdit& editor, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    // Press and release report the left button as the acting button. A move reports NoButton and
    // carries the held buttons only in the buttons state.
    QWidget* viewport = editor.grid()->viewport();
    QMouseEvent event(type, at, viewport->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

TEST_F(ColumnEditTest, DraggingStartsPastTheDragDistanceAndTheHeaderIsTheFirstRow) {
    fill({"A\t1\tA", "B\t2\tB", "C\t3\tC"}, "x");
    editor.show();
    QTableWidget* grid = editor.grid();
    // A press at the foot of row A, released just inside row B: a click, no drag.
    const int x = grid->columnViewportPosition(0) + 10;
    const QPoint footOfA(x, grid->rowViewportPosition(1) - 2);
    const QPoint headOfB(x, grid->rowViewportPosition(1) + 1);
    // If this distance reached the drag threshold, the first gesture would be a drag rather than a
    // click, and the check would prove nothing.
    ASSERT_LT((headOfB - footOfA).manhattanLength(), QApplication::startDragDistance());
    mouse(editor, QEvent::MouseButtonPress, footOfA, Qt::LeftButton);
    mouse(editor, QEvent::MouseMove, headOfB, Qt::LeftButton);
    mouse(editor, QEvent::MouseButtonRelease, headOfB, Qt::NoButton);
    EXPECT_EQ(editor.BuildSpecs(), (QStringList{"A\t1\tA", "B\t2\tB", "C\t3\tC"}));

    // Row C dragged up onto the header becomes the first row.
    const QPoint onC(x, grid->rowViewportPosition(2) + 5);
    // A negative y lies above the viewport, inside the horizontal header.
    const QPoint onHeader(x, -grid->horizontalHeader()->height() / 2);
    mouse(editor, QEvent::MouseButtonPress, onC, Qt::LeftButton);
    // This first move starts the drag inside the viewport before the pointer reaches the header.
    mouse(editor, QEvent::MouseMove, onC - QPoint(0, 20), Qt::LeftButton);
    mouse(editor, QEvent::MouseMove, onHeader, Qt::LeftButton);
    mouse(editor, QEvent::MouseButtonRelease, onHeader, Qt::NoButton);
    EXPECT_EQ(editor.BuildSpecs(), (QStringList{"C\t3\tC", "A\t1\tA", "B\t2\tB"}));
    EXPECT_EQ(grid->currentRow(), 0);
}

TEST_F(ColumnEditTest, ItsDefaultSizeShowsTheColumnsAndHelpOpensItsTopic) {
    fill({"A\t1\tA", "B\t2\tB"}, "x");
    editor.show();
    QApplication::processEvents();
    // A scroll maximum of 0 means every column fits in the default width.
    EXPECT_EQ(editor.grid()->horizontalScrollBar()->maximum(), 0) << "no horizontal scrolling";
    EXPECT_EQ(editor.grid()->rowHeight(0), TFormColumnEdit::RowHeight);

    MessageCapture messages; // the topic's page is missing: the user is told
    QTemporaryDir root;
    // The help file path points into an empty temporary folder. The stub opener reports success,
    // and it is cleared afterwards so that later tests do not inherit it.
    help::HookHelpSystem hook(root.filePath(QStringLiteral("Scrivora.chm")));
    help::HookHelpSystem::SetOpenerForTesting([](const QUrl&) { return true; });
    editor.setHelpContext(690);
    QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("btnHelp")), Qt::LeftButton);
    help::HookHelpSystem::SetOpenerForTesting({});
    EXPECT_EQ(hook.lastTopic(), 690);
}

} // namespace
