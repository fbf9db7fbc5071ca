#include "host/eagl/egl_context.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "host/base/printable.hpp"
#include "host/base/thread.hpp"

namespace host::egl {

const char* egl_error_name(int code) {
  switch (code) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
    default: return "unknown EGL error";
  }
}

namespace {

struct DisplayChoice {
  EGLDisplay display = EGL_NO_DISPLAY;
  bool surfaceless = false;
  EGLint error = EGL_SUCCESS;  // the EGL error that left no display
};

// Under a small address-space limit (ulimit -v) Mesa cannot even map its driver and reports only
// that EGL failed. A driver-sized mapping that cannot be made either tells memory from a missing
// driver (llvmpipe maps well over a gigabyte).
bool memory_short(EGLint code) {
  if (code == EGL_BAD_ALLOC) return true;
  constexpr std::size_t kDriverBytes = std::size_t{1} << 30;
  void* p = mmap(nullptr, kDriverBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return errno == ENOMEM;
  munmap(p, kDriverBytes);
  return false;
}

// What the user can do about a failure with this EGL error.
std::string advice(EGLint code) {
  if (!memory_short(code)) return "install Mesa's EGL and GL ES drivers (libegl-mesa0 libgl1-mesa-dri libgles-dev)";
  std::string s = "not enough memory for the GL driver";
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    s += " under the address-space limit of " + std::to_string(limit.rlim_cur >> 20) + " MiB (ulimit -v): raise it";
  return s;
}

// The environment's choice of Mesa driver ("GALLIUM_DRIVER=zink"), when one is made: a name Mesa
// has no driver for leaves no display although the drivers are installed.
std::string driver_settings() {
  std::string set;
  for (const char* name : {"GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE", "LIBGL_ALWAYS_SOFTWARE"}) {
    const char* value = std::getenv(name);
    if (!value) continue;
    set += (set.empty() ? "" : ", ") + std::string(name) + "=" + printable(value);
  }
  return set;
}

// Surfaceless where Mesa offers it, else the default display. Loading the GL driver is most of it.
DisplayChoice open_display() {
  const char* client_ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (client_ext && std::strstr(client_ext, "EGL_MESA_platform_surfaceless")) {
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display) {
      EGLDisplay d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return {d, true, EGL_SUCCESS};
    }
  }
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return {d, false, EGL_SUCCESS};
  // EGL's error is per thread: it is read here, on the thread that opened the display.
  return {EGL_NO_DISPLAY, false, eglGetError()};
}

// The display being opened by a DisplayPreparation, once it is asked for.
bool g_display_asked = false;
std::future<DisplayChoice>& display_opening() {
  static std::future<DisplayChoice> opening;
  return opening;
}

// One display for the process, opened once: by a DisplayPreparation's thread, or here.
const DisplayChoice& shared_display() {
  static const DisplayChoice choice = std::exchange(g_display_asked, true) ? display_opening().get() : open_display();
  return choice;
}

}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::create(int client_version, std::string* error) {
  auto report = [&](const std::string& line) -> std::unique_ptr<HeadlessContext> {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (error) *error = line;
    return nullptr;
  };
  const std::string head = "EAGL: cannot create an OpenGL ES " + std::to_string(client_version) + " context: ";
  // what: the failed step; code: the EGL error it left, which decides the advice.
  auto fail = [&](const std::string& what, EGLint code) {
    return report(head + what + " (" + egl_error_name(code) + "); " + advice(code));
  };
  if (client_version != 1 && client_version != 2) return report(head + "unsupported API version");
  const DisplayChoice& dc = shared_display();
  if (dc.display == EGL_NO_DISPLAY) {
    const std::string settings = driver_settings();
    if (settings.empty() || memory_short(dc.error)) return fail("no EGL display", dc.error);
    const bool several = settings.find(", ") != std::string::npos;
    return report(head + "no EGL display (" + egl_error_name(dc.error) + "); " + settings +
                  (several ? " are set and may name a driver Mesa cannot load: unset them"
                           : " is set and may name a driver Mesa cannot load: unset it") +
                  " to let Mesa choose, or " + advice(dc.error));
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("eglBindAPI failed", eglGetError());

  const EGLint renderable = client_version == 1 ? EGL_OPENGL_ES_BIT : EGL_OPENGL_ES2_BIT;
  const EGLint surface_type = dc.surfaceless ? 0 : EGL_PBUFFER_BIT;
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, renderable, EGL_SURFACE_TYPE, surface_type,
                                   EGL_RED_SIZE,        8,          EGL_GREEN_SIZE,   8,
                                   EGL_BLUE_SIZE,       8,          EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(dc.display, config_attribs, &config, 1, &count) || count == 0) {
    // The surfaceless platform may list configs without surface bits; ask for any.
    const EGLint any_attribs[] = {EGL_RENDERABLE_TYPE, renderable, EGL_NONE};
    if (!eglChooseConfig(dc.display, any_attribs, &config, 1, &count) || count == 0)
      return fail("no GL ES config", eglGetError());
  }
  const EGLint ctx_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, client_version, EGL_NONE};
  EGLContext ctx = eglCreateContext(dc.display, config, EGL_NO_CONTEXT, ctx_attribs);
  if (ctx == EGL_NO_CONTEXT) return fail("eglCreateContext failed", eglGetError());

  std::unique_ptr<HeadlessContext> hc(new HeadlessContext());
  hc->display_ = dc.display;
  hc->context_ = ctx;
  hc->version_ = client_version;
  if (!dc.surfaceless) {
    const EGLint pb_attribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface s = eglCreatePbufferSurface(dc.display, config, pb_attribs);
    if (s == EGL_NO_SURFACE) {
      const EGLint code = eglGetError();
      eglDestroyContext(dc.display, ctx);
      hc->context_ = nullptr;
      return fail("no pbuffer surface", code);
    }
    hc->surface_ = s;
  }
  return hc;
}

HeadlessContext::~HeadlessContext() {
  if (!display_) return;
  if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface_) eglDestroySurface(display_, surface_);
  if (context_) eglDestroyContext(display_, context_);
}

DisplayPreparation::DisplayPreparation() {
  if (std::exchange(g_display_asked, true)) return;
  auto opening = std::make_shared<std::packaged_task<DisplayChoice()>>(open_display);
  std::future<DisplayChoice> choice = opening->get_future();
  std::thread opener;
  if (start_thread(&opener, [opening] { (*opening)(); })) {
    opener.detach();
    display_opening() = std::move(choice);
  } else {
    // No thread to spare (ulimit -u): the display opens on the main thread when it is first needed.
    display_opening() = std::async(std::launch::deferred, open_display);
  }
}

DisplayPreparation::~DisplayPreparation() {
  if (display_opening().valid()) display_opening().wait();
}

bool HeadlessContext::make_current() {
  EGLSurface s = surface_ ? surface_ : EGL_NO_SURFACE;
  return eglMakeCurrent(display_, s, s, context_) == EGL_TRUE;
}

bool HeadlessContext::is_current() const { return context_ && eglGetCurrentContext() == context_; }

void HeadlessContext::release_current() {
  EGLDisplay d = eglGetCurrentDisplay();
  if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace host::egl
