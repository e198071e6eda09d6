/*
 * Checks the refresh notice. A text sent as WM_COPYDATA names a table, and the form then refreshes
 * each of its open datasets that reads that table. NoticeForm records, in order, each notice's
 * table and each dataset refreshed. The fixture opens patient and case tables and queries on the
 * practice data and adds them all to one form. Further tests show that a joined query keeps its
 * record across a refresh, that a notice from another process arrives, and that TcpForm passes a
 * data update to its last MDI child only.
 */
#include "library/data/cp_query.h"
#include "library/data/cp_table.h"
#include "library/forms/cp_db_form.h"
#include "platform/system/window_directory.h"
#include "platform/system/window_messages.h"
#include "tests/support/practice_fixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTest>

namespace {

// Records which datasets the notice refreshed.
class NoticeForm : public TcpdbForm {
public:
    using TcpdbForm::TcpdbForm;
    QStringList refreshed;
    QStringList notices;

protected:
    // Called once for each dataset the notice refreshes, in the order the datasets were added.
    void DatasetRefreshed(db::Dataset* dataset) override { refreshed << dataset->name(); }
    void TableRefreshNotice(const QString& table) override { notices << table; }
};

class RefreshNoticeTest : public PracticeTest {
protected:
    void SetUp() override {
        PracticeTest::SetUp();
        makePatients();
        makeCases();
        // Names are set so the refreshed lists can be compared by name.
        auto setUp = [](db::Dataset& d, const char* name) { d.setName(name); };
        setUp(patients, "patients");
        setUp(closedPatients, "closedPatients");
        setUp(cases, "cases");
        setUp(patientQuery, "patientQuery");
        setUp(caseQuery, "caseQuery");
        setUp(extQuery, "extQuery");
        patients.setTableName("zvpat");
        patients.OpenPlain();
        // closedPatients is given the table but never opened, so it must not be refreshed.
        closedPatients.setTableName("zvpat");
        cases.setTableName("zvcas");
        cases.OpenPlain();
        // The table is written ZvPat here, yet the notice "1zvpat" refreshes this query, so names
        // match regardless of case.
        patientQuery.setSql({"select *", "from ZvPat where \"Visits\" >= 0"});
        patientQuery.open();
        caseQuery.setSql({"select * from zvcas"});
        caseQuery.open();
        // Naming the file with its extension lets this query match both "zvpat" and "zvpat.adt".
        extQuery.setSql({"select * from zvpat.adt"});
        extQuery.open();
        form = std::make_unique<NoticeForm>(nullptr); // its mailbox in this test's folder
        for (db::Dataset* d : std::initializer_list<db::Dataset*>{
                 &patients, &closedPatients, &cases, &patientQuery, &caseQuery, &extQuery})
            form->AddDataset(d);
    }

    // Sends the notice as the practice program does, to every window, and waits for it.
    void send(const QString& text) {
        form->notices.clear();
        form->refreshed.clear();
        ASSERT_GE(sys::sendToAll(QString(), sys::WM_COPYDATA, 0, 0, sys::copyDataFromText(text)),
                  1);
        // Delivery is observed through the form's hook, so this waits until a notice has been
        // recorded.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->notices.isEmpty(); }, 5000));
    }

