#pragma once
// Kept apart: Xlib's macros (BadName, None, ...) must not reach other files.
struct SDL_Window;

namespace window {

// Hands a pointer drag over to the window manager (_NET_WM_MOVERESIZE),
// from where the pointer is now, with the primary button held.
void begin_window_manager_move(SDL_Window* window);

}  // namespace window
