// What the window presenter draws its frames into. Where SDL's driver gives the window a surface
// of its own (X11's shared-memory image) the frame is copied into that surface. Elsewhere
// (Wayland) a texture of the frame's size is stretched by SDL's GL renderer over the window's
// pixels, which on a high-DPI output are more than its size: the surface SDL would make there
// has only as many pixels as the window has units, and the compositor would blow it up.
#pragma once

#include <EGL/egl.h>
#include <SDL.h>

#include <memory>
#include <string>

#include "host/base/frame.hpp"

namespace host::display {

class WindowCanvas {
public:
  // The canvas for the window on the driver SDL's video runs on.
  static std::unique_ptr<WindowCanvas> make(SDL_Window* window);
  virtual ~WindowCanvas() = default;
  // The frame over the whole window, scaled when the sizes differ; false with *error (one line)
  // when it cannot be shown.
  virtual bool show(const Frame& frame, std::string* error) = 0;
  // What was last shown, shown again (the window was exposed).
  virtual void refresh() = 0;
  // What the window shows, as RGBA, top row first, at the window's size in pixels.
  virtual Frame shown() const = 0;
};

// SDL's reason for its last failure, or what failed (on which driver) when SDL gave none.
std::string sdl_reason(const char* what);

// SDL's GL renderer and the EAGL contexts share the thread's one current EGL context. For the
// span of SDL's calls SDL is told that its context is no longer current when EAGL's took its
// place, so that SDL binds its own again; EAGL's is given back afterwards. Without a renderer
// of SDL's (X11) this is four queries.
class SdlGlSpan {
public:
  SdlGlSpan();
  ~SdlGlSpan();
  SdlGlSpan(const SdlGlSpan&) = delete;
  SdlGlSpan& operator=(const SdlGlSpan&) = delete;

private:
  EGLDisplay display_;
  EGLSurface draw_, read_;
  EGLContext context_;
};

}  // namespace host::display
