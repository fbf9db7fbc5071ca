#include "host/writers/png_presenter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "host/base/exit_cleanup.hpp"
#include "host/base/png_file.hpp"
#include "host/base/printable.hpp"
#include "host/writers/output_lock.hpp"

namespace host::display {

namespace {

std::string frame_name(std::uint64_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05llu.png", static_cast<unsigned long long>(n));
  return name;
}

// ".frame-00000.png.Ab3dEf.part": the temporary file of a frame; ".quorvelle-probe.Ab3dEf.part":
// the folder's check. Either is left only by a run that was killed.
bool is_our_temp_stem(const std::string& stem) {
  return stem == ".quorvelle-probe" || (stem.starts_with('.') && is_frame_file_name(stem.substr(1)));
}

// "a directory", "a FIFO" ...: what a name in the folder is when it is not a file.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

}  // namespace

PngPresenter::PngPresenter(std::string dir, std::optional<FramePool::Size> size)
    : PooledPresenter(size), dir_(std::move(dir)) {}

// The frames in place stay named as kept until the process ends.
PngPresenter::~PngPresenter() { end_pool(); }  // the workers end before the folder closes

std::string PngPresenter::write_failure(std::uint64_t n, const std::string& cause) const {
  return "cannot write a frame: " + printable(dir_ + "/" + frame_name(n)) + ": " + cause;
}

bool PngPresenter::prepare(bool overwrite) {
  if (!make_folders(dir_, &error_)) return false;
  const std::string shown = printable(dir_);
  dir_fd_.reset(open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd_) {
    error_ = "cannot open the folder " + shown + ": " + std::strerror(errno);
    return false;
  }
  // Held until the presenter ends: two runs in one folder would mix their frames.
  if (!lock_output(dir_fd_.get(), shown, &error_)) return false;
  // Frames of an earlier run would mix with this run's: refused before anything changes.
  std::size_t old = 0;
  std::string in_the_way;  // a name of a frame that is not a file, said for what it is
  const bool listed = each_name(dir_fd_.get(), [&](const std::string& n) {
    if (!is_frame_file_name(n)) return;
    struct stat st {};
    if (fstatat(dir_fd_.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) && in_the_way.empty())
      in_the_way = printable(dir_ + "/" + n) + " is " + kind_of(st.st_mode) + ", not a frame; move it away";
    else
      ++old;
  });
  if (!listed) {
    error_ = "cannot read the folder " + shown + ": " + std::strerror(errno);
    return false;
  }
  if (!in_the_way.empty()) {
    error_ = in_the_way;
    return false;
  }
  if (old > 0 && !overwrite) {
    error_ = shown + " already holds " + std::to_string(old) + (old == 1 ? " frame" : " frames") +
             " (frame-*.png); add --overwrite to replace them";
    return false;
  }
  // Writable in practice, not only by its mode bits: a file made the safe way, and removed.
  std::string probe;
  const UniqueFd fd = make_temp_file(dir_fd_.get(), ".quorvelle-probe", &probe);
  if (!fd) {
    error_ = "cannot write into the folder " + shown + ": " + std::strerror(errno);
    return false;
  }
  remove_temp_file(dir_fd_.get(), &probe);
  // The lock proves that no live run writes them: what killed runs left goes.
  remove_dead_temp_files(dir_fd_.get(), is_our_temp_stem);
  remove_old_ = overwrite && old > 0;
  output_ = exit_cleanup::add_output(shown.c_str());
  return true;
}

bool PngPresenter::remove_old_frames() {
  std::vector<std::string> names;
  const bool listed = each_name(dir_fd_.get(), [&](const std::string& n) {
    if (is_frame_file_name(n)) names.push_back(n);
  });
  if (!listed) {
    error_ = "cannot read the folder " + printable(dir_) + ": " + std::strerror(errno);
    return false;
  }
  for (const std::string& n : names) {
    struct stat st {};
    if (fstatat(dir_fd_.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    // A link is removed itself, never what it points to.
    if (unlinkat(dir_fd_.get(), n.c_str(), 0) != 0 && errno != ENOENT) {
      error_ = "cannot remove the old frame " + printable(dir_ + "/" + n) + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool PngPresenter::begin(const Frame&) {
  if (remove_old_ && !remove_old_frames()) return false;
  remove_old_ = false;
  return true;
}

FramePool::Size PngPresenter::pool_size(const Frame& first) const {
  // A job keeps its frame; the encoder's buffers are its thread's, and small.
  return budgeted(first.rgba.size());
}

bool PngPresenter::work(FramePool::Job& job, std::string* why) {
  const std::string final_name = frame_name(job.index);
  auto fail = [&](const std::string& cause) {
    *why = write_failure(job.index, cause);
    return false;
  };
  UniqueFd fd = make_temp_file(dir_fd_.get(), "." + final_name, &job.temp);
  if (!fd) return fail(std::strerror(errno));
  std::string cause;
  return write_png_fd(fd.release(), *job.frame, &cause) || fail(cause);
}

bool PngPresenter::commit(FramePool::Job& job, std::string* why) {
  const std::string final_name = frame_name(job.index);
  // Renaming replaces whatever has the name, a planted link too, without following it.
  if (renameat(dir_fd_.get(), job.temp.c_str(), dir_fd_.get(), final_name.c_str()) != 0) {
    *why = write_failure(job.index, std::strerror(errno));
    return false;
  }
  forget_temp_file(dir_fd_.get(), job.temp);
  job.temp.clear();
  exit_cleanup::frame_kept(output_);
  return true;
}

void PngPresenter::discard(FramePool::Job& job) noexcept { remove_temp_file(dir_fd_.get(), &job.temp); }

}  // namespace host::display
