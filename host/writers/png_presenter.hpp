// The PNG files of a run: frame-00000.png, frame-00001.png ... in one folder, encoded by a pool of
// worker threads. Each file is made under a temporary name of its own (created exclusively, never
// through a symbolic link) and renamed into place only after every earlier frame's file is, so
// that a reader, an interrupted or a killed run never sees a half-written frame or a gap.
#pragma once

#include <cstdint>
#include <string>

#include "host/base/safe_file.hpp"
#include "host/writers/frame_pool.hpp"
#include "host/writers/pooled_presenter.hpp"

namespace host::display {

class PngPresenter : public PooledPresenter {
public:
  // Workers and frames in flight; unset: budgeted() for the first frame's bytes.
  explicit PngPresenter(std::string dir, std::optional<FramePool::Size> size = std::nullopt);
  ~PngPresenter() override;

  // Makes the folder and its missing parents, refuses one that holds frame-*.png files already
  // unless overwrite is set (the old frame-NNNNN.png files are then removed before the first new
  // frame is written), and checks that files can be made in it. False with error() when not.
  bool prepare(bool overwrite = false);
  const std::string& folder() const noexcept { return dir_; }

private:
  bool begin(const Frame& first) override;
  FramePool::Size pool_size(const Frame& first) const override;
  bool work(FramePool::Job& job, std::string* why) override;
  bool commit(FramePool::Job& job, std::string* why) override;
  void discard(FramePool::Job& job) noexcept override;
  std::string failure(std::uint64_t index, const std::string& cause) const override {
    return write_failure(index, cause);
  }
  bool remove_old_frames();
  // The error line for frame n's file that could not be written, for the given cause.
  std::string write_failure(std::uint64_t n, const std::string& cause) const;

  std::string dir_;
  UniqueFd dir_fd_;
  bool remove_old_ = false;
  int output_ = -1;  // its entry among what a forced end keeps
};

}  // namespace host::display
