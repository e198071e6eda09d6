// What tests type with: keys reach the window a user would type into.
#include "tests/support/typing.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace {

// A dialog over an active window takes the keys only once its own activation has come;
// until then they go to the window below.
TEST(Typing, ADialogOverAnActiveWindowIsWaitedForUntilItTakesTheKeys) {
    QWidget main;
    auto* below = new QLineEdit(&main);
    main.show();
    ASSERT_TRUE(waitUntilActive(&main));
    below->setFocus();
    QDialog dialog(&main);
    auto* field = new QLineEdit(&dialog);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(waitUntilActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    EXPECT_EQ(field->text(), "typed");
    EXPECT_TRUE(below->text().isEmpty());
}

} // namespace
