// The program against hostile input and a hostile machine: nibs that are not small text files,
// output that cannot be written, too little memory, and signals at awkward times. Each case is
// run against the built program, bounded in time, with its status and its one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/app_support.hpp"
#include "support/png.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so that setting the machine's time during a test neither stretches
// nor cuts a limit.
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A line end closes a line and does not open another: "a\nb\n" and "a\nb" both give two lines, and
// empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Whether the program's main thread blocks the signal: its handlers are in place from then on.
bool blocks(pid_t pid, int sig) {
  // When the process is gone the file does not open, the loop never runs and the answer is false,
  // so a caller that polls needs a time limit of its own.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // The kernel prints the mask in hexadecimal with signal n at bit n - 1. Where SIGUSR1 is 10, a
  // mask of 200 (hex) has bit 9 set and means that it is blocked.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

// Gives each test a fresh folder, and two ways to put a file in it that return the full path for
// use on a command line.
class Hostile : public ::testing::Test {
protected:
  void SetUp() override { dir = qvtest::make_temp_dir("qv-hostile"); }
  // Opened as binary with the text's own length, so NUL bytes and a byte order mark arrive
  // unchanged. The name may hold a folder, which must exist already.
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
  }
  // Sets only the length and writes no data, so a file of several gigabytes takes almost no disk
  // or time. A failed open shows up as a failed ftruncate on descriptor -1.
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

// Each row hands the program one nib that it must refuse with status 1 and exactly one line. The
// time limit catches a program that reads the input to its end, or waits for it, before it
// refuses.
TEST_F(Hostile, NibsThatCannotBeTheMainNibEndAtOnceWithOneLine) {
  const std::string fifo = dir + "/fifo.nib";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // off_t is widened before the shift, since 4 << 30 does not fit an int. The sizes are 52,428,800
  // and 4,294,967,296 bytes, both far over the limit of 1 MiB.
  const std::string nul = sized("nul.nib", off_t{50} << 20), sparse = sized("sparse.nib", off_t{4} << 30);
  // 5000 characters against a limit of 1024 a line; the message shows the first 60 and an
  // ellipsis, so the answer stays short however long the line is.
  const std::string long_line = write("long.nib", "object controller Quorctlr\n" + std::string(5000, 'x') + "\n");
  // The length is passed because a C string would end at the NUL: 27 bytes for the first line with
  // its line end, then the NUL and one more line end make 29.
  const std::string nul_byte = write("nul-byte.nib", std::string("object controller Quorctlr\n\0\n", 29));
  const std::string empty = write("empty.nib", ""), comments = write("comments.nib", "# nothing\n\n  # here\n");
  const std::string no_view = write("no-view.nib", "object controller Quorctlr\ndelegate controller\n");
  // The main nib's text with one line added. The ':8:' expected below rests on that file having
  // seven lines, so a line added there moves the number.
  const std::string two_views =
      write("two-views.nib", qvtest::read_file(qvtest::main_nib()) + "object glview2 ViewDelegatorGL\n");
  // The line end in the file's name must come out as \x0A, or the message would break into two
  // lines.
  const std::string newline = write("new\nline.nib", "objekt glview\n");
  // This nib is well formed and its delegate's class is known, but the object's init gives
  // nothing, so the failure comes while the objects are made and not while the text is read.
  const std::string nil_delegate = write("nil.nib",
                                         "object controller WrapCore\nobject glview ViewDelegatorGL\n"
                                         "delegate controller\nview glview\n");
  // $0 is the program, $1 the output folder and $2 the nib. With exec the program takes the
  // shell's place, so the status seen is its own.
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
    // The limit of 10 s lies under the 30 s given to the run, so a slow refusal fails here with
    // its own message before the run is cut off.
    const auto t0 = Clock::now();
    auto res = qvtest::run_shell(r.script.empty() ? run : r.script, {out, r.nib}, {}, 30);
    EXPECT_LT(seconds_since(t0), 10.0) << "refused at once, not after reading";
    EXPECT_EQ(res.exit_code, 1) << res.err;
    EXPECT_EQ(res.err, "quorvelle: " + r.line + "\n");
    EXPECT_EQ(res.out, r.out);
    EXPECT_TRUE(qvtest::frame_files(out).empty()) << "a refused nib drew frames";
    // Access must fail: the nib is judged before the output folder is made, so a refused run
    // leaves no empty folder behind.
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "a refused nib made the output folder";
  }
}

TEST_F(Hostile, ANibWithAByteOrderMarkRuns) {
  // The three bytes are the UTF-8 byte order mark. In front of the first word they would make it
  // an unknown statement if they were not skipped.
  const std::string nib = write("bom.nib", "\xEF\xBB\xBF" + qvtest::read_file(qvtest::main_nib()));
  const std::string out = dir + "/frames";
  auto res = qvtest::run_quorvelle({"--headless", "--frames", "2", "--output", out, "--nib", nib});
  EXPECT_EQ(res.exit_code, 0) << res.err;
  // 2 frames at 24 a second are 0.0833 s, printed as 0.083.
  EXPECT_EQ(res.err, "quorvelle: wrote 2 frames (0.083 s at 24 fps) to " + out + "\n");
  EXPECT_EQ(qvtest::frame_files(out).size(), 2u);
}

