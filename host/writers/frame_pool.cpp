#include "host/writers/frame_pool.hpp"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <new>

#include "host/base/memory_limit.hpp"
#include "host/base/thread.hpp"

namespace host::display {

namespace {
// Measured with bench/run at 640 x 960 and 1170 x 2532, on all 15 cores and on two: more workers
// than this only start threads that wait, and take the cores llvmpipe's threads need.
constexpr int kMostWriters = 3;
}  // namespace

int FramePool::default_threads() { return std::clamp(available_cores() - 1, 1, kMostWriters); }

template <class Step>
bool FramePool::guarded(const Job& job, std::string* why, Step&& step) noexcept {
  std::string cause;
  try {
    return step();
  } catch (const std::bad_alloc&) {
    try {
      cause = out_of_memory_text();
    } catch (...) {
      cause = "out of memory";
    }
  } catch (const std::exception& e) {
    try {
      cause = e.what();
    } catch (...) {
      cause = "out of memory";
    }
  } catch (...) {
    cause = "an unknown error";
  }
  try {
    *why = stages_.failure(job.index, cause);
  } catch (...) {
    *why = cause;  // the line alone could not be made: the cause still says what happened
  }
  return false;
}

FramePool::FramePool(Stages& stages, Size size)
    : stages_(stages),
      max_threads_(static_cast<std::size_t>(std::max(0, size.threads))),
      jobs_(static_cast<std::size_t>(std::max(1, size.bound))),
      in_flight_(jobs_.size(), nullptr) {
  for (Job& job : jobs_) free_.push_back(&job);
}

FramePool::~FramePool() {
  finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool FramePool::start_worker() {
  std::thread t;
  // No thread to be had: the workers there are do the work.
  if (!start_thread(&t, [this] { worker(); })) return false;
  threads_.push_back(std::move(t));
  ++idle_;
  return true;
}

void FramePool::take_copy(Job& job) {
  const Frame& frame = *job.frame;
  // The copy reuses the job's buffer: no allocation once the pool has gone round once.
  job.copy.width = frame.width;
  job.copy.height = frame.height;
  job.copy.bottom_up = frame.bottom_up;
  job.copy.rgba.assign(frame.rgba.begin(), frame.rgba.end());
  job.frame = &job.copy;
}

Frame* FramePool::reserve() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (reserved_) return &reserved_->copy;
  space_free_.wait(lock, [&] { return failed_at_ || room(); });
  if (failed_at_) return nullptr;
  reserved_ = free_.back();
  free_.pop_back();
  return &reserved_->copy;
}

bool FramePool::is_reserved(const Frame& frame) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reserved_ && &frame == &reserved_->copy;
}

bool FramePool::submit(const Frame& frame, Hand hand) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool owned = reserved_ && &frame == &reserved_->copy;
  if (!owned) space_free_.wait(lock, [&] { return failed_at_ || room(); });
  if (failed_at_) return false;
  Job& job = owned ? *reserved_ : *free_.back();
  if (owned)
    reserved_ = nullptr;
  else
    free_.pop_back();
  in_flight_[next_ % in_flight_.size()] = &job;
  job.index = next_++;
  job.done = job.ok = false;
  job.temp.clear();
  job.frame = &frame;
  bool here = hand == Hand::InPlace || max_threads_ == 0;
  if (!here && idle_ == 0 && threads_.size() < max_threads_) here = !start_worker() && threads_.empty();

  if (here) {
    lock.unlock();
    std::string why;
    const bool ok = guarded(job, &why, [&] { return stages_.work(job, &why); });
    lock.lock();
    worked(job, ok, std::move(why), lock);
    return !failed_at_;
  }
  if (owned) {
    queue_.push_back(&job);  // the job's own frame: nothing to copy
  } else if (hand == Hand::Lent) {
    lent_.push_back(&job);
  } else {
    lock.unlock();
    std::string why;
    const bool copied = guarded(job, &why, [&] {
      take_copy(job);
      return true;
    });
    lock.lock();
    if (!copied) {
      worked(job, false, std::move(why), lock);
      return false;
    }
    queue_.push_back(&job);
  }
  lock.unlock();
  work_ready_.notify_one();
  return true;
}

