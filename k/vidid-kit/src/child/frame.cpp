/*
 * Puts a drawable X11 child window inside a parent known by its window id, over a connection of
 * its own. Creation copies the parent's visual and works out how pixels must be laid out. A caller
 * then loops: wait for events, poll them into gui input, and present a frame of packed pixels,
 * sent in strips that fit the server's request limit. Impl holds the state these steps share, such
 * as size, focus, held buttons and the stashed event. Polling, presenting and resizing must happen
 * on the creating thread and fail once the window has been destroyed.
 */
#include "vidid/child/frame.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "vidid/child/keyboard.hpp"
#include "xcb_text.hpp"

namespace vidid {

namespace {

using Kind = XembedChildError::Kind;

// The two limits work together: 8192 x 2048 is exactly 16,777,216 pixels and passes, while 8192 x
// 8192 passes the side limit but fails the pixel limit. The side limit also lets sizes and offsets
// fit the 16-bit fields of X11 requests.
constexpr std::uint32_t kMaxSide = 8192;
constexpr std::uint64_t kMaxPixels = 16'777'216;
// Bounds one poll so a steady stream of events cannot keep it from returning. What is left stays
// queued for the next call.
constexpr int kEventsPerPoll = 512;
constexpr std::uint64_t kMaxPutImageBytes = 1'048'576;
constexpr std::uint64_t kPutImageHeaderBytes = 28;

// XEMBED messages.
constexpr std::uint32_t kXembedRequestFocus = 3;
constexpr std::uint32_t kXembedFocusIn = 4;
constexpr std::uint32_t kXembedFocusOut = 5;
constexpr std::uint32_t kXembedModalityOn = 10;
constexpr std::uint32_t kXembedModalityOff = 11;
constexpr std::uint32_t kXembedMapped = 1;

XembedChildError error(Kind kind) {
    return XembedChildError{kind, 0, 0, {}};
}

// Zero passes, since an empty window is a legal state here. The product is taken in 64 bits so it
// cannot wrap before the comparison.
bool size_in_bounds(std::uint32_t width, std::uint32_t height) {
    return width <= kMaxSide && height <= kMaxSide &&
           static_cast<std::uint64_t>(width) * height <= kMaxPixels;
}

// The text of an X11 error: the core error's name, its code and the failed
// request's major and minor codes.
XembedChildError x11_error(const xcb_generic_error_t& e) {
    // Indexed by error code. Code 0 is not an error, hence the null entry, and codes past 17, such
    // as those of extensions, print as "unknown".
    static constexpr std::array<const char*, 18> kNames = {
        nullptr,     "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
    const char* name = e.error_code < kNames.size() ? kNames[e.error_code] : nullptr;
    XembedChildError out = error(Kind::X11Failure);
    out.text = fmt::format("X11 error {} (code {}, request {}.{})", name ? name : "unknown",
                           e.error_code, e.major_code, e.minor_code);
    return out;
}

// For failures where no X error packet exists: the text comes from the connection's own error
// state.
XembedChildError connection_error(xcb_connection_t* c) {
    XembedChildError out = error(Kind::X11Failure);
    out.text = detail::connection_error_text(xcb_connection_has_error(c));
    return out;
}

// A checked request's outcome.
std::optional<XembedChildError> check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    // This waits for the server's answer, so an error is caught here instead of turning up later
    // among the events. libxcb allocates the error with malloc and the caller must free it.
    if (xcb_generic_error_t* e = xcb_request_check(c, cookie)) {
        XembedChildError out = x11_error(*e);
        std::free(e);
        return out;
    }
    // A broken connection also gives a null error, so without this test it would pass for success.
    if (xcb_connection_has_error(c) != 0) return connection_error(c);
    return std::nullopt;
}

// A reply, or the error that came instead.
template <typename Reply>
std::expected<std::unique_ptr<Reply, decltype(&std::free)>, XembedChildError> take_reply(
    xcb_connection_t* c, Reply* reply, xcb_generic_error_t* e) {
    // Taking ownership first frees the reply on each return below.
    std::unique_ptr<Reply, decltype(&std::free)> owned(reply, &std::free);
    if (e != nullptr) {
        XembedChildError out = x11_error(*e);
        std::free(e);
        return std::unexpected(out);
    }
    // Neither a reply nor an error means the connection itself failed.
    if (reply == nullptr) return std::unexpected(connection_error(c));
    return owned;
}

// The lowest set bit and whether the mask is one run of exactly 8 bits.
bool byte_run(std::uint32_t mask, std::uint8_t& shift) {
    // An empty mask would give a shift count of 32, which is undefined for a 32-bit value.
    if (mask == 0) return false;
    const int low = std::countr_zero(mask);
    // For 0x00FF0000 the low bit is 16 and the shifted mask is 0xFF, so it is accepted with shift
    // 16. A 5-bit mask such as 0xF800 shifts down to 0x1F and is refused.
    if ((mask >> low) != 0xFFu) return false;
    shift = static_cast<std::uint8_t>(low);
    return true;
}

// Reads the X11 state bits: 1 is Shift, 4 is Control and 8 is Mod1, taken here as Alt. Command
// mirrors Control.
gui::Modifiers modifiers_of(std::uint16_t mask) {
    gui::Modifiers m;
    m.shift = (mask & 1u) != 0;
    m.ctrl = (mask & 4u) != 0;
    m.command = m.ctrl;
    m.alt = (mask & 8u) != 0;
    return m;
}

// Events from libxcb are malloc memory, so the default deleter would be wrong for them.
struct EventFree {
    void operator()(xcb_generic_event_t* e) const { std::free(e); }
};
using EventPtr = std::unique_ptr<xcb_generic_event_t, EventFree>;

constexpr int kButtonCount = 5;

}  // namespace

// The count mismatch is the one kind that prints numbers. Keyboard and X11 failures carry a text
// made where they happened, and the final return covers values outside the enumeration.
std::string XembedChildError::to_string() const {
    switch (kind) {
        case Kind::WrongThread:
            return "X11 child window used from another thread";
        case Kind::NoParent:
            return "X11 child window has no parent window";
        case Kind::SizeOutOfBounds:
            return "X11 child window size is out of bounds";
        case Kind::ScaleOutOfRange:
            return "X11 child window scale is out of range";
        case Kind::PixelCountMismatch:
            return fmt::format("X11 child window frame has {} pixels, expected {}", given,
                               expected);
        case Kind::Unsuitable:
            return "X11 parent window, screen, visual or request limit is unsuitable";
        case Kind::WindowClosed:
            return "X11 child window is closed";
        case Kind::OutOfMemory:
            return "X11 child window is out of memory";
        case Kind::KeyboardUnavailable:
        case Kind::X11Failure:
            return text;
    }
    return text;
}

// Accepts a visual only if each pixel is one 32-bit word with an 8-bit run per colour, which is
// the one layout convert_child_pixel can write. It makes no X calls, so it can be tested with
// plain values.
std::optional<ChildPixelFormat> child_pixel_format(const ChildVisualDescription& v) {
    constexpr std::uint8_t kTrueColor = 4;
    if (v.depth != 24 && v.depth != 32) return std::nullopt;
    if (v.visual_class != kTrueColor || v.bits_per_pixel != 32) return std::nullopt;
    // Rows are whole 4-byte pixels, so a pad of 8, 16 or 32 bits adds nothing at the row end. A
    // wider pad could need filler bytes that present_child_frame does not write.
    if (v.scanline_pad != 8 && v.scanline_pad != 16 && v.scanline_pad != 32) return std::nullopt;
    if (v.image_byte_order > 1) return std::nullopt;
    ChildPixelFormat f;
    f.depth = v.depth;
    if (!byte_run(v.red_mask, f.red_shift) || !byte_run(v.green_mask, f.green_shift) ||
        !byte_run(v.blue_mask, f.blue_shift)) {
        return std::nullopt;
    }
    // Overlapping channels would be mixed by the OR in convert_child_pixel.
    if ((v.red_mask & v.green_mask) != 0 || (v.red_mask & v.blue_mask) != 0 ||
        (v.green_mask & v.blue_mask) != 0) {
        return std::nullopt;
    }
    const std::uint32_t colour = v.red_mask | v.green_mask | v.blue_mask;
    if (v.depth == 24) {
        // At depth 24 the colours must fill exactly the low 24 bits, because the top byte of the
        // word carries no data.
        if (colour != 0xFFFFFFu) return std::nullopt;
        f.alpha = false;
    } else {
        std::uint8_t shift = 0;
        // At depth 32 the bits left over are alpha if they form one byte: colours in 0x00FFFFFF
        // leave 0xFF000000, so alpha sits at shift 24. Leftovers split in two, such as 0xF00F0000,
        // mean the format is used without alpha.
        f.alpha = byte_run(~colour, shift);
        f.alpha_shift = f.alpha ? shift : 0;
    }
    if (!f.alpha) f.alpha_shift = 0;
    f.byte_swap = v.image_byte_order == 1;
    return f;
}

// Finds the largest strip whose pixel data fits one request, preferring full rows. With a
// 262,140-byte limit and a width of 1000, the budget is 262,112 bytes, so a strip is 1000 pixels
// wide and 262,112 / 4000 = 65 rows high.
std::expected<ChildStripPlan, XembedChildError> plan_child_strips(std::uint64_t max_request_bytes,
                                                                  std::uint32_t width,
                                                                  std::uint32_t height) {
    // The test before the subtraction keeps the unsigned value from wrapping when the limit is
    // smaller than the header.
    std::uint64_t budget =
        max_request_bytes > kPutImageHeaderBytes ? max_request_bytes - kPutImageHeaderBytes : 0;
    budget = std::min(budget, kMaxPutImageBytes);
    // One pixel takes 4 bytes, so with less than that no strip is possible.
    if (budget <= 3) return std::unexpected(error(Kind::Unsuitable));
    // The minimum of 1 keeps the division below away from zero and guarantees that loops stepping
    // by the strip size advance, even for a width or height of 0.
    const std::uint64_t strip_width =
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(budget / 4, width));
    const std::uint64_t strip_height =
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(budget / (4 * strip_width), height));
    return ChildStripPlan{static_cast<std::uint32_t>(strip_width),
                          static_cast<std::uint32_t>(strip_height)};
}

