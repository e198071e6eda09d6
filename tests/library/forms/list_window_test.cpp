/*
 * Drives the lookup list window through its widgets, keys and notices, against a small practice of
 * patients and cases. Each test calls open, which queues a zero-delay timer and then blocks in
 * ShowLookupList. The timer finds the shown window, runs the test's act on it, and presses Cancel
 * if act left it open. Whatever the window returns on OK lands in the fixture's returned record,
 * and message texts are collected in messages. The tests cover search as typed, remembered
 * settings, locate, refresh notices from other programs, a table held by another process, security
 * tables that must not open, and the diagnosis display flags.
 */
#include "library/controls/cp_button.h"
#include "library/controls/cp_focus.h"
#include "library/controls/cp_grid.h"
#include "library/forms/cp_db_custom_list.h"
#include "library/util/window_placement.h"
#include "platform/db/sqlite_db.h"
#include "platform/system/registry.h"
#include "platform/system/window_directory.h"
#include "platform/system/window_messages.h"
#include "platform/widgets/locate_dialog.h"
#include "platform/widgets/message_dlg.h"
#include "tests/support/message_capture.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/table_holder.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Holds what the return callback last received: the three values, the connection and the extra
// text. calls counts the callbacks, so a Cancel leaves it unchanged.
struct Returned {
    QStringList values;
    db::Connection* connection = nullptr;
    QString extra;
    int calls = 0;
};

class ListWindowTest : public PracticeTest {
protected:
    // Each test starts from the patient and case rows the expectations count on, such as the
    // charts ALB01, JON01, SMI01 and SMI02.
    void SetUp() override {
        PracticeTest::SetUp();
        makePatients();
        makeCases();
    }

    // Opens the list and runs act inside it once it shows; act closes it.
    bool open(const QString& table, const QString& caption,
              const std::function<void(TFormdbcustomList&)>& act, const QString& filter = {},
              bool hideInactive = false) {
        // The timer fires inside ShowLookupList's event loop once the window is up; act is copied
        // into the lambda.
        QTimer::singleShot(0, [act] {
            TFormdbcustomList* list = ActiveLookupList();
            ASSERT_TRUE(list);
            act(*list);
            // Cancel is pressed only if act left the window visible, so a test that clicked OK or
            // Cancel is not closed twice.
            if (ActiveLookupList() && ActiveLookupList()->isVisible())
                ActiveLookupList()->BtnCancel->click();
        });
        // The callback stores every argument and counts the calls; filter is passed through, and
        // hideInactive decides whether inactive rows stay out.
        return ShowLookupList(
            table, &connection, caption, 5000,
            [this](const QString& a, const QString& b, const QString& c, db::Connection* conn,
                   const QString& extra) {
                returned.values = {a, b, c};
                returned.connection = conn;
                returned.extra = extra;
                ++returned.calls;
            },
            {}, filter, true, hideInactive, false);
    }

