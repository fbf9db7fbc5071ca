// Screenshot files: their names, and that writing one never replaces or follows what is there.
#include "host/window/screenshot.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <string>

#include "support/app_support.hpp"
#include "support/png.hpp"
#include "support/support.hpp"

using namespace host;

namespace {

// A frame whose pixels all differ, so that it does not compress to nothing.
Frame noisy_frame(int w, int h) {
  Frame f;
  f.width = w;
  f.height = h;
  f.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
  std::uint32_t x = 12345;
  for (auto& b : f.rgba) {
    x = x * 1103515245u + 12345u;
    b = std::uint8_t(x >> 16);
  }
  return f;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(Screenshot, NamesAreTheLocalTimeToTheMillisecond) {
  setenv("TZ", "UTC", 1);
  tzset();
  const struct {
    std::time_t sec;
    long nsec;
    int attempt;
    const char* want;
  } rows[] = {
      {0, 0, 1, "quorvelle-19700101-000000-000.png"},
      {1798761599, 999999999, 1, "quorvelle-20261231-235959-999.png"},  // never rounded up to 1000
      {1798761599, 5000000, 2, "quorvelle-20261231-235959-005-2.png"},
      {1798761599, 5000000, 100, "quorvelle-20261231-235959-005-100.png"},
  };
  for (const auto& r : rows) EXPECT_EQ(display::screenshot_name(timespec{r.sec, r.nsec}, r.attempt), r.want);
  setenv("TZ", "Asia/Tokyo", 1);  // +9 h: the next day
  tzset();
  EXPECT_EQ(display::screenshot_name(timespec{1798761599, 0}), "quorvelle-20270101-085959-000.png");
  unsetenv("TZ");
  tzset();
}

TEST(Screenshot, WritesAPngThatDecodesToTheFrame) {
  const std::string dir = qvtest::make_temp_dir("qv-shot");
  const Frame frame = noisy_frame(33, 17);
  std::string name, error;
  ASSERT_TRUE(display::save_screenshot(frame, &name, &error, dir)) << error;
  EXPECT_TRUE(std::regex_match(name, std::regex(".*/quorvelle-[0-9]{8}-[0-9]{6}-[0-9]{3}\\.png"))) << name;
  Frame back;
  ASSERT_TRUE(qvtest::read_png(name, back, &error)) << error;
  EXPECT_EQ(back.width, 33);
  EXPECT_EQ(back.height, 17);
  EXPECT_TRUE(back.rgba == frame.rgba);
}

// What is at the name already (a file, a planted link to a victim, a dangling link) stays as it
// was, and the screenshot goes to another name.
TEST(Screenshot, NeverReplacesNorFollowsWhatIsThere) {
  const std::string dir = qvtest::make_temp_dir("qv-shot");
  const std::string victim = dir + "/victim";
  std::ofstream(victim) << "keep me";
  const std::string target = dir + "/taken.png";
  enum Planted { File, LinkToVictim, DanglingLink };
  for (Planted p : {File, LinkToVictim, DanglingLink}) {
    std::remove(target.c_str());
    if (p == File) std::ofstream(target) << "mine";
    if (p == LinkToVictim) {
      ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
    }
    if (p == DanglingLink) {
      ASSERT_EQ(symlink((dir + "/nowhere").c_str(), target.c_str()), 0);
    }
    std::string error;
    EXPECT_EQ(display::write_new_png(target, noisy_frame(8, 8), &error), EEXIST) << p;
    EXPECT_EQ(error, target + ": File exists");
    EXPECT_EQ(qvtest::read_file(victim), "keep me");
    EXPECT_FALSE(exists(dir + "/nowhere")) << "the dangling link was followed";
    if (p == File) {
      EXPECT_EQ(qvtest::read_file(target), "mine");
    }
  }
}

TEST(Screenshot, ATakenNameGetsTheNextNumber) {
  const std::string dir = qvtest::make_temp_dir("qv-shot");
  // Plant every name of the next two seconds, links to a victim included.
  const std::string victim = dir + "/victim";
  std::ofstream(victim) << "keep me";
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  for (long ms = 0; ms < 2000; ++ms) {
    timespec t{now.tv_sec + (now.tv_nsec / 1000000 + ms) / 1000, ((now.tv_nsec / 1000000 + ms) % 1000) * 1000000};
    ASSERT_EQ(symlink(victim.c_str(), (dir + "/" + display::screenshot_name(t)).c_str()), 0);
  }
  std::string name, error;
  ASSERT_TRUE(display::save_screenshot(noisy_frame(4, 4), &name, &error, dir)) << error;
  EXPECT_TRUE(std::regex_match(name, std::regex(".*/quorvelle-[0-9]{8}-[0-9]{6}-[0-9]{3}-2\\.png"))) << name;
  EXPECT_EQ(qvtest::read_file(victim), "keep me");
}

TEST(Screenshot, FailuresSayWhyInOneLineAndLeaveNoFile) {
  std::string name, error;
  EXPECT_FALSE(display::save_screenshot(noisy_frame(4, 4), &name, &error, "/nonexistent/folder"));
  EXPECT_TRUE(std::regex_match(error, std::regex("/nonexistent/folder/quorvelle-.*\\.png: No such file or directory")))
      << error;
  EXPECT_FALSE(display::save_screenshot(Frame{}, &name, &error, "."));
  EXPECT_EQ(error, "no frame on screen yet");

  // A file-size limit stops the write half-way: the reason is the system's, and the part is gone.
  const std::string dir = qvtest::make_temp_dir("qv-shot");
  auto r = qvtest::in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string n, e;
    EXPECT_FALSE(display::save_screenshot(noisy_frame(64, 64), &n, &e, dir));
    EXPECT_TRUE(std::regex_match(e, std::regex(".*/quorvelle-.*\\.png: File too large"))) << e;
    EXPECT_EQ(qvtest::frame_files(dir), std::vector<std::string>{});
  });
  EXPECT_CHILD_PASSED(r);
}

