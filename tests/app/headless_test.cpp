// The built application end to end without a display: frames, the start-up order, failures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "painting/emblem.hpp"
#include "platform/clock.hpp"
#include "support/app_support.hpp"
#include "support/in_process.hpp"
#include "support/png.hpp"

using qvtest::near;

namespace {

// The ground expected in the corners of a weekday frame; weekend rows are held against
// qv::psi_background_color instead.
constexpr qv::Color kBlack{0, 0, 0, 1};

}  // namespace

// Each row runs the built program for its date and scale, reads the PNGs back and tells the two
// scenes apart by pixels: the corners show the ground, a point further in shows the figure.
// Comparing neighbouring frames then shows that the scene moves.
TEST(Headless, EachRunDrawsTheSceneOfItsDay) {
  struct Row {
    const char* date;
    const char* scale;
    int width, height;
    bool weekend;
  };
  // 2026-12-19 is a Saturday, 2026-12-20 a Sunday, 2026-12-21 a Monday.
  const Row rows[] = {
      {"2026-12-21", "1", 320, 480, false},
      {"2026-12-19", "1", 320, 480, true},
      {"2026-12-20", "2", 640, 960, true},
      {"2026-12-25", "2", 640, 960, false},
  };
  // At 24 frames a second, 4 frames last 4 / 24 = 0.1667 s, which the closing line prints as
  // 0.167. That line and the list of file names below spell the count out, so a change here must
  // be made there too.
  constexpr int frames = 4;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.date) + " scale " + r.scale);
    const std::string out = qvtest::make_temp_dir("qv-frames");
    auto res = qvtest::run_quorvelle(
        {"--headless", "--frames", std::to_string(frames), "--output", out, "--date", r.date, "--scale", r.scale});
    ASSERT_EQ(res.exit_code, 0) << res.err;
    // The whole of standard error is compared, so one more line of any kind, such as a trace line,
    // fails the row.
    EXPECT_EQ(res.err, "quorvelle: wrote 4 frames (0.167 s at 24 fps) to " + out + "\n");
    EXPECT_EQ(res.out, "");
    ASSERT_EQ(qvtest::frame_files(out),
              (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "frame-00002.png", "frame-00003.png"}));
    std::vector<host::Frame> f(frames);
    for (int i = 0; i < frames; ++i) {
      // The read is asserted, not merely expected: the checks further down index pixels and would
      // otherwise look into a frame that was never filled.
      ASSERT_TRUE(qvtest::read_png(out + "/" + qvtest::frame_files(out)[std::size_t(i)], f[std::size_t(i)]));
      ASSERT_EQ(f[std::size_t(i)].width, r.width);
      ASSERT_EQ(f[std::size_t(i)].height, r.height);
    }
    const host::Frame& last = f.back();
    const qv::Color ground = r.weekend ? qv::psi_background_color : kBlack;
    // The last column and row are width - 1 and height - 1, so at scale 2 the far corner is (639,
    // 959).
    for (auto [x, y] : {std::pair{0, 0}, {r.width - 1, 0}, {0, r.height - 1}, {r.width - 1, r.height - 1}})
      EXPECT_TRUE(near(last.pixel(x, y), ground)) << x << "," << y << " " << qvtest::hex(last.pixel(x, y));
    // Pixels per layout point, 1 or 2 in these rows. The foot of the psi at (160, 370) is
    // therefore looked for at (320, 740) in a 640x960 frame.
    const int s = r.width / 320;
    if (r.weekend) {
      // The foot of the psi below the teapot, from the layout's own frame on.
      for (int i : {0, frames - 1})
        EXPECT_TRUE(near(f[std::size_t(i)].pixel(160 * s, 370 * s), qv::psi_color))
            << "frame " << i << " " << qvtest::hex(f[std::size_t(i)].pixel(160 * s, 370 * s));
    } else {
      // The icosahedron fills the middle.
      EXPECT_FALSE(near(last.pixel(160 * s, 240 * s), kBlack, 40)) << qvtest::hex(last.pixel(160 * s, 240 * s));
    }
    // Compares the pairs 0-1, 1-2 and 2-3; one differing byte is enough, but a repeated frame
    // fails.
    for (int i = 0; i + 1 < frames; ++i)
      EXPECT_NE(f[std::size_t(i)].rgba, f[std::size_t(i) + 1].rgba) << "frames " << i << " and " << i + 1;
  }
}

