/*
 * Runs the PNG presenter against real temporary folders and judges it by what is on disk
 * afterwards: file names, decoded pixels, raw bytes and error text. The usual path is prepare, one
 * present per frame, then finish, and the files are read only after finish has returned. Small
 * helpers build frames whose pixels can be computed again, so a test compares against a fresh copy
 * instead of stored images. Cases that mount a file system or end the process run in a child,
 * which reports back through its output, its exit code or the folder it leaves.
 */
#include "host/base/presenter.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "host/base/ending.hpp"
#include "host/base/png_file.hpp"
#include "host/base/safe_file.hpp"
#include "host/writers/png_presenter.hpp"
#include "support/png.hpp"
#include "support/support.hpp"

using namespace host;

namespace {

// Red holds the column and green the row, so a flipped or shifted picture cannot compare equal.
// Both casts wrap at 256, so larger sides would repeat values.
Frame gradient(int w, int h) {
  Frame f{w, h, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h) * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The casts come before the multiplication, so the index is computed in size_t and not in
      // int. With w = 5, pixel (2, 1) is number 1 * 5 + 2 = 7 and starts at byte 28.
      std::uint8_t* p = &f.rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
      p[0] = std::uint8_t(x);
      p[1] = std::uint8_t(y);
      p[2] = 7;
      p[3] = 255;
    }
  return f;
}

// Frame n of a run: its own pixels; every tenth frame has a pixel that is not opaque.
Frame numbered(int n, int w, int h) {
  Frame f{w, h, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h) * 4)};
  // The seed depends only on n, so a test can rebuild the frame it expects. Unsigned arithmetic
  // wraps by definition, and the odd multiplier keeps the seeds of different n apart.
  std::uint32_t s = std::uint32_t(n) * 2654435761u + 1;
  for (std::size_t i = 0; i < f.rgba.size(); ++i) {
    s = s * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    f.rgba[i] = (i % 4 == 3) ? 255 : std::uint8_t(s >> 24);
  }
  // Byte 3 is the alpha of the first pixel: 0 for frame 0, 1 for frame 10, 29 for frame 290. It
  // stays below 255 for every n under 2550.
  if (n % 10 == 0) f.rgba[3] = std::uint8_t(n / 10);
  return f;
}

// The same frame with its rows bottom first, as GL reads them.
Frame bottom_up(const Frame& f) {
  // The copy gives b its size and supplies the source's size fields; the loop then overwrites
  // every row. In a frame of 3 rows, row 0 lands in row 2 and row 1 stays. The flag is set, not
  // toggled, so f must be top row first.
  Frame b = f;
  b.bottom_up = true;
  const std::size_t row = std::size_t(f.width) * 4;
  for (int y = 0; y < f.height; ++y)
    std::copy_n(&f.rgba[std::size_t(y) * row], row, &b.rgba[std::size_t(f.height - 1 - y) * row]);
  return b;
}

// Zero padding to five digits makes the order by name the order by number up to 99999. The longest
// int still fits the 32 bytes.
std::string frame_name(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05d.png", n);
  return name;
}

}  // namespace

TEST(PngPresenter, WritesNumberedFilesTopRowFirst) {
  const std::string dir = qvtest::make_temp_dir("qv-png") + "/made/twice";
  display::PngPresenter png(dir);
  ASSERT_TRUE(png.prepare()) << png.error();  // makes the missing folders
  const Frame f = gradient(5, 3);
  ASSERT_TRUE(png.present(f)) << png.error();
  // The same picture goes in with its rows reversed; both files must decode to the top-first
  // pixels of f.
  ASSERT_TRUE(png.present(bottom_up(f))) << png.error();
  ASSERT_TRUE(png.finish()) << png.error();
  EXPECT_EQ(png.written(), 2u);
  EXPECT_EQ(qvtest::names_in(dir), (std::vector<std::string>{"frame-00000.png", "frame-00001.png"}));
  for (const char* name : {"/frame-00000.png", "/frame-00001.png"}) {
    Frame back;
    ASSERT_TRUE(qvtest::read_png(dir + name, back));
    EXPECT_EQ(back.rgba, f.rgba) << name;
  }
}