    static QStringList rows(TFormdbcustomList& list, const QString& field = "Chart Number") {
        QStringList out;
        // Reads every row's field and then returns to the current record, so callers still see the
        // row the window was on. An empty dataset has no bookmark, which is marked by -1.
        const db::Dataset::Bookmark b = list.Query.isEmpty() ? -1 : list.Query.bookmark();
        for (list.Query.first(); !list.Query.eof(); list.Query.next())
            out << list.Query.fieldByName(field).asString();
        if (b >= 0)
            list.Query.gotoBookmark(b);
        return out;
    }
    // The charts the grid shows, as it painted them (nothing is read from the table).
    static QStringList shown(TFormdbcustomList& list) {
        // Finds the Chart Number column by its field name; if no column matches, column ends at
        // the column count.
        const wid::DatasetModel* model = list.CPGridMain->datasetModel();
        int column = 0;
        while (column < model->columns().size() && model->columns()[column].field != "Chart Number")
            ++column;
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->text(r, column);
        return out;
    }
    static QStringList items(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

    Returned returned;
    MessageCapture capture;
    // messages is an alias for the captured texts, so clearing one clears the other.
    QStringList& messages = capture.texts;
};

TEST_F(ListWindowTest, PatientsSearchAndReturnTheChart) {
    ASSERT_TRUE(open("zvpat.adt", "Patient Search Window", [](TFormdbcustomList& list) {
        EXPECT_EQ(list.windowTitle(), "Patient Search Window");
        EXPECT_EQ(list.TableName(), "zvpat");
        EXPECT_EQ(items(list.cbField),
                  (QStringList{"Chart Number", "Last Name, First Name", "Date Of Birth"}));
        EXPECT_EQ(list.cbField->currentIndex(), 0);
        EXPECT_TRUE(list.panelGridCover->isHidden());
        // Eleven grid columns are selected for the patient table.
        EXPECT_EQ(list.CPGridMain->selected().size(), 11); // the default layout
        EXPECT_EQ(rows(list), (QStringList{"ALB01", "JON01", "SMI01", "SMI02"}));
        EXPECT_EQ(rows(list, "Name"),
                  (QStringList{"Albert, Zoe", "Jones, Mary", "Smith, John A", "Smith Jr, Anna"}));

        list.cbField->setCurrentIndex(1);
        // The search runs on the text after each key: "s", then "sm".
        QTest::keyClicks(list.edSearch, "sm");
        EXPECT_EQ(rows(list), (QStringList{"SMI02", "SMI01"}));
        // Backspace takes "sm" back to "s", which still matches only the two Smith rows.
        QTest::keyClick(list.edSearch, Qt::Key_Backspace);
        EXPECT_EQ(rows(list), (QStringList{"SMI02", "SMI01"}));
        // Left puts the caret before the single "s", so Delete removes it, leaving an empty box
        // that lists all four patients.
        QTest::keyClick(list.edSearch, Qt::Key_Left); // editing keys move the caret only
        QTest::keyClick(list.edSearch, Qt::Key_Delete);
        EXPECT_EQ(list.edSearch->text(), "");
        EXPECT_EQ(rows(list).size(), 4);
        // With two fields, the comma splits the words: "smith" goes to the last name and "j" to
        // the first name, leaving only SMI01.
        QTest::keyClicks(list.edSearch, "smith, j");
        EXPECT_EQ(rows(list), QStringList{"SMI01"});
        list.BtnOk->click();
    }));
    // OK returns the current chart in the first value; the other two stay empty for the patient
    // table.
    EXPECT_EQ(returned.calls, 1);
    EXPECT_EQ(returned.values, (QStringList{"SMI01", "", ""}));
    EXPECT_EQ(returned.connection, &connection);
    EXPECT_EQ(returned.extra, "");

    // The sort field and the placement are remembered.
    sys::Registry reg;
    // The sort caption is saved under the table's name, and the window state under the form class
    // name followed by the table name.
    const QString defaults = "Software\\Clinova\\Ledgerly 27\\Window Defaults\\";
    EXPECT_EQ(reg.readString(defaults + "zvpat", "SortField"), "Last Name, First Name");
    EXPECT_EQ(reg.readInteger(defaults + "TFormdbcustomListzvpat", "State"), 3);
    // Opening by the upper-case name still finds the sort saved under "zvpat".
    ASSERT_TRUE(open("ZVPAT", "Patient Search Window", [](TFormdbcustomList& list) {
        EXPECT_EQ(list.cbField->currentIndex(), 1);
        EXPECT_EQ(rows(list), (QStringList{"ALB01", "JON01", "SMI02", "SMI01"}));
        // F2 anywhere in the window steps through the sort fields and round again.
        list.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
        // F2 from the search box, the partial-match box and the grid each advances the combo,
        // wrapping with three items: 1 to 2, then 2 to 0, then 0 to 1.
        QTest::keyClick(list.edSearch, Qt::Key_F2);
        EXPECT_EQ(list.cbField->currentIndex(), 2);
        QTest::keyClick(list.chkPartialMatch, Qt::Key_F2);
        EXPECT_EQ(list.cbField->currentIndex(), 0);
        QTest::keyClick(list.CPGridMain, Qt::Key_F2);
        EXPECT_EQ(list.cbField->currentIndex(), 1);
    }));
    EXPECT_EQ(returned.calls, 1); // Cancel returns nothing
}

TEST_F(ListWindowTest, TheHintNamesTheRecordHoweverTheTableIsWritten) {
    // The hint must match whether the name is lower, upper or mixed case, with or without the .adt
    // suffix.
    for (const char* table : {"zvpat", "ZVPAT", "ZvPat.adt"}) {
        SCOPED_TRACE(table);
        ASSERT_TRUE(open(table, "Patient List", [](TFormdbcustomList& list) {
            list.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
            // Focusing the grid is what sets the hint that is compared.
            list.CPGridMain->setFocus();
            EXPECT_EQ(list.hint, "|~DEL  Delete Patient!F8 New Patient!F9 Edit Patient!");
        }));
    }
}

TEST_F(ListWindowTest, CasesStartDescendingAndHideClosedOnes) {
    ASSERT_TRUE(open(
        "zvcas", "Case Search Window",
        [](TFormdbcustomList& list) {
            // The case table offers twelve sort items, and the default is the descending
            // chart-and-case item.
            ASSERT_EQ(list.cbField->count(), 12);
            EXPECT_EQ(list.cbField->currentText(), "Chart Number, Case Number DESC");
            EXPECT_EQ(rows(list, "Case Number"), (QStringList{"4"})); // case 1 is closed
            list.BtnOk->click();
        },
        "Chart Number = 'SMI01'", true));
    // For cases, OK returns the chart number and the case number.
    EXPECT_EQ(returned.values, (QStringList{"SMI01", "4", ""}));

    ASSERT_TRUE(open("zvcas", "Case Search Window", [](TFormdbcustomList& list) {
        EXPECT_EQ(rows(list, "Case Number"), (QStringList{"3", "4", "1", "2"}));
        // Under the two-field sort, "smi01" fills the chart and "1" the case number, which matches
        // 1 or 10 to 19, leaving only case 1.
        QTest::keyClicks(list.edSearch, "smi01 1");
        EXPECT_EQ(rows(list, "Case Number"), QStringList{"1"});
    }));
}

TEST_F(ListWindowTest, InvalidSearchKeepsTheFixedConditions) {
    ASSERT_TRUE(open(
        "zvpat", "Patient Search Window",
        [this](TFormdbcustomList& list) {
            list.cbField->setCurrentIndex(2); // Date Of Birth
            // hideInactive is passed as true below, so three of the four patients show.
            EXPECT_EQ(rows(list).size(), 3);  // the inactive patient is hidden
            list.edSearch->setText("1)OR(1=1");
            // Alt+Return runs the search. The date field refuses the word, so the box empties, no
            // message appears and the inactive patient stays hidden.
            QTest::keyClick(list.edSearch, Qt::Key_Return, Qt::AltModifier);
            EXPECT_TRUE(messages.isEmpty()); // one word, one field: nothing left over
            EXPECT_EQ(list.edSearch->text(), "");
            EXPECT_FALSE(rows(list).contains("SMI02"));
            EXPECT_EQ(rows(list).size(), 3);

            // A bare "5" on Date Of Birth asks for month 5 or later.
            list.edSearch->setText("5");
            list.RunSearch(QString());
            EXPECT_EQ(rows(list), (QStringList{"SMI01", "JON01"}));
            list.BtnCancel->click();
        },
        {}, true));
    // The window was closed with Cancel, so nothing was returned.
    EXPECT_EQ(returned.calls, 0);
}

// A word that a number field cannot take lists every row again, clearing the box; only a
// word left over after the fields are filled is called invalid.
TEST_F(ListWindowTest, AWordANumberFieldCannotTakeIsDroppedQuietly) {
    ASSERT_TRUE(open("zvcas", "Case Search Window", [this](TFormdbcustomList& list) {
        list.cbField->setCurrentIndex(1); // Case Number
        ASSERT_EQ(list.cbField->currentText(), "Case Number");
        QTest::keyClicks(list.edSearch, "abc");
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        EXPECT_EQ(list.edSearch->text(), "");
        EXPECT_EQ(rows(list, "Case Number").size(), 4);
        QTest::keyClicks(list.edSearch, "4");
        EXPECT_EQ(rows(list, "Case Number"), QStringList{"4"});

        // Under the two-field sort, "smi01 abc" fills both fields and the bad number word is
        // dropped. "smi01 abc more" leaves "more" with no field, and that alone brings the
        // message. In both cases the box empties and all four cases list again.
        list.cbField->setCurrentIndex(11); // Chart Number, Case Number DESC
        const std::pair<const char*, bool> texts[] = {{"smi01 abc", false},
                                                      {"smi01 abc more", true}};
        for (const auto& [text, invalid] : texts) {
            messages.clear();
            list.edSearch->setText(text);
            QTest::keyClick(list.edSearch, Qt::Key_Return, Qt::AltModifier);
            EXPECT_EQ(messages.size(), invalid ? 1 : 0) << text;
            if (invalid) {
                EXPECT_TRUE(messages.value(0).startsWith("The search text is invalid.")) << text;
            }
            EXPECT_EQ(list.edSearch->text(), "") << text;
            EXPECT_EQ(rows(list, "Case Number").size(), 4) << text;
        }
    }));
}

TEST_F(ListWindowTest, LocateAndLocateNext) {
    ASSERT_TRUE(open("zvpat", "Patient Search Window", [this](TFormdbcustomList& list) {
        // The locate dialog is set up for patients, and Find Next stays disabled until a first
        // locate.
        EXPECT_EQ(list.wwLocateDialog1->windowTitle(), "Locate Patient");
        EXPECT_EQ(list.wwLocateDialog1->searchField(), "Last Name");
        EXPECT_FALSE(list.SBFindNext->isEnabled());
        // SBFindClick shows the dialog modally, so the answer must be queued before the call; the
        // timer fires inside the modal loop.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<wid::LocateDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            dialog->setSearchValue("smith");
            dialog->findChild<QPushButton*>("btnFindFirst")->click();
        });
        list.SBFindClick();
        EXPECT_TRUE(list.SBFindNext->isEnabled());
        EXPECT_EQ(list.Query.fieldByName("Chart Number").asString(), "SMI01");
        // Find Next goes from SMI01 to the next Smith, SMI02. A third try finds none, shows the
        // message and keeps the position.
        list.SBFindNextClick();
        EXPECT_EQ(list.Query.fieldByName("Chart Number").asString(), "SMI02");
        EXPECT_TRUE(messages.isEmpty());
        list.SBFindNextClick();
        EXPECT_EQ(messages, QStringList{"No more matches found"});
        EXPECT_EQ(list.Query.fieldByName("Chart Number").asString(), "SMI02");
        // The grid's double click acts as OK.
        const QModelIndex index = list.CPGridMain->currentIndex();
        emit list.CPGridMain->doubleClicked(index);
    }));
    EXPECT_EQ(returned.values, (QStringList{"SMI02", "", ""}));
}

