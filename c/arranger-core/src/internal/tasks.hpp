#pragma once
// Composition's parallel tasks: a oneTBB task group whose hand-overs
// ThreadSanitizer can follow. oneTBB synchronises inside its own library,
// which is not instrumented, so the group marks the two hand-overs itself:
// what the caller made before `run` is the task's to read, and what the task
// made is the caller's once `wait` returns. Callers always `wait`.
#include <tbb/task_group.h>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace arranger::internal {

class TaskGroup {
  public:
    template <typename Task>
    void run(Task&& task) {
        // Made before the hand-over, so that the task object itself is the
        // task's to read too.
        tbb::task_handle handle = group_.defer([task = std::forward<Task>(task)] {
            take_over();
            task();
            hand_over();
        });
        hand_over();
        group_.run(std::move(handle));
    }

    void wait() {
        group_.wait();
        take_over();
    }

  private:
    // One marker for every group: a task takes over before it reads even
    // its own captures.
    static void hand_over() {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(&marker);
#endif
    }
    static void take_over() {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(&marker);
#endif
    }

    tbb::task_group group_;
    static inline char marker = 0;
};

}  // namespace arranger::internal