TEST(PngPresenter, ThePoolWritesTheSameFilesAsTheSerialWriterInOrder) {
  constexpr int kFrames = 300, kW = 17, kH = 11;
  const std::string root = qvtest::make_temp_dir("qv-pool");
  // Checks in here are EXPECT, because a failing ASSERT returns without a value and this lambda
  // has to return the folder.
  auto run = [&](const std::string& name, display::FramePool::Size size) {
    const std::string dir = root + "/" + name;
    display::PngPresenter png(dir, size);
    EXPECT_TRUE(png.prepare()) << png.error();
    for (int n = 0; n < kFrames; ++n) {
      const Frame f = numbered(n, kW, kH);
      // Every third frame is bottom first and every tenth has a pixel that is not opaque, so the
      // two meet in frames 0, 30, 60 and so on, and also occur apart.
      EXPECT_TRUE(png.present(n % 3 == 0 ? bottom_up(f) : f)) << png.error();
    }
    EXPECT_TRUE(png.finish()) << png.error();
    EXPECT_EQ(png.written(), std::uint64_t(kFrames));
    return dir;
  };
  // The run with no threads is the reference. Its files are decoded and checked against the source
  // pixels first, so the byte comparison further down carries that proof over to the pooled runs.
  const std::string serial = run("serial", {0, 1});
  std::vector<std::string> want;
  for (int n = 0; n < kFrames; ++n) want.push_back(frame_name(n));
  ASSERT_EQ(qvtest::names_in(serial), want);
  for (int n = 0; n < kFrames; ++n) {
    Frame back;
    std::string why;
    ASSERT_TRUE(qvtest::read_png(serial + "/" + want[std::size_t(n)], back, &why)) << want[std::size_t(n)] << why;
    ASSERT_EQ(back.rgba, numbered(n, kW, kH).rgba) << want[std::size_t(n)];
  }
  // Opaque frames are written as RGB, the others keep their alpha (IHDR colour type 2 or 6).
  EXPECT_EQ(qvtest::read_file(serial + "/frame-00001.png").at(25), 2);
  // Offset 25 is 8 signature bytes, 4 of length, 4 of chunk type, 4 of width, 4 of height and 1 of
  // bit depth. Frame 10 has a first alpha of 1, so it needs the alpha channel.
  EXPECT_EQ(qvtest::read_file(serial + "/frame-00010.png").at(25), 6);

  // The bounds 1 and 3 lie below their four threads, and 16 lies above its eight.
  for (const display::FramePool::Size size :
       {display::FramePool::Size{4, 1}, display::FramePool::Size{4, 3}, display::FramePool::Size{8, 16}}) {
    SCOPED_TRACE("threads " + std::to_string(size.threads) + ", bound " + std::to_string(size.bound));
    const std::string dir = run("pool-" + std::to_string(size.threads) + "-" + std::to_string(size.bound), size);
    ASSERT_EQ(qvtest::names_in(dir), want) << "no temporary file is left, no frame missing";
    for (const std::string& name : want)
      ASSERT_EQ(qvtest::read_file(dir + "/" + name), qvtest::read_file(serial + "/" + name)) << name;
  }
}

TEST(PngPresenter, AFolderThatGoesAwayIsAClearError) {
  const std::string dir = qvtest::make_temp_dir("qv-png");
  display::PngPresenter png(dir);
  ASSERT_TRUE(png.prepare());
  // rmdir succeeds only on an empty folder, so this also checks that prepare leaves nothing
  // behind.
  ASSERT_EQ(rmdir(dir.c_str()), 0);
  // The failure may show in present or only in finish; either is accepted, and finish is skipped
  // once present has failed.
  EXPECT_FALSE(png.present(gradient(4, 4)) && png.finish());
  EXPECT_EQ(png.error(), "cannot write a frame: " + dir + "/frame-00000.png: No such file or directory");
  EXPECT_EQ(png.written(), 0u);
}