// Lays the same running app out at several widths and looks at the very frame that each resize
// draws, before a tick can repair it. The weekday is set before launch, so the app starts with the
// weekend scene whatever the day of the test.
TEST(Headless, TheFirstWeekendFrameOfEveryLayoutShowsTheEmblem) {
  auto r = qvtest::in_child([] {
    qvtest::InProcessApp a;
    qv::Clock::set_weekday_for_testing(6);
    a.launch();
    // Sizes of one aspect, so that the foot of the psi scales with the width.
    for (double w : {320.0, 400.0, 240.0, 320.0}) {
      SCOPED_TRACE("width " + std::to_string(int(w)));
      // Counted before the resize, so that the check after it proves that back() is the frame of
      // this layout and not one left from the last width.
      const std::size_t before = a.frames.frames.size();
      a.resize(w, w * 1.5);
      ASSERT_EQ(a.frames.frames.size(), before + 1) << "the layout draws one frame";
      const host::Frame& first = a.frames.frames.back();
      // The point (160, 370) of a 320-wide layout, scaled with the width and cut to whole pixels:
      // width 400 gives (200, 462), width 240 gives (120, 277).
      const int x = int(w / 2), y = int(w * 370 / 320);
      EXPECT_TRUE(near(first.pixel(x, y), qv::psi_color)) << qvtest::hex(first.pixel(x, y));
      // Two ticks move the scene on, so the next layout starts from a run in progress and not
      // straight from the layout before it.
      a.ticks(2);
    }
  });
  EXPECT_CHILD_PASSED(r);
}

// The trace is compared as a whole list, so a missing, extra or swapped step fails. The layout's
// own frame counts as tick 1, which leaves ticks 2 to 4 to make up the four frames asked for.
TEST(Headless, StartUpGoesNibLaunchLayoutThenOneFramePerTick) {
  const std::string dir = qvtest::make_temp_dir("qv-order");
  const std::string frame_log = dir + "/frames.log";
  auto res = qvtest::run_quorvelle({"--headless", "--frames", "4", "--date", "2026-12-21"},
                                   {{"QV_TRACE", "1"}, {"QV_FRAME_LOG", frame_log}});
  ASSERT_EQ(res.exit_code, 0) << res.err;
  EXPECT_EQ(qvtest::trace_lines(res.err), (std::vector<std::string>{
                                              "init Quorctlr",
                                              "setDelegator: ViewDelegatorGL",
                                              "setDelegate: Quorctlr",
                                              "applicationDidFinishLaunching:",
                                              "viewLayoutSubviews: backing 320x480 ticks 1",
                                              "drawView: ticks 2",
                                              "drawView: ticks 3",
                                              "drawView: ticks 4",
                                          }));
  // Counting line ends ties the frame log to the trace above: one layout and three ticks give four
  // lines.
  EXPECT_EQ(qvtest::occurrences(qvtest::read_file(frame_log), "\n"), 4u)
      << "one presented frame per layout and per tick";
  EXPECT_EQ(res.out, "") << "no registry message in a normal run";
}

TEST(Headless, AMemoryWarningKeepsEverythingAndTheRunGoesOn) {
  // Without a frame count the run keeps real time until a signal ends it.
  qvtest::Running app({"--headless", "--date", "2026-12-21"});
  // Waits until frames are being drawn, so that the warning reaches a running app and not one
  // still starting.
  ASSERT_TRUE(app.wait_for_line("drawView: ticks 3")) << app.err();
  kill(app.pid(), SIGUSR1);
  ASSERT_TRUE(app.wait_for_line("applicationDidReceiveMemoryWarning:")) << app.err();
  // Read after the warning was traced. If the last tick is then 5, the next wait needs tick 7,
  // which only a run that goes on drawing can reach.
  const long ticks = qvtest::last_ticks(app.trace());
  EXPECT_TRUE(app.wait_for([&](const auto& t) { return qvtest::last_ticks(t) >= ticks + 2; })) << app.err();
  kill(app.pid(), SIGTERM);
  EXPECT_EQ(app.wait_exit(), 0) << app.err();
}

