// The program as it is installed: the tree of cmake --install and the unpacked .deb run on their own,
// and hold the desktop entry (whose window class the program's window has), the AppStream metainfo,
// the icons, the manual page, the shell completion and the package's documents; the .deb is lintian
// clean.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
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

constexpr int kIconSides[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr char kAppId[] = "org.quorvelle.Quorvelle";

// The files the install puts down, relative to its prefix, the program first.
const std::vector<std::string>& installed_files() {
  static const std::vector<std::string> files = [] {
    const std::string id = kAppId;
    std::vector<std::string> f = {"bin/quorvelle",
                                  "share/quorvelle/Quorvelle.nib",
                                  "share/applications/" + id + ".desktop",
                                  "share/metainfo/" + id + ".metainfo.xml",
                                  "share/man/man1/quorvelle.1.gz",
                                  "share/bash-completion/completions/quorvelle",
                                  "share/doc/quorvelle/copyright",
                                  "share/doc/quorvelle/changelog.gz",
                                  "share/icons/hicolor/scalable/apps/quorvelle.svg"};
    for (int n : kIconSides)
      f.push_back("share/icons/hicolor/" + std::to_string(n) + "x" + std::to_string(n) + "/apps/quorvelle.png");
    return f;
  }();
  return files;
}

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

// The version as the program says it (the build takes it from its one place); empty when its
// --version does not begin "quorvelle VERSION".
std::string program_version() {
  auto version = qvtest::run_quorvelle({"--version"});
  const std::string head = version.out.substr(0, version.out.find('\n'));
  if (version.exit_code != 0 || head.rfind("quorvelle ", 0) != 0 || head.size() <= 10) return "";
  return head.substr(10);
}

// The smallest box [x0, x1) x [y0, y1) holding every pixel of an n x n picture that is in.
struct Box {
  int x0, y0, x1, y1;
};
template <class In>
Box box_of(int n, In in) {
  Box b{n, n, 0, 0};
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (in(x, y)) b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
  return b;
}

}  // namespace