TEST_F(ListWindowTest, RefreshNoticeForItsOwnTable) {
    ASSERT_TRUE(open("zvpat", "Patient Search Window", [this](TFormdbcustomList& list) {
        {
            // The writer adds NEW01 in its own scope, so it is gone before the notice is sent.
            db::Table writer(&connection);
            writer.setTableName("zvpat");
            writer.open();
            addRow(writer, {"Chart Number", "Last Name"}, {"NEW01", "Newman"});
        }
        EXPECT_TRUE(list.AllowUpdates());
        // The test waits for AllowUpdates to turn false as the sign that the window handled the
        // notice for its own table.
        sys::sendToAll(QString(), sys::WM_COPYDATA, 0, 0, sys::copyDataFromText("1ZVPAT"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list.AllowUpdates(); }, 5000));
        EXPECT_TRUE(rows(list).contains("NEW01"));
        // Five rows: the four fixture patients plus NEW01.
        EXPECT_EQ(list.CPGridMain->datasetModel()->rowCount(), 5);
    }));
}

TEST_F(ListWindowTest, ATableHeldElsewhereSaysSoAndKeepsTheText) {
    // The busy timeout is shortened so that searches on a held table give up quickly; the saved
    // value is put back after the window closes.
    const int saved = db::busyTimeout();
    db::setBusyTimeout(300);
    ASSERT_TRUE(open("zvpat", "Patient Search Window", [this](TFormdbcustomList& list) {
        list.cbField->setCurrentIndex(1); // Last Name, First Name
        const QString inUse = "Error 5036: The table ZVPAT is in use by another workstation. "
                              "Please try again in a moment.";
        {
            // TableHolder holds zvpat.adt until this scope ends.
            TableHolder holder(data.filePath("zvpat.adt"));
            ASSERT_TRUE(holder.held());
            QTest::keyClicks(list.edSearch, "j");
            // Said once the wait is over, not at each try.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 20000));
            EXPECT_EQ(messages, QStringList{inUse});
            // The failed search keeps the typed text, the grid still paints its four rows, and the
            // cover panel stays hidden.
            EXPECT_EQ(list.edSearch->text(), "j");
            EXPECT_EQ(shown(list).size(), 4);
            EXPECT_FALSE(list.panelGridCover->isVisible());
            // A second explicit search while the table is still held brings a second message.
            QTest::keyClick(list.edSearch, Qt::Key_Return, Qt::AltModifier);
            ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() == 2; }, 20000));
            EXPECT_EQ(list.edSearch->text(), "j");
        }
        // Once the holder is gone, the same text runs with no new message, and only JON01 answers
        // "j" as a last name.
        QTest::keyClick(list.edSearch, Qt::Key_Return, Qt::AltModifier);
        EXPECT_EQ(messages.size(), 2);
        EXPECT_EQ(rows(list), QStringList{"JON01"});
        EXPECT_FALSE(list.panelGridCover->isVisible());
        list.BtnOk->click();
    }));
    db::setBusyTimeout(saved);
    EXPECT_EQ(returned.values, (QStringList{"JON01", "", ""}));
}

