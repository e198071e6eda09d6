/*
 * Checks that the insert-field command opens the field-selection window for the active document
 * only while data functions are on, and that closing that document removes the window and frees
 * it. A practice folder is built with a one-column zvpat table for the window to list.
 */
#include "editor/documents/form_select_data_field.h"
#include "library/data/skw_main_data.h"
#include "tests/editor/documents/document_window_fixture.h"

#include <QTreeWidget>
#include <memory>

namespace {

class InsertFieldCommandTest : public DocumentWindowFixture {};

TEST_F(InsertFieldCommandTest, OpensTheFieldWindowForTheActiveDocumentWhileDataIsOn) {
    std::unique_ptr<TformSkwMainData> own;
    // A main-data form is made only when none exists, and the unique_ptr frees it at the end of
    // the test.
    if (!formSkwMainData())
        own = std::make_unique<TformSkwMainData>();
    db::Connection& practice = formSkwMainData()->AdsConnection;
    practice.disconnect();
    const QString folder = root.filePath(QStringLiteral("practice"));
    QDir().mkpath(folder);
    practice.setPath(folder);
    {
        db::Table t(&practice);
        t.setTableName("zvpat");
        t.createFieldDefs() = {{"Chart Number", db::FieldType::Char, 8}};
        t.createTable();
    }
    practice.connect();

    TformChild* child = newDocument();
    window->mniInsertField->trigger();
    EXPECT_EQ(TformSelectDataField::Instance(), nullptr); // data functions off

    window->SetDataFunctionsOn();
    child->InsertField1->trigger();
    TformSelectDataField* fields = TformSelectDataField::Instance();
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->Child(), child);
    EXPECT_EQ(fields->olFileOutline->topLevelItem(0)->text(0), "Patient");

    // The QPointer turns null once the window is deleted, so after deferred deletes are flushed it
    // shows whether the window was actually freed.
    QPointer<TformSelectDataField> guard = fields;
    closeActive();
    EXPECT_EQ(TformSelectDataField::Instance(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
}

} // namespace
