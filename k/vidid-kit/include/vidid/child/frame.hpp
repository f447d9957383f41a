#pragma once
// The plug-in editor's X11 child window: an XEMBED client window inside the
// host's window, with its own X11 connection. It turns X11 events into the
// toolkit's frame input and shows rendered frames with PutImage.
//
// Every operation belongs to the thread that created the window; another
// thread gets the wrong-thread error and never touches the connection.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "gui/geometry.hpp"
#include "gui/input.hpp"

namespace vidid {

struct XembedChildError {
    enum class Kind : std::uint8_t {
        WrongThread,
        NoParent,
        SizeOutOfBounds,
        ScaleOutOfRange,
        PixelCountMismatch,
        Unsuitable,
        WindowClosed,
        OutOfMemory,
        KeyboardUnavailable,
        X11Failure,
    };
    Kind kind = Kind::X11Failure;
    // PixelCountMismatch: the pixels the window needs and those given.
    std::uint64_t expected = 0;
    std::uint64_t given = 0;
    // KeyboardUnavailable and X11Failure: the failure's own text.
    std::string text;

    std::string to_string() const;
    friend bool operator==(const XembedChildError&, const XembedChildError&) = default;
};

// How the window's visual stores a pixel.
struct ChildPixelFormat {
    std::uint8_t depth = 24;
    std::uint8_t red_shift = 16;
    std::uint8_t green_shift = 8;
    std::uint8_t blue_shift = 0;
    bool alpha = false;
    std::uint8_t alpha_shift = 24;
    // The server's image byte order is MSBFirst.
    bool byte_swap = false;
    friend bool operator==(const ChildPixelFormat&, const ChildPixelFormat&) = default;
};

// What the server tells of a visual and of its depth's pixmap format.
struct ChildVisualDescription {
    std::uint8_t depth = 24;
    // X11 visual class; TrueColor is 4.
    std::uint8_t visual_class = 4;
    std::uint8_t bits_per_pixel = 32;
    std::uint8_t scanline_pad = 32;
    // 0 LSBFirst, 1 MSBFirst.
    std::uint8_t image_byte_order = 0;
    std::uint32_t red_mask = 0xFF0000;
    std::uint32_t green_mask = 0x00FF00;
    std::uint32_t blue_mask = 0x0000FF;
};

// The window's pixel format, or none when the editor cannot draw into such a
// visual.
std::optional<ChildPixelFormat> child_pixel_format(const ChildVisualDescription& visual);

// Pieces of a frame sent with one PutImage each: bands of `height` rows from
// the top, each cut into strips of `width` columns from the left.
struct ChildStripPlan {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ChildStripPlan&, const ChildStripPlan&) = default;
};

// The strips of a width × height frame under a server request limit in bytes.
// Unsuitable when the limit leaves no room for a pixel.
std::expected<ChildStripPlan, XembedChildError> plan_child_strips(std::uint64_t max_request_bytes,
                                                                  std::uint32_t width,
                                                                  std::uint32_t height);

// A buffer pixel (blue, green, red, alpha bytes in memory) in `format`.
std::uint32_t convert_child_pixel(std::uint32_t pixel, const ChildPixelFormat& format);

// One turn's input: the toolkit's raw input, the screen rectangle in points
// and the modifiers the server reported last.
struct ChildFrameInput {
    gui::RawInput raw;
    gui::Rect screen_rect;
    gui::Modifiers modifiers;
};

class XembedChild {
  public:
    struct Impl;
    explicit XembedChild(std::unique_ptr<Impl> impl);
    XembedChild(XembedChild&&) noexcept;
    XembedChild& operator=(XembedChild&&) noexcept;
    // Destroys the window (on the owner thread) and closes the connection.
    ~XembedChild();

    std::uint32_t window() const;
    std::uint32_t parent() const;
    std::uint32_t width() const;
    std::uint32_t height() const;
    // The parent's size as read when the window was created.
    std::uint32_t parent_width() const;
    std::uint32_t parent_height() const;
    const ChildPixelFormat& pixel_format() const;
    std::uint64_t max_request_bytes() const;
    bool closed() const;
    bool focused() const;
    bool modal() const;
    bool has_keyboard() const;
    // True once after creation and after each Expose.
    bool take_needs_repaint();
    // Lowers the request limit that frames are cut by (never raises it).
    void limit_request_bytes(std::uint64_t bytes);
    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// Creates the child window of `parent` (width, height in pixels, zero sides
// allowed) on the display named by DISPLAY, and maps it.
std::expected<XembedChild, XembedChildError> create_child_window(std::uint32_t parent,
                                                                 std::uint32_t width,
                                                                 std::uint32_t height);

// Takes up to 512 waiting events without blocking. `scale` is pixels per point.
std::expected<ChildFrameInput, XembedChildError> poll_child_input(XembedChild& window, float scale);

// Shows a frame of width × height pixels (blue, green, red, alpha bytes,
// premultiplied).
std::expected<void, XembedChildError> present_child_frame(XembedChild& window,
                                                          std::span<const std::uint32_t> pixels);

// Waits until the connection has an event to read, at most the timeout.
bool wait_child_events(XembedChild& window, std::int64_t seconds, std::int64_t nanoseconds);

std::expected<void, XembedChildError> resize_child_window(XembedChild& window, std::uint32_t width,
                                                          std::uint32_t height);

}  // namespace vidid