// While another workstation holds the table the window keeps taking keys and showing its
// rows; once the table is free the list answers the last text typed.
TEST_F(ListWindowTest, KeysTypedWhileTheTableIsHeldSearchAfterwards) {
    const int saved = db::busyTimeout();
    db::setBusyTimeout(10000); // far beyond the test: the holder ends the wait
    ASSERT_TRUE(open("zvpat", "Patient Search Window", [this](TFormdbcustomList& list) {
        list.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
        list.cbField->setCurrentIndex(1); // Last Name, First Name
        const QStringList before = shown(list);
        ASSERT_EQ(before.size(), 4);
        // Unlike the shorter wait in the previous test, this hold ends before the timeout, so no
        // message is expected.
        TableHolder holder(data.filePath("zvpat.adt"));
        ASSERT_TRUE(holder.held());
        QTest::keyClicks(list.edSearch, "s");
        QTest::qWait(300); // the window tries again meanwhile
        QTest::keyClicks(list.edSearch, "mith, a");
        EXPECT_EQ(list.edSearch->text(), "smith, a");
        // While the table is held, the grid keeps painting the original four rows.
        EXPECT_EQ(shown(list), before);
        EXPECT_FALSE(list.panelGridCover->isVisible());
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        // Releasing ends the wait; the window then searches with the final text "smith, a", which
        // only SMI02 answers.
        holder.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows(list) == QStringList{"SMI02"}; }, 20000))
            << rows(list).join(',').toStdString();
        EXPECT_EQ(list.CPGridMain->datasetModel()->rowCount(), 1);
        EXPECT_EQ(list.edSearch->text(), "smith, a");
        EXPECT_TRUE(messages.isEmpty());
        list.BtnOk->click();
    }));
    db::setBusyTimeout(saved);
    EXPECT_EQ(returned.values, (QStringList{"SMI02", "", ""}));
}

