/*
 * Tests the database edit control in two ways. Its phone mask lays ten digits out as (555)123-4567
 * and consumes every other key. When bound to a table field, it shows the field's value and writes
 * its text back only while the table is being edited.
 */
#include "library/controls/cp_db_edit.h"
#include "tests/support/practice_fixture.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

class DbEditTest : public PracticeTest {};

TEST_F(DbEditTest, PhoneDigitsKeepTheirFormatAndEveryOtherKeyIsConsumed) {
    tcpdbedit edit;
    edit.SetValidationType(TValidateType::vtPhone);
    EXPECT_EQ(edit.maxLength(), 13);
    QTest::keyClicks(&edit, "5551234567");
    EXPECT_EQ(edit.text(), "(555)123-4567");
    QTest::keyClick(&edit, Qt::Key_8);
    EXPECT_EQ(edit.text(), "(555)123-4567") << "an eleventh digit is refused";
    QTest::keyClicks(&edit, "x-(");
    EXPECT_EQ(edit.text(), "(555)123-4567");
    edit.setCursorPosition(9); // after "(555)123-": Backspace skips the dash
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // Removing the 3 leaves the nine digits 555124567, which the mask lays out again as
    // (555)124-567.
    EXPECT_EQ(edit.text(), "(555)124-567");
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), "");
}

TEST_F(DbEditTest, ShowsItsFieldAndWritesItBackWhileEditing) {
    makePatients();
    db::Table patients(&connection);
    patients.setTableName("zvpat");
    patients.open();
    tcpdbedit edit;
    edit.SetDataField(&patients, "Last Name");
    EXPECT_EQ(edit.text(), "Smith");

    edit.setText("Smyth");
    // editingFinished is emitted directly so the write-back runs without moving focus; in browse
    // state it must leave the table as it was.
    emit edit.editingFinished();
    EXPECT_EQ(patients.fieldByName("Last Name").asString(), "Smith") << "browsing writes nothing";

    patients.edit();
    emit edit.editingFinished();
    patients.post();
    patients.first();
    EXPECT_EQ(patients.fieldByName("Last Name").asString(), "Smyth");
}

} // namespace
