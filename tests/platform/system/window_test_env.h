#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// An application object for the event loop, and a private runtime folder per test.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }

    QTemporaryDir runtime_;
    QByteArray saved_;
};

// A program of the test run as a second process, killed when the test ends. While waiting
// for it, events keep flowing, so the test's own windows can answer it.
class ChildProcess {
public:
    ChildProcess(const QString& program, const QStringList& arguments) {
        process_.start(program, arguments);
        EXPECT_TRUE(process_.waitForStarted(10000)) << program.toStdString();
    }
    ~ChildProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    // The next line it prints.
    QString line() {
        if (!QTest::qWaitFor([&] { return process_.canReadLine(); }, 10000))
            return QStringLiteral("(nothing printed)");
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    int exitCode() {
        if (!QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, 10000))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};
