// The binary under faults of its surroundings: no fonts, a full disk, and an end by signal in the
// middle of writing frames. (A missing GL ES driver and an output folder that cannot be made are
// covered by the application tests.) Every frame file that a run leaves must be a complete PNG, and
// the files must be numbered from frame-00000.png on without a gap.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/png.hpp"
#include "support/support.hpp"

namespace qvtest {
namespace {

const std::string weekday = "2024-01-03";

bool is_frame_name(const std::string& n) { return n.rfind("frame-", 0) == 0 && n.size() > 4 && n.ends_with(".png"); }

// Decodes the whole file; false (with the reason) when it is not a complete PNG of that size.
bool decodes(const std::string& path, int width, int height, std::string* why) {
  host::Frame f;
  if (!qvtest::read_png(path, f, why)) return false;
  if (f.width != width || f.height != height) {
    *why = "size " + std::to_string(f.width) + "x" + std::to_string(f.height);
    return false;
  }
  return true;
}

// The frame files in the folder: frame-00000.png on without a gap, each decodes; no other file is
// left but the temporary ones (.frame-NNNNN.png.XXXXXX.part) of frames being written, when allowed.
int check_frames(const std::string& dir, bool parts_allowed) {
  int frames = 0;
  for (const std::string& n : qvtest::names_in(dir)) {
    if (is_frame_name(n)) {
      char want[32];
      std::snprintf(want, sizeof want, "frame-%05d.png", frames);
      EXPECT_EQ(n, want) << "a gap before " << n;
      std::string why;
      EXPECT_TRUE(decodes(dir + "/" + n, 320, 480, &why)) << n << ": " << why;
      ++frames;
    } else {
      EXPECT_TRUE(parts_allowed && n.rfind(".frame-", 0) == 0 && n.ends_with(".part")) << "left behind: " << n;
    }
  }
  return frames;
}

TEST(Faults, WithoutFontsTheCaptionIsBlankAndTheRunGoesOn) {
  const std::string dir = make_temp_dir("qv-nofonts");
  std::ofstream(dir + "/fonts.conf") << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                        "<fontconfig><cachedir>"
                                     << dir << "/cache</cachedir></fontconfig>\n";
  const auto bare =
      run_command({QV_BINARY, "--headless", "--frames", "3", "--output", dir + "/bare", "--date", weekday},
                  {{"FONTCONFIG_FILE", dir + "/fonts.conf"}});
  EXPECT_EQ(bare.exit_code, 0) << bare.err;
  EXPECT_EQ(bare.out, "CGContextSelectFont: no font found for Verdana\n");
  EXPECT_EQ(bare.err, "quorvelle: wrote 3 frames (0.125 s at 24 fps) to " + dir + "/bare\n");
  EXPECT_EQ(check_frames(dir + "/bare", false), 3);

  // The same frames with the fonts: only the caption differs, so some frame must.
  const auto full =
      run_command({QV_BINARY, "--headless", "--frames", "3", "--output", dir + "/full", "--date", weekday});
  ASSERT_EQ(full.exit_code, 0) << full.err;
  bool any_differs = false;
  for (const std::string& n : qvtest::names_in(dir + "/full")) {
    any_differs = any_differs || qvtest::read_file(dir + "/full/" + n) != qvtest::read_file(dir + "/bare/" + n);
  }
  EXPECT_TRUE(any_differs) << "the frames without fonts equal those with the caption text";
}

// A tmpfs too small for the run's frames; skipped where mounting is not allowed.
class TinyDisk : public ::testing::Test {
protected:
  void SetUp() override {
    dir = make_temp_dir("qv-tinydisk");
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=160k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); the full-disk case is not run";
    mounted = true;
  }
  void TearDown() override {
    if (mounted) umount(dir.c_str());
    rmdir(dir.c_str());
  }
  std::string dir;
  bool mounted = false;
};

TEST_F(TinyDisk, AFullDiskEndsTheRunWithItsMessageAndLeavesOnlyWholeFrames) {
  const auto r =
      run_command({QV_BINARY, "--headless", "--frames", "100", "--output", dir + "/frames", "--date", weekday});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // One line, with the system's cause (not libpng's bare "Write Error"), though several encoder
  // threads may have met the full disk.
  EXPECT_EQ(r.err.rfind("quorvelle: cannot write a frame: " + dir + "/frames/frame-", 0), 0u) << r.err;
  EXPECT_TRUE(r.err.ends_with(".png: No space left on device\n")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  const int frames = check_frames(dir + "/frames", false);
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 100);
}

// Starts the binary writing frames as fast as it can, waits until some exist, sends the signal.
// Each presented frame is logged to out/../frames.log.
int run_and_signal(const std::string& out, int sig) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QV_FRAME_LOG", (out + "/../frames.log").c_str(), 1);
    execl(QV_BINARY, QV_BINARY, "--headless", "--frames", "1000000", "--output", out.c_str(), "--date", weekday.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto frames = [&] {
    const std::vector<std::string> names = qvtest::names_in(out);
    return std::count_if(names.begin(), names.end(), is_frame_name);
  };
  while (std::chrono::steady_clock::now() < until && frames() < 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(Faults, SigtermWhileWritingFramesEndsCleanlyWithEveryPresentedFrameWritten) {
  const std::string out = make_temp_dir("qv-sigterm") + "/frames";
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  const int status = run_and_signal(out, SIGTERM);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = qvtest::read_file(out + "/../frames.log");
  const auto presented = std::count(log.begin(), log.end(), '\n');
  EXPECT_EQ(check_frames(out, false), presented) << "frames presented before the signal are missing";
  EXPECT_GE(presented, 20);
}

TEST(Faults, SigkillWhileWritingFramesLeavesNoBrokenFrameAndNoGap) {
  const std::string out = make_temp_dir("qv-sigkill") + "/frames";
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  const int status = run_and_signal(out, SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(status));
  // A frame being written when the process died stays under its temporary name.
  EXPECT_GE(check_frames(out, true), 20);
}

}  // namespace
}  // namespace qvtest
