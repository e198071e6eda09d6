/*
 * Drives the data-field picker against a practice database the fixture builds. Tests cover which
 * categories its outline shows for the tables present and each category's fields in sorted or
 * table order. They also cover inserting bracketed merge fields at the document's caret and the
 * picker's life as one window bound to one document. Each test gets a connected database with
 * patients and a fresh TformChild, and open() shows the window for that child. Deletions the
 * window posts are run by hand with deferredDeletes(), since tests check QPointer guards and
 * Instance() right after them.
 */
#include "editor/documents/form_child.h"
#include "editor/documents/form_select_data_field.h"
#include "platform/richtext/document.h"
#include "platform/richtext/editor.h"
#include "tests/support/message_capture.h"
#include "tests/support/practice_fixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

class SelectDataFieldTest : public PracticeTest {
protected:
    void SetUp() override {
        PracticeTest::SetUp();
        makePatients();
        connection.connect();
        child = std::make_unique<TformChild>();
    }
    // The remaining window is deleted before its document and posted deletions are run, so nothing
    // queued for deletion outlives the objects it points at.
    void TearDown() override {
        if (auto* w = TformSelectDataField::Instance())
            delete w;
        child.reset();
        deferredDeletes();
        PracticeTest::TearDown();
    }

    TformSelectDataField* open() { return TformSelectDataField::ShowFor(child.get(), &connection); }