// Each row takes away one place the program writes to, standard output or the frame log, and
// expects status 1 with one line naming the place and the system's reason. On Linux /dev/full
// opens normally and refuses each write with "No space left on device", so those rows reach the
// write itself.
TEST_F(Hostile, OutputThatCannotBeKeptIsAFailureWithOneLine) {
  struct Row {
    const char* what;
    std::string script;
    std::map<std::string, std::string> env;
    std::string line;
  };
  // The folder "none" is never made, so opening a log in it fails with ENOENT. The FIFO beside it
  // gets no reader.
  const std::string log_in_nowhere = dir + "/none/frames.log", fifo = dir + "/log.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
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
      {"--info into a full disk",
       R"(exec "$0" --info --headless >/dev/full)",
       {},
       "quorvelle: cannot write to standard output: No space left on device"},
      {"--info with standard output closed",
       R"(exec "$0" --info --headless >&-)",
       {},
       "quorvelle: cannot write to standard output: Bad file descriptor"},
      {"a frame log that cannot be made",
       R"(exec "$0" --headless --frames 3 --output "$1")",
       {{"QV_FRAME_LOG", log_in_nowhere}},
       "quorvelle: QV_FRAME_LOG: cannot open " + log_in_nowhere + ": No such file or directory"},
      {"a frame log on a full disk: the run stops at its first frame, with no success line",
       R"(exec "$0" --headless --frames 30 --output "$1")",
       {{"QV_FRAME_LOG", "/dev/full"}},
       "quorvelle: QV_FRAME_LOG: cannot write /dev/full: No space left on device"},
      {"a frame log that is a FIFO with no reader",
       R"(exec "$0" --headless --frames 3 --output "$1")",
       {{"QV_FRAME_LOG", fifo}},
       "quorvelle: QV_FRAME_LOG: cannot open " + fifo + ": a FIFO with no reader (start the reader first)"},
      // The first line is written at once and the rest at the end, where the limit (1024 bytes)
      // refuses them: the line is told and the run fails.
      {"a frame log cut short by a file-size limit at the end",
       R"(ulimit -f 2 && exec "$0" --headless --frames 100)",
       {{"QV_FRAME_LOG", dir + "/limited.log"}},
       "quorvelle: QV_FRAME_LOG: cannot write " + dir + "/limited.log: File too large"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string out = dir + "/frames-" + std::to_string(&r - rows);
    auto res = qvtest::run_shell(r.script, {out}, r.env, 30);
    EXPECT_EQ(res.exit_code, 1) << res.err;
    EXPECT_EQ(res.err, r.line + "\n");
    EXPECT_EQ(res.out, "");
  }
  // The frame log is checked before anything is drawn, and one that fails stops the run at once.
  EXPECT_TRUE(qvtest::frame_files(dir + "/frames-5").empty());
  // The numbers are positions in the table: 5 is the log that cannot be made, 6 the full disk, 7
  // the FIFO with no reader. A row put in above them shifts all three.
  EXPECT_TRUE(qvtest::frame_files(dir + "/frames-7").empty());
  // The log on /dev/full does open and fails at its first line, so one frame may have been written
  // by then, but not a second.
  EXPECT_LE(qvtest::frame_files(dir + "/frames-6").size(), 1u);
}

TEST_F(Hostile, ATimeZoneFileThatNeverOpensEndsStartUpInOneLine) {
  // A FIFO with no writer blocks its reader's open for ever; the deadline, cut to 0.5 s, ends it.
  const std::string fifo = dir + "/zone.fifo", out = dir + "/frames";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The zone is needed at two points: at start-up for today's date, and already among the options
  // when --date gives a time of day. Both must meet the same deadline.
  const std::vector<std::string> rows[] = {
      {"--headless", "--frames", "1", "--output", out},
      {"--headless", "--frames", "1", "--date", "2026-12-19T10:00"},  // read with the options
  };
  for (const auto& args : rows) {
    SCOPED_TRACE(args.back());
    // A TZ that begins with a colon names a zone file. The scale of 0.05 brings the deadline to
    // 0.5 s, which makes the unscaled one 10 s.
    auto res = qvtest::run_quorvelle(args, {{"TZ", ":" + fifo}, {"QV_TEST_DEADLINE_SCALE", "0.05"}}, 30);
    EXPECT_EQ(res.exit_code, 1) << res.err;
    EXPECT_EQ(res.err, "quorvelle: the time zone (TZ=:" + fifo + ") was not loaded in 0.5 s\n");
  }
  // Only the first row names this folder; it must still be absent, so the clock is read before
  // output is prepared.
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "the run made its output folder before its clock could be read";
}

TEST_F(Hostile, QvTraceTurnsTracingOnForAnyValueButEmptyAndZero) {
  for (const auto& [value, on] : {std::pair{"0", false}, {"1", true}, {"yes", true}}) {
    SCOPED_TRACE(value);
    auto res = qvtest::run_quorvelle({"--headless", "--frames", "2"}, {{"QV_TRACE", value}});
    EXPECT_EQ(res.exit_code, 0) << res.err;
    // The two sides are both "no trace": for "0" the list must be empty, for "1" and "yes" it must
    // not be.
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
  // Split into lines rather than compared whole, because the driver may add lines that differ
  // between machines.
  const std::vector<std::string> lines = lines_of(res.err);
  ASSERT_GE(lines.size(), 2u) << res.err;
  // Mesa may print lines of its own around ours: ours is the one that begins with "EAGL:".
  const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("EAGL: cannot create an OpenGL ES 1 context: ", 0) == 0;
  });
  // Must hold before the iterator is used: end() points at no line.
  ASSERT_NE(at, lines.end()) << res.err;
  const std::string& eagl = *at;
  // ulimit -v counts in KiB: 100000 / 1024 is 97.66, shown as 97 MiB. A change of the limit in the
  // script changes this number.
  EXPECT_NE(eagl.find("not enough memory for the GL driver under the address-space limit of 97 MiB (ulimit -v)"),
            std::string::npos)
      << eagl;
  // With the cause known to be memory, advice to install a driver would send the reader the wrong
  // way.
  EXPECT_EQ(eagl.find("install"), std::string::npos) << eagl;
  EXPECT_EQ(lines.back(), "Fatal error: exception Failure(\"Initialization error: no OpenGL context\")");
}

