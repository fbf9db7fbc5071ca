/*
 * Replays path elements as context calls and paints the emblem picture with them. drawit only
 * extends the context's current path, so nothing shows until the caller fills it, as draw_psi does
 * once after the last element.
 */
#include "painting/emblem.hpp"

namespace qv {

void drawit(const CgContext::Ctx& c, const Bzpdata::Element& e) {
  using Bzpdata::Kind;
  switch (e.kind) {
    case Kind::BeginPath: CgContext::beginPath(c); break;
    case Kind::MoveTo: CgContext::moveToPoint(c, e.p[0]); break;
    case Kind::LineTo: CgContext::addLineToPoint(c, e.p[0]); break;
    case Kind::CurveTo: CgContext::addCurveToPoint(c, e.p[0], e.p[1], e.p[2]); break;
    case Kind::ClosePath: CgContext::closePath(c); break;
  }
}

void draw_psi(const CgContext::Ctx& c) {
  const Rect r{0.0, 0.0, 512.0, 512.0};
  const Bzpdata::Path path = Bzpdata::bzp_scale(Bzpdata::psi_path, r);
  CgContext::setFillColor(c, psi_background_color);
  // The ground is filled before the outline is issued: it would otherwise cover the emblem, and
  // CGContextFillRect also clears the current path.
  CgContext::fillRect(c, r);
  for (const Bzpdata::Element& e : path) drawit(c, e);
  CgContext::setFillColor(c, psi_color);
  CgContext::fillPath(c);
}

}  // namespace qv
