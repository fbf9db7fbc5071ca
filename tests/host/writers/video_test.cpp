// The video stream: the colour conversion against the BT.601 formulas, the padding of odd
// sides, and how the stream's file is opened where links may be planted.
#include "host/writers/video.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <future>
#include <string>
#include <utility>

#include "support/support.hpp"

using host::Frame;
using namespace host::display;

namespace {

struct Ycc {
  int y, cb, cr;
};

// Full-range BT.601, in floating point: what the stream's C420jpeg XCOLORRANGE=FULL promises.
Ycc expected(double r, double g, double b) {
  return {int(std::lround(0.299 * r + 0.587 * g + 0.114 * b)),
          std::min(255, int(std::lround(128 - 0.168736 * r - 0.331264 * g + 0.5 * b))),
          std::min(255, int(std::lround(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)))};
}

Frame solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Frame f{w, h, {}};
  for (int i = 0; i < w * h; ++i) f.rgba.insert(f.rgba.end(), {r, g, b, 255});
  return f;
}

std::vector<std::uint8_t> convert(const Frame& f) {
  std::vector<std::uint8_t> out(yuv420_size(f.width, f.height));
  rgba_to_yuv420(f, out.data());
  return out;
}

}  // namespace

TEST(Yuv420, SolidColoursGiveTheBt601FullRangeValues) {
  const std::uint8_t colours[][3] = {{0, 0, 0},
                                     {255, 255, 255},
                                     {255, 0, 0},
                                     {0, 255, 0},
                                     {0, 0, 255},
                                     {128, 128, 128},
                                     {197, 94, 59} /* the weekend's ground */,
                                     {10, 200, 90},
                                     {255, 255, 0}};
  for (const auto& c : colours) {
    SCOPED_TRACE(std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]));
    const std::vector<std::uint8_t> out = convert(solid(4, 2, c[0], c[1], c[2]));
    ASSERT_EQ(out.size(), 8u + 2 + 2);
    const Ycc want = expected(c[0], c[1], c[2]);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[std::size_t(i)], want.y, 1) << "Y " << i;
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(out[8 + std::size_t(i)], want.cb, 1) << "Cb " << i;
      EXPECT_NEAR(out[10 + std::size_t(i)], want.cr, 1) << "Cr " << i;
    }
  }
}

TEST(Yuv420, GreysKeepTheirLevelExactlyAndHaveNoColour) {
  // Full range: black is 0 and white 255, not one short; a grey has Cb = Cr = 128.
  for (int v : {0, 1, 127, 128, 254, 255}) {
    SCOPED_TRACE(v);
    const auto level = static_cast<std::uint8_t>(v);
    const std::vector<std::uint8_t> out = convert(solid(18, 2, level, level, level));
    const std::size_t luma = 18 * 2;
    for (std::size_t i = 0; i < luma; ++i) ASSERT_EQ(out[i], v) << "Y " << i;
    for (std::size_t i = luma; i < out.size(); ++i) ASSERT_EQ(out[i], 128) << "chroma " << i - luma;
  }
}

TEST(Yuv420, ChromaIsTheMeanOfItsBlockAndOddSidesRepeatTheLastColumnAndRow) {
  // 3 x 3: columns red, blue, and (the last, repeated) green; the last row white.
  const Frame f{3, 3, {255, 0,   0,   255, 0,   0,   255, 255, 0,   255, 0,   255,  //
                       255, 0,   0,   255, 0,   0,   255, 255, 0,   255, 0,   255,  //
                       255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}};
  ASSERT_EQ(yuv420_size(3, 3), 16u + 4 + 4);
  const std::vector<std::uint8_t> out = convert(f);
  const std::uint8_t* y = out.data();
  const std::uint8_t* cb = y + 16;
  const std::uint8_t* cr = cb + 4;
  for (int row = 0; row < 4; ++row) EXPECT_EQ(y[row * 4 + 3], y[row * 4 + 2]) << "row " << row;
  for (int col = 0; col < 4; ++col) EXPECT_EQ(y[12 + col], y[8 + col]) << "column " << col;
  EXPECT_NEAR(y[0], expected(255, 0, 0).y, 1);
  EXPECT_NEAR(y[8], expected(255, 255, 255).y, 1);
  // Top left block: red and blue, two rows: the mean (127.5, 0, 127.5).
  EXPECT_NEAR(cb[0], expected(127.5, 0, 127.5).cb, 1);
  EXPECT_NEAR(cr[0], expected(127.5, 0, 127.5).cr, 1);
  // Top right block: the green column twice.
  EXPECT_NEAR(cb[1], expected(0, 255, 0).cb, 1);
  EXPECT_NEAR(cr[1], expected(0, 255, 0).cr, 1);
  // Bottom blocks: the white row twice.
  EXPECT_NEAR(cb[2], 128, 1);
  EXPECT_NEAR(cr[3], 128, 1);
}