TEST_F(Hostile, HangUpEndsARunAsTerminateDoes) {
  struct sigaction hup {};
  // With no new action given, sigaction only reports the present one. An ignored signal stays
  // ignored in a started program, so this process's own setting tells what the run would inherit.
  sigaction(SIGHUP, nullptr, &hup);
  if (hup.sa_handler == SIG_IGN) GTEST_SKIP() << "started with SIGHUP ignored (nohup): the program keeps it so";
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string out = dir + "/frames-" + std::to_string(sig);
    qvtest::Running app({"--headless", "--output", out, "--date", "2026-12-19"});
    // By this tick the run is well into drawing and writing, so the signal meets it at work and
    // not during start-up.
    ASSERT_TRUE(app.wait_for_line("drawView: ticks 6")) << app.err();
    kill(app.pid(), sig);
    EXPECT_EQ(app.wait_exit(10), 0) << app.err();
    const std::vector<std::string> files = qvtest::frame_files(out);
    // One less than the tick waited for, so the check does not rely on the file of tick 6.
    ASSERT_GE(files.size(), 5u);
    for (const std::string& f : files) {
      // A temporary name such as .frame-00003.png.Ab3dEf.part begins with a dot and fails here.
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
  // Set in the test process for the moment of the start, since a child inherits ignored signals.
  // The old actions are kept and put back as soon as the child exists.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGHUP, &ignore, &old_hup);
  const std::string out = dir + "/frames";
  qvtest::Running app({"--headless", "--frames", "24", "--output", out, "--date", "2026-12-19"}, {}, {},
                      {SIGINT, SIGHUP});
  // The child has its own copy by now; without this the test program itself would go on ignoring
  // Ctrl-C and a hang-up.
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  kill(app.pid(), SIGINT);
  kill(app.pid(), SIGHUP);
  EXPECT_EQ(app.wait_exit(60), 0) << app.err();
  // All 24 frames asked for: a run that took either signal as a stop could end with status 0 too,
  // but with fewer files.
  EXPECT_EQ(qvtest::frame_files(out).size(), 24u) << app.err();
}

TEST_F(Hostile, AMemoryWarningBeforeTheProgramRunsWaitsForItAndIsOne) {
  // Blocked in the child before it becomes the program, so these are pending from its first
  // instruction on: the default action would kill it, the run takes them as one warning.
  qvtest::Running app({"--headless", "--frames", "24"}, {}, {}, {SIGUSR1});
  // A standard signal that is already pending is not queued again, so three sends while it is
  // blocked leave one to be taken.
  for (int i = 0; i < 3; ++i) kill(app.pid(), SIGUSR1);
  EXPECT_EQ(app.wait_exit(30), 0) << app.err();
  const auto trace = app.trace();
  // Exactly one: none would mean that the pending signal was lost.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "applicationDidReceiveMemoryWarning:"), 1) << app.err();
}

TEST_F(Hostile, AFloodOfMemoryWarningsDuringStartUpNeitherKillsNorStalls) {
  qvtest::Running app({"--headless"});
  const auto t0 = Clock::now();
  // Looks every 0.1 ms to begin the flood as early as possible. Sending before the signal is
  // blocked could kill the program by the default action, which is another case than this one.
  while (!blocks(app.pid(), SIGUSR1) && seconds_since(t0) < 60)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  ASSERT_TRUE(blocks(app.pid(), SIGUSR1)) << "the handlers are not in place: " << app.err();
  // From then on through the nib, the GL context, launching and the first frames.
  std::atomic<bool> done{false};
  // A second thread sends without pause while this one waits for frames, so signals arrive at
  // points of the start-up that no test could pick. The flag is atomic because both threads use
  // it.
  std::thread flood([&] {
    while (!done) kill(app.pid(), SIGUSR1);
  });
  // The result is kept and checked after the join. An ASSERT that returned here would destroy a
  // thread still running, which ends the whole test program.
  const bool drew = app.wait_for_line("drawView: ticks 12");
  done = true;
  flood.join();
  EXPECT_TRUE(drew) << app.err();
  kill(app.pid(), SIGTERM);
  EXPECT_EQ(app.wait_exit(10), 0) << app.err();
  // Asks for one warning at least and no number, since signals that arrive while one is pending
  // merge.
  EXPECT_TRUE(app.wait_for_line("applicationDidReceiveMemoryWarning:", 1)) << app.err();
}

namespace {

// Whether the bytes are a YUV4MPEG2 stream of that many frames and nothing else: no line of the
// program's inside it.
::testing::AssertionResult is_stream_of(const std::string& bytes, std::size_t frames) {
  if (bytes.rfind("YUV4MPEG2 W320 H480 ", 0) != 0) return ::testing::AssertionFailure() << "no stream header";
  // A 4:2:0 frame has 320 x 480 = 153,600 bytes of luma and two chroma planes of 38,400, together
  // 230,400. The header is one line, counted with its line end.
  const std::size_t planes = std::size_t{320} * 480 * 3 / 2, header = bytes.find('\n') + 1;
  // The 6 is the length of "FRAME" and its line end before the planes, so three frames add 3 x
  // 230,406 = 691,218 bytes to the header. An exact size leaves no room for a stray byte or a cut
  // frame.
  if (bytes.size() != header + frames * (6 + planes))
    return ::testing::AssertionFailure() << bytes.size() << " bytes, not a header and " << frames << " frames";
  if (qvtest::occurrences(bytes, "quorvelle:") != 0) return ::testing::AssertionFailure() << "a message inside";
  return ::testing::AssertionSuccess();
}

// Keeps the order of the names; used to show that no temporary or lock file is left.
std::vector<std::string> with_suffix(const std::vector<std::string>& names, const std::string& suffix) {
  std::vector<std::string> found;
  for (const std::string& n : names)
    if (n.ends_with(suffix)) found.push_back(n);
  return found;
}

}  // namespace

// A new file gets the lowest free descriptor. With standard error closed, the video or the log
// could become descriptor 2 and collect the program's messages, so each file is read back and
// checked for foreign text.
TEST_F(Hostile, ClosedStandardDescriptorsAreTakenByNoFileOfTheRun) {
  struct Row {
    const char* what;
    std::string script;
    std::map<std::string, std::string> env;
  };
  const std::string log = dir + "/frames.log";
  // The first two rows turn tracing on, so there are plenty of lines that could land in the wrong
  // file.
  const Row rows[] = {
      {"standard error closed, with a video",
       R"(exec "$0" --headless --frames 3 --video "$1/v.y4m" 2>&-)",
       {{"QV_TRACE", "1"}}},
      {"standard error closed, with a frame log",
       R"(exec "$0" --headless --frames 3 2>&-)",
       {{"QV_TRACE", "1"}, {"QV_FRAME_LOG", log}}},
      {"all three closed", R"(exec "$0" --headless --frames 3 --output "$1/frames" <&- >&- 2>&-)", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto res = qvtest::run_shell(r.script, {dir}, r.env, 60);
    EXPECT_EQ(res.exit_code, 0);
    // Empty because descriptor 2 is closed in each row; what matters is what the files hold,
    // checked after the loop.
    EXPECT_EQ(res.err, "");
  }
  EXPECT_TRUE(is_stream_of(qvtest::read_file(dir + "/v.y4m"), 3));
  const std::vector<std::string> lines = lines_of(qvtest::read_file(log));
  EXPECT_EQ(lines.size(), 3u);
  // A line of the log holds digits and nothing else, so a trace line or message that strayed into
  // it is found by its first letter.
  for (const std::string& l : lines) EXPECT_EQ(l.find_first_not_of("0123456789"), std::string::npos) << l;
  const std::vector<std::string> frames = qvtest::frame_files(dir + "/frames");
  ASSERT_EQ(frames.size(), 3u);
  for (const std::string& f : frames) {
    host::Frame frame;
    EXPECT_TRUE(qvtest::read_png(dir + "/frames/" + f, frame)) << f;
  }
}

// The rows first let a run fail at different stages, each time with an earlier file at stake, and
// compare that file byte for byte. After them a run that succeeds must replace it and leave
// nothing beside it.
TEST_F(Hostile, AVideoFileIsReplacedOnlyByARunThatGoes) {
  std::string earlier(100000, '\0');
  // A pattern that repeats after 251 bytes and is no video: it begins 0, 138, 25. A cut, a gap or
  // new data at the start changes the comparison.
  for (std::size_t i = 0; i < earlier.size(); ++i) earlier[i] = static_cast<char>(i * 7919 % 251);
  const std::string keep = write("keep.y4m", earlier);
  const std::string nib = write("my.nib", qvtest::read_file(qvtest::main_nib()));
  // "$@" passes the row's options on as separate words, so paths need no quoting of their own.
  const std::string run = R"(exec "$0" --headless --frames 2 "$@")";
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    std::string err;  // the whole of standard error, or (starting with '~') a part of it
  };
  const Row rows[] = {
      {"an existing file without --overwrite",
       {"--video", keep},
       {},
       1,
       "quorvelle: --video: " + keep + ": the file exists already; add --overwrite to replace it\n"},
      {"a nib that is missing",
       {"--video", keep, "--overwrite", "--nib", dir + "/none.nib"},
       {},
       1,
       "quorvelle: " + dir + "/none.nib: cannot open: No such file or directory\n"},
      {"an output folder that cannot be made",
       {"--video", keep, "--overwrite", "--output", nib},
       {},
       1,
       "quorvelle: --output: " + nib + " is not a folder\n"},
      {"a GL driver that cannot start",
       {"--video", keep, "--overwrite"},
       {{"GALLIUM_DRIVER", "nosuch"}},
       2,
       "~no EGL display (EGL_NOT_INITIALIZED); GALLIUM_DRIVER=nosuch is set and may name a driver Mesa cannot "
       "load: unset it to let Mesa choose, or install Mesa's EGL and GL ES drivers"},
      {"the video named as the nib",
       {"--nib", nib, "--video", nib, "--overwrite"},
       {},
       1,
       "quorvelle: --video: " + nib + ": the nib the run reads (--nib); name another file for the video\n"},
      {"the video under a frame's name in the output folder",
       {"--output", dir + "/new", "--video", dir + "/new/frame-00001.png"},
       {},
       1,
       "quorvelle: --video: " + dir +
           "/new/frame-00001.png: a frame's name in the --output folder; name another file for the video\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto res = qvtest::run_shell(run, r.args, r.env, 60);
    EXPECT_EQ(res.exit_code, r.status) << res.err;
    // The GL row's message stands among text that depends on the machine, so it is searched for;
    // the other rows must match in full.
    if (r.err[0] == '~')
      EXPECT_NE(res.err.find(r.err.substr(1)), std::string::npos) << res.err;
    else
      EXPECT_EQ(res.err, r.err);
    EXPECT_TRUE(qvtest::read_file(keep) == earlier) << "the earlier video was changed";
    // Checked after each row, though only one row names the nib as the video: the nib must still
    // hold what it was copied from.
    EXPECT_EQ(qvtest::read_file(nib), qvtest::read_file(qvtest::main_nib()));
    // New video data goes to a .part file first, and a run that fails must take it away again.
    EXPECT_EQ(with_suffix(qvtest::names_in(dir), ".part"), std::vector<std::string>{});
  }
  EXPECT_NE(access((dir + "/new").c_str(), F_OK), 0) << "a refused run made the output folder";

  auto over = qvtest::run_shell(run, {"--video", keep, "--overwrite"}, {}, 60);
  EXPECT_EQ(over.exit_code, 0) << over.err;
  EXPECT_EQ(over.err, "quorvelle: wrote 2 frames (0.083 s at 24 fps) to " + keep + "\n");
  // The exact length also shows that the old 100,000 bytes are gone and were not added to.
  EXPECT_TRUE(is_stream_of(qvtest::read_file(keep), 2));
  EXPECT_EQ(with_suffix(qvtest::names_in(dir), ".part"), std::vector<std::string>{});
  EXPECT_EQ(with_suffix(qvtest::names_in(dir), ".lock"), std::vector<std::string>{});

  // A FIFO is written in place, for the player that reads it.
  const std::string fifo = dir + "/player.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader goes to the background, as opening a FIFO waits for its other end. The program's
  // status is saved before wait, which would replace it, and the copy is complete once wait
  // returns.
  auto piped = qvtest::run_shell(R"(cat "$1" >"$2" & "$0" --headless --frames 2 --video "$1"; s=$?; wait; exit $s)",
                                 {fifo, dir + "/played.y4m"}, {}, 60);
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_TRUE(is_stream_of(qvtest::read_file(dir + "/played.y4m"), 2));
}

// A first run without a frame count holds the folder and the video while others try to use them in
// several ways, with and without --overwrite. Each must be refused with the holder's pid, and the
// first run's output must come out whole.
TEST_F(Hostile, OneRunAtATimeWritesAFolderOrAVideo) {
  const std::string out = dir + "/frames", video = dir + "/clip.y4m";
  qvtest::Running first({"--headless", "--output", out, "--video", video, "--date", "2026-12-21"});
  // At tick 6 the first run is past its preparations and holds both locks, so the refusals below
  // do not depend on timing.
  ASSERT_TRUE(first.wait_for_line("drawView: ticks 6")) << first.err();
  const std::string busy = " is being written by another quorvelle run (pid " + std::to_string(first.pid()) + ")";
  // A video with this name would replace one of the first run's own frames, so it is refused
  // although the name is not the video being written.
  const std::string other = dir + "/other", as_frame = out + "/frame-00001.png";
  const std::string as_frame_line =
      "--video: " + as_frame + ": a frame's name in " + out + ", which" + busy + "; name another file for the video";
  const std::pair<std::vector<std::string>, std::string> rows[] = {
      {{"--output", out}, "--output: " + out + busy},
      {{"--output", out, "--overwrite"}, "--output: " + out + busy},
      {{"--video", video}, "--video: " + video + busy},
      {{"--video", video, "--overwrite"}, "--video: " + video + busy},
      {{"--video", video, "--overwrite", "--output", other}, "--video: " + video + busy},
      {{"--video", as_frame}, as_frame_line},
      {{"--video", as_frame, "--overwrite", "--output", other}, as_frame_line},
  };
  for (const auto& [args, line] : rows) {
    SCOPED_TRACE(args[0] + " " + args[1] + (args.size() > 2 ? " " + args[2] : ""));
    // The others use a Saturday where the first run uses a Monday, so their frames would show the
    // other scene.
    std::vector<std::string> all{"--headless", "--frames", "2", "--date", "2026-12-19"};
    all.insert(all.end(), args.begin(), args.end());
    auto res = qvtest::run_quorvelle(all, {}, 60);
    EXPECT_EQ(res.exit_code, 1);
    EXPECT_EQ(res.err, "quorvelle: " + line + "\n");
  }
  // Two rows pair this new folder with a video that is refused; the refusal must come before the
  // folder is made.
  EXPECT_NE(access(other.c_str(), F_OK), 0) << "a refused run made its output folder";
  kill(first.pid(), SIGTERM);
  ASSERT_EQ(first.wait_exit(20), 0) << first.err();
  // Every frame in the folder and the stream is the first run's, and it told them all.
  const std::vector<std::string> frames = qvtest::frame_files(out);
  // Built from the number of files in the folder, so the line, the folder and the stream must
  // agree on one count.
  const std::string told = "quorvelle: wrote " + std::to_string(frames.size()) + " frames";
  EXPECT_NE(first.err().find(told), std::string::npos) << first.err();
  EXPECT_TRUE(is_stream_of(qvtest::read_file(video), frames.size()));
  // The full list: after an orderly end neither a lock file nor a temporary file stays.
  EXPECT_EQ(qvtest::names_in(dir), (std::vector<std::string>{"clip.y4m", "frames"}));

  // The other way round: a folder that a video with a frame's name is being written into.
  qvtest::Running writer({"--headless", "--video", as_frame, "--overwrite", "--date", "2026-12-21"});
  ASSERT_TRUE(writer.wait_for_line("drawView: ticks 6")) << writer.err();
  auto res = qvtest::run_quorvelle({"--headless", "--frames", "2", "--output", out, "--overwrite"}, {}, 60);
  EXPECT_EQ(res.exit_code, 1);
  EXPECT_EQ(res.err, "quorvelle: --output: " + out + " is being written by another quorvelle run (pid " +
                         std::to_string(writer.pid()) + ")\n");
  kill(writer.pid(), SIGTERM);
  ASSERT_EQ(writer.wait_exit(20), 0) << writer.err();
  EXPECT_EQ(with_suffix(qvtest::names_in(out), ".part"), std::vector<std::string>{}) << "the video was swept";
}

namespace {

// A process that is no run of ours, holding an flock on a file or folder until it is killed. It
// runs on the given CPU: /proc/locks lists each CPU's locks newest first, so the order of two
// holders on one CPU is the reverse of the order they locked in.
class LockHolder {
public:
  // Forks a child that locks the path, and returns once the child has reported the lock through a
  // pipe. A caller can thus rely on the lock being held, or sees a pid() that is not positive.
  LockHolder(const std::string& path, int cpu) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      // Done before the lock is taken, since a lock is listed under the CPU it was taken on.
      sched_setaffinity(0, sizeof one, &one);
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      // A child that fails leaves by _exit, so it does not run the test program's own exit steps.
      // Its end closes the pipe, which tells the parent.
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      (void)!write(ready[1], "x", 1);
      // The lock lasts as long as the descriptor is open, so the child only has to stay alive.
      for (;;) pause();
    }
    // The parent gives up its writing end; if it kept it, the read below would wait for ever after
    // a child that died.
    close(ready[1]);
    char c = 0;
    if (pid_ > 0 && read(ready[0], &c, 1) != 1) pid_ = -1;
    close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ <= 0) return;
    // The lock goes with the process, and waiting for its end means that the next holder of the
    // same path finds it free.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // Two copies would both kill and wait for one pid, which may belong to another process by the
  // second time.
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  pid_t pid() const { return pid_; }

private:
  pid_t pid_ = -1;
};

// The line of /proc/locks that holds the file's lock, counted from 0; -1 when none does.
int lock_line(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  char id[64];
  // /proc/locks names a file by device and inode, as in 08:01:1234, with the device numbers in
  // hexadecimal. The spaces on both sides keep inode 1234 from matching 12345.
  std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  const std::vector<std::string> lines = lines_of(qvtest::read_file("/proc/locks"));
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(id) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// A container or a taskset may not allow CPU 0, so the set this process may run on is asked for
// and its lowest member taken.
int first_allowed_cpu() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) return cpu;
  return 0;
}

}  // namespace

