// The writers' pool: frames worked on several threads at once, committed strictly in order, and
// after a failure nothing later committed, whatever order the workers finish in.
#include "host/writers/frame_pool.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "support/support.hpp"

using host::Frame;
using host::display::FramePool;

namespace {

// Frames whose first byte is their number; work takes a time that varies with the number, so that
// workers finish out of order. Fails where told to, in work or in commit.
class Recorder : public FramePool::Stages {
public:
  std::optional<std::uint64_t> fail_work_at, fail_commit_at;
  bool throws = false;  // a failure is an exception out of the stage, not a false
  std::mutex m;
  std::vector<std::uint64_t> committed, discarded;
  int works_at_once = 0, most_at_once = 0;

  bool work(FramePool::Job& job, std::string* why) override {
    {
      std::lock_guard<std::mutex> lock(m);
      most_at_once = std::max(most_at_once, ++works_at_once);
    }
    std::this_thread::sleep_for(std::chrono::microseconds((job.index * 7919) % 5 * 100));
    const bool ok = job.frame->rgba.at(0) == std::uint8_t(job.index) && job.index != fail_work_at;
    {
      std::lock_guard<std::mutex> lock(m);
      --works_at_once;
    }
    if (!ok && throws) throw std::runtime_error("work " + std::to_string(job.index));
    if (!ok) *why = "work " + std::to_string(job.index);
    return ok;
  }
  bool commit(FramePool::Job& job, std::string* why) override {
    std::lock_guard<std::mutex> lock(m);
    if (job.index == fail_commit_at) {
      if (throws) throw std::runtime_error("commit " + std::to_string(job.index));
      *why = "commit " + std::to_string(job.index);
      return false;
    }
    committed.push_back(job.index);
    return true;
  }
  void discard(FramePool::Job& job) noexcept override {
    std::lock_guard<std::mutex> lock(m);
    discarded.push_back(job.index);
  }
};

Frame numbered(std::uint64_t n) { return Frame{2, 1, std::vector<std::uint8_t>(8, std::uint8_t(n))}; }

std::vector<std::uint64_t> upto(std::uint64_t n) {
  std::vector<std::uint64_t> v(n);
  for (std::uint64_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

const FramePool::Size kSizes[] = {{0, 1}, {1, 1}, {4, 1}, {4, 3}, {8, 16}};

}  // namespace

TEST(FramePool, CommitsEveryFrameInOrderWithAtMostTheBoundInFlight) {
  for (const FramePool::Size size : kSizes) {
    SCOPED_TRACE("threads " + std::to_string(size.threads) + " bound " + std::to_string(size.bound));
    Recorder r;
    {
      FramePool pool(r, size);
      for (std::uint64_t i = 0; i < 200; ++i) ASSERT_TRUE(pool.submit(numbered(i))) << pool.error();
      EXPECT_TRUE(pool.finish()) << pool.error();
      EXPECT_EQ(pool.committed(), 200u);
    }
    EXPECT_EQ(r.committed, upto(200));
    EXPECT_TRUE(r.discarded.empty());
    EXPECT_LE(r.most_at_once, std::max(1, std::min(size.threads, size.bound)));
  }
}

TEST(FramePool, AFailureKeepsTheFramesBeforeItAndNoneAfter) {
  struct Case {
    const char* what;
    bool in_commit, throws;
  };
  // A stage that throws fails its frame as one that returns false does: on a worker, and on the
  // caller's thread (no workers), where a commit that threw once left finish waiting for ever.
  for (const Case c : {Case{"work", false, false}, Case{"commit", true, false}, Case{"work", false, true},
                       Case{"commit", true, true}}) {
    for (const FramePool::Size size : kSizes) {
      SCOPED_TRACE(std::string(c.what) + (c.throws ? " throws" : " fails") + ", threads " +
                   std::to_string(size.threads) + " bound " + std::to_string(size.bound));
      Recorder r;
      r.throws = c.throws;
      (c.in_commit ? r.fail_commit_at : r.fail_work_at) = 37;
      FramePool pool(r, size);
      std::uint64_t accepted = 0;
      while (accepted < 300 && pool.submit(numbered(accepted))) ++accepted;
      EXPECT_LT(accepted, 300u) << "submit goes on accepting frames after the failure";
      EXPECT_GE(accepted, 37u);
      EXPECT_FALSE(pool.finish());
      EXPECT_FALSE(pool.submit(numbered(accepted))) << "a frame accepted after finish failed";
      EXPECT_EQ(pool.error(), std::string(c.what) + " 37");
      EXPECT_EQ(pool.committed(), 37u);
      std::lock_guard<std::mutex> lock(r.m);
      EXPECT_EQ(r.committed, upto(37));
      // Everything taken from the failed frame on is discarded, once each: the frames accepted,
      // and the one of the refusing call when it was taken before the failure showed (one thread).
      std::vector<std::uint64_t> discarded = r.discarded;
      std::sort(discarded.begin(), discarded.end());
      std::vector<std::uint64_t> want;
      for (std::uint64_t i = 37; i < accepted + (size.threads == 0 ? 1 : 0); ++i) want.push_back(i);
      EXPECT_EQ(discarded, want);
    }
  }
}

// Two frames fail, the later one first: the cause told is the earlier frame's, the first that
// cannot be kept. Frame 37 fails only once the pool has taken frame 38's failure.
TEST(FramePool, TheFirstFrameThatFailsIsNamedWhicheverWorkerFailsFirst) {
  struct LaterFirst : Recorder {
    FramePool* pool = nullptr;
    bool work(FramePool::Job& job, std::string* why) override {
      if (job.index == 37) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pool->error().empty() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
      }
      if (job.index != 37 && job.index != 38) return Recorder::work(job, why);
      *why = "work " + std::to_string(job.index);
      return false;
    }
  };
  for (const FramePool::Size size : {FramePool::Size{4, 3}, FramePool::Size{8, 16}}) {
    SCOPED_TRACE("threads " + std::to_string(size.threads) + " bound " + std::to_string(size.bound));
    LaterFirst r;
    FramePool pool(r, size);
    r.pool = &pool;
    for (std::uint64_t n = 0; n < 300 && pool.submit(numbered(n)); ++n) {
    }
    EXPECT_FALSE(pool.finish());
    EXPECT_EQ(pool.error(), "work 37");
    EXPECT_EQ(pool.committed(), 37u);
  }
}

TEST(FramePool, LentFramesAreCopiedBeforeReleaseReturnsAndInPlaceOnesNotAtAll) {
  for (const FramePool::Size size : kSizes) {
    SCOPED_TRACE("threads " + std::to_string(size.threads) + " bound " + std::to_string(size.bound));
    struct InPlace : Recorder {
      const Frame* expected = nullptr;
      bool saw_it = false;
      bool work(FramePool::Job& job, std::string* why) override {
        if (job.frame == expected) saw_it = true;
        return Recorder::work(job, why);
      }
    } r;
    FramePool pool(r, size);
    // One frame's memory, drawn over for each frame as the layer's is: a lent frame read after
    // release would carry the wrong number.
    Frame layer = numbered(0);
    r.expected = &layer;
    for (std::uint64_t i = 0; i < 60; ++i) {
      pool.release();
      std::fill(layer.rgba.begin(), layer.rgba.end(), std::uint8_t(0xEE));
      layer = numbered(i);
      const bool last = i == 59;
      const FramePool::Hand hand = last    ? FramePool::Hand::InPlace
                                   : i % 3 ? FramePool::Hand::Lent
                                           : FramePool::Hand::Copy;
      ASSERT_TRUE(pool.submit(layer, hand)) << pool.error();
    }
    EXPECT_TRUE(pool.finish()) << pool.error();
    EXPECT_TRUE(r.saw_it) << "the frame worked in place was a copy";
    EXPECT_EQ(r.committed, upto(60));
  }
}

// The frames reserve gives are the jobs' own: filled by the caller and submitted, they are worked
// with no copy; the ring has no more frames than the bound, and a reservation never submitted
// (a read that failed) is given back.
TEST(FramePool, ReservedFramesGoRoundTheRingWithNoCopy) {
  for (const FramePool::Size size : kSizes) {
    SCOPED_TRACE("threads " + std::to_string(size.threads) + " bound " + std::to_string(size.bound));
    struct Owned : Recorder {
      std::vector<const Frame*> seen;
      bool work(FramePool::Job& job, std::string* why) override {
        {
          std::lock_guard<std::mutex> lock(m);
          seen.push_back(job.frame);
        }
        return job.frame == &job.copy && Recorder::work(job, why);
      }
    } r;
    FramePool pool(r, size);
    std::vector<const Frame*> ring;
    for (std::uint64_t i = 0; i < 80; ++i) {
      Frame* f = pool.reserve();
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(pool.reserve(), f) << "asked twice before the submit";
      EXPECT_TRUE(pool.is_reserved(*f));
      *f = numbered(i);
      if (std::find(ring.begin(), ring.end(), f) == ring.end()) ring.push_back(f);
      ASSERT_TRUE(pool.submit(*f, FramePool::Hand::Lent)) << pool.error();
    }
    ASSERT_NE(pool.reserve(), nullptr);  // never filled nor submitted
    EXPECT_TRUE(pool.finish()) << pool.error();
    EXPECT_EQ(r.committed, upto(80));
    EXPECT_LE(ring.size(), std::size_t(std::max(1, size.bound)));
  }
}

// Under a thread limit (ulimit -u) no worker can start: the frames are worked on the caller's
// thread instead, every one of them, in order.
TEST(FramePool, WithNoThreadToBeHadTheCallerDoesTheWork) {
  const qvtest::ChildResult child = qvtest::run_in_child([] {
    // A default stack larger than any address space: every thread start fails as at the limit.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, std::size_t(1) << 47);
    pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
    try {
      std::thread([] {}).join();
      std::printf("a thread started\n");
    } catch (const std::system_error&) {
    }
    Recorder r;
    FramePool pool(r, {4, 3});
    for (std::uint64_t i = 0; i < 50; ++i)
      if (!pool.submit(numbered(i), i % 2 ? FramePool::Hand::Lent : FramePool::Hand::Copy)) break;
    pool.release();
    const bool finished = pool.finish();
    std::printf("finished %d, committed %llu, in order %d\n", finished ? 1 : 0,
                static_cast<unsigned long long>(pool.committed()), r.committed == upto(50) ? 1 : 0);
  });
  EXPECT_EQ(child.exit_code, 0) << child.err;
  EXPECT_EQ(child.out, "finished 1, committed 50, in order 1\n");
}

// A stream's writes are slow and in order: a worker that works on a lent frame and then commits it
// holds neither the presenting thread, which may read the next frame as soon as the lent one is
// worked, nor the next lent frame, which another worker takes meanwhile.
TEST(FramePool, ASlowCommitOfALentFrameHoldsNeitherReleaseNorTheNextFrame) {
  struct SlowCommit : FramePool::Stages {
    std::mutex m;
    std::condition_variable changed;
    std::vector<std::uint64_t> worked;
    bool open = false, commit_timed_out = false;
    bool works_on_lent() const override { return true; }
    bool work(FramePool::Job& job, std::string*) override {
      std::lock_guard<std::mutex> lock(m);
      worked.push_back(job.index);
      changed.notify_all();
      return true;
    }
    bool commit(FramePool::Job& job, std::string*) override {
      std::unique_lock<std::mutex> lock(m);
      // Frame 0's write lasts until the test has seen what it waits for; the bound is a fault's.
      if (job.index == 0) commit_timed_out = !changed.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
      return true;
    }
    void discard(FramePool::Job&) noexcept override {}
    bool saw(std::uint64_t n) {
      std::unique_lock<std::mutex> lock(m);
      return changed.wait_for(lock, std::chrono::seconds(60),
                              [&] { return std::find(worked.begin(), worked.end(), n) != worked.end(); });
    }
  } s;
  FramePool pool(s, {4, 4});
  const Frame f0 = numbered(0), f1 = numbered(1);
  ASSERT_TRUE(pool.submit(f0, FramePool::Hand::Lent));
  ASSERT_TRUE(s.saw(0));
  pool.release();  // returns while frame 0's commit still waits
  {
    std::lock_guard<std::mutex> lock(s.m);
    EXPECT_FALSE(s.commit_timed_out) << "release waited for the commit";
  }
  ASSERT_TRUE(pool.submit(f1, FramePool::Hand::Lent));
  EXPECT_TRUE(s.saw(1)) << "no worker took the next lent frame";
  {
    std::lock_guard<std::mutex> lock(s.m);
    s.open = true;
  }
  s.changed.notify_all();
  pool.release();
  EXPECT_TRUE(pool.finish());
  EXPECT_EQ(pool.committed(), 2u);
  EXPECT_FALSE(s.commit_timed_out);
}