    // Top-level names only, in the order shown.
    static QStringList outline(TformSelectDataField* w) {
        QStringList names;
        for (int i = 0; i < w->olFileOutline->topLevelItemCount(); ++i)
            names << w->olFileOutline->topLevelItem(i)->text(0);
        return names;
    }
    static QStringList fields(TformSelectDataField* w) {
        QStringList names;
        for (int i = 0; i < w->lbFields->count(); ++i)
            names << w->lbFields->item(i)->text();
        return names;
    }
    // ASSERT_EQ inside this void helper returns from the helper alone; the calling test goes on
    // after a failure.
    static void choose(TformSelectDataField* w, const QString& category, const QString& field) {
        auto found = w->olFileOutline->findItems(category, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << category.toStdString();
        w->olFileOutline->setCurrentItem(found.first());
        auto items = w->lbFields->findItems(field, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << field.toStdString();
        w->lbFields->setCurrentItem(items.first());
    }
    // Carries out pending deleteLater() calls, which otherwise wait for an event loop these tests
    // do not run.
    static void deferredDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A practice file with one field is enough for its entries to show.
    void makeTable(const char* name) {
        // Two Char fields, Code and Name; the Attorney list below shows exactly these.
        db::Table t(&connection);
        t.setTableName(name);
        t.createFieldDefs() = {{"Code", db::FieldType::Char, 8}, {"Name", db::FieldType::Char, 30}};
        t.createTable();
    }

    std::unique_ptr<TformChild> child;
};

TEST_F(SelectDataFieldTest, OutlineHoldsTheCategoriesOfThePresentTables) {
    TformSelectDataField* w = open();
    EXPECT_EQ(outline(w), (QStringList{"Patient", "Guarantor", "Insured #1", "Insured #2",
                                       "Insured #3", "System"}));
    // After close and the posted deletions, the next open reads the tables again, now including
    // the cases table.
    w->close();
    deferredDeletes();

    makeCases();
    w = open();
    EXPECT_EQ(outline(w), (QStringList{"Patient", "Case", "Guarantor", "Insured #1", "Insured #2",
                                       "Insured #3", "System"}));
}

TEST_F(SelectDataFieldTest, AddressWithoutProviderAndTheFixedPracticeFields) {
    // Patient stays first and System last; the categories these tables add fall into alphabetical
    // order among the rest.
    makeTable("zvadd");
    makeTable("zvpra");
    TformSelectDataField* w = open();
    EXPECT_EQ(outline(w),
              (QStringList{"Patient", "Attorney", "Employer", "Facility", "Guarantor", "Insured #1",
                           "Insured #2", "Insured #3", "Practice", "Referral Source", "System"}));
    // Unsorted, so the expected lists below are in their own order.
    w->ckSortedFields->setChecked(false);
    choose(w, "Practice", "City");
    // Practice lists these thirteen fixed fields although its table has only Code and Name, while
    // Attorney shows its table's own two.
    EXPECT_EQ(fields(w), (QStringList{"Practice Name", "Street 1", "Street 2", "City", "State",
                                      "Zip Code", "Phone", "Extension", "Fax", "Practice Type",
                                      "Federal Tax ID", "Extra 1", "Extra 2"}));
    choose(w, "Attorney", "Name");
    EXPECT_EQ(fields(w), (QStringList{"Code", "Name"}));
}

TEST_F(SelectDataFieldTest, FieldListsSortedOrInTableOrder) {
    TformSelectDataField* w = open();
    // On opening, Patient is current, sorting is on and the first field is selected; its nine
    // fields come back sorted.
    EXPECT_EQ(w->olFileOutline->currentItem()->text(0), "Patient");
    EXPECT_TRUE(w->ckSortedFields->isChecked());
    const QStringList tableOrder{"Chart Number",   "Last Name", "First Name",
                                 "Middle Initial", "Suffix",    "Date of Birth",
                                 "Visits",         "Balance",   "Inactive"};
    QStringList sorted = tableOrder;
    sorted.sort();
    EXPECT_EQ(fields(w), sorted);
    EXPECT_EQ(w->lbFields->currentRow(), 0);
    w->ckSortedFields->setChecked(false);
    EXPECT_EQ(fields(w), tableOrder);

    // System's four fields do not depend on any table.
    w->olFileOutline->setCurrentItem(w->olFileOutline->findItems("System", Qt::MatchExactly)[0]);
    EXPECT_EQ(fields(w), (QStringList{"Long Date", "Numeric Date", "Time", "Template Fillin"}));
}

TEST_F(SelectDataFieldTest, InsertPutsTheNamedFieldAtTheCaretAndCloses) {
    // The QPointer becomes null when the window is deleted, which the last checks rely on.
    QPointer<TformSelectDataField> w = open();
    // Keep-open lets both inserts go through the same window.
    w->cbKeepOpen->setChecked(true);
    choose(w, "Insured #1", "Chart Number");
    w->btnOk->click();
    choose(w, "System", "Long Date");
    w->btnOk->click();
    // The visible text writes each name in brackets with spaces as underscores and a space after
    // it, while the merge span keeps the spaces.
    EXPECT_EQ(child->wpLetter->document().plainText(),
              "[Insured_#1.Chart_Number] [System.Long_Date] ");
    const auto spans = child->wpLetter->document().mergeFields();
    ASSERT_EQ(spans.size(), 2);
    EXPECT_EQ(spans[0].name, "Insured #1.Chart Number");
    EXPECT_TRUE(child->Modified);
    ASSERT_TRUE(w);

    // Without keep-open, OK inserts and closes, and the window is gone once posted deletions run.
    w->cbKeepOpen->setChecked(false);
    w->btnOk->click();
    deferredDeletes();
    EXPECT_FALSE(w);
    EXPECT_EQ(TformSelectDataField::Instance(), nullptr);
}

TEST_F(SelectDataFieldTest, WithoutAFieldNothingIsInserted) {
    MessageCapture messages;
    TformSelectDataField* w = open();
    // Clearing both the selection and the current row leaves no field; OK then only shows the
    // message, and the window stays as the instance.
    w->lbFields->clearSelection();
    w->lbFields->setCurrentRow(-1);
    w->btnOk->click();
    EXPECT_EQ(messages.texts, QStringList{"You must select a field."});
    EXPECT_EQ(child->wpLetter->document().plainText(), "");
    EXPECT_EQ(TformSelectDataField::Instance(), w);
}

TEST_F(SelectDataFieldTest, OneWindowThatGoesWithItsDocument) {
    TformSelectDataField* w = open();
    auto other = std::make_unique<TformChild>();
    // Shown again for another document, it keeps serving the first.
    EXPECT_EQ(TformSelectDataField::ShowFor(other.get(), &connection), w);
    EXPECT_EQ(w->Child(), child.get());

    // Destroying the document and running posted deletions removes the window and clears the
    // instance.
    QPointer<TformSelectDataField> guard = w;
    child.reset();
    deferredDeletes();
    EXPECT_FALSE(guard);
    EXPECT_EQ(TformSelectDataField::Instance(), nullptr);
}

TEST_F(SelectDataFieldTest, ActivationReopensTablesAfterAReconnect) {
    TformSelectDataField* w = open();
    choose(w, "System", "Time");
    // After a reconnect, a WindowActivate event sent straight to the window must leave it with the
    // Patient outline and its nine fields readable again.
    connection.disconnect();
    connection.connect();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(w, &activate);
    EXPECT_EQ(outline(w).first(), "Patient");
    choose(w, "Patient", "Last Name");
    EXPECT_EQ(w->lbFields->count(), 9);
}

} // namespace
