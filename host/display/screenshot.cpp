#include "host/display/screenshot.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/display/png_file.hpp"
#include "host/uikit/printable.hpp"

namespace host::display {

namespace {
// Screenshots taken within one millisecond, or names taken by others, get -2, -3 ...; past this
// many the folder is not one to write into.
constexpr int kMaxAttempts = 100;
}  // namespace

std::string screenshot_name(const timespec& when, int attempt) {
  std::tm tm{};
  localtime_r(&when.tv_sec, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  char name[64];
  const int ms = static_cast<int>(when.tv_nsec / 1000000);
  if (attempt > 1)
    std::snprintf(name, sizeof name, "quorvelle-%s-%03d-%d.png", stamp, ms, attempt);
  else
    std::snprintf(name, sizeof name, "quorvelle-%s-%03d.png", stamp, ms);
  return name;
}

int write_new_png(const std::string& path, const Frame& frame, std::string* error) {
  auto fail = [&](int cause, const std::string& why) {
    if (error) *error = printable(path) + ": " + why;
    return cause;
  };
  // O_EXCL refuses any name that exists, a dangling link too; O_NOFOLLOW says so twice.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int cause = errno;
    return fail(cause, std::strerror(cause));
  }
  std::string why;
  if (write_png_fd(fd, frame, &why)) return 0;
  unlink(path.c_str());
  return fail(EIO, why);
}

bool save_screenshot(const Frame& frame, std::string* name, std::string* error, const std::string& dir) {
  if (frame.width <= 0 || frame.height <= 0) {
    if (error) *error = "no frame on screen yet";
    return false;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    std::string path = dir == "." ? std::string() : dir + "/";
    path += screenshot_name(now, attempt);
    const int cause = write_new_png(path, frame, error);
    if (cause == 0) {
      if (name) *name = path;
      return true;
    }
    if (cause != EEXIST) return false;
  }
  if (error)
    *error = printable(dir) + ": " + std::to_string(kMaxAttempts) + " names for " + screenshot_name(now) +
             " are taken already";
  return false;
}

}  // namespace host::display
