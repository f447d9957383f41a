#pragma once
// The in-app editor: a hosted view that draws into the player's own window
// through the frame surface ("TarselFrameSurface").
//
// The plug-in's editor thread presents frames, polls input records and waits
// for input through the four callbacks below, whose context is the editor's
// EmbeddedShared. The player's interface thread queues input, resizes,
// focuses, takes frames (which also fires the plug-in's timers) and closes.
// The "vst3-embedded-timer" thread only asks the player to repaint while the
// plug-in has timers, so that they keep firing.
//
// Locks: the frame slot, the input state, the view size, the view and the
// stop state each have their own mutex, and none is held while another is
// taken, while the plug-in is called or while the repaint handle runs.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "vst3/com/mutex.hpp"
#include "vst3/surface/surface.hpp"
#include "vst3_host/com/frame.hpp"
#include "vst3_host/runtime/render.hpp"

namespace vst3_host {

// Asks the player window to repaint; any thread may call it.
using RepaintHandle = std::function<void()>;

inline constexpr std::uint32_t kEmbeddedFrameLimit = 8192;  // pixels per side
inline constexpr std::size_t kEmbeddedInputLimit = 256;     // unread records held
inline constexpr std::uint32_t kEmbeddedWaitLimitMs = 100;  // longest wait per call

struct EmbeddedViewSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const EmbeddedViewSize&) const = default;
};

inline constexpr EmbeddedViewSize kEmbeddedDefaultViewSize{980, 620};

struct EmbeddedFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width x height x 4 bytes, as presented
};

// The state one in-app editor shares between the player, the timer thread
// and the plug-in's editor thread.
class EmbeddedShared {
  public:
    EmbeddedShared(RepaintHandle repaint, float content_scale);
    EmbeddedShared(const EmbeddedShared&) = delete;
    EmbeddedShared& operator=(const EmbeddedShared&) = delete;

    // The callbacks' work (see the free functions below).
    void present(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) noexcept;
    std::uint32_t poll_events(vst3::SurfaceInputEvent* records, std::uint32_t capacity) noexcept;
    bool wait_events(std::uint32_t timeout_ms) noexcept;
    void set_cursor(std::int32_t code) noexcept { cursor_.store(code, std::memory_order_relaxed); }

    // The cursor code the plug-in set last; 0 at first.
    std::int32_t cursor() const noexcept { return cursor_.load(std::memory_order_relaxed); }
    float content_scale() const noexcept { return scale_.load(std::memory_order_acquire); }
    void set_content_scale(float scale) noexcept { scale_.store(scale, std::memory_order_release); }

    // 980 x 620 at first; 980 x 620 also when the lock is poisoned.
    EmbeddedViewSize view_size() const noexcept;
    // The player stores the view's size here; false (nothing stored) when
    // the lock is poisoned.
    bool set_view_size(EmbeddedViewSize size) noexcept;

    // Queues a record as queue_embedded_input does after its conversion: a
    // pointer move replaces a pointer move at the back; beyond 256 records
    // the oldest goes. Wakes one waiter. False when the lock is poisoned.
    bool queue(const vst3::SurfaceInputEvent& record) noexcept;
    // Sets the wake flag and wakes one waiter (or every one).
    void wake(bool all = false) noexcept;
    // Sets closing and wake and wakes every waiter.
    void mark_closing() noexcept;

    // The newest frame when its serial differs from `last_serial`, which then
    // becomes its serial.
    std::optional<EmbeddedFrame> take_frame(std::uint64_t& last_serial) const;
    std::uint64_t serial() const noexcept;
    std::size_t queued() const noexcept;

    void request_repaint() const noexcept;

    // Mark a lock's state as broken, as a failure inside it does.
    void poison_frame_slot() noexcept;
    void poison_input_state() noexcept;
    void poison_view_size() noexcept;

  private:
    const RepaintHandle repaint_;

    mutable vst3::PoisonMutex frame_mutex_;
    std::vector<std::uint8_t> pixels_;  // guarded by frame_mutex_
    std::uint32_t width_ = 0;           // guarded by frame_mutex_
    std::uint32_t height_ = 0;          // guarded by frame_mutex_
    std::uint64_t serial_ = 0;          // guarded by frame_mutex_

    mutable vst3::PoisonMutex input_mutex_;
    std::condition_variable input_changed_;
    // A ring of the unread records, oldest at `head_`; guarded by input_mutex_.
    std::array<vst3::SurfaceInputEvent, kEmbeddedInputLimit> ring_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool wake_ = false;
    bool closing_ = false;

    mutable vst3::PoisonMutex size_mutex_;
    EmbeddedViewSize view_size_ = kEmbeddedDefaultViewSize;  // guarded by size_mutex_

    std::atomic<float> scale_;
    std::atomic<std::int32_t> cursor_{0};
};

std::shared_ptr<EmbeddedShared> new_embedded_shared(RepaintHandle repaint, float content_scale);

// The four callbacks of the frame-surface table. `context` is the
// EmbeddedShared; each ignores a null context and never unwinds.
void embedded_present(void* context, const std::uint8_t* pixels, std::uint32_t width,
                      std::uint32_t height) noexcept;
std::uint32_t embedded_poll_events(void* context, vst3::SurfaceInputEvent* records,
                                   std::uint32_t capacity) noexcept;
std::uint32_t embedded_wait_events(void* context, std::uint32_t timeout_ms) noexcept;
void embedded_set_cursor(void* context, std::int32_t code) noexcept;

// What stops the timer thread.
struct EmbeddedStopState {
    vst3::PoisonMutex mutex;
    std::condition_variable changed;
    bool stop = false;  // guarded by mutex
};

