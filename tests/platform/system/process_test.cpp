/*
 * Checks how external programs are run and how command lines are split. The echo helper writes its
 * arguments to a file as length-prefixed records, which readEcho parses, so arguments can be
 * compared exactly. One test runs a QCoreApplication to show that events keep being handled while
 * runAndWait blocks.
 */
#include "platform/system/process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Each record is a decimal length, a space, that many bytes and one separator byte. For example,
// "3 abc\n" gives "abc" and moves on by six bytes.
QStringList readEcho(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {"<no output>"};
    QStringList args;
    const QByteArray data = f.readAll();
    qsizetype at = 0;
    while (at < data.size()) {
        const qsizetype blank = data.indexOf(' ', at);
        const int length = data.mid(at, blank - at).toInt();
        args.append(QString::fromUtf8(data.mid(blank + 1, length)));
        at = blank + 1 + length + 1;
    }
    return args;
}

TEST(ProcessTest, ArgumentsReachTheProgramUnchanged) {
    QTemporaryDir dir;
    const QString out = dir.filePath("args.txt");
    const QStringList args = {"C:\\Practice Data\\SkwData\\", "a; rm -rf /tmp/x",
                              "$(touch pwned) `id` $HOME",    "\"quoted\" 'single'",
                              "back\\slash\\\"quote",         "",
                              QString::fromUtf8("Müller *.?")};
    // The echo helper takes the output file and then the exit code. The shell characters, quotes
    // and the empty argument must all arrive literally.
    EXPECT_EQ(sys::runAndWait(SYS_TEST_ARGV_ECHO, QStringList{out, "0"} + args), 0);
    EXPECT_EQ(readEcho(out), args);
}

TEST(ProcessTest, ExitCodeComesBackAndEventsRunWhileWaiting) {
    int argc = 0;
    // The application provides the event loop that runs the zero-delay timer during the wait.
    QCoreApplication app(argc, nullptr);
    QTemporaryDir dir;
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    int ticks = 0;
    const QString out = dir.filePath("args.txt");
    // The callback passed last is run repeatedly while waiting, which is why ticks is above zero.
    EXPECT_EQ(sys::runAndWait(SYS_TEST_ARGV_ECHO, {out, "7"}, true, [&] { ++ticks; }), 7);
    EXPECT_EQ(sys::runAndWait("/bin/sleep", {"0.3"}, false, [&] { ++ticks; }), 0);
    EXPECT_TRUE(timerRan);
    EXPECT_GT(ticks, 0);
}

TEST(ProcessTest, ProgramThatCannotStartGivesMinusOne) {
    QTemporaryDir dir;
    // A missing file, a folder, bare names with no folder and an empty name all give -1. This
    // includes "sleep", so bare names are not looked up on the search path.
    for (const QString& program :
         {dir.filePath("missing"), dir.path(), QString("sleep"), QString("argv_echo"), QString()})
        EXPECT_EQ(sys::runAndWait(program, {"1"}), -1) << program.toStdString();
}

TEST(ProcessTest, SplitsCommandLinesTheWindowsWay) {
    const struct {
        QString line;
        QStringList expected;
    } cases[] = {
        {"VAULTIX.EXE \"C:\\Data\\SkwData\\\" backup",
         {"VAULTIX.EXE", "C:\\Data\\SkwData\\", "backup"}},
        {"  a\t b  ", {"a", "b"}},
        {"\"two words\"x \"\" end", {"two wordsx", "", "end"}},
        {"a\\\"b c\"", {"a\\b c"}}, // a backslash never escapes
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::splitCommandLine(c.line), c.expected) << c.line.toStdString();
}

} // namespace
