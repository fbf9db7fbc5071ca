/*
 * Wraps GL's string queries and a few single-call settings. check_extension fetches the extension
 * list on each call and leaves the word matching to check_substring, which makes no GL call
 * itself.
 */
#include "graphics/GlMisc.hpp"

#include "graphics/gl_entry.hpp"

namespace qv::GlMisc {

using gl_entry::gl;

std::string get_string(Tag name) {
  const auto* s = reinterpret_cast<const char*>(gl.GetString(translate(name)));
  // Copied into a std::string, so the result does not depend on GL's storage.
  return s ? std::string(s) : std::string();
}

bool check_extension(std::string_view name) {
  const auto* s = reinterpret_cast<const char*>(gl.GetString(GL_EXTENSIONS));
  return check_substring(' ', 0, name, s ? std::string_view(s) : std::string_view());
}

// Tries a match at start, then after each separator. For "ab" in "abc ab", position 0 fails
// because 'c' follows; the search resumes at 4, where the word ends the string, giving true.
bool check_substring(char separator, std::size_t start, std::string_view word, std::string_view s) {
  for (;;) {
    // Testing start first keeps the unsigned subtraction from wrapping.
    if (start > s.size() || s.size() - start < word.size()) return false;
    const std::size_t end = start + word.size();
    if (s.compare(start, word.size(), word) == 0 && (end == s.size() || s[end] == separator)) return true;
    const std::size_t next = s.find(separator, start);
    if (next == std::string_view::npos) return false;
    start = next + 1;
  }
}

void clip_plane(int n, const Gl::Vec4& e) {
  if (n < 0 || n > 5) throw Invalid_argument("Gl.clip_plane");
  const GLfloat eq[4] = {static_cast<GLfloat>(e.v[0]), static_cast<GLfloat>(e.v[1]), static_cast<GLfloat>(e.v[2]),
                         static_cast<GLfloat>(e.v[3])};
  gl.ClipPlanef(static_cast<GLenum>(GL_CLIP_PLANE0 + n), eq);
}

void hint(Tag target, Tag mode) {
  GLenum t;
  // translate would give GL_FOG for fog, not GL_FOG_HINT, so targets are mapped here.
  switch (target) {
    case Tag::perspective_correction: t = GL_PERSPECTIVE_CORRECTION_HINT; break;
    case Tag::point_smooth: t = GL_POINT_SMOOTH_HINT; break;
    case Tag::line_smooth: t = GL_LINE_SMOOTH_HINT; break;
    case Tag::fog: t = GL_FOG_HINT; break;
    case Tag::generate_mipmap: t = GL_GENERATE_MIPMAP_HINT; break;
    default: t = 0; break;
  }
  gl.Hint(t, translate(mode));
}

void scissor(int x, int y, int width, int height) { gl.Scissor(x, y, width, height); }

}  // namespace qv::GlMisc