TEST(Yuv420, RandomPixelsAreConvertedAlikeInBlocksAndOneByOne) {
  // 42 x 6: two blocks of sixteen pixels and one of eight (the vector paths, where the processor
  // has them) and a tail. Each two-pixel strip converted on its own takes the one-by-one path.
  constexpr int kW = 42, kH = 6;
  Frame f{kW, kH, std::vector<std::uint8_t>(kW * kH * 4)};
  std::uint32_t s = 12345;
  for (auto& byte : f.rgba) byte = std::uint8_t((s = s * 1103515245u + 12345u) >> 24);
  const std::vector<std::uint8_t> whole = convert(f);
  for (int x0 = 0; x0 < kW; x0 += 2) {
    Frame strip{2, kH, {}};
    for (int y = 0; y < kH; ++y) strip.rgba.insert(strip.rgba.end(), f.row(y) + x0 * 4, f.row(y) + x0 * 4 + 8);
    const std::vector<std::uint8_t> part = convert(strip);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < 2; ++x) {
        ASSERT_EQ(whole[std::size_t(y * kW + x0 + x)], part[std::size_t(y * 2 + x)]) << "Y at " << x0 + x << "," << y;
        const std::uint8_t* p = f.row(y) + (x0 + x) * 4;
        EXPECT_NEAR(whole[std::size_t(y * kW + x0 + x)], expected(p[0], p[1], p[2]).y, 1);
      }
    for (int cy = 0; cy < kH / 2; ++cy) {
      const std::size_t at = std::size_t(cy * (kW / 2) + x0 / 2), chroma = std::size_t(kW * kH);
      EXPECT_EQ(whole[chroma + at], part[12 + std::size_t(cy)]) << "Cb at " << x0 / 2 << "," << cy;
      EXPECT_EQ(whole[chroma + chroma / 4 + at], part[15 + std::size_t(cy)]) << "Cr at " << x0 / 2 << "," << cy;
    }
  }
}

TEST(Y4mHeader, GivesThePaddedSizeRateAndColourSpace) {
  EXPECT_EQ(y4m_header(640, 960), "YUV4MPEG2 W640 H960 F24:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n");
  EXPECT_EQ(y4m_header(321, 241), "YUV4MPEG2 W322 H242 F24:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n");
}