TEST(Install, TheInstalledTreeHoldsTheDesktopFilesAndRuns) {
  const std::string prefix = qvtest::make_temp_dir("qv-install");
  auto install = qvtest::run_command({"cmake", "--install", QV_BUILD_DIR, "--prefix", prefix});
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
  expect_runnable_tree(prefix);
  const std::string share = prefix + "/share/";
  for (int n : kIconSides) {
    const std::string side = std::to_string(n);
    EXPECT_EQ(qvtest::read_file(share + "icons/hicolor/" + side + "x" + side + "/apps/quorvelle.png"),
              qvtest::read_file(std::string(QV_BUILD_DIR) + "/icons/quorvelle-" + side + ".png"))
        << "the installed icon of " << n << " pixels is not the built one";
  }

  const std::string desktop = share + "applications/" + kAppId + ".desktop";
  const std::string entry = qvtest::read_file(desktop);
  for (const char* line : {"\nExec=quorvelle\n", "\nIcon=quorvelle\n", "\nStartupWMClass=quorvelle\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line << " missing from\n" << entry;
  // Both validators print nothing at all for a clean file.
  const std::string metainfo = share + "metainfo/" + kAppId + ".metainfo.xml";
  const std::vector<std::vector<std::string>> validators = {{"desktop-file-validate", desktop},
                                                            {"appstreamcli", "validate", "--no-net", metainfo}};
  for (const auto& v : validators) {
    if (!have(v[0])) {
      std::cout << "[ NOTE     ] " << v[0] << " is not installed (scripts/deps test installs it): not validated\n";
      continue;
    }
    auto valid = qvtest::run_command(v);
    EXPECT_EQ(valid.exit_code, 0) << valid.out << valid.err;
    const std::string said = valid.out + valid.err;
    for (const char* level : {"E:", "W:", "I:", "hint", "warning", "error"})
      EXPECT_EQ(said.find(level), std::string::npos) << v[0] << " is not clean:\n" << said;
  }

  // The manual page, compressed as Debian compresses: every option and key of --help, and the
  // sections a user looks for.
  auto unzipped = qvtest::run_command({"gzip", "-dc", share + "man/man1/quorvelle.1.gz"});
  ASSERT_EQ(unzipped.exit_code, 0) << unzipped.err;
  const std::string& page = unzipped.out;
  for (const std::string& o : options_of_help()) {
    std::string troff;
    for (char c : o) troff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find("\\fB" + troff + "\\fR"), std::string::npos) << o << " is not in the manual page";
  }
  for (const char* text :
       {"\n.SH SYNOPSIS\n", "\n.SH OPTIONS\n", "\n.SH \"KEYS IN THE WINDOW\"\n", "\nEscape, q, Ctrl+Q\n",
        "\nF11, Alt+Enter\n", "\nSpace\n", "\nF12\n", "\nm\n", "\n.SH \"EXIT STATUS\"\n", "\n.B 64\n", "\n.B 70\n",
        "\n.SH ENVIRONMENT\n", "\n.B QV_TRACE\n", "\n.B QV_FRAME_LOG\n", "\n.B SDL_VIDEODRIVER\n", "\n.SH SIGNALS\n",
        "\n.B SIGUSR1\n", "\n.SH \"SEE ALSO\"\n"})
    EXPECT_NE(page.find(text), std::string::npos) << text << " is not in the manual page";
  // What the page is made from the README's tables says what the README says, in troff.
  auto section = [&](const std::string& name) {
    const std::size_t at = page.find("\n.SH " + name + "\n");
    return at == std::string::npos ? std::string() : page.substr(at, page.find("\n.SH ", at + 1) - at);
  };
  const std::string status = section("\"EXIT STATUS\""), environment = section("ENVIRONMENT");
  for (const char* cause : {"\\fBSIGHUP\\fR", "the video cannot be written", "destroyed by another X client",
                            "\\fBQV_FRAME_LOG\\fR cannot be written", "as \\fB\\-\\-video \\- | head\\fR does"})
    EXPECT_NE(status.find(cause), std::string::npos) << cause << " is not in EXIT STATUS:\n" << status;
  EXPECT_NE(environment.find("set to any value but empty or \\fB0\\fR"), std::string::npos) << environment;
  // The description says it once, and the copyright and the licence are lines of their own.
  EXPECT_EQ(section("DESCRIPTION").find("Draws the scene of the day"), std::string::npos) << section("DESCRIPTION");
  EXPECT_NE(section("DESCRIPTION").find("Long options may be shortened"), std::string::npos);
  // Only pages that Debian's packages have (apitrace has none).
  EXPECT_EQ(section("\"SEE ALSO\""), "\n.SH \"SEE ALSO\"\n.BR ffmpeg (1),\n.BR mpv (1)\n");
  EXPECT_NE(section("COPYRIGHT").find(" authors\n.br\nLicense: MIT"), std::string::npos) << section("COPYRIGHT");
}

TEST(Install, TheLicenceTheChangelogAndTheMetainfoNameTheProgramsVersion) {
  const std::string v = program_version();
  ASSERT_NE(v, "") << "quorvelle --version does not begin with its name and version";
  const std::string src = QV_SOURCE_DIR, build = QV_BUILD_DIR;
  EXPECT_EQ(qvtest::read_file(src + "/CHANGELOG.md").find("\n## " + v + " "),
            qvtest::read_file(src + "/CHANGELOG.md").find("\n## "))
      << "CHANGELOG.md's newest section is not " << v;
  const std::string meta = qvtest::read_file(src + "/resources/" + kAppId + ".metainfo.xml");
  EXPECT_EQ(meta.find("<release version=\"" + v + "\""), meta.find("<release ")) << "the newest release is not " << v;
  // No address on a name reserved for examples: validation with the network and software centres
  // would fetch nothing there.
  const std::regex placeholder(R"(https?://([^/"<]*\.)?(example\.(org|com|net)|[^/"<]*\.(example|invalid|test))[/"<])");
  EXPECT_FALSE(std::regex_search(meta, placeholder)) << meta;
  // The package's changelog is Debian's format, newest entry first; the copyright file carries the
  // licence's text, line for line.
  auto changelog = qvtest::run_command({"gzip", "-dc", build + "/doc/changelog.gz"});
  ASSERT_EQ(changelog.exit_code, 0) << changelog.err;
  EXPECT_EQ(changelog.out.rfind("quorvelle (" + v + ") unstable; urgency=medium\n", 0), 0u) << changelog.out;
  const std::string copyright = qvtest::read_file(build + "/doc/copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
  EXPECT_NE(copyright.find("\nCopyright: 2026 The Quorvelle authors\nLicense: Expat\n"), std::string::npos);
  std::istringstream licence(qvtest::read_file(src + "/LICENSE"));
  int lines = 0;
  for (std::string line; std::getline(licence, line);) {
    if (line.empty() || line.find("Copyright") != std::string::npos || line == "MIT License") continue;
    EXPECT_NE(copyright.find("\n " + line + "\n"), std::string::npos) << line;
    ++lines;
  }
  EXPECT_GT(lines, 10) << "LICENSE holds no licence text";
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
  // Until the window is there: a minute is a bound only a window that never comes reaches.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (classes.empty() && std::chrono::steady_clock::now() < until) {
    classes = classes_of_ours();
    if (classes.empty()) usleep(50 * 1000);
  }
  XCloseDisplay(dpy);
  EXPECT_EQ(classes, std::vector<std::string>{"quorvelle/quorvelle"}) << "StartupWMClass=quorvelle would not match";
}