// Locks the file or folder from a process that is not the program, and places a newer, unrelated
// lock before it in /proc/locks. The message must say "another process" and give the pid of the
// holder of this very file.
TEST_F(Hostile, ALockThatNoRunOfOursHoldsIsNamedAsAnotherProcess) {
  // A killed run's lock file keeps its record; another user's flock on it is still no run of ours.
  const std::string folder = dir + "/frames", video = dir + "/clip.y4m", lock = dir + "/.clip.y4m.lock";
  const std::string unrelated = write("unrelated", "");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  struct Row {
    const char* what;
    std::string held;         // what the other process locks
    std::string lock_record;  // what the video's lock file holds
    std::vector<std::string> args;
    std::string line;  // before the holder's name
  };
  const Row rows[] = {
      {"the video's lock file", lock, "", {"--video", video}, "--video: " + video},
      {"the lock file of a killed run", lock, "quorvelle 1\n", {"--video", video}, "--video: " + video},
      {"the output folder", folder, "", {"--output", folder}, "--output: " + folder},
  };
  const int cpu = first_allowed_cpu();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Written again for each row and before the holder starts, which opens the file without
    // creating it.
    write(".clip.y4m.lock", r.lock_record);
    const LockHolder holder(r.held, cpu);
    const LockHolder other(unrelated, cpu);  // locked later, so listed first
    ASSERT_GT(holder.pid(), 0);
    ASSERT_GT(other.pid(), 0);
    // Proves the set-up: with the unrelated lock listed first, a program that took the first line,
    // and not the one of its file, would name the wrong pid.
    ASSERT_LT(lock_line(unrelated), lock_line(r.held)) << qvtest::read_file("/proc/locks");
    std::vector<std::string> args{"--headless", "--frames", "2"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    auto res = qvtest::run_quorvelle(args, {}, 60);
    EXPECT_EQ(res.exit_code, 1);
    EXPECT_EQ(res.err, "quorvelle: " + r.line + " is being written by another process (pid " +
                           std::to_string(holder.pid()) + ")\n");
    EXPECT_NE(access(video.c_str(), F_OK), 0) << "a refused run wrote its video";
  }
}

