/*
 * Tests the named single-instance lock within this process, against a helper process, and after a
 * crash. A lock is held by name, so another SingleInstance of the same name is secondary even
 * within one process. Releasing the holder, or killing it, lets tryAcquire succeed.
 */
#include "platform/system/single_instance.h"
#include "platform/system/window_directory.h"
#include "tests/platform/system/window_test_env.h"

#include <csignal>
#include <memory>

namespace {

class SingleInstanceTest : public WindowTest {};

// The helper that takes the lock "Skw" and says which it got.
class LockHolder : public ChildProcess {
public:
    LockHolder()
        : ChildProcess(QStringLiteral(WINDOW_TEST_HELPER),
                       {QStringLiteral("lock"), QStringLiteral("Skw")}) {}
};

} // namespace

TEST_F(SingleInstanceTest, TheFirstServesUntilItEnds) {
    // Held through a pointer so it can be released partway through the test.
    auto first = std::make_unique<sys::SingleInstance>(QStringLiteral("Skw"));
    EXPECT_TRUE(first->isPrimary());
    sys::SingleInstance again(QStringLiteral("Skw"));
    EXPECT_FALSE(again.isPrimary());
    sys::SingleInstance other(QStringLiteral("Vaultix"));
    EXPECT_TRUE(other.isPrimary());

    // The helper prints which role it got and then exits with code 0.
    LockHolder second;
    EXPECT_EQ(second.line(), "secondary");
    EXPECT_EQ(second.exitCode(), 0);

    first.reset();
    // Once the first holder is destroyed, a secondary can take the lock on demand.
    EXPECT_TRUE(again.tryAcquire());
    EXPECT_TRUE(again.isPrimary());
}

TEST_F(SingleInstanceTest, ACrashedInstanceLeavesNoLock) {
    LockHolder holder;
    ASSERT_EQ(holder.line(), "primary");
    sys::SingleInstance me(QStringLiteral("Skw"));
    EXPECT_FALSE(me.isPrimary());
    ::kill(holder.process().processId(), SIGKILL);
    ASSERT_EQ(holder.exitCode(), -1);
    EXPECT_TRUE(me.tryAcquire());
}

TEST_F(SingleInstanceTest, LockNamesStayInTheFolder) {
    EXPECT_THROW(sys::SingleInstance(QStringLiteral("../Skw")), sys::WindowError);
}
