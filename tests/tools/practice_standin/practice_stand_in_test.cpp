#include "platform/system/endpoint.h"
#include "platform/system/window_messages.h"
#include "tests/platform/system/window_test_env.h"
#include "tools/practice_standin/practice_stand_in.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

namespace {

// The stand-in as its own process.
class StandIn : public ChildProcess {
public:
    // PRACTICE_STAND_IN is the program's path, fixed at compile time.
    explicit StandIn(const QStringList& arguments)
        : ChildProcess(QStringLiteral(PRACTICE_STAND_IN), arguments) {}
};

class PracticeStandInTest : public WindowTest {};

} // namespace

TEST_F(PracticeStandInTest, AnswersTheIdleQuestionAsToldToTheAskingWindow) {
    for (const auto& [answer, lParam] :
         {std::pair{QStringLiteral("idle"), sys::IDLE_ANSWER_IDLE},
          std::pair{QStringLiteral("busy"), sys::IDLE_ANSWER_BUSY}}) {
        StandIn standIn({QStringLiteral("--answer"), answer, QStringLiteral("--serve-seconds"),
                         QStringLiteral("60")});
        const QString ready = standIn.line();
        ASSERT_TRUE(ready.startsWith("ready ")) << ready.toStdString();
        // "ready " is six characters, so mid(6) is the handle number printed after it.
        const sys::WindowHandle practice = ready.mid(6).toLongLong();
        ASSERT_EQ(sys::findWindow(QStringLiteral("TMainForm")), practice);

        sys::Endpoint editor(QStringLiteral("TformSKWMain"));
        QSignalSpy inbox(&editor, &sys::Endpoint::messageReceived);
        // Only a question is answered.
        ASSERT_TRUE(
            sys::postMessage(QStringLiteral("TMainForm"), sys::WM_IDLEQUERY, editor.handle(), 4));
        ASSERT_TRUE(sys::postMessage(QStringLiteral("TMainForm"), sys::WM_IDLEQUERY,
                                     editor.handle(), sys::IDLE_ASK));
        // The wait stops at the first reply; inbox[0] must then be the answer to the second post.
        ASSERT_TRUE(QTest::qWaitFor([&] { return inbox.size() == 1; }, 10000));
        EXPECT_EQ(inbox[0][0].toInt(), sys::WM_IDLEQUERY);
        EXPECT_EQ(inbox[0][1].toLongLong(), practice);
        EXPECT_EQ(inbox[0][2].toLongLong(), lParam) << answer.toStdString();
        EXPECT_EQ(standIn.line(),
                  QStringLiteral("asked by %1, answered %2").arg(editor.handle()).arg(answer));
    }
}

TEST_F(PracticeStandInTest, RefreshNoticeReachesEveryWindowOfTheUser) {
    sys::Endpoint list(QStringLiteral("TFormdbcustomList"));
    sys::Endpoint other(QStringLiteral("TformSKWMain"));
    QSignalSpy listInbox(&list, &sys::Endpoint::messageReceived);
    QSignalSpy otherInbox(&other, &sys::Endpoint::messageReceived);

    StandIn standIn({QStringLiteral("--refresh"), QStringLiteral("ZVPAT"),
                     QStringLiteral("--refresh"), QString::fromUtf8("Zé")});
    // Each --refresh is handled in order, with one output line per name.
    EXPECT_EQ(standIn.line(), QStringLiteral("refreshed ZVPAT 2"));
    EXPECT_EQ(standIn.line(), QString::fromUtf8("refreshed Zé 2"));
    EXPECT_EQ(standIn.exitCode(), 0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return listInbox.size() == 2 && otherInbox.size() == 2; }, 10000));
    EXPECT_EQ(listInbox[0][0].toInt(), sys::WM_COPYDATA);
    // The payload is the name plus a terminating zero byte: "ZVPAT" gives 6 bytes.
    EXPECT_EQ(listInbox[0][3].toByteArray(), QByteArray("ZVPAT", 6)); // zero-terminated
    // Z, then 0xE9 for é, then the zero byte: 3 bytes.
    EXPECT_EQ(listInbox[1][3].toByteArray(), QByteArray("Z\xE9", 3)); // cp1252
    // textFromCopyData turns that payload back into the original text.
    EXPECT_EQ(sys::textFromCopyData(otherInbox[1][3].toByteArray()), QString::fromUtf8("Zé"));
}

