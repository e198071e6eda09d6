/*
 * Tests the lookup combo, which takes a value from a lookup table. The value can come from a
 * search window opened by the magnifier, F6 or Search, or from its drop-down list. It fills a
 * description label from another field of the found row, writes the value into a bound dataset,
 * and with HideInactive narrows the search and the list to active rows. The fixture uses zvpat on
 * IDXLASTNAME as the lookup table and zvcas as the data. whenListShows answers the search window
 * by polling for it while the opening call waits.
 */
#include "library/controls/cp_db_lookup_combo.h"
#include "library/controls/cp_focus.h"
#include "library/data/cp_query.h"
#include "library/data/cp_table.h"
#include "library/forms/cp_db_custom_list.h"
#include "platform/widgets/data_grid.h"
#include "platform/widgets/message_dlg.h"
#include "tests/support/message_capture.h"
#include "tests/support/practice_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

class LookupComboTest : public PracticeTest {
protected:
    void SetUp() override {
        PracticeTest::SetUp();
        makePatients();
        makeCases();
        patients.setTableName("zvpat");
        patients.setIndexName("IDXLASTNAME");
        patients.OpenPlain();
        cases.setTableName("zvcas");
        cases.OpenPlain();
        combo.setLookupTable(&patients);
        combo.setLookupField("Chart Number");
        combo.SetDesciptionTag(&label);
        combo.SetDescriptionField("Last Name");
        combo.show();
    }

    // Runs act in the search window when it shows; notes its caption and filter.
    void whenListShows(const std::function<void(TFormdbcustomList&)>& act) {
        // Stopping and disconnecting first means only the latest act runs, even when an earlier
        // poll never found a window.
        poll.stop();
        poll.disconnect();
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [this, act] {
            TFormdbcustomList* list = ActiveLookupList();
            if (!list || !list->isVisible())
                return;
            poll.stop();
            // Caption and filter are noted before act, so they describe the window as it opened.
            caption = list->windowTitle();
            filter = list->Query.filter();
            act(*list);
            // If act left the window open, Cancel closes it so the call that opened it can return.
            if (ActiveLookupList())
                ActiveLookupList()->BtnCancel->click();
        });
        poll.start();
    }

    // combo is declared after the tables and the label it refers to, so it is destroyed before
    // them.
    TcpTable patients{&connection};
    TcpTable cases{&connection};
    QLabel label;
    TcpDBLookupCombo combo;
    MessageCapture capture;
    // messages refers to capture.texts, the captured message texts checked in
    // MessagesAndOtherTables.
    QStringList& messages = capture.texts;
    QTimer poll;
    QString caption;
    QString filter;
};

// Choosing SMI02 fills the text and the label, puts cases in Edit with the chart number written,
// calls OnCloseDialog once, and leaves the patient index as it was.
TEST_F(LookupComboTest, MagnifierChoosesAPatient) {
    combo.setDataSource(&cases, "Chart Number");
    int closed = 0;
    combo.OnCloseDialog = [&](TcpDBLookupCombo&) { ++closed; };
    whenListShows([](TFormdbcustomList& list) {
        list.edSearch->setText("SMI02");
        list.RunSearch(QString());
        list.BtnOk->click();
    });
    combo.magnifier()->click();
    EXPECT_EQ(caption, "Patient Search Window");
    EXPECT_EQ(combo.text(), "SMI02");
    EXPECT_EQ(label.text(), "Smith");
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(cases.state(), db::Dataset::State::Edit);
    EXPECT_EQ(cases.fieldByName("Chart Number").asString(), "SMI02");
    EXPECT_EQ(patients.indexName(), "IDXLASTNAME"); // restored after the search
    // Cancelling drops the edit the choice started on cases.
    cases.cancel();

    // Emptying the text empties the description.
    combo.editor()->clear();
    QTest::keyClick(combo.editor(), Qt::Key_Backspace);
    EXPECT_EQ(label.text(), "");
}

