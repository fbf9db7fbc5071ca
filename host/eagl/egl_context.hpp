// A GL ES context without a window: EGL on the surfaceless platform, else a 1x1 pbuffer.
#pragma once

#include <memory>
#include <string>

namespace host::egl {

class HeadlessContext {
public:
  // client_version 1 (GL ES 1.x) or 2. On failure: null, and *error holds the one-line reason
  // (the EGL error and what to do: install the drivers, or give the process more memory), which
  // has also been written to standard error.
  static std::unique_ptr<HeadlessContext> create(int client_version, std::string* error = nullptr);
  ~HeadlessContext();
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  // Makes this context current (without a surface where the platform allows it).
  bool make_current();
  static void release_current();
  // Whether this context is the calling thread's current one.
  bool is_current() const;
  int client_version() const noexcept { return version_; }

private:
  HeadlessContext() = default;
  void* display_ = nullptr;  // EGLDisplay
  void* context_ = nullptr;  // EGLContext
  void* surface_ = nullptr;  // EGLSurface, only on the pbuffer fallback
  int version_ = 0;
};

// Loads the GL driver and opens the EGL display on a thread of its own, so that this overlaps the
// rest of a launch; the first create() takes the display from it. Make one on the thread that
// creates the contexts, before any other EGL call of the process (later ones do nothing). Its end
// waits for the thread: a run that ends early must not exit under a thread inside the driver.
class DisplayPreparation {
public:
  DisplayPreparation();
  ~DisplayPreparation();
  DisplayPreparation(const DisplayPreparation&) = delete;
  DisplayPreparation& operator=(const DisplayPreparation&) = delete;
};

// The name of an EGL error code, e.g. "EGL_NOT_INITIALIZED".
const char* egl_error_name(int code);

}  // namespace host::egl
