#pragma once

#include "tests/support/db_engine.h"
#include "tests/support/own_pg_server.h"
#include "tests/support/small_demo.h"

#include <gtest/gtest.h>

// The small demo on each engine, built at its first use in the process and kept to the end of
// the run. The demo's schema and role names are fixed and roles belong to the whole server, so
// the server demo has a server of its own. Torn down as a test environment, while the
// application still runs (stopping the server starts a program).
class SmallDemos : public ::testing::Environment {
public:
    // Adds the patients and cases a binary's tests need to a new demo's first practice.
    using Extra = void (*)(const QString& practiceFolder);

    static const tools::DemoPractice* get(Engine engine, Extra extra) {
        static SmallDemos* demos =
            static_cast<SmallDemos*>(::testing::AddGlobalTestEnvironment(new SmallDemos));
        Built& b = demos->built_[engine == Engine::Server ? 1 : 0];
        if (!b.demo && !b.failed) {
            b.failed = true;
            QString conninfo;
            if (engine == Engine::Server) {
                b.server = std::make_unique<OwnPgServer>();
                // Connections without a user of their own, the tests' set-up among them, log
                // in as the server's superuser.
                qputenv("PGUSER", b.server->superuser().toUtf8());
                qputenv("PGPASSWORD", b.server->superPassword().toUtf8());
                conninfo = b.server->address().conninfo(b.server->superuser(), {});
            }
            if (!BuildSmallDemo(b.dir, b.demo, conninfo))
                return nullptr;
            if (extra)
                extra(b.demo->practiceFolder(0));
            b.failed = false;
        }
        return b.failed ? nullptr : b.demo.get();
    }

    void TearDown() override {
        for (Built& b : built_) {
            b.demo.reset();
            b.dir.reset();
            b.server.reset();
        }
    }

private:
    struct Built {
        std::unique_ptr<OwnPgServer> server;
        std::unique_ptr<QTemporaryDir> dir;
        std::unique_ptr<tools::DemoPractice> demo;
        bool failed = false;
    };
    Built built_[2];
};
