/*
 * Exercises the local message endpoints. Each sys::Endpoint listens on a socket file named after
 * its class and handle in the window folder, and messages are posted to it by handle or by class
 * name. An Inbox records every messageReceived signal so that the number, both parameters and the
 * payload can be compared. The tests cover delivery order, lookup by class, window requests,
 * removal of dead sockets, folder permissions, name checks, bad input on a connection, and traffic
 * to and from a helper process.
 */
#include "platform/system/endpoint.h"
#include "platform/system/window_messages.h"
#include "tests/platform/system/byte_pattern.h"
#include "tests/platform/system/window_test_env.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One received message, with its fields in the order of the signal's arguments.
struct Received {
    int number;
    qint64 wParam;
    qint64 lParam;
    QByteArray payload;
};

// Collects what an endpoint receives.
class Inbox {
public:
    // The spy is attached when the Inbox is built, so messages that arrive before that are not
    // recorded.
    explicit Inbox(sys::Endpoint& endpoint) : spy_(&endpoint, &sys::Endpoint::messageReceived) {}
    bool waitFor(qsizetype count) {
        // Waits in an event loop for up to 10 seconds, so queued deliveries are handled while it
        // waits. Returns false if fewer than count messages have arrived by then.
        return QTest::qWaitFor([&] { return spy_.size() >= count; }, 10000);
    }
    qsizetype size() const { return spy_.size(); }
    Received at(qsizetype i) const {
        const QList<QVariant>& args = spy_.at(i);
        // The arguments are taken as number, wParam, lParam and payload, matching the order of the
        // messageReceived signal.
        return {args[0].toInt(), args[1].toLongLong(), args[2].toLongLong(), args[3].toByteArray()};
    }

private:
    QSignalSpy spy_;
};

// lstat does not follow links, so the mode returned is that of the path itself, which is how a
// socket is told apart from a link to one.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode;
}

QString socketOf(const sys::Endpoint& endpoint) {
    // The socket path is the window folder, then the class name, a dash and the handle number.
    return sys::windowFolder() + '/' + endpoint.className() + '-' +
           QString::number(endpoint.handle());
}

// A socket file left behind by a window that died: bound, never listened on.
void makeDeadSocket(const QString& path) {
    // Binding creates the socket file, but because the socket never listens and is closed straight
    // away, a connection to it is refused. That is how the test stands in for a window that died.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::copy(name.begin(), name.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// The helper process of these tests.
class Helper : public ChildProcess {
public:
    explicit Helper(const QStringList& arguments)
        : ChildProcess(QStringLiteral(WINDOW_TEST_HELPER), arguments) {}
};

class EndpointTest : public WindowTest {};

} // namespace

// The payloads are empty, one with embedded zeros and high bytes, a small one, and one of just
// over 3 MiB that cannot fit in a single socket write. The parameters -1 and INT64_MAX check that
// the full signed 64-bit range survives.
TEST_F(EndpointTest, PayloadsArriveIntactWithTheirParameters) {
    sys::Endpoint receiver(QStringLiteral("TformReceiver"));
    Inbox inbox(receiver);
    const QList<QByteArray> payloads = {QByteArray(), QByteArray("\0\x01\xFF\0", 4),
                                        bytePattern(256), bytePattern(3 * 1024 * 1024 + 7)};
    for (const QByteArray& payload : payloads)
        EXPECT_TRUE(
            sys::postMessage(QStringLiteral("TformReceiver"), 1195, -1, INT64_MAX, payload));
    ASSERT_TRUE(inbox.waitFor(payloads.size()));
    for (qsizetype i = 0; i < payloads.size(); ++i) {
        const Received got = inbox.at(i);
        EXPECT_EQ(got.number, 1195);
        EXPECT_EQ(got.wParam, -1);
        EXPECT_EQ(got.lParam, INT64_MAX);
        EXPECT_EQ(got.payload, payloads[i]) << "payload " << i;
    }
}

// Posting only queues the message: the inbox is still empty when the call returns, and the handler
// runs only once the event loop turns.
TEST_F(EndpointTest, PostingNeverRunsTheHandlerInsideTheCall) {
    sys::Endpoint receiver(QStringLiteral("TMainForm"));
    Inbox inbox(receiver);
    ASSERT_TRUE(sys::postMessage(receiver.handle(), sys::WM_IDLEQUERY, 0, 5));
    EXPECT_EQ(inbox.size(), 0);
    EXPECT_TRUE(inbox.waitFor(1));
}

