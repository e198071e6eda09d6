/*
 * Checks the grid control and the default column layouts it falls back on. DefaultGridLayout maps
 * a table or grid name to tab-separated column lines. TCPGrid shows those lines, saves them as
 * numbered '~'-separated registry values under a key built from the application name, the form and
 * a layout context, and reads them back in Loaded or LoadLayout. The fixture puts one grid named
 * CPGridMain on a form named FormPatients_2 over the patient table. Tests that turn grid editing
 * on turn it off before the grid dies, because a grid destroyed with editing allowed saves its
 * layout.
 */
#include "library/controls/cp_grid.h"
#include "library/controls/default_grid_layout.h"
#include "platform/system/registry.h"
#include "tests/support/practice_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Lookup ignores case for a bare name and accepts a ".adt" suffix only in lower case: "zvpat.adt"
// gives 11 columns, while "ZVPAT.ADT", the empty name and an unknown name give none.
TEST(DefaultGridLayout, EntriesByName) {
    const std::pair<const char*, int> cases[] = {{"ZVPAT", 11},
                                                 {"zvpat", 11},
                                                 {"zvpat.adt", 11},
                                                 {"ZVPAT.ADT", 0},
                                                 {"", 0},
                                                 {"zvcas", 12},
                                                 {"zvdia", 6},
                                                 {"zvins", 6},
                                                 {"gridtxn", 27},
                                                 {"gridtxnd7", 33},
                                                 {"gridtxnd12", 43},
                                                 {"zvutc", 6},
                                                 {"#kqtv0042", 11},
                                                 {"GRDARMEMPROVIDERSSTA", 7},
                                                 {"gridremitdetail", 25},
                                                 {"nosuchtable", 0}};
    for (const auto& [name, count] : cases)
        EXPECT_EQ(DefaultGridLayout(name).size(), count) << name;

    // Every entry, with the number of its columns.
    const char* counts =
        "zvpac 2 zvtea 13 zvmpp 9 zvdia 6 zvpat 11 #charttbl 12 #pattbl 9 zvadd 5 zvbco 2 "
        "zvcla 23 zvsta 9 zvcon 12 zvdep 6 zvecr 6 zvelg 11 zvinc 3 zvpcl 3 zvins 6 zvtrn 26 "
        "zvmul 10 zvphy 6 zvrph 6 zvpro 4 zvpln 3 zvrec 9 zvcas 12 zvcc 10 zvwrk 15 zvrej 3 "
        "zvppl 6 zvsec 2 zvrev 2 zvpds 2 zvcnd 2 zvocr 2 zvosp 2 zvval 2 zvptd 2 gridtxn 27 "
        "gridtxnd5 29 gridtxnd6 31 gridtxnd7 33 gridtxnd8 35 gridtxnd9 37 gridtxnd10 39 "
        "gridtxnd11 41 gridtxnd12 43 gridpayment 9 gridencounter 11 gridtran 9 "
        "griddepositlist 6 gridcharges 11 gridclaimlist 22 gridstatementlist 9 gridworklist 15 "
        "gridtransaction 20 gridelglist 11 zvutc 6 kqapp 9 #kqtv 11 zvstr 3 gridpatient 6 "
        "gridproviderlist 8 gridroomlist 2 kqrm 2 gridreasonlist 4 kqrsn 4 gridtemplates 14 "
        "kqtpl 14 gridwaitlist 4 kqwai 4 grdtasks 11 grdrules 6 zvtnt 15 zvinv 5 gridwriteoff 12 "
        "zvars 5 zvart 4 zvarf 2 mem_providerclm 12 mem_insurance 13 mem_patientclm 14 "
        "mem_claim 41 mem_transactionclm 24 mem_transactiongua 15 mem_transactionpat 19 "
        "mem_transactionsta 18 mem_providersta 7 mem_guarantor 12 mem_patientsta 17 "
        "mem_statement 31 gridremitdetail 25 grdarmemclaim 41 GRDARMEMGUARANTOR 12";
    // The text alternates names and counts, so i steps by two, and i + 1 < size keeps a trailing
    // name from being read without its count.
    const QStringList parts = QString(counts).split(' ');
    for (int i = 0; i + 1 < parts.size(); i += 2)
        EXPECT_EQ(DefaultGridLayout(parts[i]).size(), parts[i + 1].toInt())
            << parts[i].toStdString();
    // Layout lines hold three or four tab-separated parts: the field name, a width number, then
    // title text.
    EXPECT_EQ(DefaultGridLayout("gridtransaction")[4], "Procedure Code\t10\tProcedure\tNo");
    EXPECT_EQ(DefaultGridLayout("griddepositlist")[5], "Unapplied Amount\t11\tUnapplied\tAmount");

    EXPECT_EQ(DefaultGridLayout("zvpac").first(), "Code\t12\tCode");
    EXPECT_EQ(DefaultGridLayout("zvdep").last(), "Unapplied Amount\t10\tUnapplied\tAmount");
    EXPECT_EQ(DefaultGridLayout("zvins").first(), "Code\t8\tCode\tNo");
    const QStringList txn = DefaultGridLayout("gridtxnd12");
    // Index 19 pins where the twelfth diagnosis column falls, and the list also holds lines of
    // another shape such as "Diagnosis_12\t2\t12\tF".
    EXPECT_EQ(txn.indexOf("Diagnosis_Code12\t11\tDiag 12"), 19);
    EXPECT_TRUE(txn.contains("Diagnosis_12\t2\t12\tF"));
    EXPECT_TRUE(txn.contains("Diagnosis_9\t1\t9\tF"));
}