// An output folder as an earlier run, another program or another user left it.
TEST(PngPresenter, AFolderWithFramesIsRefusedUnlessOverwriteAndThenOnlyOurFramesGo) {
  const std::string dir = qvtest::make_temp_dir("qv-old");
  const std::string victim = qvtest::make_temp_dir("qv-victim") + "/precious";
  std::ofstream(victim) << "keep me";
  for (const char* name : {"frame-00000.png", "frame-00001.png", "frame-01234567.png", "frame-old.png", "notes.txt"})
    std::ofstream(dir + "/" + name) << "old";
  // The link carries a frame's name, so replacing the old frames must remove the link and leave
  // its target alone.
  ASSERT_EQ(symlink(victim.c_str(), (dir + "/frame-00002.png").c_str()), 0);
  const std::vector<std::string> before = qvtest::names_in(dir);

  {
    display::PngPresenter png(dir);
    EXPECT_FALSE(png.prepare());
    // The four are 00000, 00001, 01234567 and the link 00002. The name frame-old.png has no number
    // and is not counted.
    EXPECT_EQ(png.error(), dir + " already holds 4 frames (frame-*.png); add --overwrite to replace them");
    EXPECT_EQ(qvtest::names_in(dir), before) << "a refused folder is changed";
  }
  display::PngPresenter png(dir);
  ASSERT_TRUE(png.prepare(true)) << png.error();
  EXPECT_EQ(qvtest::names_in(dir), before) << "the old frames go only when the first new one comes";
  ASSERT_TRUE(png.present(gradient(3, 3)));
  ASSERT_TRUE(png.finish()) << png.error();
  // One new frame clears all the old numbered ones, including those whose names it does not reuse.
  EXPECT_EQ(qvtest::names_in(dir), (std::vector<std::string>{"frame-00000.png", "frame-old.png", "notes.txt"}));
  EXPECT_EQ(qvtest::read_file(victim), "keep me");
  EXPECT_EQ(qvtest::read_file(dir + "/frame-old.png"), "old");
}

TEST(PngPresenter, AFolderThatCannotBeHadNamesTheRealCause) {
  const std::string root = qvtest::make_temp_dir("qv-links");
  // Each link names the other, so resolving either one never ends and the system gives up.
  ASSERT_EQ(symlink("loop-b", (root + "/loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", (root + "/loop-b").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (root + "/dangling").c_str()), 0);
  std::ofstream(root + "/file") << "";
  std::ofstream(root + "/a\nfile\x1b") << "";
  struct Case {
    std::string dir, error;
  };
  const Case cases[] = {
      {root + "/loop-a", "cannot make the folder " + root + "/loop-a: Too many levels of symbolic links"},
      {root + "/loop-a/frames", "cannot make the folder " + root + "/loop-a/frames: Too many levels of symbolic links"},
      {root + "/dangling",
       "cannot make the folder " + root + "/dangling: a symbolic link to nowhere, which does not exist"},
      {root + "/file", root + "/file is not a folder"},
      {root + "/file/frames", "cannot make the folder " + root + "/file/frames: Not a directory"},
      // Control bytes of a path are shown escaped, so that the message stays one line.
      {root + "/a\nfile\x1b/frames", "cannot make the folder " + root + "/a\\x0Afile\\x1B/frames: Not a directory"},
  };
  for (const Case& c : cases) {
    display::PngPresenter png(c.dir);
    EXPECT_FALSE(png.prepare()) << c.dir;
    EXPECT_EQ(png.error(), c.error);
  }
  // A folder on a read-only file system: its own cause, not that the missing parts are missing.
  const std::string ro = root + "/ro";
  ASSERT_EQ(mkdir(ro.c_str(), 0700), 0);
  const qvtest::ChildResult child = qvtest::run_in_child([&] {
    // The order matters: the child first gets its own mount namespace, then marks every mount
    // private so that nothing spreads back to the parent's, and only then mounts. Without the
    // privilege for this the child prints a marker, which the parent turns into a skip.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("qv-ro", ro.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0) {
      std::printf("no mount");
      return;
    }
    display::PngPresenter png(ro + "/a/frames");
    if (!png.prepare()) std::printf("%s", png.error().c_str());
  });
  if (child.out == "no mount") GTEST_SKIP() << "needs to mount a file system of its own";
  EXPECT_EQ(child.out, "cannot make the folder " + ro + "/a/frames: Read-only file system") << child.err;
}

