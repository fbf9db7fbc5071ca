// The program as it is installed: the tree of cmake --install and the unpacked .deb run on their own,
// and hold the desktop entry (whose window class the program's window has), the icon, the manual page and
// the shell completion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "painting/emblem.hpp"
#include "support/app_support.hpp"
#include "support/painted.hpp"
#include "support/png.hpp"

// Xlib last: its macros (None, Bool, Status ...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x_windows.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kIconSides[] = {48, 64, 128, 256};

// The files the install puts down, relative to its prefix, the program first.
const std::vector<std::string>& installed_files() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> f = {"bin/quorvelle", "share/quorvelle/Quorvelle.nib",
                                  "share/applications/quorvelle.desktop", "share/man/man1/quorvelle.1",
                                  "share/bash-completion/completions/quorvelle"};
    for (int n : kIconSides)
      f.push_back("share/icons/hicolor/" + std::to_string(n) + "x" + std::to_string(n) + "/apps/quorvelle.png");
    return f;
  }();
  return files;
}

// A folder of the test's own, removed at the end unless the test failed (then it is kept to look at).
class Scratch {
public:
  explicit Scratch(const std::string& stem) : dir_(qvtest::make_temp_dir(stem)) {}
  ~Scratch() {
    if (!::testing::Test::HasFailure()) fs::remove_all(dir_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& dir() const { return dir_; }

private:
  std::string dir_;
};

bool have(const std::string& program) {
  return qvtest::run_command({"sh", "-c", "command -v " + program}).exit_code == 0;
}

// Every file of the list is there under root, and the program runs from there headless.
void expect_runnable_tree(const std::string& root) {
  for (const std::string& f : installed_files()) {
    struct stat st;
    EXPECT_EQ(stat((root + "/" + f).c_str(), &st), 0) << f << " is missing";
  }
  const std::string out = root + "/frames";
  auto res = qvtest::run_command({root + "/bin/quorvelle", "--headless", "--frames", "2", "--output", out});
  EXPECT_EQ(res.exit_code, 0) << res.err;
  EXPECT_EQ(qvtest::frame_files(out).size(), 2u) << res.err;
  fs::remove_all(out);
}

// Every option --help lists: the words that begin with '-' at the start of its option lines.
std::set<std::string> options_of_help() {
  auto help = qvtest::run_quorvelle({"--help"});
  std::set<std::string> options;
  std::istringstream in(help.out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    std::istringstream words(line);
    for (std::string w; words >> w && w[0] == '-';) {
      if (w.back() == ',') w.pop_back();
      options.insert(w);
    }
  }
  return options;
}

}  // namespace

TEST(Install, TheInstalledTreeHoldsTheDesktopFilesAndRuns) {
  Scratch prefix("qv-install");
  auto install = qvtest::run_command({"cmake", "--install", QV_BUILD_DIR, "--prefix", prefix.dir()});
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
  expect_runnable_tree(prefix.dir());
  for (int n : kIconSides) {
    const std::string side = std::to_string(n);
    EXPECT_EQ(qvtest::read_file(prefix.dir() + "/share/icons/hicolor/" + side + "x" + side + "/apps/quorvelle.png"),
              qvtest::read_file(std::string(QV_BUILD_DIR) + "/icons/quorvelle-" + side + ".png"))
        << "the installed icon of " << n << " pixels is not the built one";
  }

  const std::string entry = qvtest::read_file(prefix.dir() + "/share/applications/quorvelle.desktop");
  for (const char* line : {"\nExec=quorvelle\n", "\nIcon=quorvelle\n", "\nStartupWMClass=quorvelle\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line << " missing from\n" << entry;
  if (have("desktop-file-validate")) {
    auto valid = qvtest::run_command({"desktop-file-validate", prefix.dir() + "/share/applications/quorvelle.desktop"});
    EXPECT_EQ(valid.exit_code, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "") << "hints or warnings";
  } else {
    std::cout << "[ NOTE     ] desktop-file-validate is not installed (scripts/deps test installs it): not validated\n";
  }

  // The manual page: every option and key of --help, and the sections a user looks for.
  const std::string page = qvtest::read_file(prefix.dir() + "/share/man/man1/quorvelle.1");
  for (const std::string& o : options_of_help()) {
    std::string troff;
    for (char c : o) troff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find("\\fB" + troff + "\\fR"), std::string::npos) << o << " is not in the manual page";
  }
  for (const char* text :
       {"\n.SH SYNOPSIS\n", "\n.SH OPTIONS\n", "\n.SH \"KEYS IN THE WINDOW\"\n", "\nEscape, q, Ctrl+Q\n",
        "\nF11, Alt+Enter\n", "\nSpace\n", "\nF12\n", "\nm\n", "\n.SH \"EXIT STATUS\"\n", "\n.B 64\n", "\n.B 70\n",
        "\n.SH ENVIRONMENT\n", "\n.B QV_TRACE\n", "\n.B QV_FRAME_LOG\n", "\n.B SDL_VIDEODRIVER\n"})
    EXPECT_NE(page.find(text), std::string::npos) << text << " is not in the manual page";
}

TEST(Install, TheWindowCarriesTheClassTheDesktopEntryNames) {
  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) GTEST_SKIP() << "DISPLAY is not set: run under xvfb-run -a";
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr) << "cannot open the display " << d;
  qvtest::Running app({"--date", "2026-12-21"});
  ASSERT_TRUE(app.wait_for_line("drawView:")) << app.err();
  // The top-level window of the process, by the pid it names, and its class as a dock matches it.
  // Every window of ours counts, so that a second one fails the test.
  auto classes_of_ours = [&] {
    std::vector<std::string> classes;
    for (const ::Window w : qvtest::windows_of(dpy, app.pid())) {
      XClassHint hint{};
      if (XGetClassHint(dpy, w, &hint)) {
        classes.push_back(std::string(hint.res_name) + "/" + hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    return classes;
  };
  std::vector<std::string> classes;
  for (int tries = 0; tries < 200 && classes.empty(); ++tries) {
    classes = classes_of_ours();
    if (classes.empty()) usleep(50 * 1000);
  }
  XCloseDisplay(dpy);
  EXPECT_EQ(classes, std::vector<std::string>{"quorvelle/quorvelle"}) << "StartupWMClass=quorvelle would not match";
}

TEST(Install, TheIconIsTheApplicationsEmblemUprightAtEachSize) {
  // The emblem as launching paints it: 512 x 512, its first memory row is the letter's foot.
  const qv::GlPix::Image& emblem = qvtest::painted_pixmaps()[1];
  const auto* ref = static_cast<const std::uint8_t*>(emblem.raw.data());
  auto channel = [](qv::Color c, int k) { return (k == 0 ? c.r : k == 1 ? c.g : c.b) * 255.0; };
  // Which of the two colours a pixel is nearer to: true for the letter.
  auto letter = [&](const double rgb[3]) {
    double to_letter = 0, to_ground = 0;
    for (int k = 0; k < 3; ++k) {
      to_letter += (rgb[k] - channel(qv::psi_color, k)) * (rgb[k] - channel(qv::psi_color, k));
      to_ground += (rgb[k] - channel(qv::psi_background_color, k)) * (rgb[k] - channel(qv::psi_background_color, k));
    }
    return to_letter < to_ground;
  };
  for (int n : kIconSides) {
    SCOPED_TRACE(std::to_string(n) + " pixels");
    host::Frame icon;
    std::string why;
    ASSERT_TRUE(
        qvtest::read_png(std::string(QV_BUILD_DIR) + "/icons/quorvelle-" + std::to_string(n) + ".png", icon, &why))
        << why;
    ASSERT_EQ(icon.width, n);
    ASSERT_EQ(icon.height, n);
    // Each icon pixel against the mean of the emblem's pixels under it, the emblem turned upright;
    // the same count for the emblem as stored tells an upside-down icon from a right one.
    int agree = 0, agree_flipped = 0, opaque = 0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        double upright[3] = {0, 0, 0}, stored[3] = {0, 0, 0};
        const int x0 = x * 512 / n, x1 = std::max(x0 + 1, (x + 1) * 512 / n);
        const int y0 = y * 512 / n, y1 = std::max(y0 + 1, (y + 1) * 512 / n);
        for (int v = y0; v < y1; ++v) {
          for (int u = x0; u < x1; ++u) {
            for (int k = 0; k < 3; ++k) {
              upright[k] += ref[(std::size_t(511 - v) * 512 + std::size_t(u)) * 4 + std::size_t(k)];
              stored[k] += ref[(std::size_t(v) * 512 + std::size_t(u)) * 4 + std::size_t(k)];
            }
          }
        }
        const double area = double((x1 - x0) * (y1 - y0));
        for (int k = 0; k < 3; ++k) upright[k] /= area, stored[k] /= area;
        const std::uint32_t p = icon.pixel(x, y);
        const double got[3] = {double(p >> 24), double((p >> 16) & 0xff), double((p >> 8) & 0xff)};
        opaque += (p & 0xff) == 0xff;
        agree += letter(got) == letter(upright);
        agree_flipped += letter(got) == letter(stored);
      }
    }
    EXPECT_EQ(opaque, n * n) << "an icon pixel is not opaque";
    EXPECT_GE(agree, n * n * 96 / 100) << "of " << n * n << " pixels";
    EXPECT_LT(agree_flipped, n * n * 85 / 100) << "the icon stands as the emblem is stored: upside down";
  }
}

TEST(Install, TheCompletionOffersTheOptionsOfTheHelpAndFitsTheirValues) {
  Scratch dir("qv-complete");
  fs::create_directories(dir.dir() + "/frames");
  for (const char* f : {"Other.nib", "notes.txt"}) std::ofstream(dir.dir() + "/" + f) << "";
  const std::string script = std::string(QV_SOURCE_DIR) + "/resources/quorvelle.bash-completion";
  // What the completion offers for the words of a command line, the last one being completed.
  auto offered = [&](const std::vector<std::string>& words) {
    std::string line = "source '" + script + "' && cd '" + dir.dir() + "' && COMP_WORDS=(";
    for (const std::string& w : words) line += " '" + w + "'";
    line += ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _quorvelle && printf '%s\\n' \"${COMPREPLY[@]}\"";
    auto res = qvtest::run_command({"bash", "-c", line});
    EXPECT_EQ(res.exit_code, 0) << res.err;
    std::set<std::string> got;
    std::istringstream in(res.out);
    for (std::string l; std::getline(in, l);)
      if (!l.empty()) got.insert(l);
    return got;
  };

  std::set<std::string> every = options_of_help();
  ASSERT_GE(every.size(), 12u) << "the options were not read from --help";
  every.insert("--");
  EXPECT_EQ(offered({"quorvelle", ""}), every) << "the completion's options and --help differ";

  struct Row {
    std::vector<std::string> words;
    std::set<std::string> want;
  };
  const Row rows[] = {
      {{"quorvelle", "--ov"}, {"--overwrite"}},
      {{"quorvelle", "--output", ""}, {"frames"}},
      {{"quorvelle", "--output", "=", ""}, {"frames"}},
      {{"quorvelle", "--nib", ""}, {"frames", "Other.nib"}},
      {{"quorvelle", "--video", ""}, {"-", "frames", "Other.nib", "notes.txt"}},
      {{"quorvelle", "--size", "64"}, {"640x960"}},
      {{"quorvelle", "--", ""}, {}},
  };
  for (const Row& r : rows) {
    std::string shown;
    for (const std::string& w : r.words) shown += "'" + w + "' ";
    EXPECT_EQ(offered(r.words), r.want) << shown;
  }
}

TEST(Install, TheDebPackageDependsOnWhatTheProgramLoadsAndRunsUnpacked) {
  for (const char* tool : {"cpack", "dpkg-deb"})
    if (!have(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps test installs it)";
  Scratch work("qv-deb");
  // cpack first builds what is not built yet (a tree built only for these tests): in parallel.
  const std::string jobs = "-j" + std::to_string(std::max(2u, std::thread::hardware_concurrency()));
  auto pack = qvtest::run_command(
      {"cpack", "-G", "DEB", "--config", std::string(QV_BUILD_DIR) + "/CPackConfig.cmake", "-B", work.dir() + "/pkg"},
      {{"MAKEFLAGS", jobs}}, 280);
  ASSERT_EQ(pack.exit_code, 0) << pack.out << pack.err;
  auto arch = qvtest::run_command({"dpkg", "--print-architecture"});
  ASSERT_EQ(arch.exit_code, 0);
  const std::string deb =
      work.dir() + "/pkg/quorvelle_0.1.0_" + arch.out.substr(0, arch.out.find_first_of("\n")) + ".deb";
  ASSERT_TRUE(fs::exists(deb)) << deb << " was not made:\n" << pack.out;

  auto depends = qvtest::run_command({"dpkg-deb", "-f", deb, "Depends"});
  ASSERT_EQ(depends.exit_code, 0) << depends.err;
  // SDL2 opened at run time, and the libraries the program links.
  for (const char* lib : {"libsdl2-2.0-0", "libegl1", "libgles1", "libfreetype6", "libfontconfig1", "libpng16-16"})
    EXPECT_NE(depends.out.find(lib), std::string::npos) << lib << " missing from Depends: " << depends.out;

  const std::string root = work.dir() + "/root";
  auto unpack = qvtest::run_command({"dpkg-deb", "-x", deb, root});
  ASSERT_EQ(unpack.exit_code, 0) << unpack.err;
  expect_runnable_tree(root + "/usr");
  // The package holds what the install puts down, and nothing else.
  std::set<std::string> packed, wanted(installed_files().begin(), installed_files().end());
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) packed.insert(fs::relative(e.path(), root + "/usr").string());
  EXPECT_EQ(packed, wanted);
}
