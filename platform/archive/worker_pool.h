#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zip {

// Threads that run tasks in the order given, each keeping a state of its own from one task to
// the next (a z_stream, a handle on the archive), made by the first task that needs it. The
// caller (one thread) looks at a task's results once wait() says it is done. A batch wakes the
// threads once, and a thread wakes the caller only for the task it waits on: on a busy machine
// each wake-up costs more than a small task.
template <class State> class WorkerPool {
public:
    class Task {
    public:
        virtual ~Task() = default;
        // state: this thread's, empty until a task makes it (a task that fails may drop it);
        // stop: set while the pool drops the tasks under way. Exceptions stay inside.
        virtual void run(std::unique_ptr<State>& state, const std::atomic<bool>& stop) = 0;

    private:
        friend class WorkerPool;
        bool done_ = false; // under the pool's lock
    };

    explicit WorkerPool(int threads) {
        workers_.reserve(static_cast<size_t>(std::max(threads, 1)));
        for (int i = 0; i < std::max(threads, 1); ++i)
            workers_.emplace_back([this] { work(); });
    }
    // Drops the tasks not started, stops those under way and waits for them.
    ~WorkerPool() {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
            queue_.clear();
        }
        stop_ = true;
        workToDo_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()); }

    void submit(std::shared_ptr<Task> task) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        workToDo_.notify_one();
    }
    void submit(std::vector<std::shared_ptr<Task>>& batch) {
        if (batch.empty())
            return;
        {
            const std::lock_guard lock(mutex_);
            for (std::shared_ptr<Task>& task : batch)
                queue_.push_back(std::move(task));
        }
        if (batch.size() == 1)
            workToDo_.notify_one();
        else
            workToDo_.notify_all();
        batch.clear();
    }

    // Whether the task is done, having waited for it at most time.
    bool wait(const Task& task, std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        awaited_ = &task;
        const bool done = taskDone_.wait_for(lock, time, [&] { return task.done_; });
        awaited_ = nullptr;
        return done;
    }
    void wait(const Task& task) {
        std::unique_lock lock(mutex_);
        awaited_ = &task;
        taskDone_.wait(lock, [&] { return task.done_; });
        awaited_ = nullptr;
    }

    // Drops the tasks not started and stops those under way; returns once none runs.
    void drain() {
        std::unique_lock lock(mutex_);
        queue_.clear();
        stop_ = true;
        draining_ = true;
        taskDone_.wait(lock, [&] { return running_ == 0; });
        draining_ = false;
        stop_ = false;
    }

private:
    void work() {
        std::unique_ptr<State> state;
        for (;;) {
            std::shared_ptr<Task> task;
            {
                std::unique_lock lock(mutex_);
                workToDo_.wait(lock, [&] { return ending_ || !queue_.empty(); });
                if (ending_)
                    return;
                task = std::move(queue_.front());
                queue_.pop_front();
                ++running_;
            }
            task->run(state, stop_);
            bool wake = false;
            {
                const std::lock_guard lock(mutex_);
                task->done_ = true;
                --running_;
                wake = awaited_ == task.get() || (draining_ && running_ == 0);
            }
            if (wake)
                taskDone_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable workToDo_;
    std::condition_variable taskDone_;
    std::deque<std::shared_ptr<Task>> queue_;
    std::vector<std::thread> workers_;
    std::atomic<bool> stop_{false};
    const Task* awaited_ = nullptr;
    int running_ = 0;
    bool draining_ = false;
    bool ending_ = false;
};

} // namespace zip
