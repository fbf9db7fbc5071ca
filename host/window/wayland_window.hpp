// What SDL 2.26 gets wrong of a native Wayland window at its start. Under a compositor that answers
// the decoration request with "client side" while the window is first shown (cage), SDL drops the
// window's xdg-shell role to take libdecor's and then, since the window is not yet marked shown,
// never gives it the new one: the surface has no role, and the compositor never maps it (a black
// screen). Shown again, the window gets its libdecor frame.
#pragma once

#include <SDL.h>

namespace host::display {

// Shows the window again when SDL left it without a shell role; false when it had one (or is no
// Wayland window). get_wm_info is SDL's SDL_GetWindowWMInfo, as the window presenter loaded it.
bool wayland_give_role(SDL_Window* window, void* get_wm_info);

}  // namespace host::display
