// What the README shows and says against what the program does: its pictures are what the documented
// command writes, its table of keys is --help's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/app_support.hpp"
#include "support/png.hpp"

namespace fs = std::filesystem;

TEST(Readme, ThePicturesAreWhatTheDocumentedCommandWrites) {
  const std::string dir = qvtest::make_temp_dir("qv-pictures");
  const std::string src = QV_SOURCE_DIR;
  auto made = qvtest::run_command({src + "/tools/readme_pictures", QV_BINARY, dir}, {}, 200);
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  bool same = true;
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
    same = same && differ == 0;
  }
  if (same) fs::remove_all(dir);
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
  while (std::getline(h, line) && line.rfind("  ", 0) == 0) helped.push_back(line.substr(2, line.find("   ") - 2));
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
