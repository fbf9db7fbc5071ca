// Reaching the display with a deadline: an X server that accepts the connection and never answers
// would otherwise hold the start for ever, in SDL's XOpenDisplay.
#pragma once

#include <string>

namespace host::display {

// display_available (sdl_video.hpp) under the display deadline: when the server has not answered
// within ending::kDisplaySeconds the process ends with status 1 and the line
// "quorvelle: cannot reach the X display :N: no answer in 10 s; use --headless ...".
bool reach_display(std::string* why);

// That line, for the display named by the environment.
std::string no_answer_line();

}  // namespace host::display
