// Presented frames handed from the main thread to worker threads, which work on several at once
// (encoding, converting) and then finish them one at a time in the order they came (a file
// renamed into place, a stream written). What appears outside is therefore always a whole,
// gapless run of the first frames, whatever order the workers end in.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/base/frame.hpp"

namespace host::display {

class FramePool {
public:
  // One frame in flight; its buffers are kept for the next frame in the same place, so that a
  // run allocates them once.
  struct Job {
    std::uint64_t index = 0;  // the frame's number, from 0
    // The frame to work on: the job's own copy, or the presented frame itself when it is worked
    // in place. Only work may look at it; commit must not.
    const Frame* frame = nullptr;
    Frame copy;
    std::vector<std::uint8_t> out;  // what work makes for commit
    std::string temp;               // a temporary file's name, for commit or discard
    bool done = false, ok = false;
  };

  class Stages {
  public:
    virtual ~Stages() = default;
    // On a worker, for several frames at once; false with *why set when the frame is lost.
    virtual bool work(Job& job, std::string* why) = 0;
    // In frame order, one at a time, after every earlier frame is committed.
    virtual bool commit(Job& job, std::string* why) = 0;
    // A worked frame that will not be committed (it failed, or an earlier one did): undo its work.
    virtual void discard(Job& job) noexcept = 0;
    // Whether work is quick enough to read a lent frame itself, in the time until it is released,
    // instead of a copy of it.
    virtual bool works_on_lent() const { return false; }
    // The error line for frame `index` lost to a cause that no stage put in words (an exception
    // out of work or commit, such as memory running out): by default the cause alone.
    virtual std::string failure(std::uint64_t /*index*/, const std::string& cause) const { return cause; }
  };

  struct Size {
    int threads = 0;  // workers; 0: each frame is worked and committed at once on the caller's thread
    int bound = 1;    // frames in flight at most (copied, queued, worked, or waiting for commit)
  };
  // Workers for the writers: as many as keep up with the drawing (a frame is encoded in about
  // half the time it takes to draw it), never more than the cores leave beside it; at least 1.
  static int default_threads();

  FramePool(Stages& stages, Size size);
  ~FramePool();  // waits for the frames in flight
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  enum class Hand {
    Copy,     // the frame is copied into the job before submit returns
    Lent,     // the frame stays as it is until release(): a worker copies it (or works on it) meanwhile
    InPlace,  // the frame is worked on the calling thread, with no copy
  };
  // Takes the frame into a free job, waiting while `bound` frames are in flight, and queues it; a
  // pool without workers works every frame in place. A frame worked in place is committed once
  // the frames before it are. False, with error() set, once a frame has failed: no later frame
  // is kept.
  bool submit(const Frame& frame, Hand hand = Hand::Copy);
  // A free job's frame for the caller to fill (GL reads the next frame straight into it), waiting
  // while `bound` frames are in flight; submit takes that frame back with no copy, whatever the
  // hand. Asked again before that submit, the same frame. Null once a frame has failed.
  Frame* reserve();
  // Whether the frame is the one reserve gave out and submit has not taken yet.
  bool is_reserved(const Frame& frame) const;
  // Returns the frames lent to submit: each is copied or worked (here, when no worker has begun
  // it yet).
  void release();
  // Whether a lent frame is not released yet.
  bool holds_lent() const;
  // Waits until every submitted frame is committed or discarded; false when one failed.
  bool finish();
  // Frames committed so far, in order from 0.
  std::uint64_t committed() const;
  // The cause of the first frame (by number) that failed, as the stage said it.
  std::string error() const;

private:
  void worker();
  static void take_copy(Job& job);
  // With the lock held, for a lent frame taken off lent_: copies it and queues it, or works it.
  void take_lent(Job& job, std::unique_lock<std::mutex>& lock);
  // With the lock held, after the job's work: records the outcome and commits what is ready.
  void worked(Job& job, bool ok, std::string why, std::unique_lock<std::mutex>& lock);
  // With the lock held: commits the finished frames at the cursor, unless another thread does.
  void commit_ready(std::unique_lock<std::mutex>& lock);
  void note_failure(std::uint64_t index, std::string why);
  // Runs a stage's step; an exception out of it is a failed step, with *why its error line.
  template <class Step>
  bool guarded(const Job& job, std::string* why, Step&& step) noexcept;
  Job& slot(std::uint64_t index) { return *in_flight_[index % in_flight_.size()]; }
  // With the lock held: whether a free job is left for a frame other than the reserved one.
  bool room() const { return next_ - cursor_ + (reserved_ ? 1 : 0) < jobs_.size(); }
  // False when the system gives no more threads.
  bool start_worker();

  Stages& stages_;
  const std::size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_, space_free_;
  std::vector<Job> jobs_;        // `bound` of them
  std::vector<Job*> free_;       // the last one freed on top: its buffers are still in the caches
  std::vector<Job*> in_flight_;  // frame n's job at n % bound
  Job* reserved_ = nullptr;      // taken off free_ by reserve, for the next submit
  std::deque<Job*> lent_;        // lent frames not copied yet; workers take these first
  std::deque<Job*> queue_;       // frames to work on
  std::size_t copying_ = 0;      // lent frames a worker is copying now
  std::condition_variable copied_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::uint64_t next_ = 0;    // the number of the next frame submitted
  std::uint64_t cursor_ = 0;  // the next frame to commit; every earlier one is committed or discarded
  std::uint64_t committed_ = 0;
  std::optional<std::uint64_t> failed_at_;  // the earliest frame that failed
  std::string error_;
  bool committing_ = false, stopping_ = false;
};

}  // namespace host::display
