// A controller wired to real host objects without UIApplicationMain: a GL view whose layer is a
// CAEAGLLayer, an EAGL context for GL ES 1, and the texture images painted as launching paints them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controller/Quorctlr.hpp"
#include "graphics/GlPix.hpp"
#include "host/base/frame.hpp"
#include "host/quartz/CAEAGLLayer.hpp"
#include "host/uikit/UIView.hpp"
#include "support/painted.hpp"

namespace qvtest {

// The nine recorded calls that apply light preset 0 or 1.
std::vector<std::string> preset_calls(int preset);

// Clears a GL error left pending; returns the first one (GL_NO_ERROR when none).
unsigned take_gl_error();

class SceneTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A new view (points, contents scale), set as the controller's delegator.
  void make_view(double width, double height, double scale = 1.0, bool gl_layer = true);
  void layout() { c->viewLayoutSubviews_(qv::null_wrappee()); }
  void draw() { c->drawView_(qv::null_wrappee()); }
  void set_day(int day);
  // The last frame presented into the view's layer.
  const host::Frame& frame() const;
  host::CAEAGLLayer* gl_layer() const;

  std::shared_ptr<qv::Quorctlr> c;
  host::UIView* view = nullptr;
};

}  // namespace qvtest
