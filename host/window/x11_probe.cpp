/*
 * Puts a time limit around the display check and words the line told when it runs out.
 */
#include "host/window/x11_probe.hpp"

#include <cstdlib>

#include "host/base/ending.hpp"
#include "host/base/printable.hpp"
#include "host/window/sdl_video.hpp"

namespace host::display {

std::string no_answer_line() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset, and DISPLAY wins when both are set.
  const std::string which = x && *x               ? "the X display " + printable(x)
                            : wayland && *wayland ? "the Wayland display " + printable(wayland)
                                                  : std::string("the display");
  return "quorvelle: cannot reach " + which + ": no answer in " + ending::shown_seconds(ending::kDisplaySeconds) +
         "; use --headless to draw without a window";
}

bool reach_display(std::string* why) {
  // Must be a named local: it lives until display_available has returned, so it spans the whole
  // call.
  const ending::Deadline answer(ending::kDisplaySeconds, no_answer_line(), 1);
  return display_available(why);
}

}  // namespace host::display
