/*
 * Tests WorkerPool with a per-thread state type: Counter counts how many states are built, and
 * Probe records the state it ran with and can spin until the pool asks it to stop. The first test
 * submits 200 tasks, one alone and then in batches, waits for each, and checks that no more states
 * were built than the pool has threads. The second checks that drain stops the task under way,
 * drops the queued one and leaves the pool usable.
 */
#include "platform/archive/worker_pool.h"

#include <gtest/gtest.h>
#include <set>

namespace {

struct Counter {
    static inline std::atomic<int> made{0};
    Counter() { ++made; }
};

// Records which thread's state it ran with; loops until stopped when told to.
struct Probe : zip::WorkerPool<Counter>::Task {
    const Counter* state = nullptr;
    bool untilStopped = false;
    std::atomic<bool> started{false};
    bool stopped = false;
    void run(std::unique_ptr<Counter>& counter, const std::atomic<bool>& stop) override {
        // A state is built only when the thread has none yet, so the count of built states equals
        // the number of distinct threads that ran a task.
        if (!counter)
            counter = std::make_unique<Counter>();
        state = counter.get();
        started = true;
        while (untilStopped && !stop)
            std::this_thread::yield();
        stopped = stop;
    }
};

} // namespace

TEST(WorkerPoolTest, EachThreadKeepsItsStateAndEveryTaskIsWaitedFor) {
    Counter::made = 0;
    zip::WorkerPool<Counter> pool(3);
    std::vector<std::shared_ptr<Probe>> probes;
    std::vector<std::shared_ptr<zip::WorkerPool<Counter>::Task>> batch;
    for (int i = 0; i < 200; ++i) {
        probes.push_back(std::make_shared<Probe>());
        batch.push_back(probes.back());
        if (batch.size() == 50 || i == 0)
            pool.submit(batch); // one task, then batches
    }
    pool.submit(batch);
    std::set<const Counter*> states;
    for (const auto& probe : probes) {
        pool.wait(*probe);
        states.insert(probe->state);
    }
    // At most one state per thread of the three-thread pool.
    EXPECT_LE(states.size(), 3u);
    EXPECT_EQ(Counter::made, int(states.size()));
}

TEST(WorkerPoolTest, DrainStopsTheTaskUnderWayAndDropsTheRest) {
    zip::WorkerPool<Counter> pool(1);
    auto running = std::make_shared<Probe>();
    running->untilStopped = true;
    auto queued = std::make_shared<Probe>();
    pool.submit(running);
    pool.submit(queued);
    while (!running->started)
        std::this_thread::yield();
    // While the task spins, a timed wait returns false.
    EXPECT_FALSE(pool.wait(*running, std::chrono::milliseconds(20)));
    pool.drain();
    // Once drain has returned, the stopped task needs no further wait.
    EXPECT_TRUE(pool.wait(*running, std::chrono::milliseconds(0)));
    EXPECT_TRUE(running->stopped);
    // The queued task was dropped without ever running.
    EXPECT_FALSE(queued->started);

    auto after = std::make_shared<Probe>(); // the pool goes on after a drain
    pool.submit(after);
    pool.wait(*after);
    EXPECT_FALSE(after->stopped);
}
