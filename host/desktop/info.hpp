// --info: what the program runs on (the EGL and GL ES implementation, the font, the video driver).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace host {

// The family the application paints its caption in, for the font line: the painting is a layer
// above the host, so the shell names it at start-up. Unnamed, the line says so.
void set_caption_family(std::string_view family);

// Prints the EGL vendor and version, the EGL platform, the GL ES vendor, renderer, version and
// extensions, the font file the caption's family resolves to, and, unless headless or when no
// display is reachable, the SDL video driver, to out. Returns the exit status: 0, also when a part
// cannot be found (that line says so).
int print_info(bool headless, std::FILE* out = stdout);
// The same report as text, so that the caller can tell whether it reached standard output.
std::string info_text(bool headless);

}  // namespace host
