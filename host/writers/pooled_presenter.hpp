// What the PNG files and the video stream of a run share: each presented frame goes to a pool of
// worker threads, made at the first frame once its size is known, and the run's last frame is
// worked straight from the presented one, with no copy of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "host/base/presenter.hpp"
#include "host/writers/frame_pool.hpp"

namespace host::display {

class PooledPresenter : public Presenter, protected FramePool::Stages {
public:
  // The run ends after this many frames: the last is worked straight from the presented frame.
  void expect_frames(std::uint64_t count) noexcept { last_ = count; }
  bool present(const Frame& frame) override { return hand_over(frame, FramePool::Hand::Copy); }
  // A lent frame is copied, or worked, by a worker while the next one is drawn.
  bool present_lent(const Frame& frame) override { return hand_over(frame, FramePool::Hand::Lent); }
  void release_frame() override;
  // Once the pool is made: a free job's frame, so that the next frame is read with no copy. Work
  // that reads the lent frame itself needs no frame of its own: the layer's serves.
  Frame* frame_buffer() override { return pool_ && !works_on_lent() ? pool_->reserve() : nullptr; }
  bool holds_lent_frame() const override { return pool_ && pool_->holds_lent(); }
  bool finish() override;
  // The workers read a frame's rows in either order, so the presenting thread need not turn them.
  bool wants_pixels() const override { return false; }

  // What the jobs in flight of one writer may hold together: the frames they keep and what their
  // work makes. At 1170 x 2532, 3 of the stream's jobs and 2 PNG frames: the CPU time of 5 of each
  // at +11 / +10 MiB of peak instead of +76 / +45; PNG's wall time grows where cores are idle (3
  // frames, 36 MiB, would keep it).
  static constexpr std::size_t kMemoryBudget = std::size_t(16) << 20;
  // Workers from the cores, and as many jobs of job_bytes each as fit in kMemoryBudget: at least
  // two, so that a frame is worked while the next is drawn, and at most threads + 2.
  static FramePool::Size budgeted(std::size_t job_bytes);

  // The frames finished so far, from frame 0 on without a gap.
  std::uint64_t written() const { return pool_ ? pool_->committed() : 0; }

protected:
  // Workers and frames in flight; unset: pool_size of the first frame.
  explicit PooledPresenter(std::optional<FramePool::Size> size) : size_(size) {}
  // At the first frame, before the pool is made: false, with error_ set, when the run cannot go on.
  virtual bool begin(const Frame& first) = 0;
  virtual FramePool::Size pool_size(const Frame& first) const = 0;
  // The workers use the derived presenter's members: its destructor ends them first.
  void end_pool() noexcept { pool_.reset(); }

private:
  bool hand_over(const Frame& frame, FramePool::Hand hand);

  std::optional<FramePool::Size> size_;
  std::uint64_t presented_ = 0, last_ = 0;
  std::unique_ptr<FramePool> pool_;
};

}  // namespace host::display
