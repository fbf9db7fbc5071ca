// Strings, extensions, hints, scissor and clip planes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "graphics/Gl.hpp"

namespace qv::GlMisc {

// glGetString(GL(name)); name vendor, renderer, version or extensions. A null answer gives "".
std::string get_string(Tag name);

// Whether name is a whole word of the GL_EXTENSIONS string (words separated by single spaces).
bool check_extension(std::string_view name);

// Whether word occurs in s at or after position start, followed by the end of s or by separator,
// and beginning at start or right after a separator.
bool check_substring(char separator, std::size_t start, std::string_view word, std::string_view s);

// glClipPlanef(GL_CLIP_PLANE0 + n, equation); n outside 0 .. 5 raises Invalid_argument("Gl.clip_plane").
void clip_plane(int n, const Gl::Vec4& equation);

// glHint(target, GL(mode)); target perspective_correction, point_smooth, line_smooth, fog or
// generate_mipmap (their GL_..._HINT constants); any other target passes 0.
void hint(Tag target, Tag mode);

void scissor(int x, int y, int width, int height);

}  // namespace qv::GlMisc