// Another program adds and removes patients: the notice keeps the highlight on the record.
TEST_F(ListWindowTest, ARefreshKeepsTheSameRecordOrItsNearestNeighbour) {
    auto otherProgram = [this](const QString& sql, const char* notice) {
        QProcess shell;
        shell.start("sqlite3", {data.filePath("zvpat.adt"), sql});
        ASSERT_TRUE(shell.waitForFinished(30000));
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        QProcess standIn;
        standIn.start(PRACTICE_STAND_IN, {"--refresh", notice});
        ASSERT_TRUE(standIn.waitForFinished(30000));
    };
    ASSERT_TRUE(open("zvpat", "Patient Search Window", [&](TFormdbcustomList& list) {
        ASSERT_EQ(rows(list), (QStringList{"ALB01", "JON01", "SMI01", "SMI02"}));
        // Down moves from ALB01 to JON01.
        QTest::keyClick(list.CPGridMain, Qt::Key_Down);
        ASSERT_EQ(list.Query.fieldByName("Chart Number").asString(), "JON01");
        // AGU01 sorts before ALB01, so JON01 moves down to row 2 (counting from 0) and stays
        // current.
        otherProgram("INSERT INTO data(\"Chart Number\", \"Last Name\") VALUES('AGU01', 'Agu')",
                     "1ZVPAT");
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows(list).size() == 5; }, 10000));
        EXPECT_EQ(list.Query.fieldByName("Chart Number").asString(), "JON01");
        EXPECT_EQ(list.CPGridMain->currentIndex().row(), 2);

        // Deleting the current JON01 leaves its next neighbour SMI01 current at the same row 2, in
        // the order AGU01, ALB01, SMI01, SMI02.
        otherProgram("DELETE FROM data WHERE \"Chart Number\" = 'JON01'", "ZVPAT");
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows(list).size() == 4; }, 10000));
        EXPECT_EQ(list.Query.fieldByName("Chart Number").asString(), "SMI01");
        EXPECT_EQ(list.CPGridMain->currentIndex().row(), 2);
        list.BtnOk->click();
    }));
    EXPECT_EQ(returned.values, (QStringList{"SMI01", "", ""}));
}

