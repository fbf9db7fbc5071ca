// What SDL does not report of a window on X11: another client destroying it (xkill-like), and
// the connection to the X server breaking. Xlib's own handlers print a report of several lines
// and end the process; these make it one line and status 1. Xlib is reached through the library
// SDL has already loaded, so nothing here links libX11.
#pragma once

#include <SDL.h>

#include <span>
#include <string>
#include <vector>

#include "host/window/window_keys.hpp"

namespace host::display {

// Watches the window when SDL drives it through X11 (false otherwise, and nothing changes).
// get_wm_info is SDL's SDL_GetWindowWMInfo, as the window presenter loaded it.
bool x11_watch(SDL_Window* window, void* get_wm_info);
// Forgets the window (it is about to be destroyed by its owner).
void x11_unwatch();
// Whether the raw event of an SDL_SYSWMEVENT is the watched window's destruction.
bool x11_destroyed_by(const SDL_SysWMmsg* msg);
// Whether the X server has said the watched window no longer exists.
bool x11_window_gone();
// Which of the keys are held down on the X server now; none when no window is watched.
std::vector<SDL_Keycode> x11_keys_down(std::span<const WindowKey> keys);

}  // namespace host::display