TEST_F(Hostile, OnlyFramesAndTheirLeftTemporaryFilesAreTakenForAnEarlierRunsFrames) {
  // --overwrite removes the frames and the temporary frame files a killed run left, nothing else.
  const std::string left = dir + "/left";
  ASSERT_EQ(mkdir(left.c_str(), 0700), 0);
  // The first two names are a frame and a temporary file of one; the last two only resemble them
  // or have nothing to do with them. The program must tell them apart by the full form of the
  // name.
  for (const char* name : {"frame-00000.png", ".frame-00003.png.Ab3dEf.part", ".frame-x.part", "notes.txt"})
    write(std::string("left/") + name, "earlier");
  auto over = qvtest::run_quorvelle({"--headless", "--frames", "2", "--output", left, "--overwrite"}, {}, 60);
  EXPECT_EQ(over.exit_code, 0) << over.err;
  // The first frame is in the list because the new run wrote it again; the old temporary file is
  // gone and the two other files stay.
  EXPECT_EQ(qvtest::names_in(left),
            (std::vector<std::string>{".frame-x.part", "frame-00000.png", "frame-00001.png", "notes.txt"}));
  EXPECT_EQ(qvtest::read_file(left + "/notes.txt"), "earlier");

  // A name of a frame that is no file is said for what it is, and stays, with --overwrite too.
  const std::string odd = dir + "/odd";
  ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((odd + "/frame-00001.png").c_str(), 0700), 0);
  const std::string fifo_folder = dir + "/fifo";
  ASSERT_EQ(mkdir(fifo_folder.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((fifo_folder + "/frame-00000.png").c_str(), 0600), 0);
  // Each folder holds a single entry with a frame's name that is not a regular file.
  const std::pair<std::string, std::string> rows[] = {{odd, "/frame-00001.png is a directory"},
                                                      {fifo_folder, "/frame-00000.png is a FIFO"}};
  for (const auto& [folder, what] : rows) {
    for (bool overwrite : {false, true}) {
      SCOPED_TRACE(what + (overwrite ? " with --overwrite" : ""));
      std::vector<std::string> args{"--headless", "--frames", "2", "--output", folder};
      if (overwrite) args.push_back("--overwrite");
      auto res = qvtest::run_quorvelle(args, {}, 60);
      EXPECT_EQ(res.exit_code, 1);
      EXPECT_EQ(res.err, "quorvelle: --output: " + folder + what + ", not a frame; move it away\n");
      // Still the one entry: it was not removed, and no frame was written beside it.
      EXPECT_EQ(qvtest::names_in(folder).size(), 1u);
    }
  }
}

