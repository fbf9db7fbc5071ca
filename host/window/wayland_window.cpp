/*
 * Hides and shows a Wayland window once more when SDL reports no xdg_surface for it.
 */
#include "host/window/wayland_window.hpp"

#include <SDL_syswm.h>

#include "host/window/sdl_library.hpp"

namespace host::display {

bool wayland_give_role(SDL_Window* window, void* get_wm_info) {
  auto get = reinterpret_cast<decltype(&::SDL_GetWindowWMInfo)>(get_wm_info);
  SDL_SysWMinfo info;
  // SDL checks this version to learn which struct layout the caller has, so it is set before the
  // query.
  SDL_VERSION(&info.version);
  if (!get || !get(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
  if (info.info.wl.xdg_surface) return false;
  sdl().HideWindow(window);
  sdl().ShowWindow(window);
  return true;
}

}  // namespace host::display