// ConvertLayoutText swaps one separator for another, but once it meets a blank followed by the old
// separator it copies the rest unchanged, so "Total~7~Total ~T" keeps " ~T". ReplaceCharacter
// replaces every match, giving "Date From x".
TEST(TCPGridText, ConversionStopsAtABlankBeforeATilde) {
    EXPECT_EQ(TCPGrid::ConvertLayoutText("Name~20~Name", '~', '\t'), "Name\t20\tName");
    EXPECT_EQ(TCPGrid::ConvertLayoutText("Total~7~Total ~T", '~', '\t'), "Total\t7\tTotal ~T");
    EXPECT_EQ(TCPGrid::ConvertLayoutText("A\tB", '\t', '~'), "A~B");
    EXPECT_EQ(TCPGrid::ReplaceCharacter("_", " ", "Date_From_x"), "Date From x");
}

// The grid is created with new and parented to form, so Qt deletes it with the form. Members are
// destroyed in reverse order, so form and grid go before the patients table they show.
class GridTest : public PracticeTest {
protected:
    void SetUp() override {
        PracticeTest::SetUp();
        makePatients();
        patients.setTableName("zvpat");
        patients.open();
        form.setObjectName("FormPatients_2");
        grid = new TCPGrid(&form);
        grid->setObjectName("CPGridMain");
        grid->setDataset(&patients);
    }

    // Registry root expected for layouts: the application name from LayoutAppName with " 27" and
    // the Grid Defaults branch. The tests append a form name or a section to it.
    QString appKey() const {
        return "Software\\Clinova\\" + TCPGrid::LayoutAppName() + " 27\\Grid Defaults\\";
    }
    // Turns every value under key into "name=value", with "?" when a value cannot be read as a
    // string, so a whole saved layout compares in one expectation.
    QStringList storedValues(const QString& key) {
        sys::Registry reg;
        QStringList out;
        for (const QString& name : reg.valueNames(key))
            out << name + "=" + reg.readString(key, name).value_or("?");
        return out;
    }

    db::Table patients{&connection};
    QWidget form;
    TCPGrid* grid = nullptr;
};