TEST_F(ListWindowTest, EmptyListOkActsAsCancelAndSecurityTablesStayShut) {
    ASSERT_TRUE(open("zvpat", "Patient Search Window", [](TFormdbcustomList& list) {
        // No patient matches "nobody", so OK has no record and behaves as Cancel.
        list.edSearch->setText("nobody");
        list.RunSearch(QString());
        EXPECT_TRUE(rows(list).isEmpty());
        list.BtnOk->click();
    }));
    EXPECT_EQ(returned.calls, 0);
    // The security table is refused, so ShowLookupList returns false; no timer is queued to close
    // a window.
    EXPECT_FALSE(ShowLookupList("zvsec", &connection, "Search Window", 5000, {}, {}, {}, true,
                                false, false));
}

TEST_F(ListWindowTest, SecurityTablesStayShutHoweverTheyAreNamed) {
    const QString folder = connection.path();
    // Case, surrounding whitespace, the .adt suffix, relative and absolute folders, and backslash
    // paths must all still be recognised as naming a security table.
    for (const QString& name :
         {QStringLiteral(" zvsec"), QStringLiteral("zvsec "), QStringLiteral("ZvSec.ADT"),
          QStringLiteral("zvsec.adt "), QStringLiteral("./zvsec"), folder + "/zvsec.adt",
          QStringLiteral("..\\practice\\ZVSEC"), QStringLiteral("zvpwd"),
          QStringLiteral(" ZVPWD.adt"), QStringLiteral("zvPer"), QStringLiteral("zvpsw"),
          QStringLiteral("\tzvlpm\n")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(IsSecurityTable(name));
        // A list that opens all the same is closed, so the test goes on to say so.
        QTimer::singleShot(200, [] {
            if (TFormdbcustomList* list = ActiveLookupList())
                list->close();
        });
        EXPECT_FALSE(ShowLookupList(name, &connection, "Search Window", 5000, {}, {}, {}, true,
                                    false, false));
    }
    // Names that only share a prefix with a security table, and the patient table itself, are not
    // security tables.
    for (const char* name : {"zvpat", "zvsecx", "zvpat.adt", "ZVPWDS"})
        EXPECT_FALSE(IsSecurityTable(QString::fromLatin1(name))) << name;
}

TEST(IndexCaption, Words) {
    // Semicolons become ", " and words are title-cased, yet "ICD-10" keeps its capitals while "ID"
    // becomes "Id".
    EXPECT_EQ(TFormdbcustomList::IndexCaption("LAST NAME;FIRST NAME"), "Last Name, First Name");
    EXPECT_EQ(TFormdbcustomList::IndexCaption("ICD-10 CODE"), "ICD-10 Code");
    EXPECT_EQ(TFormdbcustomList::IndexCaption("PATIENT ID #2"), "Patient Id #2");
}

} // namespace

