// What the README shows and says against what the program does: its pictures are what the documented
// command writes, its table of keys is --help's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/app_support.hpp"
#include "support/png.hpp"

TEST(Readme, ThePicturesAreWhatTheDocumentedCommandWrites) {
  const std::string dir = qvtest::make_temp_dir("qv-pictures");
  const std::string src = QV_SOURCE_DIR;
  auto made = qvtest::run_command({src + "/tools/readme_pictures", QV_BINARY, dir}, {}, 200);
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  for (const char* name : {"weekday.png", "weekend.png"}) {
    SCOPED_TRACE(name);
    host::Frame committed, written;
    std::string why;
    ASSERT_TRUE(qvtest::read_png(src + "/docs/" + name, committed, &why)) << why;
    ASSERT_TRUE(qvtest::read_png(dir + "/" + name, written, &why)) << why;
    ASSERT_EQ(committed.width, written.width);
    ASSERT_EQ(committed.height, written.height);
    // Pixels, not bytes: the picture is the same whatever deflater wrote it.
    int differ = 0;
    for (int y = 0; y < written.height; ++y)
      for (int x = 0; x < written.width; ++x) differ += committed.pixel(x, y) != written.pixel(x, y);
    EXPECT_EQ(differ, 0) << "pixels differ from what the program writes today: run tools/readme_pictures " << QV_BINARY;
  }
}

TEST(Readme, TheKeysTableHoldsTheKeysOfTheHelp) {
  // The keys --help lists under its heading, and the first column of the README's table of keys.
  auto help = qvtest::run_quorvelle({"--help"});
  std::vector<std::string> helped, tabled;
  const std::size_t keys = help.out.find("eys in the window:\n");
  ASSERT_NE(keys, std::string::npos) << help.out;
  std::istringstream h(help.out.substr(keys));
  std::string line;
  std::getline(h, line);
  while (std::getline(h, line) && line.rfind("  ", 0) == 0)
    if (line[2] != ' ') helped.push_back(line.substr(2, line.find("   ") - 2));  // not a continued line
  const std::string readme = qvtest::read_file(std::string(QV_SOURCE_DIR) + "/README.md");
  const std::size_t table = readme.find("\n| key | does |\n| --- | --- |\n");
  ASSERT_NE(table, std::string::npos) << "the README has no table of keys";
  std::istringstream r(readme.substr(table + 1));
  std::getline(r, line);
  std::getline(r, line);
  while (std::getline(r, line) && line.rfind("| ", 0) == 0) {
    std::string key = line.substr(2, line.find(" | ") - 2);
    key.erase(std::remove(key.begin(), key.end(), '`'), key.end());
    tabled.push_back(key);
  }
  ASSERT_GE(helped.size(), 5u) << help.out;
  EXPECT_EQ(tabled, helped) << "the README's keys and --help's differ";
}

namespace {

// The README's command that begins with start (after its four-space indent), its continued lines
// joined; empty when there is none.
std::string readme_command(const std::string& start) {
  const std::string readme = qvtest::read_file(std::string(QV_SOURCE_DIR) + "/README.md");
  std::size_t at = readme.find("\n    " + start);
  if (at == std::string::npos) return "";
  std::string command;
  for (at += 5;;) {
    const std::size_t end = readme.find('\n', at);
    std::string line = readme.substr(at, end - at);
    const bool goes_on = line.size() >= 2 && line.compare(line.size() - 2, 2, " \\") == 0;
    if (goes_on) line.resize(line.size() - 1);
    command += line.substr(line.find_first_not_of(' '));
    if (!goes_on || end == std::string::npos) return command;
    at = end + 1;
  }
}

}  // namespace

