#include "window/native.hpp"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "base/numeric.hpp"
#include "window/cursors.hpp"
#include "window/gl_renderer.hpp"
#include "window/state_file.hpp"
#include "x11_window.hpp"

namespace window {

namespace {

constexpr double kSaveInterval = 30.0;

// SDL's video subsystem, quit on every way out.
struct SdlVideo {
    bool ok = false;
    SdlVideo() {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    ~SdlVideo() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct GlContextDeleter {
    void operator()(void* c) const { SDL_GL_DeleteContext(static_cast<SDL_GLContext>(c)); }
};
struct CursorDeleter {
    void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
};

// Wakes the loop from any thread while the run lasts.
struct Waker {
    Uint32 event = static_cast<Uint32>(-1);
    // When the next frame is due, in ms of the run's clock; none: the largest value.
    std::atomic<std::uint64_t> next_repaint{UINT64_MAX};
    std::mutex mutex;
    bool open = true;

    void ask(std::uint64_t due) {
        std::uint64_t current = next_repaint.load();
        while (due < current && !next_repaint.compare_exchange_weak(current, due)) {
        }
    }
    void wake() {
        std::lock_guard lock(mutex);
        if (!open || event == static_cast<Uint32>(-1)) return;
        SDL_Event e{};
        e.type = event;
        SDL_PushEvent(&e);
    }
    void shut() {
        std::lock_guard lock(mutex);
        open = false;
    }
};

// Shuts the waker on every way out of the run, before SDL goes.
struct WakerShutter {
    std::shared_ptr<Waker> waker;
    ~WakerShutter() { waker->shut(); }
};

std::string sdl_error(std::string_view what) {
    return std::string(what) + ": " + SDL_GetError();
}

int points(float value) {
    return std::max(1, base::round_sat<int>(value));
}

gui::Modifiers modifiers_of(std::uint16_t mod) {
    gui::Modifiers m;
    m.alt = (mod & KMOD_ALT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.command = m.ctrl;
    return m;
}

std::optional<gui::Key> key_of(SDL_Keycode code) {
    using gui::Key;
    switch (code) {
        case SDLK_DOWN:
            return Key::ArrowDown;
        case SDLK_LEFT:
            return Key::ArrowLeft;
        case SDLK_RIGHT:
            return Key::ArrowRight;
        case SDLK_UP:
            return Key::ArrowUp;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_INSERT:
            return Key::Insert;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        case SDLK_PAGEUP:
            return Key::PageUp;
        case SDLK_PAGEDOWN:
            return Key::PageDown;
        default:
            break;
    }
    if (code >= SDLK_0 && code <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + (code - SDLK_0));
    if (code >= SDLK_a && code <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
    return std::nullopt;
}

std::optional<gui::PointerButton> button_of(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return gui::PointerButton::Primary;
        case SDL_BUTTON_RIGHT:
            return gui::PointerButton::Secondary;
        case SDL_BUTTON_MIDDLE:
            return gui::PointerButton::Middle;
        default:
            return std::nullopt;
    }
}

SDL_SystemCursor system_cursor(gui::CursorIcon icon) {
    using gui::CursorIcon;
    switch (icon) {
        case CursorIcon::PointingHand:
            return SDL_SYSTEM_CURSOR_HAND;
        case CursorIcon::Text:
            return SDL_SYSTEM_CURSOR_IBEAM;
        case CursorIcon::Grab:
        case CursorIcon::Grabbing:
            // Drawn by us (see make_cursor); the move arrows when that fails.
        case CursorIcon::Move:
            return SDL_SYSTEM_CURSOR_SIZEALL;
        case CursorIcon::NotAllowed:
            return SDL_SYSTEM_CURSOR_NO;
        case CursorIcon::ResizeHorizontal:
            return SDL_SYSTEM_CURSOR_SIZEWE;
        case CursorIcon::ResizeVertical:
            return SDL_SYSTEM_CURSOR_SIZENS;
        case CursorIcon::ResizeNeSw:
            return SDL_SYSTEM_CURSOR_SIZENESW;
        case CursorIcon::ResizeNwSe:
            return SDL_SYSTEM_CURSOR_SIZENWSE;
        default:
            return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// The system cursor of the icon, or our own image for those the system set
// lacks.
SDL_Cursor* make_cursor(gui::CursorIcon icon) {
    if (const std::optional<CursorImage> image = generated_cursor(icon)) {
        std::vector<std::uint32_t> pixels = image->argb;
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), image->width, image->height, 32,
                                               image->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surface != nullptr) {
            SDL_Cursor* c = SDL_CreateColorCursor(surface, image->hot_x, image->hot_y);
            SDL_FreeSurface(surface);
            if (c != nullptr) return c;
        }
    }
    return SDL_CreateSystemCursor(system_cursor(icon));
}

}  // namespace

std::expected<void, std::string> run_native(std::string_view app_name,
                                            const gui::WindowOptions& options,
                                            const AppCreator& creator) {
    SdlVideo video;
    if (!video.ok) return std::unexpected(sdl_error("cannot open the display"));

    std::optional<std::filesystem::path> state_path;
    gui::Context ctx;
    std::optional<WindowGeometry> geometry;
    if (options.persist_window) {
        if (auto path = state_file_path(app_name)) {
            state_path = *path;
            geometry = load_state(*state_path, ctx.memory()).geometry;
        }
    }

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A transparent window needs an ARGB visual, when the server has one.
    // SDL's GLX path chooses its own visual and framebuffer configuration
    // (a 24-bit one, alpha or not); its EGL path draws into the window of
    // the visual we name. Without such a visual the window stays opaque.
    const std::optional<unsigned long> argb = options.transparent ? argb_visual_id() : std::nullopt;
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, argb ? 8 : 0);
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, argb ? "1" : "0");
    SDL_SetHint(SDL_HINT_VIDEO_EGL_ALLOW_TRANSPARENCY, argb ? "1" : "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, argb ? std::to_string(*argb).c_str() : "");

    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    int w = points(options.inner_size.x), h = points(options.inner_size.y);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (!options.decorations) flags |= SDL_WINDOW_BORDERLESS;
    if (geometry) {
        x = geometry->x;
        y = geometry->y;
        w = geometry->width;
        h = geometry->height;
        if (geometry->maximized) flags |= SDL_WINDOW_MAXIMIZED;
    }
    const std::string title = options.title.empty() ? std::string(app_name) : options.title;
    std::unique_ptr<SDL_Window, WindowDeleter> win(
        SDL_CreateWindow(title.c_str(), x, y, w, h, flags));
    if (!win) return std::unexpected(sdl_error("cannot create the window"));
    if (!options.app_id.empty()) set_window_class(win.get(), options.app_id);
    if (options.min_inner_size) {
        SDL_SetWindowMinimumSize(win.get(), points(options.min_inner_size->x),
                                 points(options.min_inner_size->y));
    }
    if (options.icon && options.icon->width > 0 && options.icon->height > 0 &&
        options.icon->rgba.size() == std::size_t{options.icon->width} * options.icon->height * 4u) {
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(options.icon->rgba.data()),
            static_cast<int>(options.icon->width), static_cast<int>(options.icon->height), 32,
            static_cast<int>(options.icon->width * 4), SDL_PIXELFORMAT_ABGR8888);
        if (icon != nullptr) {
            SDL_SetWindowIcon(win.get(), icon);
            SDL_FreeSurface(icon);
        }
    }
    std::unique_ptr<void, GlContextDeleter> gl(SDL_GL_CreateContext(win.get()));
    if (!gl) return std::unexpected(sdl_error("cannot create an OpenGL 3.3 context"));
    SDL_GL_SetSwapInterval(1);
    auto renderer = GlRenderer::create();
    if (!renderer) return std::unexpected(renderer.error());

