#pragma once
// Kept apart: Xlib's macros (BadName, None, ...) must not reach other files.
#include <cstdint>
#include <optional>
#include <string>

#include "gui/output.hpp"

struct SDL_Window;

namespace window {

// Hands a pointer drag over to the window manager (_NET_WM_MOVERESIZE), from
// where the pointer is now, with the primary button held: a move of the
// window, or a resize from the given edge or corner.
void begin_window_manager_move(SDL_Window* window);
void begin_window_manager_resize(SDL_Window* window, gui::ResizeDirection direction);

// Names the window's class (WM_CLASS, instance and class alike), which
// desktops match to the application's launcher; before the window is mapped.
void set_window_class(SDL_Window* window, const std::string& app_id);

// The X11 id of the window; 0 when it is not an X11 window.
std::uint64_t x11_window_id(SDL_Window* window);

// The id of a 32-bit TrueColor visual (an alpha channel the compositor can
// use) of the default screen of the display SDL will open; none when the
// server offers no such visual or cannot be reached.
std::optional<unsigned long> argb_visual_id();

}  // namespace window
