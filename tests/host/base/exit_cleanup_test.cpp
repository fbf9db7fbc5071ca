#include "host/base/exit_cleanup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "host/base/ending.hpp"
#include "host/base/safe_file.hpp"
#include "support/support.hpp"

namespace {

// A folder of frames and a video being written beside it, as a run leaves them when it has to
// end at once: two frames in place, one being written, a stream with two whole frames and half of
// a third, and the video's lock file.
struct Outputs {
  std::string dir;
  int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int frames = -1, video = -1;
  std::string stream_temp;
  host::UniqueFd stream;

  // A forked child is handed its folder, so that the test's own process removes it.
  explicit Outputs(bool existed, std::string in = qvtest::make_temp_dir("qv-finish")) : dir(std::move(in)) {
    host::exit_cleanup::reset_for_tests();
    frames = host::exit_cleanup::add_output("out");
    for (const char* name : {"frame-00000.png", "frame-00001.png"}) {
      std::string temp;
      const host::UniqueFd fd = host::make_temp_file(dir_fd, std::string(".") + name, &temp);
      renameat(dir_fd, temp.c_str(), dir_fd, name);
      host::forget_temp_file(dir_fd, temp);
      host::exit_cleanup::frame_kept(frames);
    }
    std::string partial;
    (void)host::make_temp_file(dir_fd, ".frame-00002.png", &partial).release();
    host::remove_at_forced_end(dir_fd, ".v.y4m.lock");
    close(openat(dir_fd, ".v.y4m.lock", O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    if (existed) close(openat(dir_fd, "v.y4m", O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    video = host::exit_cleanup::add_output("v.y4m");
    stream = host::make_temp_file(dir_fd, ".v.y4m", &stream_temp);
    host::exit_cleanup::set_stream_file(video, dir_fd, stream_temp.c_str(), "v.y4m", existed);
    host::forget_temp_file(dir_fd, stream_temp);
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(host::exit_cleanup::begin_write(video));
      host::write_all(stream.get(), "FRAME\n", 6);
      host::exit_cleanup::end_write(video, 6 * (i + 1), true);
    }
    host::write_all(stream.get(), "FRA", 3);  // a frame cut short by the end
  }
  ~Outputs() {
    host::exit_cleanup::reset_for_tests();
    close(dir_fd);
  }
};

}  // namespace

// Every whole frame stays: the frames in place, the video cut back to its whole frames under its
// name; the frame being written and the lock file go. A run that failed keeps an earlier video
// as it was, and one that was stopped replaces it, as an orderly end does; a file that took the
// name during a run without --overwrite is not replaced.
TEST(ExitCleanup, AForcedEndKeepsEveryWholeFrameAndNothingPartial) {
  struct Case {
    bool existed, stopped, appears;
    std::string kept, video;
  } cases[] = {
      {false, true, false, "kept 2 frames in out and v.y4m", "FRAME\nFRAME\n"},
      {false, false, false, "kept 2 frames in out and v.y4m", "FRAME\nFRAME\n"},
      {true, true, false, "kept 2 frames in out and v.y4m", "FRAME\nFRAME\n"},
      {true, false, false, "kept 2 frames in out", ""},
      {false, true, true, "kept 2 frames in out", "mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.existed ? "an earlier video, " : "") + (c.appears ? "a file took the name, " : "") +
                 (c.stopped ? "stopped" : "failed"));
    Outputs o(c.existed);
    if (c.appears)
      host::write_all(host::UniqueFd(openat(o.dir_fd, "v.y4m", O_CREAT | O_WRONLY | O_CLOEXEC, 0600)).get(), "mine", 4);
    char text[256];
    host::exit_cleanup::finish(c.stopped, text, sizeof text);
    EXPECT_EQ(std::string(text), c.kept);
    EXPECT_EQ(qvtest::names_in(o.dir), (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "v.y4m"}));
    EXPECT_EQ(qvtest::read_file(o.dir + "/v.y4m"), c.video);
    // Once the end has begun, nothing new is made and the stream takes no more writes.
    std::string after;
    errno = 0;
    EXPECT_FALSE(host::make_temp_file(o.dir_fd, ".frame-00003.png", &after));
    EXPECT_EQ(errno, ECANCELED);
    EXPECT_FALSE(host::exit_cleanup::begin_write(o.video));
  }
}

// The lock files go last: until the video has its name and the partial frame is gone, no other
// run may take the folder or the name.
TEST(ExitCleanup, TheLocksGoOnceTheNamesAreSettled) {
  Outputs o(false);
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, o.dir.c_str(), IN_DELETE | IN_MOVED_TO), 0);
  char text[256];
  host::exit_cleanup::finish(true, text, sizeof text);
  std::vector<std::string> order;
  alignas(inotify_event) char events[4096];
  const ssize_t n = read(watch, events, sizeof events);
  for (ssize_t at = 0; at < n;) {
    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
    order.push_back(std::string(e->mask & IN_DELETE ? "removed " : "named ") + e->name);
    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
  }
  close(watch);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order.back(), "removed .v.y4m.lock");
}