// Handles rise with the order of creation, and lookup by class ignores case.
TEST_F(EndpointTest, ClassNameFindsTheOldestAndHandlesNameOneWindow) {
    sys::Endpoint first(QStringLiteral("TformChild"));
    sys::Endpoint second(QStringLiteral("TformChild"));
    sys::Endpoint other(QStringLiteral("TformOther"));
    Inbox firstInbox(first), secondInbox(second), otherInbox(other);

    EXPECT_LT(first.handle(), second.handle());
    // When two windows share a class, findWindow returns the one with the lower handle, that is,
    // the oldest.
    EXPECT_EQ(sys::findWindow(QStringLiteral("tformchild")), first.handle());
    EXPECT_EQ(sys::findWindows(QStringLiteral("TformChild")),
              (QList<sys::WindowHandle>{first.handle(), second.handle()}));
    EXPECT_TRUE(sys::windowExists(QStringLiteral("TFORMOTHER")));
    EXPECT_FALSE(sys::windowExists(QStringLiteral("TformNone")));
    EXPECT_FALSE(sys::findWindow(QStringLiteral("TformNone")).has_value());

    // Posting by class name goes only to the oldest window of that class, which is why message 2
    // reaches first and not second.
    EXPECT_TRUE(sys::postMessage(second.handle(), 1, 0, 0));
    EXPECT_TRUE(sys::postMessage(QStringLiteral("TformChild"), 2, 0, 0));
    EXPECT_FALSE(sys::postMessage(QStringLiteral("TformNone"), 3, 0, 0));
    // A handle with no window behind it fails instead of throwing.
    EXPECT_FALSE(sys::postMessage(sys::WindowHandle(999999), 3, 0, 0));
    // sendToAll returns how many windows it reached. With an empty class it targets every window,
    // and the last argument leaves one handle out, so 5 reaches second and other.
    EXPECT_EQ(sys::sendToAll(QStringLiteral("TformChild"), 4, 0, 0), 2);
    EXPECT_EQ(sys::sendToAll(QString(), 5, 0, 0, {}, first.handle()), 2);

    ASSERT_TRUE(secondInbox.waitFor(3));
    ASSERT_TRUE(firstInbox.waitFor(2));
    ASSERT_TRUE(otherInbox.waitFor(1));
    // The short wait after the awaited counts lets any message that should not have arrived show
    // up before the sizes are checked.
    QTest::qWait(50);
    EXPECT_EQ(secondInbox.at(0).number, 1);
    EXPECT_EQ(secondInbox.at(1).number, 4);
    EXPECT_EQ(secondInbox.at(2).number, 5);
    EXPECT_EQ(firstInbox.at(0).number, 2);
    EXPECT_EQ(firstInbox.at(1).number, 4);
    EXPECT_EQ(firstInbox.size(), 2);
    EXPECT_EQ(otherInbox.at(0).number, 5);
    EXPECT_EQ(otherInbox.size(), 1);
}

// Restore, bring-to-top and foreground requests arrive as their own signals and not as messages,
// so the inbox stays empty. Only the last one is awaited, because the three are expected to arrive
// in the order they were sent.
TEST_F(EndpointTest, WindowRequestsBecomeSignals) {
    sys::Endpoint window(QStringLiteral("TformSKWMain"));
    QSignalSpy restore(&window, &sys::Endpoint::restoreRequested);
    QSignalSpy raise(&window, &sys::Endpoint::bringToTopRequested);
    QSignalSpy foreground(&window, &sys::Endpoint::foregroundRequested);
    Inbox inbox(window);
    EXPECT_TRUE(sys::restoreWindow(window.handle()));
    EXPECT_TRUE(sys::bringWindowToTop(window.handle()));
    EXPECT_TRUE(sys::setForegroundWindow(window.handle()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return foreground.size() == 1; }, 10000));
    EXPECT_EQ(restore.size(), 1);
    EXPECT_EQ(raise.size(), 1);
    EXPECT_EQ(inbox.size(), 0);
}

// Once an endpoint is destroyed its class can no longer be found.
TEST_F(EndpointTest, AClosedWindowIsGoneAndADeadSocketIsRemoved) {
    {
        sys::Endpoint window(QStringLiteral("TformGone"));
        EXPECT_TRUE(QFile::exists(socketOf(window)));
    }
    EXPECT_FALSE(sys::windowExists(QStringLiteral("TformGone")));

    const QString dead = sys::windowFolder() + QStringLiteral("/TformDead-4242");
    makeDeadSocket(dead);
    ASSERT_TRUE(QFile::exists(dead));
    // Posting to a class whose only socket refuses connections fails, and that socket file is
    // deleted along the way.
    EXPECT_FALSE(sys::postMessage(QStringLiteral("TformDead"), 1, 0, 0));
    EXPECT_FALSE(QFile::exists(dead));

    makeDeadSocket(dead);
    // A new endpoint of the same class also removes the dead socket left by its class, and lookup
    // then finds the live one.
    sys::Endpoint live(QStringLiteral("TformDead"));
    EXPECT_FALSE(QFile::exists(dead)); // a new server clears away its class's dead sockets
    EXPECT_EQ(sys::findWindow(QStringLiteral("TformDead")), live.handle());
}

