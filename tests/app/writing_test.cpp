// The built program writing its frames, as a user runs it: the output folder (made, refused,
// overwritten), the video stream (to standard output, a file, a closed pipe, a terminal), what is
// said at the end, and the limits and links of a hostile machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/writers/video.hpp"
#include "support/app_support.hpp"
#include "support/png.hpp"

namespace {

const std::string weekday = "2026-12-21", weekend = "2026-12-19";

// A YUV4MPEG2 stream taken apart: the header's fields and the frames' planes.
struct Stream {
  std::string header;
  int width = 0, height = 0;
  std::vector<std::string> frames;  // the planes of each frame, after its FRAME line
  std::string error;                // why the bytes are not a stream
};

Stream parse_y4m(const std::string& bytes) {
  Stream s;
  const std::size_t eol = bytes.find('\n');
  if (eol == std::string::npos || bytes.rfind("YUV4MPEG2 ", 0) != 0) {
    s.error = "no YUV4MPEG2 header";
    return s;
  }
  s.header = bytes.substr(0, eol);
  std::istringstream fields(s.header);
  for (std::string f; fields >> f;) {
    if (f[0] == 'W') s.width = std::atoi(f.c_str() + 1);
    if (f[0] == 'H') s.height = std::atoi(f.c_str() + 1);
  }
  const std::size_t planes = host::display::yuv420_size(s.width, s.height);
  for (std::size_t at = eol + 1; at < bytes.size(); at += 6 + planes) {
    if (bytes.compare(at, 6, "FRAME\n") != 0 || at + 6 + planes > bytes.size()) {
      s.error = "frame " + std::to_string(s.frames.size()) + " is not whole";
      return s;
    }
    s.frames.push_back(bytes.substr(at + 6, planes));
  }
  return s;
}

// Runs the program with its standard output into a pipe that this side closes after reading
// `keep` bytes, as `| head -c 100` does; returns the exit status, standard error in *err.
int run_into_closing_pipe(const std::vector<std::string>& args, std::size_t keep, std::string* err) {
  const std::string err_path = qvtest::make_temp_dir("qv-pipe") + "/err";
  std::vector<std::string> argv{QV_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    const int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(e, 2);
    std::vector<char*> cargs = qvtest::c_argv(argv);
    execv(QV_BINARY, cargs.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[4096];
  std::size_t got = 0;
  while (got < keep) {
    const ssize_t n = read(fds[0], buf, std::min(sizeof buf, keep - got));
    if (n <= 0) break;
    got += std::size_t(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  *err = qvtest::read_file(err_path);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The program under `ulimit -f BLOCKS` (512-byte blocks).
qvtest::ChildResult run_with_file_limit(int blocks, const std::vector<std::string>& args) {
  return qvtest::run_shell("ulimit -f " + std::to_string(blocks) + " && exec \"$0\" \"$@\"", args, {}, 120);
}

}  // namespace

TEST(OutputFolder, IsMadeRefusedOrOverwrittenAsTheUserAsked) {
  const std::string root = qvtest::make_temp_dir("qv-outdir");
  const std::string old = root + "/old";
  ASSERT_EQ(mkdir(old.c_str(), 0700), 0);
  for (const char* name : {"frame-00000.png", "frame-00001.png", "frame-00002.png", "notes.txt"})
    std::ofstream(old + "/" + name) << "earlier run";

  // Refused before anything is drawn: one line, nothing in the folder changed.
  auto refused = qvtest::run_quorvelle({"--headless", "--frames", "2", "--output", old, "--date", weekday});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err,
            "quorvelle: --output: " + old + " already holds 3 frames (frame-*.png); add --overwrite to replace them\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(qvtest::frame_files(old),
            (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "frame-00002.png", "notes.txt"}));
  EXPECT_EQ(qvtest::read_file(old + "/frame-00000.png"), "earlier run");

  // --overwrite: the old frames go, the other files stay; a shorter run leaves no old frame.
  auto over = qvtest::run_quorvelle({"--headless", "--frames", "2", "--output", old, "--overwrite", "--date", weekday});
  EXPECT_EQ(over.exit_code, 0) << over.err;
  EXPECT_EQ(over.err, "quorvelle: wrote 2 frames (0.083 s at 24 fps) to " + old + "\n");
  EXPECT_EQ(qvtest::frame_files(old), (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "notes.txt"}));
  host::Frame f;
  EXPECT_TRUE(qvtest::read_png(old + "/frame-00001.png", f));

  // Missing parents are made, as mkdir -p does; a path with a newline is told on one line.
  const std::string nested = root + "/out/a\nb/weekend";
  auto made = qvtest::run_quorvelle({"--headless", "--frames", "48", "--output", nested, "--date", weekend});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(made.err, "quorvelle: wrote 48 frames (2.000 s at 24 fps) to " + root + "/out/a\\x0Ab/weekend\n");
  EXPECT_EQ(qvtest::frame_files(nested).size(), 48u);

  // A link loop names the real cause.
  ASSERT_EQ(symlink("loop", (root + "/loop").c_str()), 0);
  auto loop = qvtest::run_quorvelle({"--headless", "--frames", "2", "--output", root + "/loop/frames"});
  EXPECT_EQ(loop.exit_code, 1);
  EXPECT_EQ(loop.err, "quorvelle: --output: cannot make the folder " + root +
                          "/loop/frames: Too many levels of symbolic links\n");
}

TEST(OutputFolder, OneEarlierFrameIsRefusedAndOverwriteLeavesNamesWithFewerDigits) {
  const std::string dir = qvtest::make_temp_dir("qv-oneframe");
  std::ofstream(dir + "/frame-00003.png") << "earlier run";
  auto refused = qvtest::run_quorvelle({"--headless", "--frames", "2", "--output", dir, "--date", weekday});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err,
            "quorvelle: --output: " + dir + " already holds 1 frame (frame-*.png); add --overwrite to replace them\n");

  // frame-1.png and frame-1234.png are no frames of this program: --overwrite leaves them alone.
  for (const char* name : {"frame-1.png", "frame-1234.png"}) std::ofstream(dir + "/" + name) << "mine";
  auto over = qvtest::run_quorvelle({"--headless", "--frames", "2", "--output", dir, "--overwrite", "--date", weekday});
  EXPECT_EQ(over.exit_code, 0) << over.err;
  EXPECT_EQ(qvtest::frame_files(dir),
            (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "frame-1.png", "frame-1234.png"}));
  EXPECT_EQ(qvtest::read_file(dir + "/frame-1.png"), "mine");
  EXPECT_EQ(qvtest::read_file(dir + "/frame-1234.png"), "mine");
}

