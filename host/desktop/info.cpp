#include "host/desktop/info.hpp"

#include <EGL/egl.h>
#include <GLES/gl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "host/base/version.hpp"
#include "host/cg/cg.hpp"
#include "host/eagl/egl_context.hpp"
#include "host/window/sdl_video.hpp"

namespace host {

namespace {

std::string& caption_family() {
  static std::string family;
  return family;
}

std::string text_or(const char* s, const char* missing) { return s && *s ? s : missing; }

// A list of names separated by spaces, as glxinfo prints it: wrapped to lines of at most 80
// columns, each indented.
void print_names(std::FILE* out, const char* names) {
  std::istringstream in(names ? names : "");
  std::string line = "   ";
  for (std::string name; in >> name;) {
    if (line.size() + 1 + name.size() > 79 && line.size() > 3) {
      std::fprintf(out, "%s\n", line.c_str());
      line = "   ";
    }
    line += " " + name;
  }
  if (line.size() > 3) std::fprintf(out, "%s\n", line.c_str());
}

// The EGL display and the GL ES 1 context a run would draw with; false when there is none (the
// context's own line on standard error has said why).
bool print_gl(std::FILE* out) {
  std::string why;
  const std::unique_ptr<egl::HeadlessContext> ctx = egl::HeadlessContext::create(1, &why);
  if (!ctx || !ctx->make_current()) {
    std::fprintf(out, "EGL: none (%s)\n", why.empty() ? "the context cannot be made current" : why.c_str());
    return false;
  }
  EGLDisplay display = eglGetCurrentDisplay();
  // The host takes Mesa's surfaceless platform where it is offered, else the default display and a
  // 1x1 pbuffer; only the latter has a surface.
  const bool surfaceless = eglGetCurrentSurface(EGL_DRAW) == EGL_NO_SURFACE;
  std::fprintf(out, "EGL vendor: %s\n", text_or(eglQueryString(display, EGL_VENDOR), "unknown").c_str());
  std::fprintf(out, "EGL version: %s\n", text_or(eglQueryString(display, EGL_VERSION), "unknown").c_str());
  std::fprintf(out, "EGL platform: %s\n",
               surfaceless ? "surfaceless (EGL_MESA_platform_surfaceless)" : "default display, 1x1 pbuffer");
  auto gl = [](GLenum name) { return text_or(reinterpret_cast<const char*>(glGetString(name)), "unknown"); };
  std::fprintf(out, "GL ES vendor: %s\n", gl(GL_VENDOR).c_str());
  std::fprintf(out, "GL ES renderer: %s\n", gl(GL_RENDERER).c_str());
  std::fprintf(out, "GL ES version: %s\n", gl(GL_VERSION).c_str());
  std::fprintf(out, "GL ES extensions:\n");
  print_names(out, reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
  egl::HeadlessContext::release_current();
  return true;
}

void print_caption_font(std::FILE* out) {
  const std::string& family = caption_family();
  if (family.empty()) {
    std::fprintf(out, "Caption font: none named\n");
    return;
  }
  const std::string font = cg::font_file(family);
  std::fprintf(out, "Caption font: %s -> %s\n", family.c_str(),
               font.empty() ? "none (no font is installed)" : font.c_str());
}

}  // namespace

void set_caption_family(std::string_view family) { caption_family() = family; }

int print_info(bool headless, std::FILE* out) {
  std::fprintf(out, "quorvelle %s\n", kProgramVersion);
  print_gl(out);
  print_caption_font(out);
  if (headless) {
    std::fprintf(out, "SDL video driver: not asked for (--headless)\n");
  } else {
    std::string why;
    if (display::display_available(&why))
      std::fprintf(out, "SDL video driver: %s\n", display::video_driver().c_str());
    else
      std::fprintf(out, "SDL video driver: none: %s\n", why.c_str());
  }
  std::fflush(out);
  return 0;
}

std::string info_text(bool headless) {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* text = open_memstream(&bytes, &size);
  if (!text) throw std::bad_alloc();
  print_info(headless, text);
  std::fclose(text);
  std::string result(bytes, size);
  std::free(bytes);
  return result;
}

}  // namespace host
