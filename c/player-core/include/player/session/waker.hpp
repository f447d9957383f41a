#pragma once
// The repaint waker: background threads (the session's worker, a file job,
// the audio start-up) ask the interface for a new frame through it. One
// reader-writer lock guards one optional callback; copies share it.
//
// `wake` may be called from any thread and never waits for long: it holds
// the read lock only while the callback runs. Installing takes the write lock.
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>

namespace player {

class RepaintWaker {
  public:
    using Callback = std::function<void()>;

    // A new waker with no callback installed.
    RepaintWaker();

    // Calls the installed callback, if any. Whatever the callback throws is
    // swallowed: a failed repaint request never reaches the waking thread.
    void wake() const noexcept;

    // Whether a callback is installed; for inspection.
    bool installed() const;

  private:
    friend void install_repaint_callback(const RepaintWaker& waker, Callback callback);
    struct Slot {
        mutable std::shared_mutex mutex;
        std::optional<Callback> callback;
    };
    std::shared_ptr<Slot> slot_;
};

// Replaces the callback of every copy of `waker`; the old callback is
// dropped outside the lock. An empty function uninstalls.
void install_repaint_callback(const RepaintWaker& waker, RepaintWaker::Callback callback);

}  // namespace player