TEST_F(EndpointTest, FolderAndSocketsArePrivate) {
    // runtime_ comes from WindowTest. The folder is created here with loose permissions to show
    // that windowFolder() tightens an existing folder to 0700.
    const QString folder = runtime_.path() + QStringLiteral("/scrivora-windows");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(sys::windowFolder(), folder);
    EXPECT_EQ(modeOf(folder) & 0777, 0700u);
    sys::Endpoint window(QStringLiteral("TformPrivate"));
    const mode_t mode = modeOf(socketOf(window));
    EXPECT_TRUE(S_ISSOCK(mode));
    // No group or other permission bits may remain on the socket.
    EXPECT_EQ(mode & 077, 0u);

    // A folder that is not a folder (here a link to one) is refused, not used.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // With a link standing where the folder should be, windowFolder() throws WindowError instead
    // of using the link's target.
    ASSERT_TRUE(QFile::link(runtime_.path(), folder));
    EXPECT_THROW(sys::windowFolder(), sys::WindowError);
}

TEST_F(EndpointTest, ClassNamesThatCouldLeaveTheFolderAreRefused) {
    // Rejected are an empty name, parent or nested paths, a space, a leading dot and a
    // 65-character name. Both creating an endpoint and looking one up must throw.
    for (const QString& name :
         {QString(), QStringLiteral("../TformX"), QStringLiteral("a/b"), QStringLiteral("Tform X"),
          QStringLiteral(".hidden"), QString(65, QLatin1Char('T'))}) {
        EXPECT_THROW(sys::Endpoint{name}, sys::WindowError) << name.toStdString();
        EXPECT_THROW(sys::findWindow(name), sys::WindowError) << name.toStdString();
    }
}

// The client writes 64 bytes that are not a valid message. The endpoint drops that connection,
// which the client sees as a move to the unconnected state, and still accepts a proper post
// afterwards.
TEST_F(EndpointTest, BrokenBytesDropOnlyTheirConnection) {
    sys::Endpoint window(QStringLiteral("TformRobust"));
    Inbox inbox(window);
    QLocalSocket garbage;
    garbage.connectToServer(socketOf(window));
    ASSERT_TRUE(garbage.waitForConnected(5000));
    garbage.write(QByteArray(64, 'x'));
    garbage.waitForBytesWritten(5000);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return garbage.state() == QLocalSocket::UnconnectedState; }, 10000));
    EXPECT_TRUE(sys::postMessage(window.handle(), 7, 0, 0));
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.at(0).number, 7);
}

// The helper prints "ready " followed by its handle. mid(6) skips those six characters.
TEST_F(EndpointTest, RoundTripWithAnotherProcess) {
    Helper echo({QStringLiteral("serve"), QStringLiteral("TformEcho")});
    const QString ready = echo.line();
    ASSERT_TRUE(ready.startsWith("ready ")) << ready.toStdString();
    const sys::WindowHandle echoHandle = ready.mid(6).toLongLong();
    EXPECT_EQ(sys::findWindow(QStringLiteral("TformEcho")), echoHandle);

    sys::Endpoint me(QStringLiteral("TformAsker"));
    Inbox inbox(me);
    const QByteArray big = bytePattern(2 * 1024 * 1024 + 3);
    // The echo helper sends each message back with its own handle as wParam and the original
    // lParam and payload. This is what the checks on inbox.at(0) depend on.
    ASSERT_TRUE(sys::postMessage(QStringLiteral("TformEcho"), 1195, me.handle(), 5, big));
    ASSERT_TRUE(sys::postMessage(echoHandle, 1059, me.handle(), 9, "x"));
    ASSERT_TRUE(inbox.waitFor(2));
    EXPECT_EQ(inbox.at(0).number, 1195);
    EXPECT_EQ(inbox.at(0).wParam, echoHandle);
    EXPECT_EQ(inbox.at(0).lParam, 5);
    EXPECT_EQ(inbox.at(0).payload, big);
    EXPECT_EQ(inbox.at(1).number, 1059);
    EXPECT_EQ(inbox.at(1).payload, "x");

    // A process that posts and ends at once still delivers.
    Helper poster({QStringLiteral("post"), QStringLiteral("TformAsker"), QStringLiteral("1059"),
                   QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("100000")});
    // exitCode() returns only after the poster has ended, so this part checks that a message
    // posted just before the process exits is still delivered.
    EXPECT_EQ(poster.exitCode(), 0);
    ASSERT_TRUE(inbox.waitFor(3));
    EXPECT_EQ(inbox.at(2).wParam, 11);
    EXPECT_EQ(inbox.at(2).lParam, 12);
    EXPECT_EQ(inbox.at(2).payload, bytePattern(100000));
}

TEST_F(EndpointTest, AKilledProcessLeavesNoWindowBehind) {
    Helper echo({QStringLiteral("serve"), QStringLiteral("TformKilled")});
    ASSERT_TRUE(echo.line().startsWith("ready"));
    ASSERT_TRUE(sys::windowExists(QStringLiteral("TformKilled")));
    ::kill(echo.process().processId(), SIGKILL);
    // A killed helper reports -1 as its exit code.
    ASSERT_EQ(echo.exitCode(), -1);
    EXPECT_FALSE(sys::windowExists(QStringLiteral("TformKilled")));
    // After the kill no window of any class remains, and no socket file is left in the folder. The
    // QDir::System filter is what lists socket files.
    EXPECT_TRUE(sys::findWindows(QString()).isEmpty());
    EXPECT_EQ(QDir(sys::windowFolder()).entryList(QDir::System).size(), 0);
}