// With HideInactive and cases standing on SMI01, the search filters to that chart and to open
// cases, so only case 4 is listed and returned.
TEST_F(LookupComboTest, CaseSearchLimitsToTheChartAndOpenCases) {
    TcpDBLookupCombo caseCombo;
    caseCombo.setLookupTable(&cases);
    caseCombo.setLookupField("Case Number");
    caseCombo.SetHideInactive(true);
    ASSERT_TRUE(cases.locate("Chart Number", {"SMI01"}));
    QStringList shown;
    whenListShows([&](TFormdbcustomList& list) {
        for (list.Query.first(); !list.Query.eof(); list.Query.next())
            shown << list.Query.fieldByName("Case Number").asString();
        list.Query.first();
        list.BtnOk->click();
    });
    QTest::keyClick(caseCombo.editor(), Qt::Key_F6);
    EXPECT_EQ(caption, "Case Search Window");
    EXPECT_EQ(filter, "(Chart Number = \"SMI01\") and (Case Closed = .f.)");
    EXPECT_EQ(shown, QStringList{"4"});
    EXPECT_EQ(caseCombo.text(), "4");
    EXPECT_EQ(cases.fieldByName("Chart Number").asString(), "SMI01");
    EXPECT_EQ(cases.fieldByName("Case Number").asString(), "4");
}

// A query as the lookup dataset: the returned key is found field by field, one value each.
TEST_F(LookupComboTest, QueryLookupFindsTheReturnedRow) {
    TcpQuery query(&connection);
    query.setSql({"select * from zvcas"});
    query.open();
    TcpDBLookupCombo caseCombo;
    caseCombo.setLookupTable(&query);
    caseCombo.setLookupField("Description");
    caseCombo.LookupTableName = "zvcas";
    caseCombo.LookupTableConnection = &connection;
    caseCombo.LookupField1 = caseCombo.LookupQueryField1 = "Chart Number";
    caseCombo.LookupField2 = caseCombo.LookupQueryField2 = "Case Number";
    // Standing on SMI01 sets the chart the filter uses. After case 1 is chosen, the query moves to
    // the row matching both key fields, and the text shows its Description.
    ASSERT_TRUE(query.locate("Chart Number", {"SMI01"}));
    whenListShows([](TFormdbcustomList& list) {
        for (list.Query.first(); !list.Query.eof(); list.Query.next())
            if (list.Query.fieldByName("Case Number").asString() == "1")
                break;
        list.BtnOk->click();
    });
    caseCombo.Search();
    EXPECT_EQ(filter, "(Chart Number = \"SMI01\")");
    EXPECT_EQ(caseCombo.text(), "Back pain");
    EXPECT_EQ(query.fieldByName("Case Number").asString(), "1");
}

TEST_F(LookupComboTest, LockedComboOpensNothing) {
    // ReadOnlyLock disables the magnifier, and F6, Search and dropDown all open nothing.
    combo.SetReadOnlyLock(true);
    EXPECT_FALSE(combo.magnifier()->isEnabled());
    bool opened = false;
    whenListShows([&](TFormdbcustomList&) { opened = true; });
    QTest::keyClick(combo.editor(), Qt::Key_F6);
    combo.Search();
    EXPECT_FALSE(opened);
    combo.dropDown();
    EXPECT_FALSE(combo.isDroppedDown());
}

