/*
 * Forwards frame calls to one process-wide presenter held in a plain pointer, so callers need no
 * null check. With none set, present reports success, no buffer is offered and the reason for an
 * unavailable frame goes to standard error.
 */
#include "host/base/presenter.hpp"

#include <cstdio>

namespace host {

namespace {
Presenter* g_presenter = nullptr;
}  // namespace

void set_presenter(Presenter* p) noexcept { g_presenter = p; }

bool present(const Frame& frame) { return g_presenter ? g_presenter->present_lent(frame) : true; }

void release_frame() {
  if (g_presenter) g_presenter->release_frame();
}

bool holds_lent_frame() { return g_presenter && g_presenter->holds_lent_frame(); }

Frame* frame_buffer() { return g_presenter && !g_presenter->wants_pixels() ? g_presenter->frame_buffer() : nullptr; }

bool wants_pixels() { return g_presenter && g_presenter->wants_pixels(); }

void frame_unavailable(const std::string& why) {
  if (g_presenter) {
    g_presenter->frame_unavailable(why);
    return;
  }
  std::fprintf(stderr, "quorvelle: %s\n", why.c_str());
  std::fflush(stderr);
}

}  // namespace host