// Takes 0xAARRGGBB and moves each channel to its place in the visual. With red at 0, green at 8,
// blue at 16 and alpha at 24, 0x80102030 becomes 0x80302010, and swapped 0x10203080. Without an
// alpha channel those bits stay zero.
std::uint32_t convert_child_pixel(std::uint32_t pixel, const ChildPixelFormat& f) {
    const std::uint32_t blue = pixel & 0xFFu;
    const std::uint32_t green = (pixel >> 8) & 0xFFu;
    const std::uint32_t red = (pixel >> 16) & 0xFFu;
    const std::uint32_t alpha = pixel >> 24;
    std::uint32_t out = (red << f.red_shift) | (green << f.green_shift) | (blue << f.blue_shift);
    if (f.alpha) out |= alpha << f.alpha_shift;
    return f.byte_swap ? std::byteswap(out) : out;
}

// Sole owner of the connection and of what was created on it. Copying is deleted because two
// copies would release the same ids and connection twice.
struct XembedChild::Impl {
    xcb_connection_t* connection = nullptr;
    int fd = -1;
    // Set at creation and compared by owner_and_open and the destructor.
    std::thread::id owner;
    xcb_window_t window = 0;
    xcb_window_t parent = 0;
    xcb_gcontext_t gc = 0;
    // Ids are generated before the server objects exist, so a nonzero id proves nothing. These two
    // flags tell the destructor what there is to release.
    bool gc_created = false;
    bool window_created = false;
    xcb_atom_t xembed = 0;
    // Read once during creation. Polling does not refresh it.
    std::uint32_t parent_width = 0;
    std::uint32_t parent_height = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // True when the caller asked for an empty window. X11 has no zero-sized windows, so the real
    // one keeps some nonzero size while width and height hold the request, and this flag stops
    // size notices from overwriting them.
    bool zero_size = false;
    // Sequence number of the last successful resize request, used to tell stale size notices from
    // current ones.
    std::uint32_t resize_sequence = 0;
    std::uint64_t max_request_bytes = 0;
    ChildPixelFormat format;
    // Holds one converted strip. It grows to the largest strip needed and is kept between frames
    // to avoid allocating again.
    std::vector<std::uint8_t> scratch;
    // Last known pointer position in window pixels, before division by the scale.
    std::int16_t pointer_x = 0;
    std::int16_t pointer_y = 0;
    std::uint16_t mask = 0;
    // Indexed by the value of gui::PointerButton. It lets a focus loss send releases for buttons
    // whose real release may go elsewhere.
    std::array<bool, kButtonCount> held{};
    // The gui is told it has focus only while focused is true and modal is false. Keeping the two
    // apart lets focus return when the modal state ends.
    bool focused = false;
    bool modal = false;
    // Empty until the first key event, and rebuilt when the keyboard mapping changes.
    std::optional<ChildKeyboard> keyboard;
    bool closed = false;
    bool needs_repaint = true;
    std::chrono::steady_clock::time_point created;
    // An event libxcb had read ahead, seen while waiting.
    EventPtr pending;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (connection == nullptr) return;
        // On another thread no requests are sent and the connection is just closed. By default the
        // server then frees the client's window and context itself.
        if (std::this_thread::get_id() == owner) {
            // Errors here have nowhere to go.
            if (gc_created) xcb_free_gc(connection, gc);
            // After a DestroyNotify the id no longer names a window, so destroying it again would
            // only raise an error.
            if (window_created && !closed) xcb_destroy_window(connection, window);
            xcb_flush(connection);
        }
        // Needed even when connecting failed, since libxcb hands back an object that must be
        // released in that case too.
        xcb_disconnect(connection);
    }
};

