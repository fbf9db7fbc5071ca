/*
 * Appends one monotonic timestamp per call to the file the environment names, through a single
 * process-wide stream. That stream is opened on request or else at the first timestamp, and while
 * it is null nothing is logged. A failed write does not stop the run: its cause is kept until the
 * log is closed, which reports it.
 */
#include "host/display/frame_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace host::display {

namespace {

std::FILE* g_log = nullptr;
bool g_opened = false;
std::string g_path;
int g_write_error = 0;  // the first failed write's errno

std::string failure(const char* what, int err) {
  return "QV_FRAME_LOG: cannot " + std::string(what) + " " + g_path + ": " + std::strerror(err);
}

}  // namespace

bool open_frame_log(std::string* error) {
  if (g_opened) return true;
  // Set before the attempt, so that a failed open is not tried again at every frame.
  g_opened = true;
  const char* path = std::getenv("QV_FRAME_LOG");
  if (!path || !*path) return true;
  g_path = path;
  // Not blocking on a FIFO without a reader; a FIFO with one is a fine log.
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    if (error) *error = failure("open", errno);
    return false;
  }
  const int flags = fcntl(fd, F_GETFL);
  // O_NONBLOCK was for the open only: left on, a full FIFO would refuse a line instead of making
  // the write wait.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  g_log = fdopen(fd, "a");
  if (!g_log) {
    if (error) *error = failure("open", errno);
    close(fd);
    return false;
  }
  return true;
}

void log_frame_time() {
  if (!g_opened) open_frame_log(nullptr);
  if (!g_log) return;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  if (std::fprintf(g_log, "%lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec) < 0 &&
      g_write_error == 0)
    g_write_error = errno ? errno : EIO;
}

bool close_frame_log(std::string* error) {
  if (!g_log) return true;
  // Cleared so that an older errno is not taken for the cause of this flush.
  errno = 0;
  if (std::fflush(g_log) != 0 && g_write_error == 0) g_write_error = errno ? errno : EIO;
  errno = 0;
  if (std::fclose(g_log) != 0 && g_write_error == 0) g_write_error = errno ? errno : EIO;
  g_log = nullptr;
  if (g_write_error == 0) return true;
  if (error) *error = failure("write", g_write_error);
  return false;
}

}  // namespace host::display
