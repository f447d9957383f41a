/*
 * Shows a plug-in's own editor in a top-level X11 window, with one thread per window.
 * open_editor_window starts the thread and blocks until run_editor reports through a promise that
 * the view is attached or why it is not. The thread creates, drives and releases the view itself,
 * polling X events and resize requests until the window goes away or closing is asked for. Two
 * shared atomics link both sides: `close` carries the request in, `alive` tells the outside that
 * the editor has ended. close_editor_window sets the request and joins the thread.
 */
#include "vst3_host/editor/linux.hpp"

#include <pthread.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "base/numeric.hpp"
#include "vst3_host/com/frame.hpp"

namespace vst3_host {

using namespace vst3;

namespace {

// The platform type name that VST3 views expect for embedding by X11 window id.
constexpr const char* kX11EmbedType = "X11EmbedWindowID";
constexpr std::int32_t kDefaultWidth = 960;
constexpr std::int32_t kDefaultHeight = 600;
// The pause between two polling rounds; it also sets how soon a close request or a resize is
// noticed.
constexpr auto kLoopSleep = std::chrono::milliseconds(8);

using Reply = std::expected<void, HostError>;

// xcb_connect returns an object even when connecting fails, and that one has to be disconnected
// too.
struct Disconnect {
    void operator()(xcb_connection_t* connection) const noexcept { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// A reply of libxcb, freed with free().
template <typename T>
struct FreeReply {
    void operator()(T* reply) const noexcept { std::free(reply); }
};
template <typename T>
using ReplyPtr = std::unique_ptr<T, FreeReply<T>>;

// The sizes the view asked for, in order; the view may ask from any thread.
class ResizeQueue {
  public:
    void push(std::int32_t width, std::int32_t height) {
        std::lock_guard lock(mutex_);
        sizes_.emplace_back(width, height);
    }
    // Returns the newest request and drops the rest: after 800 x 600 and 900 x 700 only 900 x 700
    // is applied.
    std::optional<std::pair<std::int32_t, std::int32_t>> take_last() {
        std::lock_guard lock(mutex_);
        if (sizes_.empty()) {
            return std::nullopt;
        }
        const auto last = sizes_.back();
        sizes_.clear();
        return last;
    }

  private:
    std::mutex mutex_;
    std::deque<std::pair<std::int32_t, std::int32_t>> sizes_;
};

// Walks the screens to the one the display name selected, for example number 1 for ":0.1". Returns
// null when there are not that many.
xcb_screen_t* screen_of(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
        if (i == number) {
            return it.data;
        }
    }
    return nullptr;
}

std::optional<xcb_atom_t> intern(xcb_connection_t* connection, const char* name) {
    // The 0 asks the server to create the atom if it is unknown. With no place given for an error,
    // a failure shows as a null reply.
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    if (!reply || reply->atom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    return reply->atom;
}

// Scaling support is optional: a view without the interface is left alone.
void set_content_scale(IPlugView* view, float scale) {
    void* found = nullptr;
    if (view->queryInterface(IPlugViewContentScaleSupport::iid.data(), &found) == kResultOk &&
        found != nullptr) {
        auto* scaling = static_cast<IPlugViewContentScaleSupport*>(found);
        scaling->setContentScaleFactor(std::clamp(scale, 0.5f, 4.0f));
        scaling->release();
    }
}

// The window's size from the view: 960 x 600 when getSize fails.
std::pair<std::uint16_t, std::uint16_t> window_size(IPlugView* view) {
    ViewRect rect{0, 0, kDefaultWidth, kDefaultHeight};
    if (view->getSize(&rect) != kResultOk) {
        return {kDefaultWidth, kDefaultHeight};
    }
    // The subtraction saturates, so extreme coordinates cannot overflow, and the clamp keeps the
    // result within 16 bits. Edges 100 and 900 give a width of 800; a reversed rectangle gives
    // 320.
    const std::int32_t width = std::clamp(base::sat_sub(rect.right, rect.left), 320, 3840);
    const std::int32_t height = std::clamp(base::sat_sub(rect.bottom, rect.top), 200, 2160);
    return {static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
}

// What the thread owns for itself, so it does not depend on the caller's stack. The two flags are
// shared with the EditorWindow.
struct ThreadArgs {
    HostedInstance instance;
    std::string title;
    float scale;
    std::shared_ptr<std::atomic<bool>> alive;
    std::shared_ptr<std::atomic<bool>> close;
};

// The loop of an attached editor; returns when it is to leave.
void run_loop(xcb_connection_t* connection, xcb_window_t window,
              std::optional<xcb_atom_t> delete_atom, IPlugView* view, ResizeQueue& resizes,
              const std::atomic<bool>& close) {
    // The size last given to the view, kept so that a mere window move does not cause another
    // onSize.
    std::optional<std::pair<std::int32_t, std::int32_t>> last_sent;
    for (;;) {
        // Requests can come from any thread and are applied here; the view hears of the new size
        // through the configure event that follows.
        if (const auto size = resizes.take_last()) {
            const std::uint32_t values[] = {static_cast<std::uint32_t>(size->first),
                                            static_cast<std::uint32_t>(size->second)};
            xcb_configure_window(connection, window,
                                 XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
            xcb_flush(connection);
        }
        bool leave = false;
        // Keeps the last size of this round: events for 800, 810 and 820 pixels lead to one onSize
        // with 820.
        std::optional<std::pair<std::int32_t, std::int32_t>> seen;
        while (!leave) {
            const ReplyPtr<xcb_generic_event_t> event(xcb_poll_for_event(connection));
            if (!event) {
                break;
            }
            // The top bit marks events sent by another client. Window manager messages arrive with
            // it set, so 161 has to be read as 33, a client message.
            switch (event->response_type & 0x7f) {
                case XCB_CLIENT_MESSAGE: {
                    const auto* message =
                        reinterpret_cast<const xcb_client_message_event_t*>(event.get());
                    // Without a registered delete atom, client messages are ignored.
                    if (delete_atom && message->window == window && message->format == 32 &&
                        message->data.data32[0] == *delete_atom) {
                        leave = true;
                    }
                    break;
                }
                case XCB_CONFIGURE_NOTIFY: {
                    const auto* configure =
                        reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
                    if (configure->window == window && configure->width != 0 &&
                        configure->height != 0) {
                        seen.emplace(configure->width, configure->height);
                    }
                    break;
                }
                case XCB_DESTROY_NOTIFY: {
                    const auto* destroyed =
                        reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get());
                    if (destroyed->window == window) {
                        leave = true;
                    }
                    break;
                }
                case XCB_FOCUS_IN:
                    view->onFocus(1);
                    break;
                case XCB_FOCUS_OUT:
                    view->onFocus(0);
                    break;
                default:
                    break;
            }
        }
        // A broken connection delivers no more events, so without this test the loop would run on
        // until asked to close.
        if (xcb_connection_has_error(connection) != 0) {
            leave = true;
        }
        if (leave) {
            return;
        }
        // On the first round `last_sent` is empty, so the first reported size always reaches the
        // view.
        if (seen && seen != last_sent) {
            ViewRect rect{0, 0, seen->first, seen->second};
            view->onSize(&rect);
            last_sent = seen;
        }
        std::this_thread::sleep_for(kLoopSleep);
        if (close.load(std::memory_order_acquire)) {
            return;
        }
    }
}

// The editor thread: start-up (answered through `reply`), then the loop.
void run_editor(ThreadArgs& args, std::promise<Reply>& reply) {
    // `alive` is cleared before the answer, so a caller that sees the error also sees the editor
    // as ended.
    const auto fail = [&](HostError error) {
        args.alive->store(false, std::memory_order_release);
        reply.set_value(std::unexpected(std::move(error)));
    };
    std::optional<EditorView> editor = create_editor_view(args.instance);
    if (!editor) {
        return fail(HostError::editor_unavailable("plugin does not provide a native editor view"));
    }
    IPlugView* view = editor->view();
    // Tested before anything is created on the X server, so there is nothing to undo on refusal.
    if (view->isPlatformTypeSupported(kX11EmbedType) != kResultOk) {
        return fail(HostError::editor_unavailable("plugin view does not support X11EmbedWindowID"));
    }
    int screen_number = 0;
    const Connection connection(xcb_connect(nullptr, &screen_number));
    xcb_screen_t* screen = nullptr;
    if (xcb_connection_has_error(connection.get()) == 0) {
        screen = screen_of(connection.get(), screen_number);
    }
    if (screen == nullptr) {
        return fail(HostError::editor_unavailable("could not connect to X11 display"));
    }
    xcb_connection_t* c = connection.get();
    // The scale comes before the size query, as the view may compute its size from it.
    set_content_scale(view, args.scale);
    const auto [width, height] = window_size(view);

    const xcb_window_t window = xcb_generate_id(c);
    // The values must stand in the order of their mask bits: background first, event mask second.
    // The structure events bring size changes and destruction, the focus events feed onFocus.
    const std::uint32_t attributes[] = {
        screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE};
    // The checked form waits for the server's verdict, so a failure turns up here and not later as
    // a stray event.
    const ReplyPtr<xcb_generic_error_t> created(xcb_request_check(
        c, xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, window, screen->root, 120, 100, width,
                                     height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                     XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, attributes)));
    if (window == static_cast<xcb_window_t>(-1) || created) {
        return fail(HostError::editor_unavailable("could not create X11 host window"));
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(args.title.size()), args.title.data());
    xcb_map_window(c, window);
    xcb_flush(c);

    const std::optional<xcb_atom_t> protocols = intern(c, "WM_PROTOCOLS");
    std::optional<xcb_atom_t> delete_atom = intern(c, "WM_DELETE_WINDOW");
    // Announces that the window handles close requests itself. Otherwise a window manager may cut
    // the connection when the user closes the window.
    if (protocols && delete_atom) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, *protocols, XCB_ATOM_ATOM, 32, 1,
                            &*delete_atom);
        xcb_flush(c);
    } else {
        delete_atom.reset();  // close requests cannot be recognised
    }

