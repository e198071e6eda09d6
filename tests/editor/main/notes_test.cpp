// Notes and narratives by chart number from the command line, on a practice with patients.
#include "editor/documents/document_categories.h"
#include "editor/documents/form_child.h"
#include "library/data/cp_data_module.h"
#include "main_window_fixture.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/richtext/editor.h"
#include "platform/system/clock.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>

namespace {

// Opens notes and narratives through command-line style arguments on the one practice.
class Notes : public PracticeWindowFixture {
protected:
    // window is null when a test never reached start(). Clearing Modified on each child means the
    // window is destroyed with no child holding unsaved changes.
    void TearDown() override {
        if (window)
            for (TformChild* child : window->findChildren<TformChild*>())
                child->Modified = false;
        window.reset();
        PracticeWindowFixture::TearDown();
    }

    // The table has a primary index on "Chart Number" and one patient. Its fields make up the
    // header line the first test expects: chart number, tab, "Last, First Middle", tab, phone.
    void addPatients() {
        db::Connection connection;
        connection.setPath(practice);
        db::Table patients(&connection);
        patients.setTableName(QStringLiteral("ZVPAT"));
        patients.createFieldDefs() = {{QStringLiteral("Chart Number"), db::FieldType::Char, 8},
                                      {QStringLiteral("Last Name"), db::FieldType::Char, 20},
                                      {QStringLiteral("First Name"), db::FieldType::Char, 15},
                                      {QStringLiteral("Middle Initial"), db::FieldType::Char, 1},
                                      {QStringLiteral("Phone 1"), db::FieldType::Char, 13}};
        patients.createIndexDefs() = {
            {QStringLiteral("PRIMARY"), QStringLiteral("Chart Number"), false, true}};
        patients.createTable();
        patients.open();
        patients.append();
        patients.fieldByName("Chart Number").setAsString("DOEJO000");
        patients.fieldByName("Last Name").setAsString("Doe");
        patients.fieldByName("First Name").setAsString("John");
        patients.fieldByName("Middle Initial").setAsString("Q");
        patients.fieldByName("Phone 1").setAsString("(555)123-4567");
        patients.post();
    }

    // Any message raised during start-up counts as a failure. An ASSERT inside this helper returns
    // only from start(), so the calling test still goes on after it.
    void start() {
        window = makeWindow();
        window->show();
        for (const auto& m : messages)
            ADD_FAILURE() << m.text.toStdString();
        ASSERT_EQ(window->DataPath, practice);
    }
    TformChild* active() const { return window->ActiveChild(); }
    // active() can be null, so this is called only after a window is known to be open.
    QString text() const { return active()->wpLetter->document().plainText(); }

    std::unique_ptr<TformSKWMain> window;
};

TEST_F(Notes, NewNoteGetsTheHeaderLineTitleSubjectAndStamp) {
    addPatients();
    start();
    // The fixed clock holds for the clock's scope. 14:05 on 7 March appears in the stamp as
    // "3/7/2026 02:05 PM".
    sys::FixedClock clock(QDateTime(QDate(2026, 3, 7), QTime(14, 5)));
    window->UserCode = QStringLiteral("ANN");
    // "-N" plus a chart number opens a note. The expected text runs straight from the phone number
    // into the user code, a space, the stamp and a colon.
    window->OpenDocumentArgument(QStringLiteral("-NDOEJO000"));
    ASSERT_NE(active(), nullptr);
    EXPECT_EQ(text(), "DOEJO000\tDoe, John Q\t(555)123-4567ANN 3/7/2026 02:05 PM:");
    EXPECT_EQ(active()->Category, category::Note);
    EXPECT_EQ(active()->Title, "Doe, John Q - DOEJO000");
    EXPECT_EQ(active()->windowTitle(), "Doe, John Q - DOEJO000");
    EXPECT_EQ(active()->Subject, "Notes For DOEJO000");
    EXPECT_EQ(active()->FileName, "DOEJO000.skd");
    EXPECT_EQ(active()->PatientChartNumber, "DOEJO000");

    // An unknown patient: the chart number alone; nobody logged in: no user in the stamp.
    window->UserCode.clear();
    // "-V" opens a narrative. The chart number still heads the text, but with no patient found the
    // title has neither a name nor a chart number.
    window->OpenDocumentArgument(QStringLiteral("-VNOBODY"));
    EXPECT_EQ(text(), "NOBODY3/7/2026 02:05 PM:");
    EXPECT_EQ(active()->Category, category::Narrative);
    EXPECT_EQ(active()->Title, " - ");
    EXPECT_EQ(active()->Subject, "Narrative For NOBODY");
    EXPECT_TRUE(messages.empty());
}

TEST_F(Notes, ExistingNoteOpensWithAStampAndHostileChartNumbersAreRefused) {
    start();
    sys::FixedClock clock(QDateTime(QDate(2026, 12, 1), QTime(9, 30)));
    // Without the patient table there is no header line.
    window->OpenDocumentArgument(QStringLiteral("-NABC"));
    EXPECT_EQ(text(), "12/1/2026 09:30 AM:");
    EXPECT_EQ(active()->Title, " - ");
    // Saving under SkwData/Notes/ABC.skd in the practice makes the next "-NABC" find an existing
    // note.
    active()->wpLetter->saveRtf(QDir(practice).filePath("SkwData/Notes/ABC.skd"));

    window->UserCode = QStringLiteral("BOB");
    window->OpenDocumentArgument(QStringLiteral("-NABC"));
    EXPECT_EQ(window->MdiArea()->subWindowList().size(), 2);
    // The reopened note gets a second window (the count is now 2). The new stamp carries the user
    // code and comes before the saved text, whose stamp has no user.
    EXPECT_EQ(text(), "BOB 12/1/2026 09:30 AM:12/1/2026 09:30 AM:");
    EXPECT_EQ(active()->FileName, "ABC.skd");
    EXPECT_EQ(active()->Category, category::Note);

    const int windows = int(window->MdiArea()->subWindowList().size());
    // The arguments cover path separators, "..", nine characters (one more than the 8-character
    // field), a control byte and non-ASCII letters. Each must raise exactly one refusal and open
    // no window.
    for (const char* hostile : {"-N../../x", "-N..", "-Na/b", "-Va\\b", "-NABCDEFGHI", "-NAB\x01",
                                "-N\xc3\xa9t\xc3\xa9"}) {
        messages.clear();
        window->OpenDocumentArgument(QString::fromUtf8(hostile));
        ASSERT_EQ(messages.size(), 1u) << hostile;
        EXPECT_TRUE(messages[0].text.endsWith("is not a chart number.")) << hostile;
    }
    EXPECT_EQ(window->MdiArea()->subWindowList().size(), windows);
    // "-n" is a path, and a path that does not exist opens nothing and says nothing.
    messages.clear();
    window->OpenDocumentArgument(QStringLiteral("-nABC"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window->MdiArea()->subWindowList().size(), windows);
}

} // namespace
