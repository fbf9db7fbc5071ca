/*
 * Tests PngPresenter on real folders: prepare() makes the folder, present() writes a numbered PNG
 * per frame, and written() counts successes. One frame is read back through libpng and compared
 * byte for byte.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/display/presenter.hpp"
#include "support/support.hpp"

using namespace host;

namespace {

// Red holds x and green holds y, so flipped or swapped rows show up: pixel (4, 2) is 4, 2, 7, 255.
// Above 255 the values wrap.
Frame gradient(int w, int h) {
  Frame f{w, h, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h) * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &f.rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
      p[0] = std::uint8_t(x);
      p[1] = std::uint8_t(y);
      p[2] = 7;
      p[3] = 255;
    }
  return f;
}

}  // namespace

TEST(PngPresenter, WritesNumberedFilesTopRowFirst) {
  const std::string dir = qvtest::make_temp_dir("qv-png") + "/made";
  display::PngPresenter png(dir);
  ASSERT_TRUE(png.prepare()) << png.error();  // makes the missing folder
  const Frame f = gradient(5, 3);
  ASSERT_TRUE(png.present(f)) << png.error();
  ASSERT_TRUE(png.present(f)) << png.error();
  EXPECT_EQ(png.written(), 2u);
  // Numbering starts at 0, so the second frame is 00001.
  EXPECT_EQ(access((dir + "/frame-00001.png").c_str(), F_OK), 0);

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir + "/frame-00000.png").c_str()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks libpng for tightly packed rows, top row first, the layout of Frame.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, f.rgba);
}

TEST(PngPresenter, AFolderThatGoesAwayIsAClearError) {
  const std::string dir = qvtest::make_temp_dir("qv-png");
  display::PngPresenter png(dir);
  ASSERT_TRUE(png.prepare());
  // rmdir needs an empty folder, so this also shows that prepare() left no file in it.
  ASSERT_EQ(rmdir(dir.c_str()), 0);
  EXPECT_FALSE(png.present(gradient(4, 4)));
  EXPECT_EQ(png.error().rfind("cannot write a frame: " + dir + "/", 0), 0u) << png.error();
  EXPECT_EQ(png.written(), 0u);
}
