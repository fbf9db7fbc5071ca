/*
 * Submits presented frames to a FramePool built at the first one, and copies the pool's error into
 * error_ on failure.
 */
#include "host/writers/pooled_presenter.hpp"

#include <algorithm>

namespace host::display {

FramePool::Size PooledPresenter::budgeted(std::size_t job_bytes) {
  FramePool::Size size;
  size.threads = FramePool::default_threads();
  // At least 1, so an empty frame cannot divide by zero.
  const std::size_t fit = kMemoryBudget / std::max<std::size_t>(job_bytes, 1);
  // With one worker, 4 MiB jobs fit 4 times and are cut to 3; 10 MiB jobs fit once and are raised
  // to 2.
  size.bound = static_cast<int>(std::clamp<std::size_t>(fit, 2, static_cast<std::size_t>(size.threads) + 2));
  return size;
}

void PooledPresenter::release_frame() {
  if (pool_) pool_->release();
}

bool PooledPresenter::hand_over(const Frame& frame, FramePool::Hand hand) {
  // pool_ stays null when begin fails, so the next frame calls begin again.
  if (!pool_) {
    if (!begin(frame)) return false;
    pool_ = std::make_unique<FramePool>(static_cast<FramePool::Stages&>(*this), size_ ? *size_ : pool_size(frame));
  }
  // The last frame is worked here rather than copied; one in the pool's own frame is queued.
  if (presented_++ + 1 == last_ && !pool_->is_reserved(frame)) hand = FramePool::Hand::InPlace;
  if (!pool_->submit(frame, hand)) {
    error_ = pool_->error();
    return false;
  }
  return true;
}

bool PooledPresenter::finish() {
  if (pool_ && !pool_->finish()) {
    error_ = pool_->error();
    return false;
  }
  return true;
}

}  // namespace host::display
