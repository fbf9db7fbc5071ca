#include "host/base/png_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/png.hpp"
#include "support/support.hpp"

using namespace host;

namespace {

// Pixels that a deflater cannot shrink (noise) or can (smooth runs), opaque or with some alpha.
Frame picture(int w, int h, bool noise, bool opaque) {
  Frame f{w, h, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h) * 4)};
  std::uint32_t s = 12345;
  for (std::size_t i = 0; i < f.rgba.size(); ++i) {
    s = s * 1103515245u + 12345u;
    const std::size_t px = i / 4;
    const auto smooth = std::uint8_t((px % std::size_t(w)) / 7 + (i % 4) * 50);
    f.rgba[i] = i % 4 == 3 ? 255 : noise ? std::uint8_t(s >> 24) : smooth;
  }
  if (!opaque) f.rgba[f.rgba.size() - 1] = 128;  // the last pixel only: the check must see all
  return f;
}

std::string pngcheck(const std::string& path) {
  const qvtest::ChildResult r = qvtest::run_command({"pngcheck", "-q", path}, {}, 60.0);
  return r.exit_code == 0 ? "" : r.out + r.err;
}

}  // namespace

// What libpng decodes is the frame, whichever rows, size and alpha it has; pngcheck finds every
// chunk sound (the CRCs, the zlib stream and its adler32, the IEND).
TEST(WritePng, DecodesToTheFramesPixelsAndPassesPngcheck) {
  struct Case {
    int w, h;
    bool noise, opaque, bottom_up;
  };
  const Case cases[] = {
      {1, 1, false, true, false},
      {3, 5, true, false, true},
      {321, 177, false, true, true},
      {321, 177, true, false, false},
      {700, 500, true, true, false},  // more bytes than one IDAT holds
      {17000, 3, true, false, true},  // a row longer than the deflater's input at once
      // Frames deflated in pieces of rows: two, whose alpha only the last sees, and four.
      {1500, 1400, true, false, false},
      {2049, 2048, false, true, true},
  };
  const std::string dir = qvtest::make_temp_dir("qv-pngfile");
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + (c.noise ? " noise" : " smooth") +
                             (c.opaque ? " opaque" : " alpha") + (c.bottom_up ? " bottom-up" : "");
    SCOPED_TRACE(name);
    const Frame f = picture(c.w, c.h, c.noise, c.opaque);
    Frame given = f;
    if (c.bottom_up) {
      given.bottom_up = true;
      const std::size_t row = std::size_t(c.w) * 4;
      for (int y = 0; y < c.h; ++y)
        std::copy_n(&f.rgba[std::size_t(y) * row], row, &given.rgba[std::size_t(c.h - 1 - y) * row]);
    }
    const std::string path = dir + "/f.png";
    std::string error;
    ASSERT_TRUE(host::write_png(path, given, &error)) << error;
    Frame back;
    std::string why;
    ASSERT_TRUE(qvtest::read_png(path, back, &why)) << why;
    EXPECT_EQ(back.width, c.w);
    EXPECT_EQ(back.height, c.h);
    EXPECT_TRUE(back.rgba == f.rgba);
    EXPECT_EQ(qvtest::read_file(path).at(25), c.opaque ? 2 : 6) << "opaque frames are RGB, others RGBA";
    EXPECT_EQ(pngcheck(path), "");
  }
}

TEST(WritePng, TheProgramsFramesPassPngcheck) {
  const std::string dir = qvtest::make_temp_dir("qv-pngcheck") + "/out";
  for (const char* date : {"2024-01-03", "2024-01-06"}) {  // a weekday's view and a weekend's
    SCOPED_TRACE(date);
    const qvtest::ChildResult r = qvtest::run_command(
        {QV_BINARY, "--headless", "--frames", "3", "--size", "161x99", "--date", date, "--output", dir, "--overwrite"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const std::string& name : qvtest::names_in(dir)) EXPECT_EQ(pngcheck(dir + "/" + name), "") << name;
    EXPECT_EQ(qvtest::names_in(dir).size(), 3u);
  }
}

// A disk that fills mid-frame is the system's reason, not a silent short file.
TEST(WritePng, AFullDiskIsItsCause) {
  std::string error;
  EXPECT_FALSE(host::write_png("/dev/full", picture(64, 64, true, true), &error));
  EXPECT_EQ(error, "/dev/full: No space left on device");
}