namespace {

// Adds a diagnosis table where A has only Code 2, B has only Code 3 and C has neither, so the
// display flags can be told apart.
class DiagnosisListTest : public ListWindowTest {
protected:
    void SetUp() override {
        ListWindowTest::SetUp();
        db::Table t(&connection);
        t.setTableName("zvdia");
        t.createFieldDefs() = {
            {"Code 1", db::FieldType::Char, 10}, {"Description", db::FieldType::Char, 40},
            {"Code 2", db::FieldType::Char, 10}, {"Code 2 Description", db::FieldType::Char, 40},
            {"Code 3", db::FieldType::Char, 10}, {"Code 3 Description", db::FieldType::Char, 40}};
        t.createIndexDefs() = {{"PRIMARY", "CODE 1", false, true}};
        t.createTable();
        t.open();
        const QStringList names = {"Code 1", "Description",       "Code 2", "Code 2 Description",
                                   "Code 3", "Code 3 Description"};
        addRow(t, names, {"A", "Old only", "401.9", "Hypertension", "", ""});
        addRow(t, names, {"B", "New only", "", "", "I10", "Hypertension"});
        addRow(t, names, {"C", "Plain", "", "", "", ""});
    }
};

TEST_F(DiagnosisListTest, DisplayFlagsChooseTheCodes) {
    // Both flags stored as false open with both shown.
    sys::Registry reg;
    const QString key = "Software\\Clinova\\Ledgerly 27\\Window Defaults\\TFormdbcustomListzvdia";
    reg.writeString(key, "ShowI9", "0");
    reg.writeString(key, "ShowI10", "0");
    reg.writeInteger(key, "State", 3);
    ASSERT_TRUE(open("zvdia", "Diagnosis Search Window", [](TFormdbcustomList& list) {
        EXPECT_TRUE(list.showIcd9 && list.showIcd10);
        EXPECT_TRUE(list.chkShowICD9->isChecked() && list.chkShowICD10->isChecked());
        EXPECT_TRUE(list.chkShowICD9->isHidden());
        EXPECT_EQ(items(list.cbField),
                  (QStringList{"Code", "Description", "ICD-9", "ICD-9 Description", "ICD-10",
                               "ICD-10 Description"}));
        // With both flags set, rows with either code show, so C is left out.
        EXPECT_EQ(rows(list, "Code 1"), (QStringList{"A", "B"}));
        // Clearing showIcd9 and running again keeps only rows with Code 3, leaving B.
        list.showIcd9 = false;
        list.RunSearch(QString());
        EXPECT_EQ(rows(list, "Code 1"), QStringList{"B"});
        // Item 5 searches Code 3 Description; "hyp" matches B, while A's description sits under
        // Code 2 and is already excluded.
        list.cbField->setCurrentIndex(5); // ICD-10 Description
        list.edSearch->setText("hyp");
        list.RunSearch(QString());
        EXPECT_EQ(rows(list, "Code 1"), QStringList{"B"});
        list.BtnOk->click();
    }));
    EXPECT_EQ(returned.values, (QStringList{"B", "", ""}));
    EXPECT_EQ(reg.readString(key, "ShowI9"), "-1");
}

// The scheduled caption turns the filter into extraCondition in the statement rather than a
// dataset filter; only SMI01 and SMI02 pass it.
TEST_F(ListWindowTest, ScheduledCaptionMakesTheFilterACondition) {
    ASSERT_TRUE(open(
        "zvpat", "Scheduled appointments for today",
        [](TFormdbcustomList& list) {
            EXPECT_EQ(list.extraCondition, "\"Visits\" > 1");
            EXPECT_TRUE(list.Query.filter().isEmpty());
            EXPECT_EQ(rows(list), (QStringList{"SMI01", "SMI02"}));
        },
        "\"Visits\" > 1"));
}

// Records the focus notices the application receives.
class FocusWatch : public QObject {
public:
    // The lParam of every focus event, in the order they arrive.
    QList<quintptr> seen;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == CpFocusEvent::eventType())
            seen << static_cast<CpFocusEvent*>(e)->lParam();
        // Returns false so that the events still reach their targets.
        return false;
    }
};