TEST_F(Hostile, TheFrameLogIsWrittenWhileTheRunGoes) {
  const std::string log = dir + "/frames.log";
  qvtest::Running app({"--headless"}, {{"QV_FRAME_LOG", log}});
  ASSERT_TRUE(app.wait_for_line("drawView: ticks 24")) << app.err();
  // The lines of those frames come while the run still goes, not at its end.
  const auto t0 = Clock::now();
  // The trace line may be seen shortly before the log lines, so the file is read again every 10
  // ms, for at most 60 s.
  while (lines_of(qvtest::read_file(log)).size() < 24 && seconds_since(t0) < 60)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::size_t seen = lines_of(qvtest::read_file(log)).size();
  EXPECT_GE(seen, 24u);
  // With no time to wait, -1 means that the program still runs, so the lines counted above were
  // written before its end.
  EXPECT_EQ(app.wait_exit(0), -1) << "ended by itself: " << app.err();
  kill(app.pid(), SIGTERM);
  EXPECT_EQ(app.wait_exit(10), 0) << app.err();
  // Stopping may add lines but must not lose those already read.
  EXPECT_GE(lines_of(qvtest::read_file(log)).size(), seen);
}

// A FIFO log whose reader has not caught up (its pipe full from the start): the run waits in its
// first write to it, as a write to a pipe does, rather than failing; a stop then ends it after
// the grace.
TEST_F(Hostile, AFrameLogFifoThatIsFullMakesTheRunWait) {
  if (qvtest::read_file("/proc/self/syscall").empty()) GTEST_SKIP() << "needs /proc/PID/syscall";
  const std::string fifo = dir + "/full.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader comes first: opening a FIFO for writing without blocking fails while nobody has it
  // open for reading.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(filler, 0);
  const std::string page(4096, '#');
  // Fills the pipe by pages until a write is refused. The leading :: picks the system call, as the
  // fixture has a write of its own.
  while (::write(filler, page.data(), page.size()) > 0) {
  }
  // A whole page may not fit where single bytes still do, so the rest is filled one by one;
  // otherwise the run's first short line could slip in.
  while (::write(filler, "#", 1) > 0) {
  }
  qvtest::Running app({"--headless", "--frames", "50"}, {{"QV_FRAME_LOG", fifo}});
  // The event: the program's main thread in write() on the log, or the program ended.
  const std::string fd_dir = "/proc/" + std::to_string(app.pid()) + "/fd/";
  // For a blocked thread the file gives the system call's number and then its arguments in
  // hexadecimal, the first of write being the descriptor. For a thread that is running it holds
  // the word "running", which does not parse as a number, so the answer is false.
  auto writing_the_log = [&] {
    std::istringstream call(qvtest::read_file("/proc/" + std::to_string(app.pid()) + "/syscall"));
    long number = -1;
    std::string fd;
    if (!(call >> number >> fd) || number != SYS_write) return false;
    char target[4096];
    // A descriptor such as 0x5 becomes /proc/PID/fd/5, a link to the open file. readlink adds no
    // closing NUL, so the length it returns is used.
    const ssize_t n = readlink((fd_dir + std::to_string(std::stol(fd, nullptr, 16))).c_str(), target, sizeof target);
    return n > 0 && std::string(target, static_cast<std::size_t>(n)) == fifo;
  };
  int status = -1;
  // 1200 turns of 0.05 s give the run about 60 s to reach the write, and an early end is noticed
  // within a turn.
  for (int turn = 0; turn < 1200 && !writing_the_log(); ++turn) {
    status = app.wait_exit(0.05);
    ASSERT_EQ(status, -1) << "the run did not wait for the log's reader\n" << app.err();
  }
  ASSERT_TRUE(writing_the_log()) << app.err();
  kill(app.pid(), SIGTERM);
  EXPECT_EQ(app.wait_exit(60), 0) << app.err();
  // The line ends without a "kept" part, as this run was asked for neither frames nor a video.
  EXPECT_NE(app.err().find("quorvelle: SIGTERM: the run did not end in time; ended without finishing\n"),
            std::string::npos)
      << app.err();
  // Both ends stay open until the run is over. With the last reader gone its write would fail, and
  // the run would not be waiting at all.
  close(filler);
  close(reader);
}