// Starts "vst3-embedded-timer"; none when the thread cannot be started.
// While the frame has timers it asks for a repaint once per timer interval
// (the smallest registered one, 16..250 ms); without timers it wakes every
// 100 ms and asks nothing. It never calls the plug-in.
std::optional<std::thread> spawn_embedded_timer(std::shared_ptr<EmbeddedStopState> stop,
                                                RepaintHandle repaint,
                                                std::shared_ptr<HostFrame> frame);

// The player's input inside the editor area.
struct EmbeddedModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool command = false;

    std::uint32_t bits() const noexcept;
};

namespace embedded_input {
struct PointerMoved {
    float x = 0.0f;  // editor points
    float y = 0.0f;
    EmbeddedModifiers modifiers;
};
struct Button {
    std::uint32_t button = 0;  // 0 primary, 1 secondary, 2 middle
    bool pressed = false;
    float x = 0.0f;
    float y = 0.0f;
    EmbeddedModifiers modifiers;
};
struct PointerLeft {};
struct Scroll {
    float dx = 0.0f;  // points
    float dy = 0.0f;
    EmbeddedModifiers modifiers;
};
struct Key {
    std::uint32_t index = 0;  // the player's key index 0..34 (key code - 1)
    bool pressed = false;
    EmbeddedModifiers modifiers;
};
struct Text {
    char32_t code_point = 0;
    EmbeddedModifiers modifiers;
};
// The kit theme's dark flag, sent when it changes.
struct HostFlag {
    bool set = false;
};
// The active interface language 0..9, sent when it changes.
struct Language {
    std::uint32_t index = 0;
};
}  // namespace embedded_input

using EmbeddedInput =
    std::variant<embedded_input::PointerMoved, embedded_input::Button, embedded_input::PointerLeft,
                 embedded_input::Scroll, embedded_input::Key, embedded_input::Text,
                 embedded_input::HostFlag, embedded_input::Language>;

// The frame-surface record of a player input.
vst3::SurfaceInputEvent to_surface_input(const EmbeddedInput& input) noexcept;

// One open in-app editor, assembled by the player once the view is attached
// to `table`: the view, the shared state, the in-app frame's HostFrame (its
// timers), the timer thread's stop state, the table (whose context is
// `shared`) and the timer thread when it started. Active until closed;
// dropping it closes it, then frees the table and releases the shared state.
class EmbeddedEditor {
  public:
    EmbeddedEditor(EditorView view, std::shared_ptr<EmbeddedShared> shared,
                   std::shared_ptr<HostFrame> frame, std::shared_ptr<EmbeddedStopState> stop,
                   std::unique_ptr<vst3::FrameSurfaceTable> table,
                   std::optional<std::thread> timer);
    ~EmbeddedEditor();
    EmbeddedEditor(const EmbeddedEditor&) = delete;
    EmbeddedEditor& operator=(const EmbeddedEditor&) = delete;

    bool active() const noexcept { return active_.load(std::memory_order_acquire); }
    EmbeddedShared& shared() const noexcept { return *shared_; }
    HostFrame& frame() const noexcept { return *frame_; }
    const vst3::FrameSurfaceTable& table() const noexcept { return *table_; }

    // Mark a lock's state as broken, as a failure inside it does.
    void poison_view() noexcept;
    void poison_busy() noexcept;

  private:
    friend void resize_embedded_editor(EmbeddedEditor&, float, float, float) noexcept;
    friend std::optional<EmbeddedFrame> take_embedded_frame(EmbeddedEditor&, std::uint64_t&);
    friend void focus_embedded_editor(EmbeddedEditor&, bool) noexcept;
    friend void close_embedded_editor(EmbeddedEditor&) noexcept;

    vst3::PoisonMutex view_mutex_;
    std::optional<EditorView> view_;  // guarded by view_mutex_
    const std::shared_ptr<EmbeddedShared> shared_;
    const std::shared_ptr<HostFrame> frame_;
    const std::shared_ptr<EmbeddedStopState> stop_;
    const std::unique_ptr<vst3::FrameSurfaceTable> table_;
    std::optional<std::thread> timer_;  // taken by the one close
    std::atomic<bool> active_{true};
    vst3::PoisonMutex busy_;  // guards timer firing
};

// Converts the input, drops it when the editor is not active, queues it and
// wakes the plug-in; asks for a repaint when the frame has timers.
void queue_embedded_input(EmbeddedEditor& editor, const EmbeddedInput& input) noexcept;

// The area's new logical size and scale: the scale clamped to 0.5..4.0 is
// the new content scale; the pixel size max(width, 320) x scale clamped to
// 320..3840 by max(height, 220) x scale clamped to 220..2160 goes to the
// view's checkSizeConstraint and then onSize. Then wakes the plug-in.
void resize_embedded_editor(EmbeddedEditor& editor, float width, float height,
                            float scale) noexcept;

// Fires the plug-in's timers (when no other take is firing them), then the
// newest frame if it is newer than `last_serial`.
std::optional<EmbeddedFrame> take_embedded_frame(EmbeddedEditor& editor,
                                                 std::uint64_t& last_serial);

EmbeddedViewSize embedded_view_size(const EmbeddedEditor& editor) noexcept;

void focus_embedded_editor(EmbeddedEditor& editor, bool focused) noexcept;

// Runs once: wakes a plug-in thread blocked in wait events, closes the frame,
// stops and joins the timer thread, detaches and drops the view, and releases
// the frame's timers.
void close_embedded_editor(EmbeddedEditor& editor) noexcept;

}  // namespace vst3_host