TEST_F(LookupComboTest, MessagesAndOtherTables) {
    db::Table other(&connection);
    other.setTableName("zvxyz");
    other.createFieldDefs() = {{"Code", db::FieldType::Char, 5}};
    other.createTable();
    TcpTable empty(&connection);
    empty.setTableName("zvxyz");
    TcpDBLookupCombo box;
    box.setLookupField("Code");
    // No lookup table and a closed one each give "No lookup table specified!", while an open empty
    // one gives "There are no records to search".
    box.Search();
    box.setLookupTable(&empty);
    box.Search();
    empty.OpenPlain();
    box.Search();
    EXPECT_EQ(messages, (QStringList{"No lookup table specified!", "No lookup table specified!",
                                     "There are no records to search"}));
    {
        // writer goes out of scope before empty.refresh() rereads the table with its new row.
        TcpTable writer(&connection);
        writer.setTableName("zvxyz");
        writer.OpenPlain();
        addRow(writer, {"Code"}, {"A1"});
    }
    empty.refresh();
    whenListShows([](TFormdbcustomList&) {});
    box.Search();
    // zvxyz has no named search window, so the caption is the plain "Search Window".
    EXPECT_EQ(caption, "Search Window");
}

TEST_F(LookupComboTest, HideInactiveInTheDropDownList) {
    combo.SetHideInactive(true);
    patients.setFilter("Visits >= 0");
    patients.setFiltered(true);
    // dropDown appends "[Inactive] = False" to the bracketed filter. A second drop does not append
    // it twice, and closeUp restores the original filter, bringing back the fourth row.
    combo.dropDown();
    EXPECT_EQ(patients.filter(), "(Visits >= 0) AND [Inactive] = False");
    EXPECT_EQ(patients.recordCount(), 3);
    combo.closeUp(false);
    combo.dropDown();
    EXPECT_EQ(patients.filter(), "(Visits >= 0) AND [Inactive] = False");
    combo.closeUp(false);
    EXPECT_EQ(patients.filter(), "Visits >= 0");
    EXPECT_EQ(patients.recordCount(), 4);

    // A text the open rows lack has no description.
    combo.setText("SMI02");
    combo.UpdateDescription();
    EXPECT_EQ(label.text(), "Smith");
    patients.setFilter("Inactive = False");
    combo.UpdateDescription();
    EXPECT_EQ(label.text(), "");
}