TEST(Install, TheIconsAreTheEmblemsPsiUprightOnAShapeWithTransparentCornersAndAMargin) {
  // The emblem as launching paints it, 512 x 512, first memory row the letter's foot: which of its
  // pixels are the letter, turned upright, and the box they fill.
  const qv::GlPix::Image& emblem = qvtest::painted_pixmaps()[1];
  const auto* ref = static_cast<const std::uint8_t*>(emblem.raw.data());
  auto nearer_letter = [](double r, double g, double b) {
    auto d = [&](qv::Color c) {
      return std::pow(r - c.r * 255, 2) + std::pow(g - c.g * 255, 2) + std::pow(b - c.b * 255, 2);
    };
    return d(qv::psi_color) < d(qv::psi_background_color);
  };
  auto emblem_letter = [&](int x, int y) {
    const std::uint8_t* p = ref + (std::size_t(511 - y) * 512 + std::size_t(x)) * 4;
    return nearer_letter(p[0], p[1], p[2]);
  };
  const Box want = box_of(512, emblem_letter);
  for (int n : kIconSides) {
    SCOPED_TRACE(std::to_string(n) + " pixels");
    host::Frame icon;
    std::string why;
    ASSERT_TRUE(
        qvtest::read_png(std::string(QV_BUILD_DIR) + "/icons/quorvelle-" + std::to_string(n) + ".png", icon, &why))
        << why;
    ASSERT_EQ(icon.width, n);
    ASSERT_EQ(icon.height, n);
    auto alpha = [&](int x, int y) { return icon.pixel(x, y) & 0xff; };
    // A margin all round (the outer ring of pixels is clear), and the shape opaque in the middle.
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(alpha(i, 0) + alpha(i, n - 1) + alpha(0, i) + alpha(n - 1, i), 0u) << "no margin at " << i;
    }
    EXPECT_EQ(alpha(n / 2, n / 2), 0xffu);
    // The corners of the shape are round: the pixel inside the margin at each corner is clear too.
    const int m = std::max(1, n / 16);
    for (auto [x, y] : {std::pair{m, m}, {n - 1 - m, m}, {m, n - 1 - m}, {n - 1 - m, n - 1 - m}})
      EXPECT_LT(alpha(x, y), 0x40u) << "a square corner at " << x << "," << y;

    // The letter: opaque pixels nearer the letter's colour than the ground's. It contrasts with the
    // ground as text must (a luminance ratio of 3 at least).
    auto lum = [&](int x, int y) {
      const std::uint32_t p = icon.pixel(x, y);
      return 0.2126 * double(p >> 24) + 0.7152 * double((p >> 16) & 0xff) + 0.0722 * double((p >> 8) & 0xff);
    };
    double lightest = 0, darkest = 255;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (alpha(x, y) == 0xff) lightest = std::max(lightest, lum(x, y)), darkest = std::min(darkest, lum(x, y));
    auto linear = [](double v) {
      v /= 255;
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    EXPECT_GE((linear(lightest) + 0.05) / (linear(darkest) + 0.05), 3.0) << "the letter does not stand out";
    auto icon_letter = [&](int x, int y) { return alpha(x, y) == 0xff && lum(x, y) > (lightest + darkest) / 2; };
    const Box got = box_of(n, icon_letter);
    ASSERT_GT(got.x1, got.x0);
    EXPECT_GT(got.x0, 0);
    EXPECT_GT(got.y0, 0);
    EXPECT_LT(got.x1, n);
    EXPECT_LT(got.y1, n);
    // Each pixel of the letter's box against the emblem at the same place of its letter's box,
    // upright and turned upside down: an icon standing on its head fails the first and passes the second.
    int agree = 0, agree_flipped = 0, count = 0;
    for (int y = got.y0; y < got.y1; ++y) {
      for (int x = got.x0; x < got.x1; ++x) {
        const double u = (x + 0.5 - got.x0) / (got.x1 - got.x0), v = (y + 0.5 - got.y0) / (got.y1 - got.y0);
        const int ex = want.x0 + int(u * (want.x1 - want.x0));
        agree += icon_letter(x, y) == emblem_letter(ex, want.y0 + int(v * (want.y1 - want.y0)));
        agree_flipped += icon_letter(x, y) == emblem_letter(ex, want.y0 + int((1 - v) * (want.y1 - want.y0)));
        ++count;
      }
    }
    // Below 48 pixels the strokes are thickened to stay readable, so they cover more of the box.
    EXPECT_GE(agree, count * (n < 48 ? 85 : 95) / 100) << "of " << count << " pixels";
    EXPECT_LT(agree_flipped, agree - count / 10) << "the psi stands upside down";
  }
}