TEST_F(PracticeStandInTest, AsksAWindowWhetherItIsIdle) {
    sys::Endpoint editor(QStringLiteral("TformSKWMain"));
    // The editor window answers busy to any IDLE_ASK, posting back to the asker's handle received
    // as wParam.
    QObject::connect(&editor, &sys::Endpoint::messageReceived,
                     [&](int number, qint64 wParam, qint64 lParam, const QByteArray&) {
                         if (number == sys::WM_IDLEQUERY && lParam == sys::IDLE_ASK)
                             sys::postMessage(wParam, sys::WM_IDLEQUERY, editor.handle(),
                                              sys::IDLE_ANSWER_BUSY);
                     });
    StandIn asker({QStringLiteral("--ask"), QStringLiteral("TformSKWMain")});
    EXPECT_TRUE(asker.line().startsWith("ready "));
    EXPECT_EQ(asker.line(), QStringLiteral("busy"));
    EXPECT_EQ(asker.exitCode(), 0);

    StandIn nobody({QStringLiteral("--ask"), QStringLiteral("TformNobody")});
    // Drops the first line, which for the asker above started with "ready ".
    nobody.line();
    EXPECT_EQ(nobody.line(), QStringLiteral("no window"));
    EXPECT_EQ(nobody.exitCode(), 4);
}

TEST_F(PracticeStandInTest, StartsTheEditorWithItsArgumentsUntouched) {
    // touch makes a file named exactly as its argument arrives: no shell has read it.
    const QString name = runtime_.path() + QStringLiteral("/a b;$(echo x)\"q\"");
    StandIn standIn({QStringLiteral("--start-editor"), QStringLiteral("/usr/bin/touch"), name});
    EXPECT_TRUE(standIn.line().startsWith("started "));
    EXPECT_EQ(standIn.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(name); }, 10000));

    StandIn missing({QStringLiteral("--start-editor"), runtime_.path() + QStringLiteral("/none")});
    EXPECT_EQ(missing.line(), QStringLiteral("editor not started"));
    EXPECT_EQ(missing.exitCode(), 3);
}

TEST_F(PracticeStandInTest, WaitingForTheEditorItKeepsAnswering) {
    // cat plays an editor that runs until its input (the stand-in's) ends.
    StandIn standIn({QStringLiteral("--answer"), QStringLiteral("busy"), QStringLiteral("--wait"),
                     QStringLiteral("--start-editor"), QStringLiteral("/usr/bin/cat")});
    ASSERT_TRUE(standIn.line().startsWith("ready "));
    sys::Endpoint editor(QStringLiteral("TformSKWMain"));
    QSignalSpy inbox(&editor, &sys::Endpoint::messageReceived);
    ASSERT_TRUE(sys::postMessage(QStringLiteral("TMainForm"), sys::WM_IDLEQUERY, editor.handle(),
                                 sys::IDLE_ASK));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inbox.size() == 1; }, 10000));
    EXPECT_EQ(inbox[0][2].toLongLong(), sys::IDLE_ANSWER_BUSY);
    EXPECT_TRUE(standIn.line().startsWith("asked by "));

    standIn.process().closeWriteChannel();
    EXPECT_EQ(standIn.line(), QStringLiteral("ended 0"));
    EXPECT_EQ(standIn.exitCode(), 0);
}

TEST_F(PracticeStandInTest, RefusesCommandLinesItCannotRead) {
    using Options = tools::PracticeStandIn::Options;
    // Everything after the editor path, even "--ask", goes to the editor's arguments, so askClass
    // stays empty; "busy" clears idle.
    const Options options = tools::PracticeStandIn::parse(
        {"--answer", "busy", "--serve-seconds", "7", "--start-editor", "/x/Skw", "-N", "--ask"});
    EXPECT_FALSE(options.idle);
    EXPECT_EQ(options.serveSeconds, 7);
    EXPECT_EQ(options.editorArguments, QStringList({"-N", "--ask"}));
    EXPECT_TRUE(options.askClass.isEmpty());
    // Each of these must throw invalid_argument: an unknown answer word, negative seconds,
    // --refresh with no name, an editor given as a bare name rather than a path such as /x/Skw,
    // and an unknown option.
    for (const QStringList& bad :
         {QStringList{"--answer", "maybe"}, QStringList{"--serve-seconds", "-1"},
          QStringList{"--refresh"}, QStringList{"--start-editor", "Skw"}, QStringList{"--x"}})
        EXPECT_THROW(tools::PracticeStandIn::parse(bad), std::invalid_argument)
            << bad.join(' ').toStdString();
}