TEST_F(Hostile, AFrameLogLinkThatAnotherUserPlantedInAStickyFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant a link as another user";
  const std::string sticky = dir + "/tmp", victim = write("victim", "keep me");
  ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
  // mkdir's mode is cut by the umask, so chmod sets the full one, with the sticky bit that the
  // rule about links depends on.
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  const std::string planted = sticky + "/frames.log", own = sticky + "/own.log";
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
  // lchown changes the link and not the file it points to. Any owner other than root, who runs the
  // test, would do.
  ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
  auto res = qvtest::run_quorvelle({"--headless", "--frames", "3"}, {{"QV_FRAME_LOG", planted}}, 60);
  EXPECT_EQ(res.exit_code, 1);
  EXPECT_EQ(res.err, "quorvelle: QV_FRAME_LOG: cannot open " + planted +
                         ": a symbolic link in a sticky folder, made by another user: not followed\n");
  EXPECT_EQ(qvtest::read_file(victim), "keep me");
  // A link of one's own is followed.
  const std::string mine = dir + "/mine.log";
  // The target does not exist yet: the log has to be created through the link, under the target's
  // name.
  ASSERT_EQ(symlink(mine.c_str(), own.c_str()), 0);
  auto ok = qvtest::run_quorvelle({"--headless", "--frames", "3"}, {{"QV_FRAME_LOG", own}}, 60);
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(lines_of(qvtest::read_file(mine)).size(), 3u);
}

