#pragma once

#include "tools/demo_practice/demo_practice.h"

#include <QTemporaryDir>
#include <memory>

// Builds the demo with eight patients in a new temporary program folder, for the suites of a
// test binary to share; false when the build failed. Given a server, the practices' tables go
// there, built by the role the conninfo names (its password from libpq's own sources).
inline bool BuildSmallDemo(std::unique_ptr<QTemporaryDir>& dir,
                           std::unique_ptr<tools::DemoPractice>& demo,
                           const QString& serverConninfo = {}) {
    dir = std::make_unique<QTemporaryDir>();
    tools::DemoPractice::Options o;
    o.programFolder = dir->path();
    o.patients = 8;
    o.remember = false;
    o.server = serverConninfo;
    demo = std::make_unique<tools::DemoPractice>(o);
    return demo->run();
}