// A click in another window closes the list, with the loop waiting up to 100 times 10 ms. Closing
// removes the inactive filter and restores the tooltip, which is empty while the list is down.
TEST_F(LookupComboTest, AClickOutsideTheListEndsItsFilterAndGivesTheHintBack) {
    combo.SetHideInactive(true);
    combo.setToolTip("Choose a patient");
    QWidget elsewhere;
    elsewhere.resize(100, 100);
    elsewhere.show();
    combo.dropDown();
    ASSERT_TRUE(combo.isDroppedDown());
    EXPECT_EQ(patients.recordCount(), 3);
    EXPECT_TRUE(combo.toolTip().isEmpty());
    QTest::mouseClick(elsewhere.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    for (int i = 0; i < 100 && combo.isDroppedDown(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(combo.isDroppedDown());
    EXPECT_FALSE(patients.filtered());
    EXPECT_EQ(patients.recordCount(), 4);
    EXPECT_EQ(combo.toolTip(), "Choose a patient");
}

// RefreshAndSetText leaves the table on JON01. Without HideInactive, "NOBODY" keeps that row's
// "Jones"; with it the label clears. An empty text clears it in both cases.
TEST_F(LookupComboTest, TheDescriptionMustBeFoundOnlyWithHideInactive) {
    struct Case {
        bool hideInactive;
        const char* text;
        const char* label;
    };
    // Without HideInactive a text that is not found leaves the row the list stood on.
    for (const Case& c :
         {Case{false, "JON01", "Jones"}, Case{true, "JON01", "Jones"}, Case{true, "NOBODY", ""},
          Case{false, "NOBODY", "Jones"}, Case{false, "", ""}}) {
        combo.SetHideInactive(c.hideInactive);
        combo.RefreshAndSetText("JON01");
        combo.setText(c.text);
        combo.UpdateDescription();
        EXPECT_EQ(label.text(), c.label) << c.hideInactive << " " << c.text;
    }
}

TEST_F(LookupComboTest, TypingDropsTheListWhichFollowsTheText) {
    QApplication::setActiveWindow(&combo);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&combo));
    combo.editor()->setFocus();
    // Typing drops the list, and after a delay the table moves to the first chart starting with
    // "JON". The loop waits up to 100 times 10 ms for that.
    QTest::keyClicks(combo.editor(), "JON");
    EXPECT_TRUE(combo.isDroppedDown());
    auto* list = combo.findChild<wid::DataGrid*>("lookupList");
    ASSERT_NE(list, nullptr);
    // After the pause the list stands on the first row the text begins.
    for (int i = 0; i < 100 && patients.fieldByName("Chart Number").asString() != "JON01"; ++i)
        QTest::qWait(10);
    EXPECT_EQ(patients.fieldByName("Chart Number").asString(), "JON01");
    EXPECT_EQ(label.text(), "Jones");
    EXPECT_EQ(list->currentDatasetRow(), list->currentIndex().row());
    // Keys typed while the list is down go on in the text.
    QTest::keyClick(list, Qt::Key_0);
    EXPECT_EQ(combo.text(), "JON0");
    // Return closes the list and takes the current row's chart number, JON01, over the typed
    // "JON0".
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(combo.isDroppedDown());
    EXPECT_EQ(combo.text(), "JON01");
}

TEST_F(LookupComboTest, ABoundReadOnlyTableLocksTheComboAndDeleteClearsAFreeOne) {
    // A bound read-only dataset locks the combo and disables both buttons, yet the text still
    // shows the record's chart number.
    cases.SetReadOnly(true);
    combo.setDataSource(&cases, "Chart Number");
    EXPECT_TRUE(combo.Locked());
    EXPECT_FALSE(combo.magnifier()->isEnabled());
    EXPECT_FALSE(combo.dropDownButton()->isEnabled());
    const QString first = cases.fieldByName("Chart Number").asString();
    EXPECT_EQ(combo.text(), first) << "the record's value shows all the same";
    bool opened = false;
    whenListShows([&](TFormdbcustomList&) { opened = true; });
    QTest::keyClick(combo.editor(), Qt::Key_F6);
    EXPECT_FALSE(opened);

    // The table becomes changeable: the next record unlocks the combo.
    cases.SetReadOnly(false);
    // After SetReadOnly(false), moving to the last record is what the test expects to find
    // unlocked.
    cases.last();
    EXPECT_FALSE(combo.Locked());
    EXPECT_TRUE(combo.magnifier()->isEnabled());
    EXPECT_EQ(combo.text(), cases.fieldByName("Chart Number").asString());
    EXPECT_EQ(label.text(), "Smith");

    // Delete on the whole text clears the value, the bound field's too.
    combo.editor()->setFocus();
    combo.editor()->selectAll();
    QTest::keyClick(combo.editor(), Qt::Key_Delete);
    EXPECT_EQ(combo.text(), "");
    EXPECT_EQ(cases.fieldByName("Chart Number").asString(), "");
    EXPECT_EQ(label.text(), "");
    cases.cancel();
    // F6 opened no window, so the poll started by whenListShows is stopped by hand.
    poll.stop();
}

TEST_F(LookupComboTest, ItsOwnListAndOtherWindowsAreNoExit) {
    struct FocusLog : QObject {
        int posted = 0;
        // Counts CpFocusEvent events across the application. Returning false lets each event still
        // reach its target.
        bool eventFilter(QObject*, QEvent* e) override {
            posted += e->type() == CpFocusEvent::eventType();
            return false;
        }
    } log;
    QApplication::setActiveWindow(&combo);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&combo));
    combo.editor()->setFocus();
    QApplication::processEvents();
    qApp->installEventFilter(&log);
    combo.dropDown();
    QApplication::processEvents();
    combo.closeUp(false);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QApplication::processEvents();
    QApplication::setActiveWindow(&combo);
    QApplication::processEvents();
    qApp->removeEventFilter(&log);
    // Opening and closing the combo's own list and switching to another window and back must post
    // no focus event.
    EXPECT_EQ(log.posted, 0);
}

} // namespace