TEST_F(ListWindowTest, FocusNoticeWhenTheWindowGoes) {
    FocusWatch watch;
    qApp->installEventFilter(&watch);
    ASSERT_TRUE(open("zvpat", "Patient Search Window", [](TFormdbcustomList&) {}));
    QCoreApplication::processEvents();
    ASSERT_TRUE(open("zvpat", "Patient List", [](TFormdbcustomList&) {}));
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&watch);
    // Closing the two windows must have sent focus notices carrying both 3 and 1.
    EXPECT_TRUE(watch.seen.contains(3));
    EXPECT_TRUE(watch.seen.contains(1));
}

} // namespace

namespace {

// An index on "IOD" has no combo item; the items after it still sort by their own index.
TEST_F(ListWindowTest, ItemsMapToTheirIndexesPastASkippedOne) {
    // IOD gets no combo item, so the second item must map to the third index, IDXDESCRIPTION,
    // which sorts Apple (B) before Zebra (A).
    db::Table t(&connection);
    t.setTableName("zvmul");
    t.createFieldDefs() = {{"Code", db::FieldType::Char, 8},
                           {"IOD", db::FieldType::Integer},
                           {"Description", db::FieldType::Char, 30}};
    t.createIndexDefs() = {
        {"PRIMARY", "CODE", false, true}, {"IOD", "IOD"}, {"IDXDESCRIPTION", "DESCRIPTION"}};
    t.createTable();
    t.open();
    addRow(t, {"Code", "IOD", "Description"}, {"A", "2", "Zebra"});
    addRow(t, {"Code", "IOD", "Description"}, {"B", "1", "Apple"});
    ASSERT_TRUE(open("zvmul", "Multilink Search Window", [](TFormdbcustomList& list) {
        EXPECT_EQ(items(list.cbField), (QStringList{"Code", "Description"}));
        list.cbField->setCurrentIndex(1);
        EXPECT_EQ(list.queryIndexName, "IDXDESCRIPTION");
        EXPECT_EQ(rows(list, "Code"), (QStringList{"B", "A"}));
        list.BtnOk->click();
    }));
    EXPECT_EQ(returned.values, (QStringList{"B", "", ""}));
}

} // namespace
