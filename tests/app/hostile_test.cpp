// The program against hostile input and a hostile machine: nibs that are not small text files,
// output that cannot be written, too little memory, and signals at awkward times. Each case is
// run against the built program, bounded in time, with its status and its one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/app_support.hpp"
#include "support/png.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Whether the program's main thread blocks the signal: its handlers are in place from then on.
bool blocks(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

class Hostile : public ::testing::Test {
protected:
  void SetUp() override { dir = qvtest::make_temp_dir("qv-hostile"); }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
  }
  std::string sized(const std::string& name, off_t size) {
    const std::string path = dir + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(ftruncate(fd, size), 0);  // holes read as NUL bytes
    close(fd);
    return path;
  }
  std::string dir;
};

}  // namespace

TEST_F(Hostile, NibsThatCannotBeTheMainNibEndAtOnceWithOneLine) {
  const std::string fifo = dir + "/fifo.nib";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string nul = sized("nul.nib", off_t{50} << 20), sparse = sized("sparse.nib", off_t{4} << 30);
  const std::string long_line = write("long.nib", "object controller Quorctlr\n" + std::string(5000, 'x') + "\n");
  const std::string nul_byte = write("nul-byte.nib", std::string("object controller Quorctlr\n\0\n", 29));
  const std::string empty = write("empty.nib", ""), comments = write("comments.nib", "# nothing\n\n  # here\n");
  const std::string no_view = write("no-view.nib", "object controller Quorctlr\ndelegate controller\n");
  const std::string two_views =
      write("two-views.nib", qvtest::read_file(qvtest::main_nib()) + "object glview2 ViewDelegatorGL\n");
  const std::string newline = write("new\nline.nib", "objekt glview\n");
  const std::string nil_delegate = write("nil.nib",
                                         "object controller WrapCore\nobject glview ViewDelegatorGL\n"
                                         "delegate controller\nview glview\n");
  const std::string run = R"(exec "$0" --headless --frames 3 --output "$1" --nib "$2")";
  struct Row {
    const char* what;
    std::string nib;
    std::string line;         // all of standard error
    std::string out = "";     // standard output
    std::string script = "";  // instead of running the program directly
  };
  const Row rows[] = {
      {"an endless device", "/dev/zero", "/dev/zero: not a regular file (a character device)"},
      {"a FIFO without a writer", fifo, fifo + ": not a regular file (a FIFO or pipe)"},
      {"a pipe as standard input", "/dev/stdin", "/dev/stdin: not a regular file (a FIFO or pipe)", "",
       R"(printf 'object a Quorctlr\n' | exec "$0" --headless --frames 3 --output "$1" --nib "$2")"},
      {"a directory", dir, dir + ": cannot read: Is a directory"},
      {"a file that fails to read", "/proc/self/mem", "/proc/self/mem: cannot read: Input/output error"},
      {"50 MB of NUL bytes", nul, nul + ": too large for a nib (over 1 MiB)"},
      {"a 4 GB sparse file", sparse, sparse + ": too large for a nib (over 1 MiB)"},
      {"a long line", long_line, long_line + ":2: line too long (over 1024 bytes): " + std::string(60, 'x') + "\u2026"},
      {"a NUL byte", nul_byte, nul_byte + ":2: a NUL byte: the nib is not a text file"},
      {"empty", empty, empty + ": makes no objects (the file is empty or has only comments)"},
      {"only comments", comments, comments + ": makes no objects (the file is empty or has only comments)"},
      {"no view", no_view, no_view + ": makes no view (a line 'view NAME' names the view that fills the window)"},
      {"two views", two_views, two_views + ":8: a second view, glview2 (ViewDelegatorGL); the nib makes one view"},
      {"a newline in its name", newline, dir + "/new\\x0Aline.nib:1: syntax error: unknown statement 'objekt'"},
      {"a delegate whose init fails", nil_delegate,
       nil_delegate + ": makes no application delegate: its init gave no object",
       "[WrapCore init]: lookup failure for WrapCore.wrapped\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string out = dir + "/frames-" + std::to_string(&r - rows);
    const auto t0 = Clock::now();
    auto res = qvtest::run_shell(r.script.empty() ? run : r.script, {out, r.nib}, {}, 30);
    EXPECT_LT(seconds_since(t0), 10.0) << "refused at once, not after reading";
    EXPECT_EQ(res.exit_code, 1) << res.err;
    EXPECT_EQ(res.err, r.line + "\n");
    EXPECT_EQ(res.out, r.out);
    EXPECT_TRUE(qvtest::frame_files(out).empty()) << "a refused nib drew frames";
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "a refused nib made the output folder";
  }
}

TEST_F(Hostile, ANibWithAByteOrderMarkRuns) {
  const std::string nib = write("bom.nib", "\xEF\xBB\xBF" + qvtest::read_file(qvtest::main_nib()));
  const std::string out = dir + "/frames";
  auto res = qvtest::run_quorvelle({"--headless", "--frames", "2", "--output", out, "--nib", nib});
  EXPECT_EQ(res.exit_code, 0) << res.err;
  EXPECT_EQ(res.err, "quorvelle: wrote 2 frames (0.083 s at 24 fps) to " + out + "\n");
  EXPECT_EQ(qvtest::frame_files(out).size(), 2u);
}

TEST_F(Hostile, OutputThatCannotBeKeptIsAFailureWithOneLine) {
  struct Row {
    const char* what;
    std::string script;
    std::map<std::string, std::string> env;
    std::string line;
  };
  const std::string log_in_nowhere = dir + "/none/frames.log";
  const Row rows[] = {
      {"--help into a full disk",
       R"(exec "$0" --help >/dev/full)",
       {},
       "quorvelle: cannot write to standard output: No space left on device"},
      {"--version into a full disk",
       R"(exec "$0" --version >/dev/full)",
       {},
       "quorvelle: cannot write to standard output: No space left on device"},
      {"--help with standard output closed",
       R"(exec "$0" --help >&-)",
       {},
       "quorvelle: cannot write to standard output: Bad file descriptor"},
      {"a frame log that cannot be made",
       R"(exec "$0" --headless --frames 3 --output "$1")",
       {{"QV_FRAME_LOG", log_in_nowhere}},
       "quorvelle: QV_FRAME_LOG: cannot open " + log_in_nowhere + ": No such file or directory"},
      {"a frame log on a full disk",
       R"(exec "$0" --headless --frames 3)",
       {{"QV_FRAME_LOG", "/dev/full"}},
       "quorvelle: QV_FRAME_LOG: cannot write /dev/full: No space left on device"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string out = dir + "/frames-" + std::to_string(&r - rows);
    auto res = qvtest::run_shell(r.script, {out}, r.env, 30);
    EXPECT_EQ(res.exit_code, 1) << res.err;
    EXPECT_EQ(res.err, r.line + "\n");
    EXPECT_EQ(res.out, "");
  }
  // The frame log is checked before anything is drawn.
  EXPECT_TRUE(qvtest::frame_files(dir + "/frames-3").empty());
}

TEST_F(Hostile, QvTraceTurnsTracingOnForAnyValueButEmptyAndZero) {
  for (const auto& [value, on] : {std::pair{"0", false}, {"1", true}, {"yes", true}}) {
    SCOPED_TRACE(value);
    auto res = qvtest::run_quorvelle({"--headless", "--frames", "2"}, {{"QV_TRACE", value}});
    EXPECT_EQ(res.exit_code, 0) << res.err;
    EXPECT_EQ(qvtest::trace_lines(res.err).empty(), !on) << res.err;
  }
}

TEST_F(Hostile, TooSmallAMemoryLimitIsNamedAsTheCause) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
  // About 100 MB: the program starts, the GL driver cannot be mapped.
  auto res = qvtest::run_shell(R"(ulimit -v 100000 && exec "$0" --headless --frames 3)", {}, {}, 30);
  EXPECT_EQ(res.exit_code, 2) << res.err;
  const std::vector<std::string> lines = lines_of(res.err);
  ASSERT_GE(lines.size(), 2u) << res.err;
  // Mesa may print lines of its own around ours: ours is the one that begins with "EAGL:".
  const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("EAGL: cannot create an OpenGL ES 1 context: ", 0) == 0;
  });
  ASSERT_NE(at, lines.end()) << res.err;
  const std::string& eagl = *at;
  EXPECT_NE(eagl.find("not enough memory for the GL driver under the address-space limit of 97 MiB (ulimit -v)"),
            std::string::npos)
      << eagl;
  EXPECT_EQ(eagl.find("install"), std::string::npos) << eagl;
  EXPECT_EQ(lines.back(), "Fatal error: exception Failure(\"Initialization error: no OpenGL context\")");
}