    // Repaints asked for from any thread wake the loop through an SDL event;
    // the wanted time is kept for the loop to read. Once the run ends no
    // thread may reach SDL's event queue any more (it goes with the video
    // subsystem), so the waker is shut first.
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 start = SDL_GetPerformanceCounter();
    const auto now = [&] {
        return static_cast<double>(SDL_GetPerformanceCounter() - start) /
               static_cast<double>(frequency);
    };
    const auto to_ms = [](double seconds) {
        return base::round_sat<std::uint64_t>(seconds * 1000.0);
    };
    auto waker = std::make_shared<Waker>();
    waker->event = SDL_RegisterEvents(1);
    const Uint32 wake_event = waker->event;
    WakerShutter shutter{waker};
    ctx.set_repaint_callback([waker, start, frequency, to_ms](const gui::RepaintRequest& request) {
        const double t = static_cast<double>(SDL_GetPerformanceCounter() - start) /
                         static_cast<double>(frequency);
        waker->ask(to_ms(t + std::max(0.0, request.delay)));
        waker->wake();
    });

    auto app = creator(ctx);
    if (!app) return std::unexpected(app.error());
    if (!*app) return std::unexpected(std::string("the application creator returned nothing"));

    SDL_ShowWindow(win.get());
    gui::ViewportInfo viewport;
    viewport.pixels_per_point = 1.0f;
    viewport.native_window = x11_window_id(win.get());
    std::vector<gui::Event> events;
    std::unique_ptr<SDL_Cursor, CursorDeleter> cursor;
    std::optional<gui::CursorIcon> shown_cursor;
    double last_save = now();
    bool running = true;
    bool paint_now = true;

