#include "host/display/presenter.hpp"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace host::display {

namespace {
Presenter* g_presenter = nullptr;

// QV_FRAME_LOG=PATH: one line per presented frame, the monotonic clock in ns once it is shown,
// appended to PATH (for measuring frame pacing and throughput from outside).
void log_frame_time() {
  static std::FILE* log = [] {
    const char* path = std::getenv("QV_FRAME_LOG");
    return path && *path ? std::fopen(path, "a") : nullptr;
  }();
  if (!log) return;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::fprintf(log, "%lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
}
}  // namespace

void set_presenter(Presenter* p) noexcept { g_presenter = p; }

Presenter* presenter() noexcept { return g_presenter; }

bool present(const Frame& frame) {
  const bool shown = g_presenter ? g_presenter->present(frame) : true;
  log_frame_time();
  return shown;
}

bool wants_pixels() { return g_presenter && g_presenter->wants_pixels(); }

bool write_png(const std::string& path, const Frame& frame, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.width);
  image.height = static_cast<png_uint_32>(frame.height);
  image.format = PNG_FORMAT_RGBA;
#ifdef PNG_IMAGE_FLAG_FAST
  image.flags = PNG_IMAGE_FLAG_FAST;  // frames come 24 a second: speed over size
#endif
  if (!png_image_write_to_file(&image, path.c_str(), 0, frame.rgba.data(), frame.width * 4, nullptr)) {
    if (error) *error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

std::string PngPresenter::path_of(std::uint64_t n) const {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05llu.png", static_cast<unsigned long long>(n));
  return dir_ + "/" + name;
}

bool PngPresenter::prepare() {
  struct stat st;
  if (stat(dir_.c_str(), &st) != 0) {
    if (mkdir(dir_.c_str(), 0777) != 0) {
      error_ = "cannot make the folder " + dir_ + ": " + std::strerror(errno);
      return false;
    }
  } else if (!S_ISDIR(st.st_mode)) {
    error_ = dir_ + " is not a folder";
    return false;
  }
  // Writable in practice, not only by its mode bits: make a file and remove it again.
  std::string probe = dir_ + "/.quorvelle-probe-" + std::to_string(getpid());
  std::FILE* f = std::fopen(probe.c_str(), "wb");
  if (!f) {
    error_ = "cannot write into the folder " + dir_ + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(f);
  std::remove(probe.c_str());
  return true;
}

bool PngPresenter::present(const Frame& frame) {
  const std::string final_path = path_of(next_);
  const std::string temp_path = dir_ + "/.frame-" + std::to_string(next_) + ".png.part";
  std::string why;
  if (!write_png(temp_path, frame, &why)) {
    std::remove(temp_path.c_str());
    error_ = "cannot write a frame: " + why;
    return false;
  }
  if (std::rename(temp_path.c_str(), final_path.c_str()) != 0) {
    error_ = "cannot write a frame: " + final_path + ": " + std::strerror(errno);
    std::remove(temp_path.c_str());
    return false;
  }
  ++next_;
  return true;
}

bool TeePresenter::wants_pixels() const {
  for (const Presenter* p : targets_)
    if (p->wants_pixels()) return true;
  return false;
}

bool TeePresenter::present(const Frame& frame) {
  for (Presenter* p : targets_) {
    if (!p->present(frame)) {
      error_ = p->error();
      return false;
    }
  }
  return true;
}

}  // namespace host::display