XembedChild::XembedChild(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A moved-from object has a null impl_, and the accessors dereference it unchecked. It may only be
// destroyed or assigned to.
XembedChild::XembedChild(XembedChild&&) noexcept = default;
// Assigning over a live object closes the window it held, through the destructor of Impl.
XembedChild& XembedChild::operator=(XembedChild&&) noexcept = default;
XembedChild::~XembedChild() = default;

std::uint32_t XembedChild::window() const {
    return impl_->window;
}
std::uint32_t XembedChild::parent() const {
    return impl_->parent;
}
// The size a frame must have. It can be 0 while the window on the server is larger.
std::uint32_t XembedChild::width() const {
    return impl_->width;
}
std::uint32_t XembedChild::height() const {
    return impl_->height;
}
std::uint32_t XembedChild::parent_width() const {
    return impl_->parent_width;
}
std::uint32_t XembedChild::parent_height() const {
    return impl_->parent_height;
}
const ChildPixelFormat& XembedChild::pixel_format() const {
    return impl_->format;
}
std::uint64_t XembedChild::max_request_bytes() const {
    return impl_->max_request_bytes;
}
bool XembedChild::closed() const {
    return impl_->closed;
}
bool XembedChild::focused() const {
    return impl_->focused;
}
bool XembedChild::modal() const {
    return impl_->modal;
}
bool XembedChild::has_keyboard() const {
    return impl_->keyboard.has_value();
}
// Reading clears the flag, so a caller that gets true must draw. The first call after creation
// returns true.
bool XembedChild::take_needs_repaint() {
    return std::exchange(impl_->needs_repaint, false);
}
// Can lower the limit but not raise it. Below 32 bytes no pixel fits beside the header, and
// presenting a nonempty frame then fails as Unsuitable.
void XembedChild::limit_request_bytes(std::uint64_t bytes) {
    impl_->max_request_bytes = std::min(impl_->max_request_bytes, bytes);
}

// Each early return drops impl, whose destructor releases whatever had been created by then. The
// flags and the connection must therefore be stored as soon as they hold.
std::expected<XembedChild, XembedChildError> create_child_window(std::uint32_t parent,
                                                                 std::uint32_t width,
                                                                 std::uint32_t height) {
    if (parent == 0) return std::unexpected(error(Kind::NoParent));
    if (!size_in_bounds(width, height)) return std::unexpected(error(Kind::SizeOutOfBounds));

    auto impl = std::make_unique<XembedChild::Impl>();
    impl->owner = std::this_thread::get_id();
    impl->parent = parent;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // Stored before the error test so that a failed connection is released as well.
    impl->connection = c;
    if (xcb_connection_has_error(c) != 0) return std::unexpected(connection_error(c));
    impl->fd = xcb_get_file_descriptor(c);

    xcb_generic_error_t* e = nullptr;
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), &e);
    auto geometry = take_reply(c, g, e);
    if (!geometry) return std::unexpected(geometry.error());
    impl->parent_width = (*geometry)->width;
    impl->parent_height = (*geometry)->height;

    e = nullptr;
    auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, parent), &e);
    auto attributes = take_reply(c, a, e);
    if (!attributes) return std::unexpected(attributes.error());
    // An InputOnly window has no pixels and cannot be the parent of a window that is drawn into.
    if ((*attributes)->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
        return std::unexpected(error(Kind::Unsuitable));
    }
    // The child reuses the parent's visual, depth and colormap. X11 demands that a colormap match
    // the visual, and taking both from one window ensures that.
    const xcb_visualid_t visual_id = (*attributes)->visual;
    const xcb_colormap_t colormap = (*attributes)->colormap;

    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_visualtype_t* visual = nullptr;
    // Looks up the masks behind the visual id, limited to the parent's own screen and depth. The
    // pointer found lies in the setup data, which belongs to the connection and must not be freed.
    for (auto s = xcb_setup_roots_iterator(setup); s.rem > 0 && visual == nullptr;
         xcb_screen_next(&s)) {
        if (s.data->root != (*geometry)->root) continue;
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0 && visual == nullptr;
             xcb_depth_next(&d)) {
            if (d.data->depth != (*geometry)->depth) continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual_id) {
                    visual = v.data;
                    break;
                }
            }
        }
    }
    if (visual == nullptr) return std::unexpected(error(Kind::Unsuitable));
    const std::uint8_t depth = (*geometry)->depth;
    const xcb_format_t* pixmap_format = nullptr;
    // The depth says how many bits carry meaning; this table says how many bits a pixel takes up
    // in an image, such as 32 for depth 24.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth == depth) {
            pixmap_format = f.data;
            break;
        }
    }
    if (pixmap_format == nullptr) return std::unexpected(error(Kind::Unsuitable));
    const std::optional<ChildPixelFormat> format = child_pixel_format(ChildVisualDescription{
        depth, visual->_class, pixmap_format->bits_per_pixel, pixmap_format->scanline_pad,
        setup->image_byte_order, visual->red_mask, visual->green_mask, visual->blue_mask});
    if (!format) return std::unexpected(error(Kind::Unsuitable));
    impl->format = *format;
    // libxcb reports the limit in units of 4 bytes: 65,535 units are 262,140 bytes.
    impl->max_request_bytes = static_cast<std::uint64_t>(xcb_get_maximum_request_length(c)) * 4;
    // 28 bytes of header and 4 for one pixel is the least that can draw anything.
    if (impl->max_request_bytes < 32) return std::unexpected(error(Kind::Unsuitable));

    impl->window = xcb_generate_id(c);
    impl->gc = xcb_generate_id(c);

    // The 0 asks the server to create the atom if it is missing, so a successful reply holds a
    // usable atom. Each call waits for its reply.
    const auto intern = [&](const char* name) -> std::expected<xcb_atom_t, XembedChildError> {
        xcb_generic_error_t* err = nullptr;
        auto* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), &err);
        auto reply = take_reply(c, r, err);
        if (!reply) return std::unexpected(reply.error());
        return (*reply)->atom;
    };
    const auto info_atom = intern("_XEMBED_INFO");
    if (!info_atom) return std::unexpected(info_atom.error());
    const auto xembed_atom = intern("_XEMBED");
    if (!xembed_atom) return std::unexpected(xembed_atom.error());
    impl->xembed = *xembed_atom;

    // The server refuses a zero side, so a request such as 300 x 0 creates a 1 x 1 window, while
    // the requested size is recorded further down.
    impl->zero_size = width == 0 || height == 0;
    const std::uint16_t create_w = impl->zero_size ? 1 : static_cast<std::uint16_t>(width);
    const std::uint16_t create_h = impl->zero_size ? 1 : static_cast<std::uint16_t>(height);
    // Structure notices bring the size changes and the destruction that InputBuilder handles; the
    // focus mask brings the plain X11 focus events beside the XEMBED ones.
    const std::uint32_t event_mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                     XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                     XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                                     XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_EXPOSURE |
                                     XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
    // Values in the order of their mask bits.
    const std::uint32_t values[] = {0, 0, event_mask, colormap};
    if (auto err = check(
            c, xcb_create_window_checked(
                   c, depth, impl->window, parent, 0, 0, create_w, create_h, 0,
                   XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_id,
                   XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                   values))) {
        return std::unexpected(*err);
    }
    impl->window_created = true;
    // Turns off graphics exposures, so that drawing with this context adds no such events to the
    // queue.
    const std::uint32_t gc_values[] = {0};
    if (auto err = check(c, xcb_create_gc_checked(c, impl->gc, impl->window,
                                                  XCB_GC_GRAPHICS_EXPOSURES, gc_values))) {
        return std::unexpected(*err);
    }
    impl->gc_created = true;
    // The XEMBED version, 0, and the flag asking to be mapped. It is written before the window is
    // mapped so that an embedder reacting to the map finds it.
    const std::uint32_t info[] = {0, kXembedMapped};
    if (auto err = check(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, impl->window,
                                                        *info_atom, *info_atom, 32, 2, info))) {
        return std::unexpected(*err);
    }
    if (auto err = check(c, xcb_map_window_checked(c, impl->window))) {
        return std::unexpected(*err);
    }
    if (xcb_flush(c) <= 0) return std::unexpected(connection_error(c));

    impl->width = width;
    impl->height = height;
    impl->needs_repaint = true;
    impl->created = std::chrono::steady_clock::now();
    return XembedChild(std::move(impl));
}

