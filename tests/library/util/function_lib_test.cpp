/*
 * Tests the utility function library against a per-test configuration home supplied by
 * ConfigHomeTest: registry-style reads and writes, machine name and path helpers, command-line
 * parameter lookup, running a child program while a form is disabled, the cursor hook and the
 * startup date settings. Each test that swaps a global through a testing setter puts it back at
 * the end so later tests see the normal value.
 */
#include "library/util/function_lib.h"
#include "platform/system/date_text.h"
#include "platform/system/error.h"
#include "platform/system/paths.h"
#include "tests/platform/system/config_home.h"

#include <QApplication>
#include <QFile>
#include <QSysInfo>
#include <QTimer>
#include <QWidget>

using sys::RegistryRoot;

namespace {

constexpr auto kUser = RegistryRoot::CurrentUser;

using FunctionLibTest = ConfigHomeTest;

// The no-create read leaves the key absent, while the plain string and integer reads create it.
// Key and value names match without regard to case. A value read as the wrong type gives the
// caller's default: a string read as an integer gives -1, and an integer read as a string gives
// "".
TEST_F(FunctionLibTest, RegistryReadsFallBackAndOnlySomeCreateTheKey) {
    EXPECT_EQ(RegReadStringNoCreate(kUser, "Software\\Clinova", "Current Practice"), "");
    EXPECT_FALSE(RegKeyExists(kUser, "Software\\Clinova"));
    EXPECT_EQ(RegReadString(kUser, "Software\\Clinova", "Current Practice"), "");
    EXPECT_TRUE(RegKeyExists(kUser, "software\\clinova"));
    EXPECT_EQ(RegReadInteger(kUser, "Software\\New", "State", 42), 42);
    EXPECT_TRUE(RegKeyExists(kUser, "Software\\New"));

    EXPECT_TRUE(RegWriteString(kUser, "Software\\Clinova", "Root Data Path", "/srv/root"));
    EXPECT_TRUE(RegWriteInteger(kUser, "Software\\Clinova", "Count", 3));
    EXPECT_EQ(RegReadString(kUser, "SOFTWARE\\CLINOVA", "root data path"), "/srv/root");
    EXPECT_EQ(RegReadInteger(kUser, "Software\\Clinova", "Count", 0), 3);
    EXPECT_EQ(RegReadInteger(kUser, "Software\\Clinova", "Root Data Path", -1), -1);
    EXPECT_EQ(RegReadString(kUser, "Software\\Clinova", "Count"), "");
}

// With a plain file occupying that name in the test home, both writes throw sys::Error, while both
// reads still quietly return their defaults.
TEST_F(FunctionLibTest, RegistryWritesRaiseAndIntegerReadsDoNot) {
    QFile blocker(home.filePath("Scrivora"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(RegWriteString(kUser, "K", "v", "x"), sys::Error);
    EXPECT_THROW(RegWriteInteger(kUser, "K", "v", 1), sys::Error);
    EXPECT_EQ(RegReadInteger(kUser, "K", "v", 9), 9);
    EXPECT_EQ(RegReadString(kUser, "K", "v"), "");
}

TEST_F(FunctionLibTest, ComputerNameAndPaths) {
    EXPECT_EQ(GetRegistryComputerName(), QSysInfo::machineHostName());
    EXPECT_EQ(GetComputerNameText(), QSysInfo::machineHostName());
    EXPECT_FALSE(IsNetworkPresent());
    // Drive, UNC, relative and POSIX paths all come back unchanged, so these cases show no mapping
    // taking place.
    for (const QString& path : {QString("X:\\Data\\A"), QString("\\\\server\\share"),
                                QString("relative\\path"), QString("/srv/data")})
        EXPECT_EQ(GetUNCPath(path), path);

    sys::setProgramFolderForTesting(home.path());
    // The overridden folder comes back with a trailing slash added.
    EXPECT_EQ(GetExeDirectory(), home.path() + "/");
    sys::setProgramFolderForTesting(QString());
}

// A match must be exact and case-sensitive, so neither "cs" nor "CS " matches. The scan stops at
// the first empty parameter, so a "CS" that follows an empty entry is not found.
TEST(IsParamPresentTest, ExactParametersUpToTheFirstEmptyOne) {
    const struct {
        QStringList params;
        bool expected;
    } cases[] = {
        {{"doc.skd", "/data", "CS"}, true},
        {{"doc.skd", "/data", "cs"}, false},
        {{"doc.skd", "", "CS"}, false},
        {{"CS "}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        SetParamsForTesting(c.params);
        EXPECT_EQ(IsParamPresent("CS"), c.expected) << c.params.join('|').toStdString();
    }
    // Passing nullopt drops the override so later code reads the real parameters again.
    SetParamsForTesting(std::nullopt);
}

TEST(RunAndWaitTest, DisablesTheFormWhileTheProgramRuns) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget form;
    bool disabledMeanwhile = false;
    QTimer probe;
    // The probe only fires if RunAndWait keeps processing events while it waits. It records
    // whether the form was ever seen disabled during the 0.3 second run.
    QObject::connect(&probe, &QTimer::timeout, [&] { disabledMeanwhile |= !form.isEnabled(); });
    probe.start(20);

    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "sleep 0.3; exit 4"}, &form), 4);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(form.isEnabled());

    disabledMeanwhile = false;
    // A program that cannot start gives -1 and still leaves the form enabled.
    EXPECT_EQ(RunAndWait("/nonexistent/VAULTIX.EXE", {"x"}, &form), -1);
    EXPECT_TRUE(form.isEnabled());

    QTemporaryDir dir;
    const QString out = dir.filePath("args.txt");
    // A single command-line string is split using its quotes. The backslash just before the
    // closing quote stays part of the argument, giving 16 characters, and the helper's exit code 3
    // is returned.
    EXPECT_EQ(
        RunAndWait(
            QString("%1 \"%2\" 3 \"C:\\Data\\SkwData\\\" backup").arg(SYS_TEST_ARGV_ECHO, out)),
        3);
    QFile echoed(out);
    ASSERT_TRUE(echoed.open(QIODevice::ReadOnly));
    EXPECT_EQ(echoed.readAll(), QByteArray("16 C:\\Data\\SkwData\\\n6 backup\n"));
}

TEST(ReleaseCachedCursorsTest, CallsTheInstalledHook) {
    ReleaseCachedCursors(); // no hook: nothing happens
    int calls = 0;
    SetReleaseCachedCursorsHook([&] { ++calls; });
    ReleaseCachedCursors();
    // An empty function removes the hook, so the later calls in other tests do nothing.
    SetReleaseCachedCursorsHook({});
    EXPECT_EQ(calls, 1);
}

TEST(StartupValuesTest, ShortDateAndWindow) {
    sys::setDateSettings(
        sys::DateSettings{.shortDateFormat = "yyyy-mm-dd", .twoDigitYearWindow = 0});
    // ApplyStartupValues replaces whatever settings were there, so the earlier yyyy-mm-dd and
    // window 0 are overwritten. The 7 March 2024 date then prints without leading zeros.
    ApplyStartupValues();
    EXPECT_EQ(sys::dateSettings().shortDateFormat, "m/d/yyyy");
    EXPECT_EQ(sys::dateSettings().twoDigitYearWindow, 50);
    EXPECT_EQ(sys::shortDateText(QDate(2024, 3, 7)), "3/7/2024");
}

} // namespace
