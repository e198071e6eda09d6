/*
 * Tests how a second start of the editor hands its command line to a window already running. Pure
 * tests check that the hand-over payload round-trips any argument list and rejects malformed
 * bytes, how the remembered registry value is built and read back, and how a relative document
 * path is made absolute. The SecondStart fixture launches the built binary as a child process. In
 * most of these tests the test process itself holds the single-instance claim; in one a copied
 * first process does. The fixture then polls the window until the handed-over documents arrive.
 */
#include "editor/main/hand_over.h"
#include "library/util/function_lib.h"
#include "main_window_fixture.h"
#include "platform/system/single_instance.h"
#include "platform/system/window_directory.h"
#include "platform/system/window_messages.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

namespace {

// The built editor binary, launched as each second start.
const QString Skw = QStringLiteral(SCRIVORA_BIN_DIR "/Skw");

} // namespace

TEST(HandOverPayload, CarriesTheArgumentsWhole) {
    // An empty list, one empty argument, blanks inside arguments, an empty first argument and
    // non-ASCII text must each come back exactly as they went in.
    const QList<QStringList> cases{
        {},
        {QString()},
        {QStringLiteral("/home/a/My Documents/letter one.skd"), QStringLiteral("/data/p 1"),
         QStringLiteral("JS"), QStringLiteral("pw d"), QStringLiteral("CS")},
        {QString(), QStringLiteral("/data")},
        {QString::fromUtf8("/docs/Zoë “Letter”.skd")},
    };
    for (const QStringList& arguments : cases) {
        const auto back = DecodeHandOverArguments(EncodeHandOverArguments(arguments));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, arguments);
    }
    // An empty payload, a plain path that was never encoded, and an encoded payload one byte short
    // must each decode to nothing.
    EXPECT_FALSE(DecodeHandOverArguments(QByteArray()).has_value());
    EXPECT_FALSE(DecodeHandOverArguments(QByteArray("/docs/a.skd")).has_value());
    EXPECT_FALSE(DecodeHandOverArguments(EncodeHandOverArguments({"a"}).chopped(1)).has_value());
}

TEST(HandOverPayload, TheRememberedValueJoinsTwoArgumentsAndIsCutAtTheFirstBlank) {
    // Two empty arguments joined leave only the blank between them.
    EXPECT_EQ(HandOverValue({}), " ");
    EXPECT_EQ(HandOverValue({"a.skd", "/data", "USER"}), "a.skd /data");
    EXPECT_EQ(DocumentOfHandOverValue("a.skd /data"), "a.skd");
    // Cutting at the first blank keeps only "/My" of a path with a blank, so the whole path has to
    // travel in the encoded payload.
    EXPECT_EQ(DocumentOfHandOverValue("/My Docs/a.skd /data"), "/My");
    EXPECT_EQ(DocumentOfHandOverValue(" "), "");
    EXPECT_EQ(DocumentOfHandOverValue("a.skd"), "");
}

class SecondStart : public MainWindowFixture {
protected:
    // Parented to the application so an unfinished process is still deleted with it; forwarded
    // channels put the child's output into the test log.
    QProcess* start(const QStringList& arguments, const QString& workingFolder = {}) {
        auto* process = new QProcess(&app());
        process->setProgram(Skw);
        process->setArguments(arguments);
        process->setWorkingDirectory(workingFolder);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start();
        return process;
    }