    TcpTable patients{&connection};
    TcpTable closedPatients{&connection};
    TcpTable cases{&connection};
    TcpQuery patientQuery{&connection};
    TcpQuery caseQuery{&connection};
    TcpQuery extQuery{&connection};
    std::unique_ptr<NoticeForm> form;
};

TEST_F(RefreshNoticeTest, TablesByNameQueriesByLine) {
    {
        TcpTable writer(&connection);
        writer.setTableName("zvpat");
        writer.OpenPlain();
        addRow(writer, {"Chart Number", "Last Name"}, {"NEW01", "Newman"});
    }
    // After the written row both the table and the query hold 5 records; the refresh order follows
    // the order in which the datasets were added.
    send("1zvpat");
    EXPECT_EQ(form->notices, QStringList{"zvpat"});
    EXPECT_EQ(form->refreshed, (QStringList{"patients", "patientQuery", "extQuery"}));
    EXPECT_FALSE(closedPatients.active());
    EXPECT_EQ(patientQuery.recordCount(), 5);
    EXPECT_EQ(patients.recordCount(), 5);

    send("zvpat.adt"); // the table object is named without the extension
    EXPECT_EQ(form->refreshed, (QStringList{"patientQuery", "extQuery"}));

    send("2ZVCAS");
    EXPECT_EQ(form->refreshed, (QStringList{"cases", "caseQuery"}));

    // "0" names no table: a notice is recorded but no dataset is refreshed.
    send("0");
    EXPECT_TRUE(form->refreshed.isEmpty());
}

// A query whose rows are read when it opens (a joined statement) finds its record again by
// the record's values: by row number it would land on the row an insert pushed there.
TEST_F(RefreshNoticeTest, AReadQueryStaysOnItsRecord) {
    TcpQuery joined(&connection);
    joined.setSql({"select p.\"Chart Number\", c.\"Case Number\" from zvpat p, zvcas c",
                   "where p.\"Chart Number\" = c.\"Chart Number\"",
                   "order by p.\"Chart Number\", c.\"Case Number\""});
    joined.open();
    joined.last(); // SMI02 3
    db::Table writer(&connection);
    writer.setTableName("zvcas");
    writer.open();
    addRow(writer, {"Chart Number", "Case Number"}, {"ALB01", "9"});
    // ALB01 sorts before SMI02, so the kept record moves one place down, to row 5.
    RefreshQuery(joined);
    EXPECT_EQ(joined.fieldByName("Chart Number").asString(), "SMI02");
    EXPECT_EQ(joined.recNo(), 5);
    // Removing the last record makes the refresh fall back to the record before it, SMI01 case 4.
    ASSERT_TRUE(writer.locate("Chart Number", {"SMI02"}));
    writer.remove();
    RefreshQuery(joined); // gone: the one before it
    EXPECT_EQ(joined.fieldByName("Chart Number").asString(), "SMI01");
    EXPECT_EQ(joined.fieldByName("Case Number").asInteger(), 4);
}

// The practice program's stand-in sends the notice from its own process.
TEST_F(RefreshNoticeTest, NoticeFromThePracticeProgram) {
    QProcess standIn;
    standIn.start(PRACTICE_STAND_IN, {"--refresh", "2zvcas"});
    ASSERT_TRUE(standIn.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->notices.isEmpty(); }, 10000));
    standIn.waitForFinished(10000);
    EXPECT_EQ(form->notices, QStringList{"zvcas"});
    EXPECT_EQ(form->refreshed, (QStringList{"cases", "caseQuery"}));
}

TEST_F(RefreshNoticeTest, NameIsReadWithinTheMessage) {
    // No terminating zero: the name ends with the data block.
    form->HandleCopyData(QByteArray("1zvcas"));
    EXPECT_EQ(form->refreshed, (QStringList{"cases", "caseQuery"}));
}

// Records the child update a window receives.
class ChildWidget : public QWidget {
public:
    qint64 lParam = -1;

protected:
    bool event(QEvent* e) override {
        // typeFor maps the window message to the Qt event type the form posts, and the child keeps
        // its lParam.
        if (e->type() == CpMessageEvent::typeFor(sys::WM_CPCHILDUPDATE))
            lParam = static_cast<CpMessageEvent*>(e)->lParam();
        return QWidget::event(e);
    }
};

TEST(TcpForm, DataUpdateReachesTheLastChildWindow) {
    TcpForm frame(nullptr, "zvpat");
    // A form built with a table name saves its view and allows updates by default.
    EXPECT_TRUE(frame.SaveView());
    EXPECT_TRUE(frame.AllowUpdates());
    EXPECT_EQ(frame.TableName(), "zvpat");
    frame.CpDataUpdated(7); // no children: nothing
    auto* area = new QMdiArea(&frame);
    auto* first = new ChildWidget;
    auto* last = new ChildWidget;
    area->addSubWindow(first);
    area->addSubWindow(last);
    // The update is posted with lParam 7; only the last child may receive it, so the first keeps
    // -1.
    QCoreApplication::postEvent(&frame, new CpMessageEvent(sys::WM_CPDATAUPDATED, 0, 7));
    ASSERT_TRUE(QTest::qWaitFor([&] { return last->lParam == 7; }, 5000));
    EXPECT_EQ(first->lParam, -1);
}

} // namespace
