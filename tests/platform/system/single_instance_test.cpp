#include "platform/system/single_instance.h"
#include "platform/system/window_directory.h"
#include "tests/platform/system/window_test_env.h"

#include <QProcess>
#include <csignal>
#include <memory>

namespace {

class SingleInstanceTest : public WindowTest {
protected:
    // Starts the helper that takes the lock "Skw" and says which it got.
    static QByteArray helperLock(QProcess& process) {
        process.start(QStringLiteral(WINDOW_TEST_HELPER),
                      {QStringLiteral("lock"), QStringLiteral("Skw")});
        if (!process.waitForStarted(10000))
            return {};
        while (!process.canReadLine())
            if (!process.waitForReadyRead(10000))
                return {};
        return process.readLine().trimmed();
    }
};

} // namespace

TEST_F(SingleInstanceTest, TheFirstServesUntilItEnds) {
    auto first = std::make_unique<sys::SingleInstance>(QStringLiteral("Skw"));
    EXPECT_TRUE(first->isPrimary());
    sys::SingleInstance again(QStringLiteral("Skw"));
    EXPECT_FALSE(again.isPrimary());
    sys::SingleInstance other(QStringLiteral("Vaultix"));
    EXPECT_TRUE(other.isPrimary());

    QProcess second;
    EXPECT_EQ(helperLock(second), "secondary");
    second.waitForFinished(10000);

    first.reset();
    EXPECT_TRUE(again.tryAcquire());
    EXPECT_TRUE(again.isPrimary());
}

TEST_F(SingleInstanceTest, ACrashedInstanceLeavesNoLock) {
    QProcess holder;
    ASSERT_EQ(helperLock(holder), "primary");
    sys::SingleInstance me(QStringLiteral("Skw"));
    EXPECT_FALSE(me.isPrimary());
    ::kill(holder.processId(), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_TRUE(me.tryAcquire());
}

TEST_F(SingleInstanceTest, LockNamesStayInTheFolder) {
    EXPECT_THROW(sys::SingleInstance(QStringLiteral("../Skw")), sys::WindowError);
}
