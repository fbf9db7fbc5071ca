// The per-frame entry point: draws the scene of the local day unless drawing is paused.
#include "controller/Quorctlr.hpp"
#include "graphics/GlFramebuffer.hpp"
#include "platform/clock.hpp"

namespace qv {

void Quorctlr::drawView_(const std::shared_ptr<LogicObject>&) {
  if (!active) return;
  make_current();
  GlFramebuffer::bind_framebuffer(Tag::framebuffer, view_framebuffer);
  // Read anew every frame, so the scene changes on the first frame after midnight.
  const int day = Clock::local_weekday();
  if (day == 0 || day == 6)
    draw_weekend_view();
  else
    draw_weekday_view();
}

}  // namespace qv