    auto frame = std::make_shared<HostFrame>();
    auto resizes = std::make_shared<ResizeQueue>();
    // The handler only stores the size, whatever thread it runs on, and shares the queue so that
    // it cannot dangle.
    frame->set_resize_handler([resizes](std::int32_t w, std::int32_t h) { resizes->push(w, h); });
    HostPlugFrame* plug_frame = HostPlugFrame::create(frame);
    view->setFrame(plug_frame->as<IPlugFrame>());

    // The window id itself travels in the pointer argument; it is not an address to read from.
    const tresult attached =
        view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)), kX11EmbedType);
    if (attached != kResultOk) {
        // Undoes the set-up without calling removed(), since the view did not attach.
        close_plug_frame(*frame);
        view->setFrame(nullptr);
        xcb_destroy_window(c, window);
        xcb_flush(c);
        plug_frame->release();
        return fail(HostError::abi_call(labels::kPlugViewAttached, attached));
    }
    // The opener is released here. Later trouble can only show through `alive`.
    reply.set_value(Reply{});

    run_loop(c, window, delete_atom, view, *resizes, *args.close);

    // Teardown: the frame stops serving the view, the view leaves the window, and only then is the
    // window destroyed. The plug-in's own window sits inside it, so the reverse order would pull
    // it away while in use.
    close_plug_frame(*frame);
    view->removed();
    view->setFrame(nullptr);
    xcb_destroy_window(c, window);
    xcb_flush(c);
    args.alive->store(false, std::memory_order_release);
    // The view goes before the host's reference to the plug frame, and both before the connection
    // closes at the end of the function.
    editor.reset();
    plug_frame->release();
}

}  // namespace