TEST(Install, TheScalableIconDrawsAsThe256PixelOne) {
  if (!have("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed (scripts/deps test installs it)";
  const std::string dir = qvtest::make_temp_dir("qv-svg");
  const std::string icons = std::string(QV_BUILD_DIR) + "/icons/";
  auto drawn =
      qvtest::run_command({"rsvg-convert", "-w", "256", "-h", "256", "-o", dir + "/svg.png", icons + "quorvelle.svg"});
  ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
  host::Frame svg, png;
  std::string why;
  ASSERT_TRUE(qvtest::read_png(dir + "/svg.png", svg, &why)) << why;
  ASSERT_TRUE(qvtest::read_png(icons + "quorvelle-256.png", png, &why)) << why;
  ASSERT_EQ(svg.width, 256);
  ASSERT_EQ(svg.height, 256);
  // Pixel for pixel within anti-aliasing: the same shape, the same letter, the same colours.
  int differ = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const std::uint32_t a = svg.pixel(x, y), b = png.pixel(x, y);
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 48) {
          ++differ;
          break;
        }
    }
  }
  EXPECT_LT(differ, 256 * 256 / 100) << "pixels differ between the SVG and the PNG icon";
}

TEST(Install, TheCompletionOffersTheOptionsOfTheHelpAndFitsTheirValues) {
  const std::string dir = qvtest::make_temp_dir("qv-complete");
  fs::create_directories(dir + "/frames");
  for (const char* f : {"Other.nib", "notes.txt"}) std::ofstream(dir + "/" + f) << "";
  const std::string script = std::string(QV_SOURCE_DIR) + "/resources/quorvelle.bash-completion";
  // What the completion offers for the words of a command line, the last one being completed.
  auto offered = [&](const std::vector<std::string>& words) {
    std::string line = "source '" + script + "' && cd '" + dir + "' && COMP_WORDS=(";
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
      // bash splits at a colon: what follows the last one is the word it replaces.
      {{"quorvelle", "--date", "2026-12-26T00", ":"}, {"00"}},
      {{"quorvelle", "--date", "=", "2026-12-26T00", ":", "0"}, {"00"}},
  };
  for (const Row& r : rows) {
    std::string shown;
    for (const std::string& w : r.words) shown += "'" + w + "' ";
    EXPECT_EQ(offered(r.words), r.want) << shown;
  }
}

// The completion in a real interactive bash, its keys typed on a terminal: a colon inside the
// word (one of bash's word breaks) and the listing of --date's candidates. Readline first fills in
// what they share (the day), so Tab, then Tab Tab lists them.
TEST(Install, TheCompletionCompletesPastAColonAndListsEveryDateInBash) {
  int fd = -1;
  const pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("TERM", "vt100", 1);
    // Readline's defaults, not the user's: show-all-if-ambiguous would list at the first Tab.
    setenv("INPUTRC", "/dev/null", 1);
    setenv("HISTFILE", "/dev/null", 1);
    execlp("bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  // What the terminal shows until the pattern appears in it (20 s at most: only a fault waits).
  const auto shows = [&](const std::string& pattern) {
    const std::regex re(pattern);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::regex_search(seen, re) && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      char buf[512];
      if (poll(&p, 1, 100) == 1) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
      }
    }
    return std::regex_search(seen, re);
  };
  const auto type = [&](const std::string& keys) {
    seen.clear();
    return write(fd, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  };
  const std::string script = std::string(QV_SOURCE_DIR) + "/resources/quorvelle.bash-completion";
  // A fixed day for the completion's `date +%F`.
  ASSERT_TRUE(type(
      "bind 'set enable-bracketed-paste off'; PS1='$ '; date() { echo 2026-12-26; }; quorvelle() { :; }; source '" +
      script + "'; echo READY\n"));
  ASSERT_TRUE(shows("[^ ]READY\r\n\\$ ")) << seen;
  ASSERT_TRUE(type("quorvelle --date 2026-12-26T00:\t"));
  EXPECT_TRUE(shows("quorvelle --date 2026-12-26T00:00 $")) << seen;
  ASSERT_TRUE(type("\x15quorvelle --date=2026-12-26T0\t"));
  EXPECT_TRUE(shows("0:00 $")) << seen;
  ASSERT_TRUE(type("\x15quorvelle --date \t\t\t"));
  EXPECT_TRUE(shows("\r\n2026-12-26 +2026-12-26T00:00 *\r\n")) << seen;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(fd);
}

