#include "host/display/presenter.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/display/frame_log.hpp"
#include "host/display/png_file.hpp"
#include "host/uikit/printable.hpp"

namespace host::display {

namespace {
Presenter* g_presenter = nullptr;
}  // namespace

void set_presenter(Presenter* p) noexcept { g_presenter = p; }

Presenter* presenter() noexcept { return g_presenter; }

bool present(const Frame& frame) {
  const bool shown = g_presenter ? g_presenter->present_lent(frame) : true;
  log_frame_time();
  return shown;
}

void release_frame() {
  if (g_presenter) g_presenter->release_frame();
}

bool holds_lent_frame() { return g_presenter && g_presenter->holds_lent_frame(); }

bool wants_pixels() { return g_presenter && g_presenter->wants_pixels(); }

bool write_png(const std::string& path, const Frame& frame, std::string* error) {
  auto fail = [&](int err) {
    if (error) *error = printable(path) + ": " + std::strerror(err);
    return false;
  };
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno);
  std::string why;
  const bool ok = write_png_fd(fd, frame, &why);
  if (!ok && error) *error = printable(path) + ": " + why;
  return ok;
}

bool TeePresenter::wants_pixels() const {
  for (const Presenter* p : targets_)
    if (p->wants_pixels()) return true;
  return false;
}

bool TeePresenter::finish() {
  bool all = true;
  for (Presenter* p : targets_) {
    if (!p->finish() && all) {
      error_ = p->error();
      all = false;
    }
  }
  return all;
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

bool TeePresenter::present_lent(const Frame& frame) {
  for (Presenter* p : targets_) {
    if (!p->present_lent(frame)) {
      error_ = p->error();
      return false;
    }
  }
  return true;
}

void TeePresenter::release_frame() {
  for (Presenter* p : targets_) p->release_frame();
}

bool TeePresenter::holds_lent_frame() const {
  for (const Presenter* p : targets_)
    if (p->holds_lent_frame()) return true;
  return false;
}

}  // namespace host::display
