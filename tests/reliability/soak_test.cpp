// Long headless runs in one process: the day switches between a weekday and the weekend every
// 1,000 frames. QV_SOAK_FRAMES sets the length (tests/reliability/soak runs 200,000).
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "reliability/rig.hpp"

namespace qvtest {
namespace {

constexpr std::int64_t kDefaultFrames = 10000;

// The weekend's ground, 0xC1603AFF; the weekday's is black.
bool weekend_corner(std::uint32_t px) { return (px >> 24) > 0x80; }

TEST(Soak, DaySwitchEveryThousandFramesKeepsMemoryFlatAndGlClean) {
  const std::int64_t frames = count_from_env("QV_SOAK_FRAMES", kDefaultFrames);
  Rig rig(320, 480);
  ASSERT_TRUE(rig.c->theGlctx);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "after the layout";
  const std::int64_t drawn_by_layout = rig.presenter.count;
  ASSERT_EQ(drawn_by_layout, 1);

  // Memory at the end of each block, against the same scene's level after the first cycle: the
  // first weekday and weekend blocks leave the driver's state for each scene behind once, and
  // the two scenes settle at levels of their own.
  constexpr std::int64_t warm_up = 2000;
  std::int64_t settled[2] = {-1, -1};
  std::int64_t growth = 0, growth_at = 0;
  for (std::int64_t i = 0; i < frames; ++i) {
    const std::int64_t block = i / 1000;
    const bool weekend = block % 2 == 1;
    if (i % 1000 == 0) set_day(weekend ? (block % 4 == 1 ? 6 : 0) : 3);  // Saturday, Sunday; Wednesday
    rig.draw();
    const GLenum e = glGetError();
    if (e != GL_NO_ERROR) FAIL() << "GL error 0x" << std::hex << e << std::dec << " pending after frame " << i;
    if (i % 1000 == 0) {
      ASSERT_EQ(weekend_corner(rig.presenter.corner), weekend)
          << "frame " << i << " shows the wrong scene, corner " << std::hex << rig.presenter.corner;
    }
    if ((i + 1) % 1000 == 0 && i + 1 > warm_up) {
      const std::int64_t m = memory_in_use();
      if (std::getenv("QV_SOAK_VERBOSE"))
        std::printf("  after %lld frames: %.3f MiB\n", static_cast<long long>(i + 1), m / 1048576.0);
      std::int64_t& first = settled[weekend ? 1 : 0];
      if (first < 0) {
        first = m;
      } else if (m - first > growth) {
        growth = m - first;
        growth_at = i + 1;
      }
    }
  }
  EXPECT_EQ(rig.c->ticks, frames + drawn_by_layout);
  EXPECT_EQ(rig.presenter.count, frames + drawn_by_layout);
  std::printf("soak: %lld frames; %s grew by %.3f MiB after the first cycle (most after %lld frames)\n",
              static_cast<long long>(frames), memory_measure_name(), growth / 1048576.0,
              static_cast<long long>(growth_at));
  EXPECT_LE(growth, 1 << 20) << memory_measure_name() << " grew after the first weekday and weekend blocks";
}

}  // namespace
}  // namespace qvtest
