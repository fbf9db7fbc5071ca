// Making files where other users may write too: new names are created exclusively and never
// through a symbolic link, files appear by rename, and a write that the system refuses is an
// error with its cause instead of a signal that ends the process without a word.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>

namespace host {

// SIGXFSZ and SIGPIPE ignored, so that a file-size limit or a reader that went away fails the
// write (EFBIG, EPIPE) and the writer can say so; called before anything is written.
void ignore_write_signals();

// One descriptor, closed with its owner.
class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  int release() noexcept;
  void reset(int fd = -1) noexcept;

private:
  int fd_ = -1;
};

// The folder and its missing parents, as mkdir -p makes them; false with *error (one line,
// printable) when it cannot be had: a file in the way, a symbolic link loop or one to nothing,
// no permission.
bool make_folders(const std::string& dir, std::string* error);

// A new empty file in the folder named "<stem>.<six random characters>.part", created with
// O_CREAT | O_EXCL | O_NOFOLLOW so that nothing planted under that name is opened; its
// descriptor and its name in *name, or an invalid descriptor with errno set.
// Until forget_temp_file, a process that has to end at once removes it (exit_cleanup.hpp); while
// the process is ending no file is made (ECANCELED).
UniqueFd make_temp_file(int dir_fd, const std::string& stem, std::string* name);
// A lock file of ours, removed by a process that has to end at once once the files it locks have
// their names, until forget_temp_file.
void remove_at_forced_end(int dir_fd, const std::string& name);
// After the temporary file was renamed into place or removed.
void forget_temp_file(int dir_fd, const std::string& name) noexcept;
// Removes the temporary file *name, if there is one, forgets it and empties *name.
void remove_temp_file(int dir_fd, std::string* name) noexcept;

// The stem of a temporary file's name ("<stem>.Ab3dEf.part", as make_temp_file makes them), or
// empty when the name is not one.
std::string temp_file_stem(const std::string& name);
// Removes the temporary files (regular files only) that a run which ended without its clean-up
// left in the folder, of the stems that of_stem accepts. The caller holds the lock that proves no
// live run writes them. False with errno set when the folder cannot be read.
bool remove_dead_temp_files(int dir_fd, const std::function<bool(const std::string& stem)>& of_stem);
// Calls f with each name in the folder; false with errno set when the folder cannot be read.
bool each_name(int dir_fd, const std::function<void(const std::string&)>& f);

// The folder the path's last name is in ("." for a bare name, "/" for one at the root), and that
// last name.
std::pair<std::string, std::string> split_path(const std::string& path);

// Whether the name is one of ours, frame-NNNNN.png (five digits or more).
bool is_frame_file_name(const std::string& name);

// Writes all of the bytes, through short writes and interruptions, at the descriptor's position
// or, with at >= 0, from that offset on (not moving the position); false with errno set.
bool write_all(int fd, const void* data, std::size_t size, off_t at = -1);

}  // namespace host
