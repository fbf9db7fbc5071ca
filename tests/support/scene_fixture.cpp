/*
 * Joins a controller to a GL ES 1 context, the painted pixmaps and a view before each test, with
 * the weekday pinned so that runs on different days agree. The controller draws through the view
 * set last by make_view, and gl_layer and frame read that same view. Host objects made here go
 * into a list that lasts until the process ends. Beside the fixture stand the expected light calls
 * and a drain for pending GL errors.
 */
#include "support/scene_fixture.hpp"

#include <GLES/gl.h>

#include "graphics/gl_entry.hpp"
#include "host/runtime/autorelease.hpp"
#include "host/runtime/encoding.hpp"
#include "painting/CgContext.hpp"
#include "painting/texture_set.hpp"
#include "platform/CaLayer.hpp"
#include "platform/EAGLContext.hpp"
#include "platform/UiView.hpp"
#include "platform/clock.hpp"
#include "scene/Icosamodel.hpp"
#include "scene/Teapotmodel.hpp"

namespace qvtest {

std::vector<std::string> preset_calls(int preset) {
  // Light 0 ambient, diffuse, specular, position, spot direction, cutoff; then the material.
  if (preset == 0)
    return {"glLightfv(0x4000, 0x1200, {0.3, 0.3, 0.3, 1})",
            "glLightfv(0x4000, 0x1201, {0.6, 0.6, 0.6, 1})",
            "glLightfv(0x4000, 0x1202, {0.5, 0.5, 0.5, 1})",
            "glLightfv(0x4000, 0x1203, {10, 10, 10, 1})",
            "glLightfv(0x4000, 0x1204, {-1, -1, -1})",
            "glLightfv(0x4000, 0x1206, {20})",
            "glMaterialfv(0x0408, 0x1602, {1, 1, 1, 1})",
            "glMaterialfv(0x0408, 0x1202, {0.3, 0.3, 0.3, 1})",
            "glMaterialfv(0x0408, 0x1601, {30})"};
  // Reached for any preset but 0; the light's specular is 0.8 here against 0.5, and all three
  // material calls differ.
  return {"glLightfv(0x4000, 0x1200, {0.3, 0.3, 0.3, 1})",
          "glLightfv(0x4000, 0x1201, {0.6, 0.6, 0.6, 1})",
          "glLightfv(0x4000, 0x1202, {0.8, 0.8, 0.8, 1})",
          "glLightfv(0x4000, 0x1203, {10, 10, 10, 1})",
          "glLightfv(0x4000, 0x1204, {-1, -1, -1})",
          "glLightfv(0x4000, 0x1206, {20})",
          "glMaterialfv(0x0408, 0x1602, {0.341, 0.451, 0.639, 1})",
          "glMaterialfv(0x0408, 0x1202, {1, 1, 1, 1})",
          "glMaterialfv(0x0408, 0x1601, {20})"};
}

unsigned take_gl_error() {
  const unsigned first = qv::gl_entry::real().GetError();
  // GL can hold several error flags and each read clears one; the bound of 16 ends the loop where
  // errors never stop coming.
  for (int i = 0; i < 16 && qv::gl_entry::real().GetError() != GL_NO_ERROR; ++i) {
  }
  return first;
}

namespace {

// Platform objects a test made; the platform keeps what reaches the logic until the process ends.
void keep(host::Object* obj) {
  static auto* kept = new std::vector<host::Object*>;  // never destroyed: reachable at exit
  kept->push_back(obj);
}

}  // namespace

void SceneTest::SetUp() {
  init_logic();
  const auto& pixmaps = painted_pixmaps();
  c = qv::Quorctlr::wrapped(qv::RawRef{});
  host::AutoreleaseScope pool;
  auto context = qv::EAGLContext::alloc()->initWithAPI_(qv::EAGLContext::Api::OpenGLES1);
  // A failure leaves SetUp at once, and the test body is then not run.
  ASSERT_TRUE(context) << "no GL ES 1 context";
  keep(qv::unwrapNative(*context));
  c->set_glctx(context);
  c->set_pixmaps(pixmaps);
  make_view(320, 480);
  set_day(1);
}

// The pinned day is process-wide, so it would otherwise carry over into the next test.
void SceneTest::TearDown() { qv::Clock::set_weekday_for_testing(std::nullopt); }

void SceneTest::make_view(double width, double height, double scale, bool gl_layer) {
  host::Class* cls = gl_layer ? gl_view_class() : host::UIView_class();
  view = host::UIView::make(cls, {{0, 0}, {float(width), float(height)}});
  ASSERT_NE(view, nullptr);
  keep(view);
  view->setContentScaleFactor(scale);
  // The cast gives null for any other kind of wrapper, and the assertion then leaves the
  // controller's delegator as it was.
  auto proxy = std::dynamic_pointer_cast<qv::UiView::Proxy>(qv::wrapNative("UIView.wrap", view));
  ASSERT_TRUE(proxy);
  c->setDelegator_(proxy);
}

void SceneTest::set_day(int day) { qv::Clock::set_weekday_for_testing(day); }

host::CAEAGLLayer* SceneTest::gl_layer() const { return dynamic_cast<host::CAEAGLLayer*>(view->layer()); }

// Needs a view made with gl_layer true, since gl_layer() is null for another kind of layer.
const host::Frame& SceneTest::frame() const { return gl_layer()->last_frame(); }

}  // namespace qvtest
