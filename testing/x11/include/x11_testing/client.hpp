#pragma once
// A test's own X connection, for driving and reading windows from a thread
// of the test while a window toolkit runs in the same process. It speaks
// XCB: a request about a window that has gone comes back here as an empty
// answer, never through Xlib's error handler, which is one for the whole
// process and belongs to the toolkit (a handler of the toolkit run on the
// test's thread races with the toolkit's own teardown).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct xcb_connection_t;

namespace x11_testing {

class Client {
  public:
    // Connects to DISPLAY; ok() is false when that fails.
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    bool ok() const { return c_ != nullptr; }

    // Input through XTEST. Each returns once the server has taken it, so
    // that a request sent next answers after it.
    void move_to(int x, int y);
    // Button 1.
    void button(bool pressed);
    // A press and release of the key that types `keysym`; nothing when no
    // key does.
    void key(std::uint32_t keysym);

    // Whether another client (the window manager during a move or resize,
    // or a window holding the implicit grab of a press) has the pointer.
    bool pointer_grabbed();

    // The window's top left on the root window.
    std::optional<std::pair<int, int>> origin(std::uint32_t window);
    // The window's position on the root window and its size: x, y, width,
    // height.
    std::optional<std::array<int, 4>> root_geometry(std::uint32_t window);
    std::pair<int, int> screen_size() const;
    bool viewable(std::uint32_t window);
    // Whether the window manager manages `window` (it set WM_STATE on it)
    // and it is viewable.
    bool managed(std::uint32_t window);
    // Whether `window` is on the way from the root to the deepest window
    // under the pointer, so that a press now goes to it.
    bool under_pointer(std::uint32_t window);

    // The windows down to `depth` levels below the root whose WM_CLASS
    // class is `cls`, in the order of the tree.
    std::vector<std::uint32_t> windows_with_class(const std::string& cls, int depth);
    // The first viewable window anywhere below the root whose WM_CLASS class
    // is `cls`; 0 when there is none.
    std::uint32_t find_class(const std::string& cls);

    // The window's pixels, one 32-bit word per pixel as the server holds it
    // (0x00RRGGBB on a 24 or 32 bit TrueColor screen), top row first.
    std::optional<std::vector<std::uint32_t>> pixels(std::uint32_t window, int width, int height);

    // WM_DELETE_WINDOW, as a window manager's close button sends it.
    void ask_to_close(std::uint32_t window);

  private:
    void fake(std::uint8_t type, std::uint8_t detail, int x, int y);
    void sync();
    std::uint32_t atom(const char* name);
    std::vector<std::uint32_t> children(std::uint32_t window);
    std::optional<std::string> class_of(std::uint32_t window);

    xcb_connection_t* c_ = nullptr;
    std::uint32_t root_ = 0;
    int screen_width_ = 0;
    int screen_height_ = 0;
};

}  // namespace x11_testing