namespace {

// The input of one poll, built event by event.
class InputBuilder {
  public:
    // Holds a reference to the window state and changes it as events arrive. If a later event
    // fails, the state changes stay but the events gathered so far are lost with the builder.
    InputBuilder(XembedChild::Impl& w, float scale) : w_(w), scale_(scale) {}

    std::vector<gui::Event> events;
    // Tells poll_child_input to ask the server for the current modifiers.
    bool key_handled = false;

    std::optional<XembedChildError> handle(const xcb_generic_event_t* ev) {
        // The top bit marks events sent by another client. Clearing it lets XEMBED messages, which
        // arrive that way, reach their case.
        const std::uint8_t type = ev->response_type & 0x7F;
        switch (type) {
            // Errors of unchecked requests, such as the image puts of an earlier frame, come
            // through the event queue and end this poll.
            case 0:
                return x11_error(*reinterpret_cast<const xcb_generic_error_t*>(ev));
            case XCB_EXPOSE: {
                const auto* e = reinterpret_cast<const xcb_expose_event_t*>(ev);
                // The exposed area is not kept; the flag asks for the whole frame again.
                if (e->window == w_.window) w_.needs_repaint = true;
                return std::nullopt;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(ev);
                if (e->window != w_.window) return std::nullopt;
                // An impossible size is passed over: failing here would drop
                // the releases that came with it.
                if (!size_in_bounds(e->width, e->height)) return std::nullopt;
                // The signed difference survives wraparound of the 32-bit counter. With a resize
                // at sequence 40, a notice at 38 gives -2 and is stale; with a resize at 5, a
                // notice at 0xFFFFFFFE gives -7 and is stale too. Accepting one would undo the
                // size just asked for.
                const bool older =
                    static_cast<std::int32_t>(ev->full_sequence - w_.resize_sequence) < 0;
                if (!w_.zero_size && !older) {
                    w_.width = e->width;
                    w_.height = e->height;
                }
                return std::nullopt;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev);
                if (e->window != w_.window) return std::nullopt;
                // From here on poll, present and resize return WindowClosed, and the destructor
                // leaves the window alone.
                w_.closed = true;
                return error(Kind::WindowClosed);
            }
            case XCB_MOTION_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(ev);
                if (e->event == w_.window && !w_.modal)
                    pointer_moved(e->event_x, e->event_y, e->state);
                return std::nullopt;
            }
            case XCB_ENTER_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(ev);
                if (e->event == w_.window && !w_.modal)
                    pointer_moved(e->event_x, e->event_y, e->state);
                return std::nullopt;
            }
            case XCB_LEAVE_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_leave_notify_event_t*>(ev);
                // Unlike motion, leaving is handled in the modal state too, so the gui does not
                // keep a hover position for a pointer that has gone.
                if (e->event != w_.window) return std::nullopt;
                w_.pointer_x = e->event_x;
                w_.pointer_y = e->event_y;
                w_.mask = e->state;
                add(gui::PointerGoneEvent{});
                return std::nullopt;
            }
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE: {
                const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(ev);
                if (e->event != w_.window) return std::nullopt;
                pointer_button(e->detail, type == XCB_BUTTON_PRESS, e->event_x, e->event_y,
                               e->state, e->time);
                return std::nullopt;
            }
            case XCB_FOCUS_IN:
            case XCB_FOCUS_OUT: {
                const auto* e = reinterpret_cast<const xcb_focus_in_event_t*>(ev);
                if (e->event != w_.window) return std::nullopt;
                // These details report focus moves that involve windows below this one, so they
                // are not treated as a gain or loss.
                if (e->detail == XCB_NOTIFY_DETAIL_VIRTUAL ||
                    e->detail == XCB_NOTIFY_DETAIL_INFERIOR) {
                    return std::nullopt;
                }
                if (type == XCB_FOCUS_IN) {
                    focus_change(true, w_.modal, false);
                } else {
                    focus_change(false, w_.modal, true);
                }
                return std::nullopt;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(ev);
                // Word 0 of an XEMBED message is a timestamp and word 1 the message code, the same
                // layout request_focus sends.
                if (e->window != w_.window || e->type != w_.xembed || e->format != 32)
                    return std::nullopt;
                switch (e->data.data32[1]) {
                    case kXembedFocusIn:
                        focus_change(true, w_.modal, false);
                        break;
                    case kXembedFocusOut:
                        focus_change(false, w_.modal, true);
                        break;
                    case kXembedModalityOn:
                        // The focused flag is passed through unchanged, so the end of the modal
                        // state can restore focus without a new focus message. Held buttons are
                        // let go because their releases are ignored while modal.
                        focus_change(w_.focused, true, true);
                        break;
                    case kXembedModalityOff:
                        focus_change(w_.focused, false, false);
                        break;
                    default:
                        break;
                }
                return std::nullopt;
            }
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE: {
                const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(ev);
                if (e->event != w_.window || w_.modal) return std::nullopt;
                w_.mask = e->state;
                // Built on first use. If that fails, the poll ends with KeyboardUnavailable and
                // the next key event tries again.
                if (!w_.keyboard) {
                    auto kb = create_child_keyboard();
                    if (!kb) return keyboard_error(kb.error());
                    w_.keyboard.emplace(std::move(*kb));
                }
                translate_child_key(*w_.keyboard, e->detail, e->state, type == XCB_KEY_PRESS,
                                    events);
                key_handled = true;
                return std::nullopt;
            }
            case XCB_MAPPING_NOTIFY: {
                // With no keyboard built there is nothing outdated; the first key event will
                // create one.
                if (!w_.keyboard) return std::nullopt;
                // Must come before the reset, which destroys the object that release_held_keys
                // works on.
                release_held_keys(*w_.keyboard, events);
                w_.keyboard.reset();
                auto kb = create_child_keyboard();
                if (!kb) return keyboard_error(kb.error());
                w_.keyboard.emplace(std::move(*kb));
                return std::nullopt;
            }
            default:
                return std::nullopt;
        }
    }

  private:
    static XembedChildError keyboard_error(const std::string& text) {
        XembedChildError out = error(Kind::KeyboardUnavailable);
        out.text = text;
        return out;
    }

    template <typename E>
    void add(E event) {
        events.emplace_back(std::in_place_type<E>, std::move(event));
    }

    gui::Vec2 position() const {
        // poll_child_input has checked the scale, so this is finite. Pixel 300 at scale 1.5 is
        // position 200.
        return {static_cast<float>(w_.pointer_x) / scale_,
                static_cast<float>(w_.pointer_y) / scale_};
    }

    void pointer_moved(std::int16_t x, std::int16_t y, std::uint16_t mask) {
        w_.pointer_x = x;
        w_.pointer_y = y;
        w_.mask = mask;
        // Moves that follow one another collapse into the last: x at 10, 12 and 15 leaves one
        // event at 15. Any other event in between ends the run, so the order of moves and clicks
        // is kept.
        if (!events.empty()) {
            if (auto* last = std::get_if<gui::PointerMovedEvent>(&events.back())) {
                last->pos = position();
                return;
            }
        }
        add(gui::PointerMovedEvent{position()});
    }

    void pointer_button(std::uint8_t button, bool pressed, std::int16_t x, std::int16_t y,
                        std::uint16_t mask, xcb_timestamp_t time) {
        if (w_.modal) return;
        // Moves the pointer first, so the gui knows the position before it sees the button.
        pointer_moved(x, y, mask);
        std::optional<gui::PointerButton> which;
        switch (button) {
            case 1:
                which = gui::PointerButton::Primary;
                break;
            case 2:
                which = gui::PointerButton::Middle;
                break;
            case 3:
                which = gui::PointerButton::Secondary;
                break;
            case 8:
                which = gui::PointerButton::Extra1;
                break;
            case 9:
                which = gui::PointerButton::Extra2;
                break;
            default:
                break;
        }
        if (which) {
            w_.held[static_cast<std::size_t>(*which)] = pressed;
            add(gui::PointerButtonEvent{position(), *which, pressed, modifiers_of(mask)});
            // Clicking only asks the embedder for focus. The focused state changes when its answer
            // arrives as an event.
            if (pressed) request_focus(time);
            return;
        }
        // X11 reports a wheel step as a press and release of buttons 4 to 7. Counting the press
        // alone gives one step instead of two.
        if (!pressed || button < 4 || button > 7) return;
        // Indexed from button 4: button 5 picks entry 1, a step of -1 along y, and button 6 picks
        // entry 2, a step of +1 along x.
        static constexpr gui::Vec2 kWheel[] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
        add(gui::WheelEvent{kWheel[button - 4], modifiers_of(mask), gui::WheelUnit::Lines});
    }

    void request_focus(xcb_timestamp_t time) {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w_.parent;
        m.type = w_.xembed;
        m.data.data32[0] = time;
        m.data.data32[1] = kXembedRequestFocus;
        char raw[32];
        // xcb_send_event reads exactly 32 bytes from the buffer, so the message must have that
        // size. The request goes out with the flush at the end of the poll.
        static_assert(sizeof m == sizeof raw);
        std::memcpy(raw, &m, sizeof raw);
        xcb_send_event(w_.connection, 0, w_.parent, 0, raw);
    }

    // `release`: let go of held buttons and the pointer even when the
    // effective focus does not change.
    void focus_change(bool focused, bool modal, bool release) {
        // Compares the effective focus before and after. Turning modal on while focused reports a
        // loss; a FocusOut that follows changes nothing further and sends no second event.
        const bool before = w_.focused && !w_.modal;
        w_.focused = focused;
        w_.modal = modal;
        const bool after = w_.focused && !w_.modal;
        if (release) {
            static constexpr gui::PointerButton kButtons[] = {
                gui::PointerButton::Primary, gui::PointerButton::Secondary,
                gui::PointerButton::Middle, gui::PointerButton::Extra1, gui::PointerButton::Extra2};
            // Releases come before the focus event and use the last known position and modifiers,
            // as there is no real event to take them from.
            for (const gui::PointerButton b : kButtons) {
                bool& held = w_.held[static_cast<std::size_t>(b)];
                if (!held) continue;
                held = false;
                add(gui::PointerButtonEvent{position(), b, false, modifiers_of(w_.mask)});
            }
            add(gui::PointerGoneEvent{});
        }
        if (after != before) add(gui::FocusEvent{after});
    }

    XembedChild::Impl& w_;
    float scale_;
};

