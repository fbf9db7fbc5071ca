// Starting SDL's video part: the driver the user named in SDL_VIDEODRIVER, else X11 and then
// Wayland only, so that a display that cannot be reached is an error rather than an invisible
// window.
#pragma once

#include <string>

namespace host::display {

// The window's Wayland app_id: the desktop file's id, which compositors and docks match it to,
// unless SDL_VIDEO_WAYLAND_WMCLASS or SDL_VIDEO_X11_WMCLASS names another.
inline constexpr const char* kWaylandAppId = "org.quorvelle.Quorvelle";
// Puts it in the environment for SDL: before any thread starts, as setenv must be.
void name_wayland_app();

// Whether a window can be opened at all; false with *why (one line naming the display) when not.
bool display_available(std::string* why);

// Loads SDL and starts its video part, once; later calls give the first call's answer.
bool start_video(std::string* why);

// The driver SDL's video runs on ("x11", "wayland" ...), empty before it started.
std::string video_driver();

}  // namespace host::display