TEST(OutputFolder, PlantedLinksAreNeverFollowed) {
  const std::string dir = qvtest::make_temp_dir("qv-planted");
  const std::string victim = qvtest::make_temp_dir("qv-victim") + "/victim";
  std::ofstream(victim) << "keep me";
  // The names that earlier versions used for their temporary files and the writability probe,
  // and a final frame name.
  std::vector<std::string> planted{"frame-00000.png"};
  for (int n = 0; n < 4; ++n) planted.push_back(".frame-" + std::to_string(n) + ".png.part");
  for (int pid = getpid(); pid < getpid() + 200; ++pid) planted.push_back(".quorvelle-probe-" + std::to_string(pid));
  for (const std::string& name : planted) ASSERT_EQ(symlink(victim.c_str(), (dir + "/" + name).c_str()), 0) << name;

  auto r = qvtest::run_quorvelle({"--headless", "--frames", "3", "--output", dir, "--overwrite", "--date", weekday});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(qvtest::read_file(victim), "keep me");
  for (const char* name : {"/frame-00000.png", "/frame-00001.png", "/frame-00002.png"}) {
    struct stat st {};
    ASSERT_EQ(lstat((dir + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name << " is not a file of its own";
    host::Frame f;
    EXPECT_TRUE(qvtest::read_png(dir + name, f)) << name;
  }

  // The video file: a link planted for a regular file is refused, the victim untouched.
  ASSERT_EQ(symlink(victim.c_str(), (dir + "/clip.y4m").c_str()), 0);
  auto v = qvtest::run_quorvelle({"--headless", "--frames", "3", "--video", dir + "/clip.y4m"});
  EXPECT_EQ(v.exit_code, 1);
  EXPECT_EQ(v.err, "quorvelle: --video: " + dir +
                       "/clip.y4m: a symbolic link to a regular file, which is not written through; name the file "
                       "itself\n");
  EXPECT_EQ(qvtest::read_file(victim), "keep me");
}

TEST(VideoStream, OnStandardOutputItHoldsEveryFrameAsThePngFilesShowIt) {
  const std::string dir = qvtest::make_temp_dir("qv-video") + "/frames";
  // An odd size: the stream is padded to 34 x 22.
  auto r = qvtest::run_quorvelle(
      {"--headless", "--frames", "5", "--size", "33x21", "--date", weekend, "--output", dir, "--video", "-"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "quorvelle: wrote 5 frames (0.208 s at 24 fps) to " + dir + " and standard output\n");
  const Stream s = parse_y4m(r.out);
  ASSERT_EQ(s.error, "");
  EXPECT_EQ(s.header, "YUV4MPEG2 W34 H22 F24:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL");
  ASSERT_EQ(s.frames.size(), 5u);
  for (std::size_t n = 0; n < 5; ++n) {
    host::Frame f;
    ASSERT_TRUE(qvtest::read_png(dir + "/" + qvtest::frame_files(dir)[n], f));
    ASSERT_EQ(f.width, 33);
    std::string want(host::display::yuv420_size(33, 21), '\0');
    host::display::rgba_to_yuv420(f, reinterpret_cast<std::uint8_t*>(want.data()));
    EXPECT_TRUE(s.frames[n] == want) << "frame " << n << " of the stream is not the frame written as PNG";
  }
}

TEST(VideoStream, LinesMeantForStandardOutputGoToStandardErrorInstead) {
  // Without fonts the shell says so on standard output; with --video - that line must not land in
  // the stream.
  const std::string dir = qvtest::make_temp_dir("qv-nofonts");
  std::ofstream(dir + "/fonts.conf") << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                        "<fontconfig><cachedir>"
                                     << dir << "/cache</cachedir></fontconfig>\n";
  auto r = qvtest::run_quorvelle({"--headless", "--frames", "3", "--video", "-", "--date", weekday},
                                 {{"FONTCONFIG_FILE", dir + "/fonts.conf"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Stream s = parse_y4m(r.out);
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.frames.size(), 3u);
  EXPECT_EQ(r.err,
            "CGContextSelectFont: no font found for Verdana\n"
            "quorvelle: wrote 3 frames (0.125 s at 24 fps) to standard output\n");
}

TEST(VideoStream, AReaderThatGoesAwayEndsTheRunWithOneLineAndStatusOne) {
  std::string err;
  const int status = run_into_closing_pipe({"--headless", "--frames", "1000", "--video", "-"}, 100, &err);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "quorvelle: cannot write the video to standard output: Broken pipe\n");
}

TEST(VideoStream, ATerminalIsRefused) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  const std::string err_path = qvtest::make_temp_dir("qv-tty") + "/err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int tty = open(slave.c_str(), O_RDWR | O_NOCTTY);
    dup2(tty, 1);
    dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    execl(QV_BINARY, QV_BINARY, "--headless", "--frames", "2", "--video", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(qvtest::read_file(err_path),
            "quorvelle: --video: standard output is a terminal; send the video into a pipe (| ffmpeg -i - ...) or "
            "name a file\n");
}

TEST(VideoStream, WorksWithAWindowToo) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "DISPLAY is not set: run under xvfb-run -a";
  const std::string path = qvtest::make_temp_dir("qv-winvideo") + "/clip.y4m";
  auto r = qvtest::run_quorvelle({"--frames", "3", "--video", path, "--date", weekday});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "quorvelle: wrote 3 frames (0.125 s at 24 fps) to " + path + "\n");
  const Stream s = parse_y4m(qvtest::read_file(path));
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.header, "YUV4MPEG2 W320 H480 F24:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL");
  EXPECT_EQ(s.frames.size(), 3u);
}

TEST(FileSizeLimit, EndsTheRunWithTheCauseAndLeavesOnlyWholeFrames) {
  const std::string dir = qvtest::make_temp_dir("qv-ulimit");
  // Each PNG is larger than 8 KiB: the first one cannot be written.
  auto png = run_with_file_limit(16, {"--headless", "--frames", "10", "--output", dir + "/frames", "--date", weekday});
  EXPECT_EQ(png.exit_code, 1) << png.err;
  EXPECT_EQ(png.err, "quorvelle: cannot write a frame: " + dir + "/frames/frame-00000.png: File too large\n");
  EXPECT_TRUE(qvtest::frame_files(dir + "/frames").empty()) << "a partial file is left";

  // The video file grows past 1 MiB at its fifth frame; it keeps the four whole ones.
  const std::string clip = dir + "/clip.y4m";
  auto video = run_with_file_limit(2048, {"--headless", "--frames", "10", "--video", clip, "--date", weekday});
  EXPECT_EQ(video.exit_code, 1) << video.err;
  EXPECT_EQ(video.err, "quorvelle: cannot write the video: " + clip + ": File too large\n");
  EXPECT_EQ(qvtest::occurrences(video.err, "\n"), 1u);
  const Stream s = parse_y4m(qvtest::read_file(clip));
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.frames.size(), 4u);
}