std::optional<XembedChildError> owner_and_open(const XembedChild::Impl& w) {
    // The thread is tested first, so another thread returns before reading the closed flag, which
    // has no lock.
    if (std::this_thread::get_id() != w.owner) return error(Kind::WrongThread);
    if (w.closed) return error(Kind::WindowClosed);
    return std::nullopt;
}

}  // namespace

std::expected<ChildFrameInput, XembedChildError> poll_child_input(XembedChild& window,
                                                                  float scale) {
    XembedChild::Impl& w = window.impl();
    if (auto err = owner_and_open(w)) return std::unexpected(*err);
    const float fw = static_cast<float>(w.width);
    const float fh = static_cast<float>(w.height);
    // The negated comparison also refuses NaN. The extremes of a 16-bit coordinate are divided
    // here so no later position can overflow: at scale 1e-35, 32767 / scale exceeds the float
    // range.
    if (!(scale > 0.0f) || !std::isfinite(scale) || !std::isfinite(32767.0f / scale) ||
        !std::isfinite(-32768.0f / scale) || !std::isfinite(fw / scale) ||
        !std::isfinite(fh / scale)) {
        return std::unexpected(error(Kind::ScaleOutOfRange));
    }
    InputBuilder in(w, scale);
    xcb_connection_t* c = w.connection;
    for (int n = 0; n < kEventsPerPoll; ++n) {
        // The stashed event left the queue first, so it must be handled first to keep the order.
        EventPtr ev = w.pending ? std::move(w.pending) : EventPtr(xcb_poll_for_event(c));
        if (!ev) {
            // A null event can mean an empty queue or a lost connection, and this tells them
            // apart.
            if (xcb_connection_has_error(c) != 0) return std::unexpected(connection_error(c));
            break;
        }
        if (auto err = in.handle(ev.get())) return std::unexpected(*err);
    }
    // The state in a key event is the one before that key took effect: pressing Shift arrives with
    // the Shift bit clear. Asking the server gives the modifiers as they are now, at the cost of a
    // round trip made only when keys came in.
    if (in.key_handled) {
        xcb_generic_error_t* e = nullptr;
        auto* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, w.window), &e);
        auto reply = take_reply(c, r, e);
        if (!reply) return std::unexpected(reply.error());
        w.pointer_x = (*reply)->win_x;
        w.pointer_y = (*reply)->win_y;
        w.mask = (*reply)->mask;
    }
    const bool focus_lost = std::any_of(in.events.begin(), in.events.end(), [](const auto& e) {
        const auto* f = std::get_if<gui::FocusEvent>(&e);
        return f != nullptr && !f->gained;
    });
    // The new window in focus gets the real key releases, so keys still down are let go here. The
    // added events follow those already gathered.
    if (focus_lost && w.keyboard) release_held_keys(*w.keyboard, in.events);
    if (xcb_flush(c) <= 0) return std::unexpected(connection_error(c));

    ChildFrameInput out;
    const gui::Vec2 size{fw / scale, fh / scale};
    out.screen_rect = gui::Rect{{0.0f, 0.0f}, size};
    out.modifiers = modifiers_of(w.mask);
    out.raw.viewport.inner_size = size;
    out.raw.viewport.pixels_per_point = scale;
    out.raw.viewport.focused = w.focused && !w.modal;
    // Seconds since creation on a clock that does not jump when the system time is set.
    out.raw.time =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w.created).count();
    out.raw.events = std::move(in.events);
    return out;
}

