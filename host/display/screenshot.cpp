#include "host/display/screenshot.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "host/base/printable.hpp"
#include "host/display/png_file.hpp"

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
  // O_EXCL refuses any name that exists, a dangling link too.
  return write_png_file(path, O_EXCL, frame, error);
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
