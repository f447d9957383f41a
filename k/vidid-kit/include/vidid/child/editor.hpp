#pragma once
// The plug-in editor's thread and its handle. Each open editor runs a thread
// named "vidid-editor" that owns the presentation target (an X11 child window
// of the host's window, or a host's frame surface), the toolkit context and
// the CPU renderer. The opener talks to it only through a bounded command
// queue (8 commands) and a shared stop flag.
//
// Open, send and close belong to one thread (the host's interface thread).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "gui/context.hpp"
#include "gui/input.hpp"
#include "gui/output.hpp"
#include "sync/channel/bounded.hpp"

namespace vidid {

inline constexpr std::uint32_t kChildEditorMaxSide = 8192;
inline constexpr std::uint64_t kChildEditorMaxPixels = 16'777'216;
inline constexpr std::size_t kChildEditorCommandCapacity = 8;

struct ChildEditorCommand {
    enum class Tag : std::uint32_t { Resize = 0, SetScale = 1, Focus = 2, Close = 3 };
    Tag tag = Tag::Close;
    // Resize: pixels.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // SetScale: pixels per point.
    float scale = 1.0f;
    // Focus.
    bool focused = false;

    static constexpr ChildEditorCommand resize(std::uint32_t w, std::uint32_t h) {
        return {Tag::Resize, w, h, 1.0f, false};
    }
    static constexpr ChildEditorCommand set_scale(float s) {
        return {Tag::SetScale, 0, 0, s, false};
    }
    static constexpr ChildEditorCommand focus(bool f) { return {Tag::Focus, 0, 0, 1.0f, f}; }
    static constexpr ChildEditorCommand close() { return {Tag::Close, 0, 0, 1.0f, false}; }
};

// Width and height each in 1..8192 and at most 16,777,216 pixels together.
bool child_editor_size_ok(std::uint32_t width, std::uint32_t height) noexcept;

// What the editor shows: called on the editor thread only.
class ChildEditorApplication {
  public:
    virtual ~ChildEditorApplication() = default;
    // Once before each frame is built.
    virtual void before_frame(gui::Context& ctx) = 0;
    // Builds the interface: the callback of gui::Context::run, so once per pass.
    virtual void frame(gui::Context& ctx) = 0;
    // Asked once per loop turn that got its input.
    virtual bool wants_repaint() = 0;
    // Each link a frame asks to open, in order.
    virtual void open_link(std::string_view url) = 0;
    // Exactly once: when the thread leaves its loop or gives up at start-up.
    virtual void shut_down() = 0;
};

// One poll of a frame surface: the toolkit input and whether something
// changed that needs a frame although no event came (a language or
// appearance change).
struct ChildSurfaceInput {
    gui::RawInput raw;
    bool changed = false;
};

// A host's frame surface as the editor thread uses it.
class ChildSurface {
  public:
    virtual ~ChildSurface() = default;
    virtual ChildSurfaceInput poll_input(gui::Context& ctx) = 0;
    // `count` pixels, red, green, blue, alpha bytes each, premultiplied.
    virtual void present(const std::uint32_t* pixels, std::size_t count, std::uint32_t width,
                         std::uint32_t height) = 0;
    virtual void set_cursor(gui::CursorIcon icon) = 0;
    // Waits until input arrives or the time passed; true when input arrived.
    virtual bool wait(std::uint64_t seconds, std::uint32_t nanoseconds) = 0;
};

class ChildEditorHandle;

std::optional<ChildEditorHandle> open_child_editor_in_window(
    std::unique_ptr<ChildEditorApplication> application, std::uint64_t parent, std::uint32_t width,
    std::uint32_t height, float scale);

std::optional<ChildEditorHandle> open_child_editor_on_surface(
    std::unique_ptr<ChildEditorApplication> application, std::unique_ptr<ChildSurface> surface,
    std::uint32_t width, std::uint32_t height, float scale);

// Never waits: a command out of bounds, or one that finds the queue full or
// the thread gone, is dropped. Close sets the stop flag first.
void send_child_editor_command(ChildEditorHandle& handle, ChildEditorCommand command);

// Sets the stop flag, queues Close when there is room, closes the queue and
// joins the thread. A second close only sets the flag again.
void close_child_editor(ChildEditorHandle& handle);

class ChildEditorHandle {
  public:
    // Made by the open functions: the queue's sending end, the stop flag and
    // the running thread.
    ChildEditorHandle(sync_core::ChannelSender<ChildEditorCommand> commands,
                      std::shared_ptr<std::atomic<bool>> stop, std::thread thread);
    ChildEditorHandle(ChildEditorHandle&& other) noexcept;
    ChildEditorHandle& operator=(ChildEditorHandle&& other) noexcept;
    ChildEditorHandle(const ChildEditorHandle&) = delete;
    ChildEditorHandle& operator=(const ChildEditorHandle&) = delete;
    // Closes the editor.
    ~ChildEditorHandle();

    bool stop_requested() const noexcept;
    bool joined() const noexcept { return !thread_.joinable(); }

  private:
    friend void send_child_editor_command(ChildEditorHandle&, ChildEditorCommand);
    friend void close_child_editor(ChildEditorHandle&);

    std::optional<sync_core::ChannelSender<ChildEditorCommand>> commands_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::thread thread_;
};

}  // namespace vidid
