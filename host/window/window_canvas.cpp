/*
 * Puts RGBA frames into an SDL window in one of two ways and reads back what it holds.
 * WindowCanvas::make picks the way from the running video driver, so video must be started first:
 * a renderer with a streaming texture on Wayland, the window's own surface elsewhere. A failure in
 * show becomes one line of text built from SDL's error or, when there is none, from the step that
 * failed. SdlGlSpan keeps SDL's use of GL apart from the EGL context the calling thread has
 * current.
 */
#include "host/window/window_canvas.hpp"

#include <cstdint>

#include "host/window/sdl_library.hpp"
#include "host/window/sdl_video.hpp"

namespace host::display {

namespace {

std::string cannot_draw(const char* what) { return "cannot draw into the window (" + sdl_reason(what) + ")"; }

// The window's own surface, asked for at each frame: after a resize SDL makes it anew.
class SurfaceCanvas : public WindowCanvas {
public:
  explicit SurfaceCanvas(SDL_Window* window) : window_(window) {}

  bool show(const Frame& frame, std::string* error) override {
    sdl().ClearError();
    SDL_Surface* dst = sdl().GetWindowSurface(window_);
    if (!dst) return fail(error, "the window has no surface to draw into");
    // Wraps the frame's pixels without copying them, at 4 bytes a pixel (2560 a row for a width of
    // 640). The const_cast only suits SDL's signature: a blit reads its source.
    SDL_Surface* src = sdl().CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(frame.rgba.data()), frame.width,
                                                            frame.height, 32, frame.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!src) return fail(error, "the frame cannot be wrapped as a surface");
    // A surface with alpha blends by default, which would mix translucent pixels with the previous
    // frame.
    sdl().SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    // A plain blit does not stretch, so a frame of another size is scaled to fill the surface, its
    // proportions not kept.
    const int rc = (src->w == dst->w && src->h == dst->h) ? sdl().UpperBlit(src, nullptr, dst, nullptr)
                                                          : sdl().UpperBlitScaled(src, nullptr, dst, nullptr);
    // Freed before rc is looked at, so the failure path does not leak it. Only the wrapper goes;
    // the pixels stay the frame's.
    sdl().FreeSurface(src);
    if (rc != 0) return fail(error, "the frame cannot be copied into the window's surface");
    if (sdl().UpdateWindowSurface(window_) != 0) return fail(error, "the window's surface cannot be shown");
    return true;
  }

  void refresh() override { sdl().UpdateWindowSurface(window_); }  // the surface still holds the frame

  Frame shown() const override {
    Frame f;
    SDL_Surface* s = sdl().GetWindowSurface(window_);
    // The empty frame has width 0, which save_screenshot and the held picture's redraw both test
    // for.
    if (!s) return f;
    f.width = s->w;
    f.height = s->h;
    f.rgba.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4);
    // Goes from the window's own format and pitch, which may include padding, to RGBA rows with
    // none.
    sdl().ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGBA32, f.rgba.data(),
                        s->w * 4);
    return f;
  }

private:
  // Writes through error untested, so show must be given a string.
  static bool fail(std::string* error, const char* what) {
    *error = cannot_draw(what);
    return false;
  }

  SDL_Window* window_;
};

// A streaming texture of the frame's size, drawn over the renderer's whole output (the window's
// pixels). The renderer is made at the first frame, so that a window that never shows one costs
// no GL context.
class RendererCanvas : public WindowCanvas {
public:
  explicit RendererCanvas(SDL_Window* window) : window_(window) {}
  ~RendererCanvas() override {
    // The texture belongs to the renderer, and destroying the renderer frees its textures too: the
    // other order would leave this pointer dangling.
    if (texture_) sdl().DestroyTexture(texture_);
    if (renderer_) sdl().DestroyRenderer(renderer_);
  }
  // A copy would destroy the same texture and renderer a second time.
  RendererCanvas(const RendererCanvas&) = delete;
  RendererCanvas& operator=(const RendererCanvas&) = delete;

  bool show(const Frame& frame, std::string* error) override {
    sdl().ClearError();
    if (!renderer_ && !(renderer_ = sdl().CreateRenderer(window_, -1, 0)))
      return fail(error, "no renderer can draw into the window");
    // The texture is kept while the size stays the same. If making a new one fails, texture_ is
    // null, so the next frame tries again whatever width_ and height_ say.
    if (!texture_ || width_ != frame.width || height_ != frame.height) {
      if (texture_) sdl().DestroyTexture(texture_);
      texture_ = sdl().CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                     frame.height);
      if (!texture_) return fail(error, "no texture of the frame's size can be made");
      sdl().SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
      width_ = frame.width;
      height_ = frame.height;
    }
    if (sdl().UpdateTexture(texture_, nullptr, frame.rgba.data(), frame.width * 4) != 0)
      return fail(error, "the frame cannot be copied into its texture");
    // Null rectangles stretch the whole texture over the whole output, so a frame of another size
    // needs no case of its own.
    if (sdl().RenderCopy(renderer_, texture_, nullptr, nullptr) != 0)
      return fail(error, "the frame's texture cannot be drawn");
    sdl().RenderPresent(renderer_);
    return true;
  }

  void refresh() override {
    if (!texture_) return;
    // What the back buffer holds after a present is undefined, so the texture is drawn again
    // before the next one.
    sdl().RenderCopy(renderer_, texture_, nullptr, nullptr);
    sdl().RenderPresent(renderer_);
  }

  // Drawn once more, without presenting, and read back.
  Frame shown() const override {
    Frame f;
    int w = 0, h = 0;
    // A texture is made only after the renderer, so testing texture_ covers both.
    if (!texture_ || sdl().GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return f;
    f.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (sdl().RenderCopy(renderer_, texture_, nullptr, nullptr) != 0 ||
        sdl().RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, f.rgba.data(), w * 4) != 0)
      return Frame();
    // Set only after the pixels were read, so a frame with a size has its pixels as well.
    f.width = w;
    f.height = h;
    return f;
  }

private:
  static bool fail(std::string* error, const char* what) {
    *error = cannot_draw(what);
    return false;
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<WindowCanvas> WindowCanvas::make(SDL_Window* window) {
  if (video_driver() == "wayland") return std::make_unique<RendererCanvas>(window);
  return std::make_unique<SurfaceCanvas>(window);
}

std::string sdl_reason(const char* what) {
  const char* e = sdl().GetError();
  // With no SDL message this reads, for example, "no window was made on SDL's x11 driver". Callers
  // clear the error before the step they report on, or an old one would be quoted.
  return e && *e ? std::string(e) : what + std::string(" on SDL's ") + video_driver() + " driver";
}

SdlGlSpan::SdlGlSpan()
    : display_(eglGetCurrentDisplay()),
      draw_(eglGetCurrentSurface(EGL_DRAW)),
      read_(eglGetCurrentSurface(EGL_READ)),
      context_(eglGetCurrentContext()) {
  SDL_GLContext sdl_context = sdl().GL_GetCurrentContext();
  // SDL skips making current a context it believes is current already. Where EGL has another one,
  // SDL's record is cleared so that it switches for real; where both are the same, a release would
  // drop the caller's context.
  if (sdl_context && sdl_context != context_) sdl().GL_MakeCurrent(nullptr, nullptr);
}

SdlGlSpan::~SdlGlSpan() {
  // With no context at the start, nothing is put back. EGL's current context is per thread, so a
  // span must end on the thread it began on.
  if (context_ != EGL_NO_CONTEXT && eglGetCurrentContext() != context_)
    eglMakeCurrent(display_, draw_, read_, context_);
}

}  // namespace host::display