// Without a layout context, the key ends in the form name with its "_2" cut off, and the section
// is the grid's object name. A context moves the key to the root, and the section becomes title
// plus table name.
TEST_F(GridTest, LayoutKeysAndSections) {
    EXPECT_EQ(grid->LayoutKey(), appKey() + "FormPatients");
    EXPECT_EQ(grid->LayoutSection(), "CPGridMain");
    grid->SetLayoutContext("Patient List", "ZVPAT");
    EXPECT_EQ(grid->LayoutKey(), appKey());
    EXPECT_EQ(grid->LayoutSection(), "Patient ListZVPAT");
    // Titles of future appointments map to one fixed section. Other titles are cut before " for ",
    // so "Scheduled appointments for Dr. Who" gives "Scheduled appointmentsKQAPP".
    grid->SetLayoutContext("Future Appointments for Smith", "KQAPP");
    EXPECT_EQ(grid->LayoutSection(), "Future Appointment List");
    grid->SetLayoutContext("Scheduled appointments for Dr. Who", "KQAPP");
    EXPECT_EQ(grid->LayoutSection(), "Scheduled appointmentsKQAPP");

    QWidget tableForm;
    tableForm.setObjectName("FormTableEdit");
    // A grid on FormTableEdit keys its layout by its dataset's table name under a fixed
    // application path, not under appKey().
    TCPGrid child(&tableForm);
    child.setObjectName("cpChildGrid");
    child.setDataset(&patients);
    EXPECT_EQ(child.LayoutKey(), "Software\\Clinova\\Clinova Gantrel\\Grid Defaults\\zvpat");
}

TEST_F(GridTest, LayoutRoundTripsThroughTheRegistry) {
    grid->SetAllowGridEdit(true);
    grid->SetLayoutContext("Patient Search Window", "zvpat");
    // The key for "Patient Search Window" plus "zvpat" holds nothing yet, so the defaults for
    // zvpat are loaded.
    grid->Loaded(); // nothing stored: the default layout
    EXPECT_EQ(grid->selected(), DefaultGridLayout("zvpat"));
    ASSERT_TRUE(grid->editButton());
    EXPECT_EQ(grid->editButton()->toolTip(), "Click here to edit the grid");
    EXPECT_EQ(grid->ColHelpContext(), 5002);

    // SaveLayout writes each line as value "0", "1", and so on, turning tabs into '~'. The second
    // line's blank before the tab survives into "Total ~T".
    grid->setSelected({"Last Name\t20\tLast_Name", "Total\t7\tTotal \tT"});
    grid->SaveLayout();
    const QString key = appKey() + "Patient Search Windowzvpat";
    EXPECT_EQ(storedValues(key), (QStringList{"0=Last Name~20~Last_Name", "1=Total~7~Total ~T"}));

    // Same form, object name and context as grid, so again reads the key grid just wrote.
    TCPGrid again(&form);
    again.setObjectName("CPGridMain");
    again.setDataset(&patients);
    again.SetAllowGridEdit(true);
    again.SetLayoutContext("Patient Search Window", "zvpat");
    again.Loaded();
    // A title ending in a blank keeps the blank, the '~' and the flag.
    EXPECT_EQ(again.selected(), (QStringList{"Last Name\t20\tLast_Name", "Total\t7\tTotal ~T"}));
    EXPECT_EQ(again.datasetModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole), "Last Name");

    // A shorter layout leaves no values of the longer one behind.
    again.setSelected({"Chart Number\t8\tChart"});
    again.SaveLayout();
    EXPECT_EQ(storedValues(key), (QStringList{"0=Chart Number~8~Chart"}));

    // A gap ends the layout.
    sys::Registry reg;
    // Values "1" and "3" are written beside the stored "0". Reading takes 0 and 1, then stops at
    // the missing 2, so "3" is never loaded.
    reg.writeString(key, "1", "Last Name~20~Last");
    reg.writeString(key, "3", "First Name~15~First");
    again.LoadLayout();
    EXPECT_EQ(again.selected().size(), 2);

    // No columns: the layout goes, and the next load takes the default.
    again.setSelected({});
    // Saving no columns removes the key itself, which is why keyExists fails and the next load
    // falls back to the default.
    again.SaveLayout();
    EXPECT_FALSE(reg.keyExists(key));
    again.LoadLayout();
    EXPECT_EQ(again.selected(), DefaultGridLayout("zvpat"));
    again.SetAllowGridEdit(false); // nothing saved by the destructor
}