EditorWindow::EditorWindow(HostedInstance instance, std::shared_ptr<std::atomic<bool>> alive,
                           std::shared_ptr<std::atomic<bool>> close, std::thread thread)
    : instance_(std::move(instance)),
      alive_(std::move(alive)),
      close_(std::move(close)),
      thread_(std::move(thread)) {}

// Blocks until the editor thread has finished.
EditorWindow::~EditorWindow() {
    close_editor_window(*this);
}

// Blocks until the view is attached or start-up has failed; on success the returned window owns
// the thread.
std::expected<EditorWindow, HostError> open_editor_window(const HostedInstance& instance,
                                                          std::string title, float content_scale) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    auto close = std::make_shared<std::atomic<bool>>(false);
    std::promise<Reply> reply;
    std::future<Reply> answer = reply.get_future();
    std::thread thread;
    try {
        thread =
            std::thread([args = ThreadArgs{instance, std::move(title), content_scale, alive, close},
                         reply = std::move(reply)]() mutable {
                // "vst3-host-editor-x11" cut to the 15 bytes Linux keeps.
                pthread_setname_np(pthread_self(), "vst3-host-edito");
                // An exception leaving a thread function would end the whole process.
                try {
                    run_editor(args, reply);
                } catch (...) {
                    // The reply is abandoned if not yet given.
                }
                args.alive->store(false, std::memory_order_release);
            });
    } catch (const std::system_error& error) {
        return std::unexpected(HostError::editor_unavailable(error.what()));
    }
    // This answer stands if the thread ends without giving one: destroying the unused promise
    // makes get() throw future_error.
    Reply result =
        std::unexpected(HostError::editor_unavailable("editor thread exited before attaching"));
    try {
        result = answer.get();
    } catch (const std::future_error&) {
    }
    if (!result) {
        // The thread has to be joined first, because destroying a joinable std::thread terminates
        // the process.
        thread.join();
        return std::unexpected(std::move(result.error()));
    }
    return EditorWindow(instance, std::move(alive), std::move(close), std::move(thread));
}

// May be called again: the thread is reset at the end, so a second call returns at once.
void close_editor_window(EditorWindow& window) noexcept {
    if (!window.thread_) {
        return;
    }
    if (window.close_) {
        // Pairs with the acquire load in run_loop, which looks at the flag after each pause.
        window.close_->store(true, std::memory_order_release);
    }
    if (window.thread_->joinable()) {
        try {
            window.thread_->join();
        } catch (const std::system_error&) {
        }
    }
    window.thread_.reset();
}

}  // namespace vst3_host