// A killed run's leftovers go at the next run's start, whether or not the folder holds frames.
TEST(PngPresenter, WhatAKilledRunLeftGoesFromAFolderWithoutFramesToo) {
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "--overwrite" : "without --overwrite");
    const std::string dir = qvtest::make_temp_dir("qv-left");
    for (const char* name : {".frame-00000.png.Ab3dEf.part", ".quorvelle-probe.Zz9900.part", "notes.txt"})
      std::ofstream(dir + "/" + name) << "left";
    display::PngPresenter png(dir);
    ASSERT_TRUE(png.prepare(overwrite)) << png.error();
    // These leftovers are gone straight after prepare, with or without overwrite, while old
    // finished frames wait for the first present.
    EXPECT_EQ(qvtest::names_in(dir), std::vector<std::string>{"notes.txt"});
    ASSERT_TRUE(png.present(gradient(3, 3)));
    ASSERT_TRUE(png.finish()) << png.error();
    EXPECT_EQ(qvtest::names_in(dir), (std::vector<std::string>{"frame-00000.png", "notes.txt"}));
  }
}

// Each frame written gives its exit-cleanup entry back: after more frames than the table holds, an
// end at once still removes the frame being written.
TEST(PngPresenter, AfterHundredsOfFramesAnEndAtOnceStillLeavesNothingPartial) {
  const std::string dir = qvtest::make_temp_dir("qv-many");
  const qvtest::ChildResult r = qvtest::run_in_child([&] {
    display::PngPresenter png(dir, display::FramePool::Size{0, 1});
    if (!png.prepare()) return;
    for (int i = 0; i < 300; ++i)
      if (!png.present(gradient(1, 1))) return;
    if (!png.finish()) return;
    // The temporary file stands for frame 300, the one after the last frame finished (299), caught
    // halfway.
    std::string partial;
    const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    (void)make_temp_file(dir_fd, ".frame-00300.png", &partial).release();
    // The partial file still exists here, so its removal rests on end_now. The parent then expects
    // the 300 finished frames and no name ending in .part.
    ending::end_now("", 0);
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> names = qvtest::names_in(dir);
  EXPECT_EQ(names.size(), 300u);
  EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".part"); }));
}

TEST(WritePng, NeverWritesThroughASymbolicLink) {
  const std::string dir = qvtest::make_temp_dir("qv-wpng");
  std::ofstream(dir + "/victim") << "keep me";
  ASSERT_EQ(symlink((dir + "/victim").c_str(), (dir + "/shot.png").c_str()), 0);
  std::string error;
  EXPECT_FALSE(host::write_png(dir + "/shot.png", gradient(2, 2), &error));
  // There is no loop here: this is the system's text for ELOOP, which an open with O_NOFOLLOW also
  // reports when the last part of the path is a link.
  EXPECT_EQ(error, dir + "/shot.png: Too many levels of symbolic links");
  EXPECT_EQ(qvtest::read_file(dir + "/victim"), "keep me");
  // A regular file of that name is replaced.
  ASSERT_TRUE(host::write_png(dir + "/victim", gradient(2, 2), &error)) << error;
  Frame back;
  ASSERT_TRUE(qvtest::read_png(dir + "/victim", back));
  EXPECT_EQ(back.rgba, gradient(2, 2).rgba);
}