namespace {

// The environment for a run with a library preloaded: under AddressSanitizer its runtime would
// otherwise refuse to come second in the list of libraries.
std::map<std::string, std::string> preloading(const std::string& library) {
  // Options already set are kept and the new one is added behind them; an unset variable counts as
  // empty text.
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {{"LD_PRELOAD", library}, {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
}

}  // namespace

// The preloaded library writes its mark from a destructor, which runs when a process leaves
// through exit and not after _exit or a fatal signal. The rows cover a finished run, a failed one
// and a refused option, with the statuses 0, 1 and 64.
TEST_F(Hostile, TheProcessEndsThroughExitSoThatToolsAtExitKeepTheirData) {
  const std::string mark = dir + "/exit.mark";
  std::map<std::string, std::string> env = preloading(QV_EXIT_PROBE);
  env["QV_EXIT_PROBE_FILE"] = mark;
  const std::pair<std::vector<std::string>, int> rows[] = {
      {{"--headless", "--frames", "2", "--output", dir + "/frames"}, 0},
      {{"--headless", "--frames", "2", "--nib", dir + "/none.nib"}, 1},
      {{"--headless", "--frames", "two"}, 64},
  };
  for (const auto& [args, status] : rows) {
    SCOPED_TRACE(args.back());
    // Without this the mark of the row before would satisfy the check.
    unlink(mark.c_str());
    auto res = qvtest::run_quorvelle(args, env, 60);
    EXPECT_EQ(res.exit_code, status) << res.err;
    EXPECT_EQ(qvtest::read_file(mark), "ran at exit\n") << "the preloaded library's destructor did not run";
  }
}

TEST_F(Hostile, AGlTraceOfTheRunHoldsEveryFrame) {
  if (access("/usr/bin/apitrace", X_OK) != 0) GTEST_SKIP() << "apitrace is not installed (scripts/deps test)";
  // Only the sanitizer's setting is wanted here. apitrace puts its own library in front of the
  // program, so LD_PRELOAD is taken out again.
  std::map<std::string, std::string> env = preloading("");
  env.erase("LD_PRELOAD");
  env["ASAN_OPTIONS"] += ":detect_leaks=0";  // the tracer's own allocations are not ours to free
  // The trace goes into the test's folder as $1, and exec lets the tracer's status be the one that
  // is checked.
  auto traced = qvtest::run_shell(R"(exec apitrace trace --api egl -o "$1/run.trace" "$0" --headless --frames 4)",
                                  {dir}, env, 120);
  ASSERT_EQ(traced.exit_code, 0) << traced.err;
  auto dump = qvtest::run_command({"apitrace", "dump", dir + "/run.trace"}, {}, 120);
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  // Each presented frame is read back from its renderbuffer once, and ends a frame for tracers.
  EXPECT_EQ(qvtest::occurrences(dump.out, "glReadPixels("), 4u);
  EXPECT_EQ(qvtest::occurrences(dump.out, "glFrameTerminatorGREMEDY("), 4u);
  // The replay sees the frames (it counted none when a run never swapped), without a display.
  auto replay = qvtest::run_command({"apitrace", "replay", "--headless", dir + "/run.trace"},
                                    {{"WAFFLE_PLATFORM", "surfaceless_egl"}}, 120);
  EXPECT_EQ(replay.exit_code, 0) << replay.err;
  // The two outputs are searched together, so it does not matter on which of them the replay
  // prints its summary.
  EXPECT_NE((replay.out + replay.err).find("Rendered 4 frames"), std::string::npos) << replay.out << replay.err;
}