TEST_F(Hostile, HangUpEndsARunAsTerminateDoes) {
  struct sigaction hup {};
  sigaction(SIGHUP, nullptr, &hup);
  if (hup.sa_handler == SIG_IGN) GTEST_SKIP() << "started with SIGHUP ignored (nohup): the program keeps it so";
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string out = dir + "/frames-" + std::to_string(sig);
    qvtest::Running app({"--headless", "--output", out, "--date", "2026-12-19"});
    ASSERT_TRUE(app.wait_for_line("drawView: ticks 6")) << app.err();
    kill(app.pid(), sig);
    EXPECT_EQ(app.wait_exit(10), 0) << app.err();
    const std::vector<std::string> files = qvtest::frame_files(out);
    ASSERT_GE(files.size(), 5u);
    for (const std::string& f : files) {
      EXPECT_EQ(f.rfind("frame-", 0), 0u) << "left behind: " << f;
      host::Frame frame;
      EXPECT_TRUE(qvtest::read_png(out + "/" + f, frame)) << f << " is not whole";
    }
  }
}

TEST_F(Hostile, InterruptAndHangUpInheritedAsIgnoredStayIgnoredAndTheRunCompletes) {
  // Ignored as a background job of a non-interactive shell ignores SIGINT and nohup SIGHUP; sent
  // while blocked, they wait until the program looks at them: a handler of its own would take them.
  struct sigaction ignore {
  }, old_int{}, old_hup{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGHUP, &ignore, &old_hup);
  const std::string out = dir + "/frames";
  qvtest::Running app({"--headless", "--frames", "24", "--output", out, "--date", "2026-12-19"}, {}, {},
                      {SIGINT, SIGHUP});
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  kill(app.pid(), SIGINT);
  kill(app.pid(), SIGHUP);
  EXPECT_EQ(app.wait_exit(60), 0) << app.err();
  EXPECT_EQ(qvtest::frame_files(out).size(), 24u) << app.err();
}

