// A controller wired to the real host objects (a GL view on a CAEAGLLayer, an EAGL context, a
// counting headless presenter) with the texture images painted as launching paints them, for
// long runs in one process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controller/Quorctlr.hpp"
#include "host/base/presenter.hpp"
#include "host/quartz/CALayer.hpp"
#include "host/uikit/UIView.hpp"

namespace qvtest {

// Counts presented frames and remembers the size and one pixel of the last.
class CountingPresenter : public host::Presenter {
public:
  bool present(const host::Frame& frame) override;
  std::int64_t count = 0;
  int width = 0, height = 0;
  std::uint32_t corner = 0;  // the top-left pixel, 0xRRGGBBAA
};

class Rig {
public:
  // A view of that many points at that contents scale, laid out once (which draws a frame).
  Rig(double width, double height, double scale = 1.0);
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  void draw() { c->drawView_(qv::null_wrappee()); }
  // The view takes a new size in points and is laid out again.
  void relayout(double width, double height);

  std::shared_ptr<qv::Quorctlr> c;
  host::UIView* view = nullptr;
  CountingPresenter presenter;
};

// 0 = Sunday ... 6 = Saturday, through the clock seam.
void set_day(int day);

// Bytes the process holds: the live heap under AddressSanitizer (whose quarantine makes resident
// memory meaningless), resident memory otherwise.
std::int64_t memory_in_use();
const char* memory_measure_name();

struct GlObjects {
  int framebuffers = 0, renderbuffers = 0, textures = 0;
  friend bool operator==(const GlObjects&, const GlObjects&) = default;
};
// The names from 1 to highest that are live framebuffers, renderbuffers and textures of the
// current context.
GlObjects live_gl_objects(std::uint32_t highest);
std::string to_string(const GlObjects& o);

// A frame count from an environment variable, else the default.
std::int64_t count_from_env(const char* name, std::int64_t fallback);

}  // namespace qvtest
