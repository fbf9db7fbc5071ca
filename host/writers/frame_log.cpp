#include "host/writers/frame_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/base/clock.hpp"
#include "host/base/printable.hpp"
#include "host/base/safe_file.hpp"

namespace host::display {

namespace {

constexpr long long kFlushNanoseconds = 1'000'000'000;  // a watcher sees each line within a second
constexpr std::size_t kFlushBytes = std::size_t{64} << 10;

UniqueFd g_fd;
bool g_opened = false;
std::string g_path;
std::string g_pending;        // lines not written yet
long long g_last_flush = -1;  // when they were last written; -1: never
int g_write_error = 0;        // the first failed write's errno
bool g_error_told = false;    // log_frame_time has told it

std::string failure(const char* what, const std::string& why) {
  return "QV_FRAME_LOG: cannot " + std::string(what) + " " + printable(g_path) + ": " + why;
}

// Whether the folder is sticky (as /tmp is): others may make names in it that only they can remove.
bool in_sticky_folder(const std::string& path, uid_t* owner) {
  struct stat dir {};
  if (stat(split_path(path).first.c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX)) return false;
  *owner = dir.st_uid;
  return true;
}

int open_log(const std::string& path, std::string* why) {
  // Not blocking on a FIFO without a reader; a FIFO with one is a fine log.
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  uid_t folder_owner = 0;
  if (in_sticky_folder(path, &folder_owner)) {
    // A link there is followed only when it is the caller's own or the folder owner's, as the
    // kernel's protected_symlinks has it; another user may have planted it.
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      if (link.st_uid != geteuid() && link.st_uid != folder_owner) {
        *why = "a symbolic link in a sticky folder, made by another user: not followed";
        return -1;
      }
    } else {
      flags |= O_NOFOLLOW;  // nor one planted from now on
    }
  }
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    const int err = errno;
    struct stat st {};
    *why = err == ENXIO && stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)
               ? std::string("a FIFO with no reader (start the reader first)")
               : std::string(std::strerror(err));
    return -1;
  }
  const int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

bool flush_pending() {
  if (g_pending.empty()) return true;
  const bool ok = write_all(g_fd.get(), g_pending.data(), g_pending.size());
  if (!ok && g_write_error == 0) g_write_error = errno ? errno : EIO;
  g_pending.clear();
  return ok;
}

}  // namespace

bool open_frame_log(std::string* error) {
  if (g_opened) return true;
  g_opened = true;
  const char* path = std::getenv("QV_FRAME_LOG");
  if (!path || !*path) return true;
  g_path = path;
  std::string why;
  g_fd.reset(open_log(g_path, &why));
  if (!g_fd) {
    if (error) *error = failure("open", why);
    return false;
  }
  return true;
}

bool log_frame_time(std::string* error) {
  if (!g_opened) open_frame_log(nullptr);
  if (!g_fd || g_write_error != 0) return true;
  const long long now = monotonic_ns();
  g_pending += std::to_string(now);
  g_pending += '\n';
  if (g_last_flush >= 0 && now - g_last_flush < kFlushNanoseconds && g_pending.size() < kFlushBytes) return true;
  g_last_flush = now;
  if (flush_pending()) return true;
  g_error_told = true;
  if (error) *error = failure("write", std::strerror(g_write_error));
  return false;
}

bool close_frame_log(std::string* error) {
  if (!g_fd) return true;
  flush_pending();
  if (close(g_fd.release()) != 0 && g_write_error == 0 && errno != EINTR) g_write_error = errno;
  if (g_write_error == 0 || g_error_told) return true;
  if (error) *error = failure("write", std::strerror(g_write_error));
  return false;
}

}  // namespace host::display