    static void finish(QProcess* process) {
        // A second start must end by itself within thirty seconds, normally and with code 0.
        EXPECT_TRUE(process->waitForFinished(30000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
        delete process;
    }

    static bool waitUntil(const std::function<bool()>& condition) {
        // qWait runs the event loop between checks, so the window can take the handed-over
        // message; the final check lets a success at the deadline still count.
        QDeadlineTimer deadline(30000);
        while (!condition() && !deadline.hasExpired())
            QTest::qWait(20);
        return condition();
    }
};

TEST_F(SecondStart, HandsAPathWithBlanksToTheRunningWindowWhole) {
    // Holding the claim under the main window's class name makes the test process the first
    // instance, so each started Skw hands over to the window shown here.
    sys::SingleInstance instance(QString::fromLatin1(TformSKWMain::ClassName));
    ASSERT_TRUE(instance.isPrimary());
    auto window = makeWindow();
    window->show();

    const QString document = root.filePath(QStringLiteral("My Letters/letter to Dr. Who.skd"));
    finish(start({document, QStringLiteral("/data/practice one")}));
    ASSERT_TRUE(waitUntil([&] { return !window->ReceivedDocumentArguments.isEmpty(); }));
    // Only the first argument, the document, reaches the window, with its blanks intact.
    EXPECT_EQ(window->ReceivedDocumentArguments, QStringList{document});
    // The remembered value is still written, for whatever reads it.
    EXPECT_EQ(RegReadString(sys::RegistryRoot::CurrentUser, "Software\\Clinova\\SKW.EXE",
                            "Scrivora Param"),
              document + " /data/practice one");
}

TEST_F(SecondStart, TwoQuickSecondStartsBothArrive) {
    sys::SingleInstance instance(QString::fromLatin1(TformSKWMain::ClassName));
    ASSERT_TRUE(instance.isPrimary());
    auto window = makeWindow();
    window->show();

    // Both are started before either is waited for, so their hand-overs can overlap; the list is
    // sorted because the order of arrival is not fixed.
    QProcess* first = start({QStringLiteral("/docs/first letter.skd")});
    QProcess* second = start({QStringLiteral("-V00042"), QStringLiteral("/data")});
    finish(first);
    finish(second);
    ASSERT_TRUE(waitUntil([&] { return window->ReceivedDocumentArguments.size() == 2; }));
    QStringList received = window->ReceivedDocumentArguments;
    received.sort();
    EXPECT_EQ(received, (QStringList{"-V00042", "/docs/first letter.skd"}));
}

TEST_F(SecondStart, TheFirstProcessServesAndTheSecondEnds) {
    // A program folder of its own for the first process; the practice program file and a
    // remembered practice keep the message boxes away.
    const QString program = QDir(programFolder).filePath(QStringLiteral("Skw"));
    ASSERT_TRUE(QFile::copy(Skw, program));
    placeFile(QStringLiteral("Qd.exe"));
    const QString practice = root.filePath(QStringLiteral("data/practice"));
    makeRoot({{QStringLiteral("Practice"), practice}});
    makePractice(practice);
    RegWriteString(sys::RegistryRoot::CurrentUser, "Software\\Clinova", "Current Practice",
                   practice);
    QProcess running;
    running.setProgram(program);
    running.setProcessChannelMode(QProcess::ForwardedChannels);
    running.start();
    ASSERT_TRUE(running.waitForStarted());
    // Up to a minute is allowed for the copied program to show its main window before the second
    // start is made.
    const auto window = sys::waitForWindow(QString::fromLatin1(TformSKWMain::ClassName), 60000);
    ASSERT_TRUE(window.has_value());

    finish(start({QStringLiteral("/docs/a letter.skd")}));
    EXPECT_EQ(running.state(), QProcess::Running) << "the first instance goes on";
    EXPECT_EQ(sys::findWindows(QString::fromLatin1(TformSKWMain::ClassName)).size(), 1)
        << "no second window";
    // The creation ran to its end (it may still be connecting the practice).
    EXPECT_TRUE(waitUntil([&] {
        return QFile::exists(QDir(programFolder).filePath(QStringLiteral("wpspell.ini")));
    }));
    // The first instance is stopped by force and waited for, so it does not outlive the test.
    running.kill();
    running.waitForFinished();
}

TEST(HandOverPayload, ARelativeDocumentPathIsMadeAbsoluteInTheSecondStartsFolder) {
    const QString folder = QStringLiteral("/home/a/work");
    // The first argument is joined to the folder, and later arguments are left alone.
    EXPECT_EQ(WithAbsoluteDocumentPath({"letters/one.skd", "data"}, folder),
              (QStringList{"/home/a/work/letters/one.skd", "data"}));
    // A backslash counts as a separator, so "..\\one.skd" climbs from "/home/a/work" to
    // "/home/a/one.skd".
    EXPECT_EQ(WithAbsoluteDocumentPath({"..\\one.skd"}, folder), QStringList{"/home/a/one.skd"});
    // An empty list, an empty first argument, an absolute path and an option starting with a dash
    // are each returned unchanged.
    for (const QStringList& kept :
         QList<QStringList>{{}, {""}, {"/docs/a.skd"}, {"-N00012", "/data"}, {"-V7"}})
        EXPECT_EQ(WithAbsoluteDocumentPath(kept, folder), kept);
}

TEST_F(SecondStart, ARelativeDocumentPathMeansTheSecondStartsWorkingFolder) {
    sys::SingleInstance instance(QString::fromLatin1(TformSKWMain::ClassName));
    ASSERT_TRUE(instance.isPrimary());
    auto window = makeWindow();
    window->show();
    const QString folder = root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(folder);
    // The second start runs in a folder other than the test's, and the path must be resolved
    // against that folder.
    finish(start({QStringLiteral("letters/one.skd")}, folder));
    ASSERT_TRUE(waitUntil([&] { return !window->ReceivedDocumentArguments.isEmpty(); }));
    EXPECT_EQ(window->ReceivedDocumentArguments, QStringList{folder + "/letters/one.skd"});
}