// Expects 0xAARRGGBB pixels, row after row without padding. It does not wait for the server to
// draw, so a drawing error shows up in a later poll.
std::expected<void, XembedChildError> present_child_frame(XembedChild& window,
                                                          std::span<const std::uint32_t> pixels) {
    XembedChild::Impl& w = window.impl();
    if (auto err = owner_and_open(w)) return std::unexpected(*err);
    if (!size_in_bounds(w.width, w.height)) return std::unexpected(error(Kind::SizeOutOfBounds));
    const std::uint64_t expected = static_cast<std::uint64_t>(w.width) * w.height;
    if (pixels.size() != expected) {
        return std::unexpected(
            XembedChildError{Kind::PixelCountMismatch, expected, pixels.size(), {}});
    }
    // An empty window has nothing to send, and an empty span is the correct frame for it.
    if (expected == 0) return {};
    const auto plan = plan_child_strips(w.max_request_bytes, w.width, w.height);
    if (!plan) return std::unexpected(plan.error());
    const ChildPixelFormat& f = w.format;
    // True when conversion would not change what is shown, so the source words can be sent as they
    // are. Depth 32 without alpha is left out because its spare bits must be zeroed.
    const bool native = !f.byte_swap && f.red_shift == 16 && f.green_shift == 8 &&
                        f.blue_shift == 0 && (f.depth == 24 || (f.alpha && f.alpha_shift == 24));
    const bool full_rows = plan->width == w.width;
    // A 1000 x 600 frame with strips of 65 rows takes nine full strips and a last one of 15 rows.
    for (std::uint32_t y = 0; y < w.height; y += plan->height) {
        const std::uint32_t rows = std::min(plan->height, w.height - y);
        for (std::uint32_t x = 0; x < w.width; x += plan->width) {
            const std::uint32_t cols = std::min(plan->width, w.width - x);
            const std::size_t bytes = static_cast<std::size_t>(cols) * rows * 4;
            const std::uint8_t* data = nullptr;
            // Sending straight from the caller's pixels needs rows that touch in memory, which
            // holds only when a strip spans the full width.
            if (native && full_rows) {
                data = reinterpret_cast<const std::uint8_t*>(pixels.data() +
                                                             static_cast<std::size_t>(y) * w.width);
            } else {
                if (w.scratch.size() < bytes) {
                    try {
                        w.scratch.resize(bytes);
                    } catch (const std::bad_alloc&) {
                        // Strips queued before this point may still reach the screen, so a failed
                        // frame can be partly drawn.
                        return std::unexpected(error(Kind::OutOfMemory));
                    }
                }
                std::uint8_t* out = w.scratch.data();
                for (std::uint32_t r = 0; r < rows; ++r) {
                    const std::uint32_t* row =
                        pixels.data() + static_cast<std::size_t>(y + r) * w.width + x;
                    if (native) {
                        // The format already fits, but the strip is narrower than the frame, so
                        // its row pieces are packed together.
                        std::memcpy(out, row, static_cast<std::size_t>(cols) * 4);
                        out += static_cast<std::size_t>(cols) * 4;
                        continue;
                    }
                    for (std::uint32_t i = 0; i < cols; ++i) {
                        const std::uint32_t v = convert_child_pixel(row[i], f);
                        std::memcpy(out, &v, 4);
                        out += 4;
                    }
                }
                data = w.scratch.data();
            }
            // libxcb is done with the data when this returns, which is why the next strip may
            // overwrite the scratch buffer.
            xcb_put_image(w.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, w.window, w.gc,
                          static_cast<std::uint16_t>(cols), static_cast<std::uint16_t>(rows),
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0, f.depth,
                          static_cast<std::uint32_t>(bytes), data);
        }
    }
    if (xcb_flush(w.connection) <= 0) return std::unexpected(connection_error(w.connection));
    return {};
}