// Table of runs that must fail. In these rows status 64 goes with a bad option or value, 2 with a
// fatal initialization error, and 1 with a display, nib or output folder that cannot be used.
TEST(Headless, FailuresEndWithTheirMessageAndStatusAndWriteNoFrame) {
  const std::string dir = qvtest::make_temp_dir("qv-fail");
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name) << text;
    return dir + "/" + name;
  };
  // The connect line gives the view its delegate, but nothing gives the controller its view. The
  // file parses, and the failure comes later, as a missing delegator.
  const std::string unconnected = write("Unconnected.nib",
                                        "object controller Quorctlr\nobject glview ViewDelegatorGL\n"
                                        "delegate controller\nview glview\nconnect glview.delegate = controller\n");
  // The misspelt word stands on the second line, which is where the ':2:' of the expected message
  // comes from.
  const std::string malformed = write("Malformed.nib", "object controller Quorctlr\nobjekt glview\n");
  const std::string empty_vendor = write("empty.json", "");
  const std::string a_file = write("a-file", "");
  const std::string no_gl_fatal = "Fatal error: exception Failure(\"Initialization error: no OpenGL context\")";
  // The reason after this prefix depends on the driver set-up of the machine, so the rows that use
  // it end the line in '*'.
  const std::string no_gl = "EAGL: cannot create an OpenGL ES 1 context: ";

  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    std::vector<std::string> lines;  // standard error, line by line; a line ending in '*' is a prefix
  };
  const Row rows[] = {
      {"no display",
       {},
       {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
       1,
       {"quorvelle: no display (DISPLAY is not set); use --headless to draw without a window"}},
      {"unknown option", {"--headless", "--bogus"}, {}, 64, {"quorvelle: unknown option --bogus (see --help)"}},
      {"bad value",
       {"--headless", "--date", "2026-02-30"},
       {},
       64,
       {"quorvelle: --date: expected a real date as YYYY-MM-DD, got '2026-02-30' (see --help)"}},
      {"view not connected",
       {"--headless", "--nib", unconnected},
       {},
       2,
       {"Fatal error: exception Failure(\"Initialization error: no delegator (Quorvelle.nib)\")"}},
      {"missing nib",
       {"--headless", "--nib", dir + "/None.nib"},
       {},
       1,
       {"quorvelle: " + dir + "/None.nib: cannot open: No such file or directory"}},
      {"malformed nib",
       {"--headless", "--nib", malformed},
       {},
       1,
       {"quorvelle: " + malformed + ":2: syntax error: unknown statement 'objekt'"}},
      {"no GL ES driver",
       {"--headless"},
       {{"__EGL_VENDOR_LIBRARY_FILENAMES", dir + "/missing.json"}},
       2,
       {no_gl + "*", no_gl_fatal}},
      {"empty GL ES driver list",
       {"--headless"},
       {{"__EGL_VENDOR_LIBRARY_FILENAMES", empty_vendor}},
       2,
       {no_gl + "*", no_gl_fatal}},
      {"output inside a file",
       {"--headless", "--output", a_file + "/frames"},
       {},
       1,
       {"quorvelle: --output: cannot make the folder " + a_file + "/frames: Not a directory"}},
      {"output is a file",
       {"--headless", "--output", a_file},
       {},
       1,
       {"quorvelle: --output: " + a_file + " is not a folder"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The row's position in the table gives each row a folder of its own.
    const std::string out = dir + "/frames-" + std::to_string(&r - rows);
    std::vector<std::string> args = r.args;
    args.insert(args.end(), {"--frames", "3"});
    // The rows about --output bring their own path, and a second --output would hide the one under
    // test.
    if (std::find(args.begin(), args.end(), "--output") == args.end()) args.insert(args.end(), {"--output", out});
    auto res = qvtest::run_quorvelle(args, r.env);
    EXPECT_EQ(res.exit_code, r.status) << res.err;
    std::vector<std::string> got;
    std::istringstream in(res.err);
    for (std::string l; std::getline(in, l);) got.push_back(l);
    // Asserted, because the loop below indexes r.lines by the position in got.
    ASSERT_EQ(got.size(), r.lines.size()) << res.err;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const std::string& want = r.lines[i];
      // The star itself is cut off before the comparison, and rfind from position 0 matches only
      // at the start of the line.
      if (want.back() == '*')
        EXPECT_EQ(got[i].rfind(want.substr(0, want.size() - 1), 0), 0u) << got[i];
      else
        EXPECT_EQ(got[i], want);
    }
    EXPECT_EQ(res.out, "");
    EXPECT_TRUE(qvtest::frame_files(out).empty()) << "a failed run wrote frames";
  }
}

TEST(Headless, HelpAndVersionAnswerAndEnd) {
  auto help = qvtest::run_quorvelle({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: quorvelle [options]\n", 0), 0u) << help.out;
  for (const char* option : {"--headless", "--frames", "--output", "--size", "--scale", "--date", "--nib", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  auto version = qvtest::run_quorvelle({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // Only the start of the text is fixed, up to the licence name; a new version number must be
  // changed here as well.
  EXPECT_EQ(version.out.rfind("quorvelle 0.2.0\nCopyright (c) 2026 The Quorvelle authors\nLicense: MIT", 0), 0u)
      << version.out;
}
