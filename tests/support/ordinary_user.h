#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <unistd.h>

// What permissions decide is tested as an ordinary user: they do not stop root. Run by root,
// the current test runs again in a process of its own as the user nobody (whose folders are
// its own temporary ones); run by anyone else, it runs as it is.
struct OrdinaryUser {
    // Whether the caller is root, and so should hand its test to runCurrentTest().
    static bool needed() { return ::geteuid() == 0; }

    // The setpriv words that run a program as nobody.
    static QStringList command() {
        return {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                QStringLiteral("--clear-groups")};
    }

    // Runs the current test as nobody; its exit code, its output in *output.
    static int runCurrentTest(QString* output) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("setpriv"),
                      command() << QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))
                                << QStringLiteral("--gtest_filter=%1.%2")
                                       .arg(QLatin1String(test->test_suite_name()),
                                            QLatin1String(test->name())));
        process.closeWriteChannel();
        if (!process.waitForFinished(120000))
            return -1;
        *output = QString::fromLocal8Bit(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};