// Frames that share a block of the file with others, and frames of a block and more, which reach
// the disk in whole blocks starting at each offset within one.
TEST(VideoPresenter, WritesTheHeaderThenOneFramePerPresentInOrder) {
  for (const auto& [w, h] : {std::pair{5, 3}, {61, 47}, {130, 70}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::string path = qvtest::make_temp_dir("qv-video") + "/clip.y4m";
    std::ofstream(path) << std::string(100000, 'x');  // an earlier file of that name is replaced
    const std::string header = y4m_header(w, h);
    const std::size_t frame_bytes = 6 + yuv420_size(w, h);
    std::string want = header;
    {
      VideoPresenter video(path, FramePool::Size{4, 2});
      ASSERT_TRUE(video.open()) << video.error();
      for (int n = 0; n < 40; ++n) {
        const Frame f = solid(w, h, std::uint8_t(n * 6), 100, std::uint8_t(255 - n));
        const std::vector<std::uint8_t> planes = convert(f);
        want += "FRAME\n" + std::string(planes.begin(), planes.end());
        ASSERT_TRUE(video.present(f)) << video.error();
      }
      ASSERT_TRUE(video.finish()) << video.error();
      ASSERT_TRUE(video.keep_file(true)) << video.error();
      EXPECT_EQ(video.written(), 40u);
    }
    const std::string got = qvtest::read_file(path);
    ASSERT_EQ(got.size(), header.size() + 40 * frame_bytes);
    EXPECT_TRUE(got == want) << "the stream differs from the frames converted one by one, in order";
  }
}

// What has the video's name at the end: the run's stream, unless the run failed and an earlier
// file was there to keep, or something took the name during a run that was not to replace it.
TEST(VideoPresenter, TheNameGetsTheStreamOnlyWhenNothingWorthKeepingHasIt) {
  struct Case {
    const char* what;
    bool earlier, appears, succeeded;
    const char* left;  // what has the name after the run; null: the stream
    bool kept;
  } cases[] = {
      {"a new file", false, false, true, nullptr, true},
      {"a failed run's frames, nothing to keep instead", false, false, false, nullptr, true},
      {"--overwrite", true, false, true, nullptr, true},
      {"--overwrite, the run failed", true, false, false, "earlier", true},
      {"a file made under the name during the run", false, true, true, "mine", false},
      {"a file made under the name during a run that failed", false, true, false, "mine", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = qvtest::make_temp_dir("qv-vname"), path = dir + "/clip.y4m";
    if (c.earlier) std::ofstream(path) << "earlier";
    {
      VideoPresenter video(path, FramePool::Size{0, 1});
      ASSERT_TRUE(video.check(c.earlier)) << video.error();
      ASSERT_TRUE(video.open()) << video.error();
      for (int n = 0; n < 3; ++n) ASSERT_TRUE(video.present(solid(2, 2, 1, 2, 3))) << video.error();
      ASSERT_TRUE(video.finish()) << video.error();
      if (c.appears) std::ofstream(path) << "mine";
      EXPECT_EQ(video.keep_file(c.succeeded), c.kept) << video.error();
      if (!c.kept) {
        EXPECT_EQ(video.error(), "cannot give the video its name " + path + ": File exists");
      }
    }
    const std::string got = qvtest::read_file(path);
    if (c.left) {
      EXPECT_EQ(got, c.left);
    } else {
      EXPECT_EQ(got.size(), y4m_header(2, 2).size() + 3 * (6 + yuv420_size(2, 2)));
    }
    EXPECT_EQ(qvtest::names_in(dir), std::vector<std::string>{"clip.y4m"}) << "a temporary or lock file is left";
  }
}

TEST(VideoPresenter, FollowsALinkOnlyToAPipeOrADevice) {
  const std::string dir = qvtest::make_temp_dir("qv-vlink");
  const std::string victim = dir + "/victim";
  std::ofstream(victim) << "keep me";
  ASSERT_EQ(symlink(victim.c_str(), (dir + "/to-file").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/made-through-link").c_str(), (dir + "/dangling").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
  struct Case {
    std::string path, error;
  };
  const Case refused[] = {
      {dir + "/to-file",
       dir + "/to-file: a symbolic link to a regular file, which is not written through; name the file itself"},
      {dir + "/dangling", dir + "/dangling: a symbolic link to nothing; it is not followed to make a file"},
      {dir + "/folder", dir + "/folder: Is a directory"},
      {dir + "/none/clip.y4m", dir + "/none/clip.y4m: No such file or directory"},
  };
  for (const Case& c : refused) {
    VideoPresenter video(c.path);
    EXPECT_FALSE(video.open()) << c.path;
    EXPECT_EQ(video.error(), c.error);
  }
  EXPECT_EQ(qvtest::read_file(victim), "keep me");
  EXPECT_NE(access((dir + "/made-through-link").c_str(), F_OK), 0) << "a file was made through a dangling link";

  // A link to a named pipe is followed: a video into a pipe is a real use (as /dev/stdout is).
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(fifo.c_str(), (dir + "/to-fifo").c_str()), 0);
  auto reader = std::async(std::launch::async, [&] { return qvtest::read_file(fifo); });
  {
    VideoPresenter video(dir + "/to-fifo");
    ASSERT_TRUE(video.open()) << video.error();
    ASSERT_TRUE(video.present(solid(2, 2, 1, 2, 3)));
    ASSERT_TRUE(video.finish()) << video.error();
  }
  EXPECT_EQ(reader.get().size(), y4m_header(2, 2).size() + 6 + yuv420_size(2, 2));
}

TEST(VideoPresenter, AFrameOfAnotherSizeIsFittedIntoTheStreamOnBlack) {
  // A window resized during the run: the stream keeps its first size.
  const std::string path = qvtest::make_temp_dir("qv-vfit") + "/clip.y4m";
  {
    VideoPresenter video(path, FramePool::Size{0, 1});
    ASSERT_TRUE(video.open()) << video.error();
    ASSERT_TRUE(video.present(solid(4, 4, 0, 0, 0)));
    ASSERT_TRUE(video.present(solid(8, 4, 255, 255, 255)));  // twice as wide: 4 x 2 in the middle
    ASSERT_TRUE(video.finish()) << video.error();
    ASSERT_TRUE(video.keep_file(true)) << video.error();
  }
  const std::string bytes = qvtest::read_file(path);
  const std::size_t frame = 6 + yuv420_size(4, 4);
  ASSERT_EQ(bytes.size(), y4m_header(4, 4).size() + 2 * frame);
  const std::string y = bytes.substr(bytes.size() - frame + 6, 16);
  EXPECT_EQ(y, std::string(4, '\0') + std::string(8, '\xff') + std::string(4, '\0'));
}

// The stream keeps no frame of its own: every frame is read into the layer's one, lent, and
// converted from it before release returns; what is written is still every frame, in order.
TEST(VideoPresenter, ConvertsTheLentFrameItselfAndHoldsNoFrameOfItsOwn) {
  const std::string path = qvtest::make_temp_dir("qv-video") + "/lent.y4m";
  std::string want = y4m_header(6, 4);
  {
    VideoPresenter video(path);
    ASSERT_TRUE(video.open()) << video.error();
    Frame layer;
    for (int n = 0; n < 30; ++n) {
      video.release_frame();
      EXPECT_EQ(video.frame_buffer(), nullptr) << "frame " << n;
      std::fill(layer.rgba.begin(), layer.rgba.end(), std::uint8_t(0xEE));  // drawn over
      layer = solid(6, 4, std::uint8_t(n * 8), std::uint8_t(255 - n), 40);
      const std::vector<std::uint8_t> planes = convert(layer);
      want += "FRAME\n" + std::string(planes.begin(), planes.end());
      ASSERT_TRUE(video.present_lent(layer)) << video.error();
    }
    video.release_frame();
    ASSERT_TRUE(video.finish()) << video.error();
    ASSERT_TRUE(video.keep_file(true)) << video.error();
  }
  EXPECT_TRUE(qvtest::read_file(path) == want) << "a lent frame was read after it was drawn over";
}