TEST(Install, TheDebPackageDependsOnWhatTheProgramLoadsAndRunsUnpacked) {
  for (const char* tool : {"cpack", "dpkg-deb"})
    if (!have(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps test installs it)";
  const std::string work = qvtest::make_temp_dir("qv-deb");
  // cpack first builds what is not built yet (a tree built only for these tests): in parallel.
  const std::string jobs = "-j" + std::to_string(std::max(2u, std::thread::hardware_concurrency()));
  auto pack = qvtest::run_command(
      {"cpack", "-G", "DEB", "--config", std::string(QV_BUILD_DIR) + "/CPackConfig.cmake", "-B", work + "/pkg"},
      {{"MAKEFLAGS", jobs}}, 280);
  ASSERT_EQ(pack.exit_code, 0) << pack.out << pack.err;
  auto arch = qvtest::run_command({"dpkg", "--print-architecture"});
  ASSERT_EQ(arch.exit_code, 0);
  const std::string deb =
      work + "/pkg/quorvelle_" + program_version() + "_" + arch.out.substr(0, arch.out.find_first_of("\n")) + ".deb";
  ASSERT_TRUE(fs::exists(deb)) << deb << " was not made:\n" << pack.out;

  // lintian finds nothing to say but information, and none of that about sections left in the
  // program or, in a release build, about hardening.
  if (have("lintian")) {
    // lintian leaves its own temporary files behind: in the test's folder, they go with it.
    const std::string lint_tmp = work + "/tmp";
    mkdir(lint_tmp.c_str(), 0700);
    auto lint =
        qvtest::run_command({"lintian", "--info", "--fail-on", "error,warning", deb}, {{"TMPDIR", lint_tmp}}, 280);
    EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;
    std::istringstream tags(lint.out);
    for (std::string line; std::getline(tags, line);) {
      EXPECT_NE(line.substr(0, 2), "E:") << line;
      EXPECT_NE(line.substr(0, 2), "W:") << line;
      EXPECT_EQ(line.find("binary-has-unneeded-section"), std::string::npos) << line;
      // A debug or sanitizer build is not hardened, and lintian says so.
      if (QV_HARDENED) {
        EXPECT_EQ(line.find("hardening-"), std::string::npos) << line;
      }
    }
  } else {
    std::cout << "[ NOTE     ] lintian is not installed (scripts/deps test installs it): the package is not checked\n";
  }

  auto depends = qvtest::run_command({"dpkg-deb", "-f", deb, "Depends"});
  ASSERT_EQ(depends.exit_code, 0) << depends.err;
  // SDL2 opened at run time, and the libraries the program links.
  for (const char* lib : {"libsdl2-2.0-0", "libegl1", "libgles1", "libfreetype6", "libfontconfig1", "libpng16-16"})
    EXPECT_NE(depends.out.find(lib), std::string::npos) << lib << " missing from Depends: " << depends.out;

  const std::string root = work + "/root";
  auto unpack = qvtest::run_command({"dpkg-deb", "-x", deb, root});
  ASSERT_EQ(unpack.exit_code, 0) << unpack.err;
  expect_runnable_tree(root + "/usr");
  // The package holds what the install puts down, and nothing else.
  std::set<std::string> packed, wanted(installed_files().begin(), installed_files().end());
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) packed.insert(fs::relative(e.path(), root + "/usr").string());
  EXPECT_EQ(packed, wanted);
}