    // The geometry kept is the window's last one that was neither maximized
    // nor minimized (restoring a maximized window gives that size back),
    // with the maximized state of the moment.
    std::optional<WindowGeometry> normal_geometry = geometry;
    if (normal_geometry) normal_geometry->maximized = false;
    const auto current_geometry = [&]() -> std::optional<WindowGeometry> {
        const Uint32 wflags = SDL_GetWindowFlags(win.get());
        WindowGeometry g;
        SDL_GetWindowPosition(win.get(), &g.x, &g.y);
        SDL_GetWindowSize(win.get(), &g.width, &g.height);
        if ((wflags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0 && g.width > 0 &&
            g.height > 0)
            normal_geometry = g;
        if (!normal_geometry) return std::nullopt;
        WindowGeometry kept = *normal_geometry;
        kept.maximized = (wflags & SDL_WINDOW_MAXIMIZED) != 0;
        return kept;
    };
    const auto save = [&] {
        if (state_path) (void)save_state(*state_path, ctx.memory(), current_geometry());
        last_save = now();
    };

    const auto handle = [&](const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT:
                running = false;
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        running = false;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        events.push_back(gui::FocusEvent{true});
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        events.push_back(gui::FocusEvent{false});
                        break;
                    case SDL_WINDOWEVENT_LEAVE:
                        events.push_back(gui::PointerGoneEvent{});
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const gui::Modifiers mods = modifiers_of(e.key.keysym.mod);
                const bool down = e.type == SDL_KEYDOWN;
                if (down && mods.ctrl && !mods.alt) {
                    if (e.key.keysym.sym == SDLK_c) events.push_back(gui::CopyEvent{});
                    if (e.key.keysym.sym == SDLK_x) events.push_back(gui::CutEvent{});
                    if (e.key.keysym.sym == SDLK_v) {
                        char* text = SDL_GetClipboardText();
                        if (text != nullptr) {
                            if (*text != '\0') events.push_back(gui::PasteEvent{text});
                            SDL_free(text);
                        }
                    }
                }
                if (const auto key = key_of(e.key.keysym.sym)) {
                    events.push_back(gui::KeyEvent{*key, down, e.key.repeat != 0, mods});
                }
                break;
            }
            case SDL_TEXTINPUT:
                events.push_back(gui::TextEvent{e.text.text});
                break;
            case SDL_MOUSEMOTION:
                events.push_back(gui::PointerMovedEvent{
                    {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}});
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (const auto b = button_of(e.button.button)) {
                    events.push_back(gui::PointerButtonEvent{
                        {static_cast<float>(e.button.x), static_cast<float>(e.button.y)},
                        *b,
                        e.type == SDL_MOUSEBUTTONDOWN,
                        modifiers_of(static_cast<std::uint16_t>(SDL_GetModState()))});
                }
                break;
            case SDL_MOUSEWHEEL:
                events.push_back(
                    gui::WheelEvent{{static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)},
                                    modifiers_of(static_cast<std::uint16_t>(SDL_GetModState()))});
                break;
            default:
                break;
        }
    };

