/*
 * Runs an embedded editor on a thread of its own and gives the caller a handle to steer and end
 * it. Opening blocks until the new thread reports whether it started, so a handle is returned only
 * for a started editor. Afterwards the two sides share a bounded command queue and a stop flag;
 * the flag carries a close request even when the queue is full. Closing, destroying or overwriting
 * a handle waits for the thread to end.
 */
#include "vidid/child/editor.hpp"

#include <pthread.h>

#include <cmath>
#include <utility>

#include "vidid/child/frame_loop.hpp"

namespace vidid {

namespace {

bool command_accepted(const ChildEditorCommand& command) {
    switch (command.tag) {
        case ChildEditorCommand::Tag::Resize:
            return child_editor_size_ok(command.width, command.height);
        case ChildEditorCommand::Tag::SetScale:
            return std::isfinite(command.scale);
        case ChildEditorCommand::Tag::Focus:
        case ChildEditorCommand::Tag::Close:
            return true;
    }
    return false;
}

// Size and scale are checked before any thread exists. On every failure the result is empty and
// the application, owned by this call, is destroyed with it.
std::optional<ChildEditorHandle> open_editor(std::unique_ptr<ChildEditorApplication> application,
                                             ChildEditorTarget target, std::uint32_t width,
                                             std::uint32_t height, float scale) {
    if (!child_editor_size_ok(width, height) || !std::isfinite(scale)) return std::nullopt;
    auto [command_tx, command_rx] =
        sync_core::new_bounded_channel<ChildEditorCommand>(kChildEditorCommandCapacity);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // Carries the single start report, so one place is enough.
    auto [reply_tx, reply_rx] = sync_core::new_bounded_channel<bool>(1);

    std::thread thread;
    try {
        thread = std::thread([commands = std::move(command_rx), reply = std::move(reply_tx), stop,
                              application = std::move(application), target = std::move(target),
                              width, height, scale]() mutable {
            pthread_setname_np(pthread_self(), "vidid-editor");
            run_child_editor(std::move(commands), std::move(reply), std::move(stop),
                             std::move(application), std::move(target), width, height, scale);
        });
    } catch (...) {
        return std::nullopt;
    }
    // No report at all counts as a failed start, just like false.
    const auto started = reply_rx.recv();
    if (started && *started) {
        return ChildEditorHandle(std::move(command_tx), std::move(stop), std::move(thread));
    }
    // The thread must be joined before returning: destroying a std::thread that is still joinable
    // ends the process.
    stop->store(true, std::memory_order_release);
    thread.join();
    return std::nullopt;
}

}  // namespace

bool child_editor_size_ok(std::uint32_t width, std::uint32_t height) noexcept {
    // The product is taken in 64 bits because a 32-bit one could wrap: 65536 x 65536 would become
    // 0.
    return width >= 1 && width <= kChildEditorMaxSide && height >= 1 &&
           height <= kChildEditorMaxSide &&
           static_cast<std::uint64_t>(width) * height <= kChildEditorMaxPixels;
}

std::optional<ChildEditorHandle> open_child_editor_in_window(
    std::unique_ptr<ChildEditorApplication> application, std::uint64_t parent, std::uint32_t width,
    std::uint32_t height, float scale) {
    return open_editor(std::move(application), ChildEditorTarget{parent, nullptr}, width, height,
                       scale);
}

std::optional<ChildEditorHandle> open_child_editor_on_surface(
    std::unique_ptr<ChildEditorApplication> application, std::unique_ptr<ChildSurface> surface,
    std::uint32_t width, std::uint32_t height, float scale) {
    if (!surface) return std::nullopt;
    return open_editor(std::move(application), ChildEditorTarget{0, std::move(surface)}, width,
                       height, scale);
}

ChildEditorHandle::ChildEditorHandle(sync_core::ChannelSender<ChildEditorCommand> commands,
                                     std::shared_ptr<std::atomic<bool>> stop, std::thread thread)
    : commands_(std::move(commands)), stop_(std::move(stop)), thread_(std::move(thread)) {}

// A moved-from optional still holds a value, so the exchange is what empties the old handle's
// sender; its destructor then has nothing to send or join.
ChildEditorHandle::ChildEditorHandle(ChildEditorHandle&& other) noexcept
    : commands_(std::exchange(other.commands_, std::nullopt)),
      stop_(std::move(other.stop_)),
      thread_(std::move(other.thread_)) {}

ChildEditorHandle& ChildEditorHandle::operator=(ChildEditorHandle&& other) noexcept {
    if (this != &other) {
        // The editor held so far must end first, as assigning over a joinable std::thread
        // terminates the process.
        close_child_editor(*this);
        commands_ = std::exchange(other.commands_, std::nullopt);
        stop_ = std::move(other.stop_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

ChildEditorHandle::~ChildEditorHandle() {
    close_child_editor(*this);
}

bool ChildEditorHandle::stop_requested() const noexcept {
    return stop_ && stop_->load(std::memory_order_acquire);
}

void send_child_editor_command(ChildEditorHandle& handle, ChildEditorCommand command) {
    if (!command_accepted(command)) return;
    if (command.tag == ChildEditorCommand::Tag::Close && handle.stop_) {
        handle.stop_->store(true, std::memory_order_release);
    }
    // A full queue or a finished thread drops the command.
    if (handle.commands_) (void)handle.commands_->try_send(command);
}

// The flag is set before the command is queued and both come before the join, which would
// otherwise wait for a thread nobody told to stop. The sender is gone by the time of the join. A
// second call finds no sender and no joinable thread, so it returns at once. Must not run on the
// editor's own thread, which cannot join itself.
void close_child_editor(ChildEditorHandle& handle) {
    if (handle.stop_) handle.stop_->store(true, std::memory_order_release);
    if (std::optional<sync_core::ChannelSender<ChildEditorCommand>> sender =
            std::exchange(handle.commands_, std::nullopt)) {
        (void)sender->try_send(ChildEditorCommand::close());
    }
    if (handle.thread_.joinable()) handle.thread_.join();
}

}  // namespace vidid
