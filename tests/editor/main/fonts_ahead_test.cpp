/*
 * Checks that loading fonts ahead, before any QGuiApplication exists, gives the font bar the same
 * family list as leaving the loading to Qt. The parent run starts this executable twice as a
 * child, filtered to this test. The listTo variable makes a child write its families to the given
 * file and return, and the ahead variable adds the early load. The parent then compares the two
 * lists joined as text, so a failure shows both.
 */
#include "editor/main/fonts_ahead.h"
#include "editor/main/program_options.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fontconfig is loaded once a process, so each way of loading it runs in a process of its own:
// this test program again, which writes the font bar's families to the file it is given.
const char* const listTo = "FONTS_AHEAD_TEST_LIST_TO";
const char* const ahead = "FONTS_AHEAD_TEST_AHEAD";

// Order matters: LoadFontsAhead must run before the application object is built, and
// WaitForFontsAhead must finish before the families are read.
void WriteFamilies() {
    if (qEnvironmentVariableIsSet(ahead))
        LoadFontsAhead();
    int argc = 1;
    char name[] = "test_editor_fonts_ahead";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    WaitForFontsAhead();
    QFile file(qEnvironmentVariable(listTo));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(FontFamilyNames().join(QLatin1Char('\n')).toUtf8());
}

QStringList FamiliesListed(const QString& file, bool loadedAhead) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(listTo), file);
    if (loadedAhead)
        environment.insert(QString::fromLatin1(ahead), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // On Linux, /proc/self/exe resolves to this test binary, and the filter keeps the child to
    // this test alone.
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                {QStringLiteral("--gtest_filter=FontsAhead.*")});
    EXPECT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    QFile list(file);
    // A child that wrote nothing gives an empty list, which fails the comparison or the isEmpty
    // check.
    if (!list.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(FontsAhead, TheFontBarListsTheSameFamiliesWhenTheyAreLoadedAhead) {
    // A child sees listTo set, so it only writes its list and returns.
    if (qEnvironmentVariableIsSet(listTo)) {
        WriteFamilies();
        return;
    }
    QTemporaryDir folder;
    const QStringList byQt = FamiliesListed(folder.filePath(QStringLiteral("qt")), false);
    const QStringList loadedAhead = FamiliesListed(folder.filePath(QStringLiteral("ahead")), true);
    EXPECT_FALSE(byQt.isEmpty());
    EXPECT_EQ(loadedAhead.join(QStringLiteral(", ")).toStdString(),
              byQt.join(QStringLiteral(", ")).toStdString());
}

} // namespace
