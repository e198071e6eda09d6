#include "platform/widgets/guarded_application.h"
#include "tests/support/message_capture.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// An edit whose key handler fails on a chosen letter, as a handler that meets bad data does.
class FailingEdit : public QLineEdit {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->text() == QLatin1String("x"))
            throw std::runtime_error("Error 7105: 'x' is no value of the field");
        if (event->text() == QLatin1String("y"))
            throw 42;
        QLineEdit::keyPressEvent(event);
    }
};

struct Guarded : ::testing::Test {
    Guarded() {
        wid::GuardedApplication::setObserver([this](const QString& text) { caught << text; });
    }
    ~Guarded() override { wid::GuardedApplication::setObserver({}); }
    MessageCapture boxes;
    QStringList caught;
};

TEST_F(Guarded, AnExceptionFromAHandlerIsShownAndTheProgramGoesOn) {
    ASSERT_NE(dynamic_cast<wid::GuardedApplication*>(QCoreApplication::instance()), nullptr);
    FailingEdit edit;
    edit.show();
    QTest::keyClicks(&edit, QStringLiteral("abxcy"));
    // The failing keys did nothing, the others went on typing.
    EXPECT_EQ(edit.text(), QStringLiteral("abc"));
    EXPECT_EQ(caught, (QStringList{QStringLiteral("Error 7105: 'x' is no value of the field"),
                                   QStringLiteral("An unexpected error occurred.")}));
    // One box at a time: the second error came while the first was still to be shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.texts, caught.mid(0, 1));

    // Once the box is closed, the next error has a box of its own.
    QTest::keyClick(&edit, Qt::Key_X);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() == 2; }));
    EXPECT_EQ(boxes.texts.last(), caught.first());
}

TEST_F(Guarded, ATimerThatFailsIsCaughtToo) {
    QTimer::singleShot(0, [] { throw std::logic_error("timer failed"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("timer failed")});
    EXPECT_EQ(caught, boxes.texts);
}

} // namespace
