// A document window on its own, with no main window around it: what it needs is handed in,
// and what the main window does for it goes out as signals.
#include "editor/documents/form_child.h"
#include "platform/richtext/editor.h"

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct FormChildAlone : ::testing::Test {
    std::unique_ptr<TformChild> child = std::make_unique<TformChild>();

    void SetUp() override {
        // The window frees itself on close; the test keeps the ownership.
        child->setAttribute(Qt::WA_DeleteOnClose, false);
        child->DefaultAuthor = QStringLiteral("Dr Ann Lee");
        child->ResetChangeState();
        child->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(child.get()));
    }

    QString panel(const char* name) const {
        return child->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
};

TEST_F(FormChildAlone, TypingChangesItsDocumentAndPanels) {
    QTest::keyClicks(child->wpLetter, QStringLiteral("Dear patient"));
    QTest::keyClick(child->wpLetter, Qt::Key_Return);
    QTest::keyClicks(child->wpLetter, QStringLiteral("Regards"));
    QTest::keyClick(child->wpLetter, Qt::Key_Backspace);

    EXPECT_EQ(child->wpLetter->document().plainText(), QStringLiteral("Dear patient\nRegard"));
    EXPECT_TRUE(child->Modified);
    EXPECT_EQ(panel("pnlModified"), QStringLiteral(" Modified"));
    EXPECT_EQ(panel("pnlWords"), QStringLiteral(" Words: 3"));
    EXPECT_EQ(panel("pnlLine"), QStringLiteral(" Line: 2"));
    EXPECT_EQ(panel("pnlCol"), QStringLiteral(" Col: 7"));
}

TEST_F(FormChildAlone, AsksForTheInsertFieldKeyAndTellsWhenItCloses) {
    QSignalSpy insertField(child.get(), &TformChild::insertFieldRequested);
    QSignalSpy closing(child.get(), &TformChild::closing);
    child->InsertField1->trigger();
    EXPECT_EQ(insertField.count(), 1);

    // A window whose text is unchanged goes without a question.
    EXPECT_TRUE(child->close());
    EXPECT_EQ(closing.count(), 1);
}

} // namespace