    SDL_StartTextInput();
    while (running) {
        // Sleep until an event arrives or the next repaint is due.
        if (!paint_now) {
            const std::uint64_t due = waker->next_repaint.load();
            const std::uint64_t t = to_ms(now());
            if (due > t) {
                const double until_save = kSaveInterval - (now() - last_save);
                std::uint64_t wait = due == UINT64_MAX ? UINT64_MAX : due - t;
                wait = std::min<std::uint64_t>(wait, to_ms(std::max(0.0, until_save)) + 1);
                SDL_Event e;
                if (SDL_WaitEventTimeout(
                        &e, static_cast<int>(std::min<std::uint64_t>(wait, 1000u * 60u))) != 0) {
                    handle(e);
                    if (e.type != wake_event) paint_now = true;
                }
            }
        }
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) {
            handle(e);
            if (e.type != wake_event) paint_now = true;
        }
        if (!running) break;
        if (now() - last_save >= kSaveInterval) save();
        if (waker->next_repaint.load() <= to_ms(now())) paint_now = true;
        if (!paint_now) continue;
        paint_now = false;
        (void)current_geometry();  // notes the normal geometry
        waker->next_repaint.store(UINT64_MAX);

        int ww = 0, wh = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(win.get(), &ww, &wh);
        SDL_GL_GetDrawableSize(win.get(), &pw, &ph);
        const Uint32 wflags = SDL_GetWindowFlags(win.get());
        viewport.inner_size = {static_cast<float>(ww), static_cast<float>(wh)};
        viewport.pixels_per_point = ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.0f;
        viewport.focused = (wflags & SDL_WINDOW_INPUT_FOCUS) != 0;
        viewport.maximized = (wflags & SDL_WINDOW_MAXIMIZED) != 0;
        viewport.fullscreen = (wflags & SDL_WINDOW_FULLSCREEN) != 0;

        gui::RawInput input;
        input.viewport = viewport;
        input.time = now();
        input.events = std::move(events);
        events.clear();
        (*app)->logic(ctx);
        gui::FullOutput out = ctx.run(input, [&](gui::Context& c) { (*app)->ui(c); });

        const gui::PlatformOutput& platform = out.platform;
        if (!platform.copied_text.empty()) SDL_SetClipboardText(platform.copied_text.c_str());
        if (shown_cursor != platform.cursor) {
            shown_cursor = platform.cursor;
            if (platform.cursor == gui::CursorIcon::None) {
                SDL_ShowCursor(SDL_DISABLE);
            } else {
                SDL_ShowCursor(SDL_ENABLE);
                cursor.reset(make_cursor(platform.cursor));
                if (cursor) SDL_SetCursor(cursor.get());
            }
        }
        for (const gui::ViewportCommand& command : platform.commands) {
            switch (command.kind) {
                case gui::ViewportCommand::Close:
                    running = false;
                    break;
                case gui::ViewportCommand::Minimize:
                    SDL_MinimizeWindow(win.get());
                    break;
                case gui::ViewportCommand::ToggleMaximized:
                case gui::ViewportCommand::SetMaximized: {
                    const bool maximized =
                        (SDL_GetWindowFlags(win.get()) & SDL_WINDOW_MAXIMIZED) != 0;
                    const bool want = command.kind == gui::ViewportCommand::SetMaximized
                                          ? command.maximized
                                          : !maximized;
                    if (want && !maximized) SDL_MaximizeWindow(win.get());
                    if (!want && maximized) SDL_RestoreWindow(win.get());
                    break;
                }
                case gui::ViewportCommand::StartDrag:
                    begin_window_manager_move(win.get());
                    break;
                case gui::ViewportCommand::BeginResize:
                    begin_window_manager_resize(win.get(), command.direction);
                    break;
            }
        }

        renderer.value()->paint(out.primitives, out.textures, out.pixels_per_point,
                                {static_cast<std::uint32_t>(std::max(pw, 0)),
                                 static_cast<std::uint32_t>(std::max(ph, 0))},
                                (*app)->clear_color());
        // A swap with vertical sync can wait for ever on a window that is not
        // shown; the frame is drawn (textures stay current) but not presented.
        if ((SDL_GetWindowFlags(win.get()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0)
            SDL_GL_SwapWindow(win.get());
        if (out.repaint_delay) waker->ask(to_ms(now() + std::max(0.0, *out.repaint_delay)));
    }
    SDL_StopTextInput();
    save();
    waker->shut();
    ctx.set_repaint_callback({});
    app->reset();
    return {};
}

}  // namespace window