// g has no dataset and a name with no default, so Loaded leaves it empty. Leaving the block runs
// its destructor, which saves the edited layout under FormPatients\CPGridOther because editing is
// allowed.
TEST_F(GridTest, DestructorSavesAndDefaultsFollowTheTable) {
    {
        TCPGrid g(&form);
        g.setObjectName("CPGridOther");
        g.SetAllowGridEdit(true);
        g.Loaded(); // no default for "CPGridOther": no columns
        g.setSelected({"Visits\t4\tVisits"});
    }
    EXPECT_EQ(storedValues(appKey() + "FormPatients\\CPGridOther"),
              QStringList{"0=Visits~4~Visits"});

    // KQTP tables without a stored layout keep their columns.
    grid->setSelected({"Name\t10\tName"});
    // Nothing was saved for this context, so the columns set just before are the ones that must
    // remain.
    grid->SetLayoutContext("Template Search Window", "KQTPL");
    grid->LoadLayout();
    EXPECT_EQ(grid->selected(), QStringList{"Name\t10\tName"});
    // Named layouts without a table change nothing.
    grid->SetLayoutContext("Template Search Window", "");
    grid->SetAllowGridEdit(true);
    grid->LoadLayout();
    EXPECT_EQ(grid->selected(), QStringList{"Name\t10\tName"});
    grid->SetAllowGridEdit(false);
}

// After EnableEditButton the tooltip is empty, unlike after Loaded, where it read "Click here to
// edit the grid".
TEST_F(GridTest, EditButtonStates) {
    grid->SetAllowGridEdit(true);
    grid->SetLayoutContext("Patient Search Window", "zvpat");
    grid->Loaded();
    grid->SetAllowGridEdit(false);
    grid->DisableEditButton();
    EXPECT_FALSE(grid->editButton()->isEnabled());
    grid->SetAllowGridEdit(true);
    grid->EnableEditButton();
    EXPECT_TRUE(grid->editButton()->isEnabled());
    EXPECT_TRUE(grid->editButton()->toolTip().isEmpty());
    grid->SetAllowGridEdit(false);
}

// Answers the column editor when it shows: moves the last row to the top and presses OK.
void answerColumnEditor(bool ok, bool* shown) {
    // A zero-delay single shot lets the check run once the modal editor is up while the call that
    // opened it waits. With no such dialog active it returns, and shown stays false.
    QTimer::singleShot(0, [ok, shown] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "FormColumnEdit")
            return;
        *shown = true;
        auto* table = dialog->findChild<QTableWidget*>("Grid");
        // Pressing btnUp once per row is enough moves to bring the last row to index 0. With two
        // rows, "Last Name" moves above "Chart Number".
        table->setCurrentCell(table->rowCount() - 1, 0);
        for (int i = 0; i < table->rowCount(); ++i)
            dialog->findChild<QPushButton*>("btnUp")->click();
        dialog->findChild<QPushButton*>(ok ? "btnOK" : "btnCancel")->click();
    });
}