TEST_F(Hostile, AMemoryWarningBeforeTheProgramRunsWaitsForItAndIsOne) {
  // Blocked in the child before it becomes the program, so these are pending from its first
  // instruction on: the default action would kill it, the run takes them as one warning.
  qvtest::Running app({"--headless", "--frames", "24"}, {}, {}, {SIGUSR1});
  for (int i = 0; i < 3; ++i) kill(app.pid(), SIGUSR1);
  EXPECT_EQ(app.wait_exit(30), 0) << app.err();
  const auto trace = app.trace();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "applicationDidReceiveMemoryWarning:"), 1) << app.err();
}

TEST_F(Hostile, AFloodOfMemoryWarningsDuringStartUpNeitherKillsNorStalls) {
  qvtest::Running app({"--headless"});
  const auto t0 = Clock::now();
  while (!blocks(app.pid(), SIGUSR1) && seconds_since(t0) < 10)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  ASSERT_TRUE(blocks(app.pid(), SIGUSR1)) << "the handlers are not in place: " << app.err();
  // From then on through the nib, the GL context, launching and the first frames.
  std::atomic<bool> done{false};
  std::thread flood([&] {
    while (!done) kill(app.pid(), SIGUSR1);
  });
  const bool drew = app.wait_for_line("drawView: ticks 12", 30);
  done = true;
  flood.join();
  EXPECT_TRUE(drew) << app.err();
  kill(app.pid(), SIGTERM);
  EXPECT_EQ(app.wait_exit(10), 0) << app.err();
  EXPECT_TRUE(app.wait_for_line("applicationDidReceiveMemoryWarning:", 1)) << app.err();
}