// Lines as xdg-user-dirs-update writes them, and as people edit them; the last one for the kind wins.
TEST(Screenshot, UserDirsLinesAreReadAsXdgUserDirReadsThem) {
  const struct {
    const char* text;
    const char* want;
  } rows[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/u/Pictures"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR = \"/srv/shots/\"", "/srv/shots"},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_PICTURES_DIR=\"$HOME/Fotos\"\n", "/home/u/Fotos"},
      {"XDG_PICTURES_DIR=\"$HOME/My \\\"Shots\\\"\"\n", "/home/u/My \"Shots\""},
      {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},  // the folder turned off: home itself
      {"XDG_PICTURES_DIR=\"Pictures\"\n", ""},      // relative: not a folder of this format
      {"XDG_PICTURES_DIR=\"$HOMEPictures\"\n", ""},
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\n", ""},  // no closing quote
      {"#XDG_PICTURES_DIR=\"/srv\"\nXDG_PICTURES_DIRS=\"/srv\"\n", ""},
      {"XDG_PICTURES_DIR=\"/srv/a\"\nXDG_PICTURES_DIR=\"broken\n", "/srv/a"},
  };
  for (const auto& r : rows) EXPECT_EQ(display::user_dir_entry(r.text, "PICTURES", "/home/u"), r.want) << r.text;
  EXPECT_EQ(display::user_dir_entry("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "PICTURES", ""), "");
  EXPECT_EQ(display::user_dir_entry("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "PICTURES", "/home/u/"),
            "/home/u/Pictures");
  EXPECT_EQ(display::user_dir_entry("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "PICTURES", "/"), "/Pictures");
  EXPECT_EQ(display::user_dir_entry("XDG_PICTURES_DIR=\"$HOME\"\n", "PICTURES", "/"), "/");
}

// Where F12 saves, from the environment and the files a user has; each case in a child of its own
// environment.
TEST(Screenshot, ThePicturesFolderFallsBackToHomeThenToTheCurrentFolder) {
  const std::string root = qvtest::make_temp_dir("qv-pictures");
  const std::string home = root + "/home", config = root + "/config", pictures = home + "/Bilder";
  const std::string other = root + "/other", here = root + "/here";
  for (const std::string& d : {home, home + "/.config", config, pictures, other, here})
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
  std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  std::ofstream(config + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << other << "\"\n";
  ASSERT_EQ(mkdir((root + "/fifo-config").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((root + "/fifo-config/user-dirs.dirs").c_str(), 0600), 0);
  const struct {
    std::string pictures, config, home, want;
  } rows[] = {
      {other, "", home, other},                  // the environment first
      {"", "", home, pictures},                  // ~/.config/user-dirs.dirs, $HOME expanded
      {"", config, home, other},                 // $XDG_CONFIG_HOME's file
      {"relative", "relative", home, pictures},  // relative variables are ignored
      {root + "/missing", "", home, home},       // no such folder: home
      {"", root + "/fifo-config", home, home},   // a FIFO is not read
      {"", root, home, home},                    // no file there
      {"", "", root + "/nohome", here},          // no home: the current folder
      {"", "", "", here},
  };
  for (const auto& r : rows) {
    auto child = qvtest::in_child([&] {
      qvtest::apply_env({{"XDG_PICTURES_DIR", r.pictures}, {"XDG_CONFIG_HOME", r.config}, {"HOME", r.home}});
      ASSERT_EQ(chdir(here.c_str()), 0);
      EXPECT_EQ(display::pictures_folder(), r.want);
    });
    EXPECT_CHILD_PASSED(child) << r.pictures << " " << r.config << " " << r.home;
  }
}
