// fontconfig's configuration, loaded on a thread of its own while the launch goes on: a
// configuration that never loads ends the run in words, and no thread to be had loads it inline.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/cg/cg.hpp"
#include "support/support.hpp"

using namespace host::cg;

TEST(FontConfig, AConfigurationThatNeverLoadsEndsTheRunInOneLine) {
  // /dev/zero is a file fontconfig parses for ever; the deadline, cut to 0.5 s, ends it.
  const std::string dir = qvtest::make_temp_dir("qv-fontconf") + "/out";
  const qvtest::ChildResult r =
      qvtest::run_command({QV_BINARY, "--headless", "--frames", "3", "--output", dir},
                          {{"FONTCONFIG_FILE", "/dev/zero"}, {"QV_TEST_DEADLINE_SCALE", "0.05"}}, 60.0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "quorvelle: the font configuration (FONTCONFIG_FILE=/dev/zero) was not loaded in 0.5 s\n");
  EXPECT_TRUE(qvtest::names_in(dir).empty()) << "no frame, no temporary file";
}

// Run by the next test in a fresh process, where nothing has loaded fontconfig yet.
TEST(FontConfigChild, NoThreadToBeHad) {
  if (!std::getenv("QV_FONT_CONFIG_CHILD")) GTEST_SKIP() << "runs only inside FontConfig.WithNoThreadToBeHad*";
  // A default stack larger than any address space: every thread start fails as under ulimit -u.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t(1) << 47);
  pthread_setattr_default_np(&attr);
  pthread_attr_destroy(&attr);
  prepare_fonts();
  std::vector<std::uint32_t> pixels(16 * 16);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGContextRef c = CGBitmapContextCreate(pixels.data(), 16, 16, 8, 64, rgb, kCGImageAlphaPremultipliedLast);
  CGContextSelectFont(c, "Verdana", 12, kCGEncodingMacRoman);
  EXPECT_NE(CGContextGetGlyphForCharacter(c, U'Q'), 0) << "no font found";
  CGContextRelease(c);
  CGColorSpaceRelease(rgb);
}

TEST(FontConfig, WithNoThreadToBeHadTheFirstLookupLoadsIt) {
  const qvtest::ChildResult r = qvtest::run_command(
      {"/proc/self/exe", "--gtest_filter=FontConfigChild.NoThreadToBeHad"}, {{"QV_FONT_CONFIG_CHILD", "1"}}, 60.0);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}