void FramePool::take_lent(Job& job, std::unique_lock<std::mutex>& lock) {
  ++copying_;
  lock.unlock();
  const bool direct = stages_.works_on_lent();
  std::string why;
  const bool ok = guarded(job, &why, [&] {
    if (direct) return stages_.work(job, &why);
    take_copy(job);
    return true;
  });
  lock.lock();
  --copying_;
  // The presenting thread may read the next frame now: it need not wait for this one's commit.
  copied_.notify_all();
  if (direct || !ok) {
    worked(job, ok, std::move(why), lock);
  } else {
    queue_.push_back(&job);
    work_ready_.notify_one();
  }
}

void FramePool::worked(Job& job, bool ok, std::string why, std::unique_lock<std::mutex>& lock) {
  if (job.frame != &job.copy) job.frame = nullptr;  // the caller's frame is not ours any more
  job.done = true;
  job.ok = ok;
  if (!ok) note_failure(job.index, std::move(why));
  commit_ready(lock);
}

void FramePool::release() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!lent_.empty()) {
    Job& job = *lent_.front();
    lent_.pop_front();
    take_lent(job, lock);
  }
  copied_.wait(lock, [&] { return copying_ == 0; });
}

void FramePool::worker() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return stopping_ || !lent_.empty() || !queue_.empty(); });
    if (!lent_.empty()) {
      // A lent frame first: the presenting thread waits for it before it draws over it.
      Job& job = *lent_.front();
      lent_.pop_front();
      // Busy too: work on a lent frame (and the commits after it) takes a worker as any job does.
      --idle_;
      take_lent(job, lock);
      ++idle_;
      continue;
    }
    if (queue_.empty()) return;
    Job& job = *queue_.front();
    queue_.pop_front();
    --idle_;
    // After a failure no later frame is kept, so none is worth the work.
    const bool skip = failed_at_ && job.index > *failed_at_;
    lock.unlock();
    std::string why;
    const bool ok = !skip && guarded(job, &why, [&] { return stages_.work(job, &why); });
    lock.lock();
    ++idle_;
    if (skip) {
      job.done = true;
      commit_ready(lock);
    } else {
      worked(job, ok, std::move(why), lock);
    }
  }
}

void FramePool::commit_ready(std::unique_lock<std::mutex>& lock) {
  if (committing_) return;  // that thread will find this frame too
  // Cleared however this ends, or finish would wait for a commit that never comes.
  struct Committing {
    bool& flag;
    explicit Committing(bool& f) : flag(f) { flag = true; }
    ~Committing() { flag = false; }
    Committing(const Committing&) = delete;
    Committing& operator=(const Committing&) = delete;
  } committing(committing_);
  while (cursor_ < next_ && slot(cursor_).done) {
    Job& job = slot(cursor_);
    const bool keep = job.ok && !(failed_at_ && cursor_ >= *failed_at_);
    lock.unlock();
    std::string why;
    const bool ok = keep && guarded(job, &why, [&] { return stages_.commit(job, &why); });
    if (!ok) stages_.discard(job);
    lock.lock();
    if (keep && !ok) note_failure(job.index, std::move(why));
    if (ok) ++committed_;
    job.done = false;
    free_.push_back(&job);
    ++cursor_;
    space_free_.notify_all();
  }
}

void FramePool::note_failure(std::uint64_t index, std::string why) {
  // The cause told is that of the first frame that cannot be kept, whichever worker failed first.
  if (!failed_at_ || index < *failed_at_) {
    failed_at_ = index;
    error_ = std::move(why);
  }
  space_free_.notify_all();  // a producer waiting for room learns of it at once
}

bool FramePool::holds_lent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !lent_.empty() || copying_ > 0;
}

bool FramePool::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (reserved_) {  // filled for a frame that was never submitted
    free_.push_back(reserved_);
    reserved_ = nullptr;
  }
  space_free_.wait(lock, [&] { return cursor_ == next_; });
  return !failed_at_;
}

std::uint64_t FramePool::committed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return committed_;
}

std::string FramePool::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

}  // namespace host::display