TEST(Readme, TheVideoRecipesGiveTheSameTaggedColoursFromTheStreamAndFromThePngs) {
  for (const char* tool : {"ffmpeg", "ffprobe"})
    if (qvtest::run_command({"sh", "-c", std::string("command -v ") + tool}).exit_code != 0)
      GTEST_SKIP() << tool << " is not installed (scripts/deps test installs ffmpeg)";
  // The program as scripts/run builds it: the recipe comes before the README's Installing.
  const std::string run = "build-release/quorvelle --headless --frames 240";
  std::string stream = readme_command(run + " --video - | ffmpeg ");
  std::string pngs = readme_command("ffmpeg -framerate 24 -i out/weekend/frame-%05d.png \\\n      -vf \"pad");
  const std::string gif = readme_command("ffmpeg -framerate 24 -i out/weekend/frame-%05d.png \\\n      -vf \"split");
  ASSERT_NE(stream, "") << "the README has no recipe from the stream";
  ASSERT_NE(pngs, "") << "the README has no recipe from the PNG frames";
  ASSERT_NE(gif, "") << "the README has no GIF recipe";
  // The same few frames of the weekend both ways. Appended piece by piece: GCC 12's -Wrestrict
  // misreads "'" + std::string&& at -O3.
  std::string program(1, '\'');
  program += QV_BINARY;
  program += "' --headless --frames 3 --date 2026-12-19";
  stream.replace(0, run.size(), program);
  const std::string dir = qvtest::make_temp_dir("qv-recipes");
  const std::string frames = program + " --output out/weekend";
  std::string in_dir = "cd '";
  in_dir += dir;
  in_dir += "' && ";
  for (const std::string& step : {stream, frames, pngs, gif}) {
    auto r = qvtest::run_command({"sh", "-c", in_dir + step}, {}, 120);
    ASSERT_EQ(r.exit_code, 0) << step << "\n" << r.err;
  }
  std::string first_lumas[2];
  int k = 0;
  for (const char* video : {"clip.mp4", "weekend.mp4"}) {
    SCOPED_TRACE(video);
    const std::string path = dir + "/" + video;
    auto probe = qvtest::run_command({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                      "stream=pix_fmt,color_range,color_space,color_transfer,color_primaries", "-of",
                                      "compact=p=0", path});
    ASSERT_EQ(probe.exit_code, 0) << probe.err;
    EXPECT_EQ(probe.out,
              "pix_fmt=yuv420p|color_range=tv|color_space=smpte170m|color_transfer=smpte170m|"
              "color_primaries=smpte170m\n");
    auto luma = qvtest::run_command(
        {"ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    ASSERT_EQ(luma.exit_code, 0) << luma.err;
    ASSERT_EQ(luma.out.size(), 320u * 480u);
    first_lumas[k++] = luma.out;
  }
  // The same picture: within the encoder's loss, pixel by pixel, and the same dark and light ends
  // (the 2nd and 98th percentiles), which a range read wrongly moves by ten levels and more.
  long sum = 0;
  for (std::size_t i = 0; i < first_lumas[0].size(); ++i)
    sum += std::abs(int(static_cast<unsigned char>(first_lumas[0][i])) -
                    int(static_cast<unsigned char>(first_lumas[1][i])));
  EXPECT_LT(double(sum) / double(first_lumas[0].size()), 1.5) << "the two recipes' pictures differ";
  for (std::string& l : first_lumas)
    std::sort(l.begin(), l.end(),
              [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
  for (const double q : {0.02, 0.98}) {
    const std::size_t i = std::size_t(q * double(first_lumas[0].size()));
    EXPECT_NEAR(static_cast<unsigned char>(first_lumas[0][i]), static_cast<unsigned char>(first_lumas[1][i]), 3)
        << "at the percentile " << q;
  }
  // The GIF's palette is made from the frames: its first frame is the first PNG's colours (the
  // fixed palette ffmpeg dithers to without one is off by tens of levels).
  std::string rgb[2];
  k = 0;
  for (const std::string& picture : {dir + "/weekend.gif", dir + "/out/weekend/frame-00000.png"}) {
    auto r = qvtest::run_command(
        {"ffmpeg", "-v", "error", "-i", picture, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.out.size(), 320u * 480u * 3u) << picture;
    rgb[k++] = r.out;
  }
  long off = 0;
  for (std::size_t i = 0; i < rgb[0].size(); ++i)
    off += std::abs(int(static_cast<unsigned char>(rgb[0][i])) - int(static_cast<unsigned char>(rgb[1][i])));
  EXPECT_LT(double(off) / double(rgb[0].size()), 1.0) << "the GIF's colours are not the frames'";
}
