// Test main for tests of the programs' event-dispatch guard: the application object is the
// programs' own (headless under QT_QPA_PLATFORM=offscreen).
#include "platform/widgets/guarded_application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wid::GuardedApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
