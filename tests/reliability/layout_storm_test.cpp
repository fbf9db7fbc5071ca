// A storm of layouts at changing sizes: every layout replaces the render target and the textures,
// so the GL objects alive stay the same in number, memory stays flat, and each layout draws its
// frame at the new size. QV_STORM_LAYOUTS sets the count.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "reliability/rig.hpp"

namespace qvtest {
namespace {

// The sizes go round a cycle with a tiny view and a large one in it; every 100th layout is at
// the first size, where memory is compared (GL's storage follows the size of the moment).
void size_of(std::int64_t i, double& w, double& h) {
  if (i % 100 == 99) {
    w = 320;
    h = 480;
    return;
  }
  switch (i % 97) {
    case 13:
      w = 1;
      h = 1;
      return;
    case 50:
      w = 1170;
      h = 2532;
      return;
    case 77:
      w = 2532;
      h = 1170;
      return;
    default: w = double(64 + (i * 37) % 700); h = double(64 + (i * 53) % 900);
  }
}

TEST(LayoutStorm, KeepsGlObjectsConstantAndMemoryFlatAndDrawsEachLayout) {
  const std::int64_t layouts = count_from_env("QV_STORM_LAYOUTS", 2000);
  Rig rig(320, 480);
  ASSERT_TRUE(rig.c->theGlctx);
  std::uint32_t highest = 0;
  auto note_names = [&] {
    highest = std::max({highest, rig.c->view_framebuffer, rig.c->view_renderbuffer, rig.c->view_depthbuffer});
    for (std::uint32_t t : rig.c->theTexids) highest = std::max(highest, t);
  };
  note_names();
  const GlObjects expected{1, 2, 2};
  ASSERT_EQ(live_gl_objects(highest + 64), expected) << to_string(live_gl_objects(highest + 64));

  std::int64_t baseline = 0, peak = 0;
  for (std::int64_t i = 0; i < layouts; ++i) {
    double w, h;
    size_of(i, w, h);
    const std::int64_t before = rig.presenter.count;
    rig.relayout(w, h);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "layout " << i;
    ASSERT_EQ(rig.presenter.count, before + 1) << "layout " << i << " at " << w << "x" << h << " drew no frame";
    ASSERT_EQ(rig.presenter.width, int(w)) << "layout " << i;
    ASSERT_EQ(rig.presenter.height, int(h)) << "layout " << i;
    note_names();
    if (i % 100 == 99) {
      const GlObjects live = live_gl_objects(highest + 64);
      ASSERT_EQ(live, expected) << "after layout " << i << ": " << to_string(live);
    }
    if (i + 1 == 100) baseline = memory_in_use();
    if (i + 1 > 100 && (i + 1) % 100 == 0) peak = std::max(peak, memory_in_use());
  }
  if (layouts > 100) {
    const std::int64_t growth = std::max<std::int64_t>(0, peak - baseline);
    std::printf("layout storm: %lld layouts, names up to %u; %s grew by %.3f MiB after the first 100\n",
                static_cast<long long>(layouts), highest, memory_measure_name(), growth / 1048576.0);
    EXPECT_LE(growth, 2 << 20) << memory_measure_name() << " grew during the storm";
  }
}

}  // namespace
}  // namespace qvtest