// The table gives its entries back: a long run's frames do not fill it, so a forced end after
// thousands of frames still finds every one being written.
TEST(ExitCleanup, EntriesComeBackSoThatALongRunsLastFrameIsStillRemoved) {
  host::exit_cleanup::reset_for_tests();
  const std::string dir = qvtest::make_temp_dir("qv-long");
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int frames = host::exit_cleanup::add_output("long");
  // Files that could not be made (their folder gone) give their entries back too.
  const std::string gone = qvtest::make_temp_dir("qv-gone");
  const int gone_fd = open(gone.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  for (int i = 0; i < 300; ++i) {
    std::string temp;
    ASSERT_FALSE(host::make_temp_file(gone_fd, ".frame-00000.png", &temp));
  }
  close(gone_fd);
  for (int i = 0; i < 1000; ++i) {
    std::string temp;
    const host::UniqueFd fd = host::make_temp_file(dir_fd, ".frame-00000.png", &temp);
    ASSERT_TRUE(fd);
    ASSERT_EQ(renameat(dir_fd, temp.c_str(), dir_fd, "frame-00000.png"), 0);
    host::forget_temp_file(dir_fd, temp);
    host::exit_cleanup::frame_kept(frames);
  }
  // As many in flight as the table holds (256): every entry, the first one too, came back.
  for (int i = 0; i < 256; ++i) {
    std::string partial;
    (void)host::make_temp_file(dir_fd, ".frame-" + std::to_string(i + 1) + ".png", &partial).release();
  }
  char text[128];
  host::exit_cleanup::finish(true, text, sizeof text);
  EXPECT_EQ(std::string(text), "kept 1000 frames in long");
  EXPECT_EQ(qvtest::names_in(dir), std::vector<std::string>{"frame-00000.png"});
  host::exit_cleanup::reset_for_tests();
  close(dir_fd);
}

// Names that only a killed run leaves are found, and nothing else: not a frame, not a file of
// another stem, not a link.
TEST(ExitCleanup, WhatADeadRunLeftIsRemovedByTheNextOneAndNothingElse) {
  const std::string dir = qvtest::make_temp_dir("qv-dead");
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const char* name :
       {".v.y4m.Ab3dEf.part", ".v.y4m.Zz9900.part", ".w.y4m.Ab3dEf.part", ".v.y4m.Ab3d.part", "v.y4m", ".v.y4m.lock"})
    close(openat(dir_fd, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  ASSERT_EQ(symlinkat("v.y4m", dir_fd, ".v.y4m.Link00.part"), 0);
  EXPECT_TRUE(host::remove_dead_temp_files(dir_fd, [](const std::string& stem) { return stem == ".v.y4m"; }));
  EXPECT_EQ(qvtest::names_in(dir), (std::vector<std::string>{".v.y4m.Ab3d.part", ".v.y4m.Link00.part", ".v.y4m.lock",
                                                             ".w.y4m.Ab3dEf.part", "v.y4m"}));
  close(dir_fd);
}

// A name as long as a file's name can be (255 bytes) is tracked; a longer one, which no file can
// have, is left untracked rather than copied past its entry.
TEST(ExitCleanup, ANameLongerThanAFileNameIsNeverCopiedIntoTheTable) {
  host::exit_cleanup::reset_for_tests();
  const std::string dir = qvtest::make_temp_dir("qv-longname");
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string longest(255, 'n');
  close(openat(dir_fd, longest.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  host::remove_at_forced_end(dir_fd, longest);
  int slot = 0;
  EXPECT_TRUE(host::exit_cleanup::claim_file(dir_fd, std::string(256, 'n').c_str(), &slot));
  EXPECT_EQ(slot, -1);
  char text[64];
  host::exit_cleanup::finish(true, text, sizeof text);
  EXPECT_EQ(qvtest::names_in(dir), std::vector<std::string>{});
  host::exit_cleanup::reset_for_tests();
  close(dir_fd);
}

// The end at once tells the cleanup whether the run was stopped (status 0: an earlier video is
// replaced, as an orderly stop does) or failed (it stays), and adds what was kept to the line
// only when asked.
TEST(ExitCleanup, EndingAtOnceFinishesAsItsStatusSays) {
  struct Case {
    int status;
    bool tell_kept;
    std::string line, video;
  } cases[] = {
      {0, true, "stopped; kept 2 frames in out and v.y4m\n", "FRAME\nFRAME\n"},
      {1, true, "failed; kept 2 frames in out\n", ""},
      {2, false, "failed\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string dir = qvtest::make_temp_dir("qv-finish");
    const qvtest::ChildResult r = qvtest::run_in_child([&] {
      Outputs o(true, dir);
      host::ending::end_now(c.status == 0 ? "stopped" : "failed", c.status, c.tell_kept);
    });
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(qvtest::read_file(dir + "/v.y4m"), c.video);
  }
}

// A name claimed but not yet made may be another's (the exclusive create then fails): an end
// meanwhile waits for it and, as it is still not made, leaves the file of that name alone.
TEST(ExitCleanup, ANameStillBeingMadeIsNotRemoved) {
  host::exit_cleanup::reset_for_tests();
  const std::string dir = qvtest::make_temp_dir("qv-busy");
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(openat(dir_fd, ".frame-00000.png.Ab3dEf.part", O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  int slot = -1;
  ASSERT_TRUE(host::exit_cleanup::claim_file(dir_fd, ".frame-00000.png.Ab3dEf.part", &slot));
  char text[64];
  host::exit_cleanup::finish(true, text, sizeof text);
  EXPECT_EQ(qvtest::names_in(dir), std::vector<std::string>{".frame-00000.png.Ab3dEf.part"});
  host::exit_cleanup::reset_for_tests();
  close(dir_fd);
}
