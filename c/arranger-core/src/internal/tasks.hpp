#pragma once
// Composition's parallel tasks. A task only reads what its caller made
// before `run`, writes only its own results, catches everything it throws,
// and its results are the caller's once `wait` returns. Callers always
// `wait`.
//
// Tasks run on oneTBB's pool. ThreadSanitizer cannot follow oneTBB's
// hand-overs, which happen inside its uninstrumented library, so under it
// each task runs on a thread of its own ("compose-task"), whose start and
// join it does follow: the same tasks, checked for races on another pool.
#if defined(__SANITIZE_THREAD__)
#include <pthread.h>

#include <thread>
#include <vector>
#else
#include <tbb/task_group.h>
#endif

#include <utility>

namespace arranger::internal {

#if defined(__SANITIZE_THREAD__)
class TaskGroup {
  public:
    TaskGroup() = default;
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup() { wait(); }

    template <typename Task>
    void run(Task&& task) {
        threads_.emplace_back([task = std::forward<Task>(task)] {
            ::pthread_setname_np(::pthread_self(), "compose-task");
            task();
        });
    }

    void wait() {
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

  private:
    std::vector<std::thread> threads_;
};
#else
class TaskGroup {
  public:
    TaskGroup() = default;
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup() { group_.wait(); }

    template <typename Task>
    void run(Task&& task) {
        group_.run(std::forward<Task>(task));
    }

    void wait() { group_.wait(); }

  private:
    tbb::task_group group_;
};
#endif

}  // namespace arranger::internal