// Returns true when a poll is worth making, and false on a timeout or when poll itself fails, for
// example through a signal. Negative times count as zero.
bool wait_child_events(XembedChild& window, std::int64_t seconds, std::int64_t nanoseconds) {
    XembedChild::Impl& w = window.impl();
    if (w.pending) return true;
    // libxcb may already hold an event it read while awaiting a reply; the
    // socket would not show it.
    if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(w.connection)) {
        // A taken event cannot be put back in libxcb's queue, so it is kept here for
        // poll_child_input.
        w.pending.reset(queued);
        return true;
    }
    // Limiting the seconds first keeps the multiplication within 64 bits. 2 s and 16,700,000 ns
    // give 2016 ms; the part below a millisecond is dropped.
    const std::int64_t ms64 = std::clamp<std::int64_t>(seconds, 0, INT_MAX) * 1000 +
                              std::max<std::int64_t>(nanoseconds, 0) / 1'000'000;
    const int ms = static_cast<int>(std::min<std::int64_t>(ms64, INT_MAX));
    pollfd p{w.fd, POLLIN, 0};
    // A hangup or error counts as ready, so the next poll runs and reports the lost connection.
    return poll(&p, 1, ms) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

std::expected<void, XembedChildError> resize_child_window(XembedChild& window, std::uint32_t width,
                                                          std::uint32_t height) {
    XembedChild::Impl& w = window.impl();
    if (auto err = owner_and_open(w)) return std::unexpected(*err);
    if (!size_in_bounds(width, height)) return std::unexpected(error(Kind::SizeOutOfBounds));
    // A zero side is not sent, as the server would refuse it. The window keeps its old size there
    // and only the record changes.
    if (width != 0 && height != 0) {
        const std::uint32_t values[] = {width, height};
        const xcb_void_cookie_t cookie = xcb_configure_window_checked(
            w.connection, w.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        if (auto err = check(w.connection, cookie)) return std::unexpected(*err);
        // Stored once the server has accepted the request, so size notices from before it are
        // recognised as stale.
        w.resize_sequence = cookie.sequence;
        if (xcb_flush(w.connection) <= 0) return std::unexpected(connection_error(w.connection));
    }
    // Takes effect at once instead of waiting for the notice, so the next frame presented must
    // already have the new size.
    w.width = width;
    w.height = height;
    w.zero_size = width == 0 || height == 0;
    return {};
}

}  // namespace vidid