TEST_F(GridTest, ColumnEditorFromShiftF8) {
    grid->SetAllowGridEdit(true);
    grid->SetLayoutContext("Patient Search Window", "zvpat");
    grid->Loaded();
    grid->setSelected({"Chart Number\t8\tChart", "Last Name\t20\tLast"});
    grid->applySelected();
    int after = 0;
    grid->OnAfterColumnEditCall = [&](TCPGrid&) { ++after; };

    bool shown = false;
    answerColumnEditor(true, &shown);
    // Ctrl+Shift+F8 and plain F8 open no editor. Only Shift+F8 does, and OK applies the new order
    // and calls OnAfterColumnEditCall once.
    QTest::keyClick(grid, Qt::Key_F8, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(shown);
    QTest::keyClick(grid, Qt::Key_F8);
    EXPECT_FALSE(shown);
    QTest::keyClick(grid, Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_TRUE(shown);
    EXPECT_EQ(grid->selected(), (QStringList{"Last Name\t20\tLast", "Chart Number\t8\tChart"}));
    EXPECT_EQ(after, 1);

    shown = false;
    answerColumnEditor(false, &shown);
    // The edit button opens the same editor. Cancel keeps the order and skips the callback, so
    // after stays 1.
    grid->editButton()->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(grid->selected(), (QStringList{"Last Name\t20\tLast", "Chart Number\t8\tChart"}));
    EXPECT_EQ(after, 1);
    grid->SetAllowGridEdit(false);
}

// A grid with no object name, or with an empty title and table, must save nothing. Neither an
// empty nor a one-column layout may touch the other stored section or write any value directly
// under appKey().
TEST_F(GridTest, AnEmptySectionNameDeletesNoOtherLayout) {
    sys::Registry reg;
    const QString other = appKey() + "Patient Listzvpat";
    reg.writeString(other, "0", "Last Name~20~Last");
    struct Case {
        const char* gridName;
        bool named;
    };
    for (const Case& c : {Case{"", false}, Case{"CPGridMain", true}}) {
        TCPGrid g(&form);
        g.setObjectName(c.gridName);
        g.setDataset(&patients);
        g.SetAllowGridEdit(true);
        if (c.named)
            g.SetLayoutContext("", "");
        for (const QStringList& lines : {QStringList{}, QStringList{"Chart Number\t8\tChart"}}) {
            g.setSelected(lines);
            g.SaveLayout();
            EXPECT_EQ(storedValues(other), QStringList{"0=Last Name~20~Last"})
                << c.gridName << " " << lines.size();
            EXPECT_TRUE(storedValues(appKey()).isEmpty());
        }
        g.SetAllowGridEdit(false);
    }
}

// A column whose field is bold widens to fit the bold title plus 8 pixels, whether bolding comes
// after the columns are applied or before. The layout line keeps its stored width, 3.
TEST_F(GridTest, ABoldTitleShowsWhole) {
    QFont bold = grid->horizontalHeader()->font();
    bold.setBold(true);
    const int needed = QFontMetrics(bold).horizontalAdvance("Chart Number");
    // Made bold after the columns are shown, and shown after it was made bold.
    grid->setSelected({"Chart Number\t4\tChart Number"});
    grid->applySelected();
    grid->datasetModel()->setBoldFields({"CHART NUMBER"});
    EXPECT_GE(grid->columnWidth(0), needed + 8);
    grid->setSelected({"Chart Number\t3\tChart Number"});
    grid->applySelected();
    EXPECT_GE(grid->columnWidth(0), needed + 8);
    EXPECT_EQ(grid->selected(), QStringList{"Chart Number\t3\tChart Number"})
        << "the stored width stays";
}

// Builds a notes table whose memo holds 12 copies of a 26-character phrase, 312 characters in all,
// so its hint has to wrap.
TEST_F(GridTest, CellHintsWrapTheirWordsAndMemosStayNarrow) {
    db::Table notes(&connection);
    notes.setTableName("notes");
    notes.createFieldDefs() = {{"Name", db::FieldType::Char, 40}, {"Note", db::FieldType::Memo}};
    notes.createTable();
    notes.open();
    const QString words = QString("many words in a long note ").repeated(12);
    notes.append();
    notes.fieldByName("Name").setAsString("Ann");
    notes.fieldByName("Note").setAsString(words);
    notes.post();
    form.resize(600, 300);
    grid->resize(600, 300);
    grid->setDataset(&notes);
    grid->setSelected({"Name\t10\tName", "Note\t20\tNote"});
    grid->applySelected();
    form.show();
    // Sends a ToolTip help event to the viewport at the cell's centre and returns the visible
    // tooltip label, found by the object name Qt gives it, or null if no hint shows.
    auto hintFor = [&](int column) -> QLabel* {
        const QRect cell = grid->visualRect(grid->model()->index(0, column));
        const QPoint at = cell.center();
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &help);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "qtooltip_label" && w->isVisible())
                return qobject_cast<QLabel*>(w);
        return nullptr;
    };
    QLabel* memo = hintFor(1);
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->wordWrap());
    // The memo hint stays within 100 pixels plus its margins and 16, and is taller than three
    // lines of text.
    EXPECT_LE(memo->width(), 100 + 2 * memo->margin() + 16);
    EXPECT_GT(memo->height(), 3 * memo->fontMetrics().height()) << "the words go on below";
    // The <qt> wrapper makes Qt treat the hint as rich text, so '<' must be escaped as &lt;.
    EXPECT_EQ(TCPGrid::CellHint("a < b", false), "<qt>a &lt; b</qt>");
}

} // namespace
