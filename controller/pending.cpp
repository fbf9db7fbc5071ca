// Controller methods whose units are not built yet; each moves to its own unit when it is.
#include "controller/Quorctlr.hpp"
#include "graphics/errors.hpp"

namespace qv {

#define QV_PENDING(sig, name) \
  sig { throw Failure(name ": not built yet"); }

QV_PENDING(void Quorctlr::applicationDidFinishLaunching_(const std::shared_ptr<LogicObject>&),
           "applicationDidFinishLaunching'")
QV_PENDING(void Quorctlr::viewLayoutSubviews_(const std::shared_ptr<LogicObject>&), "viewLayoutSubviews'")
QV_PENDING(void Quorctlr::drawView_(const std::shared_ptr<LogicObject>&), "drawView'")
QV_PENDING(void Quorctlr::make_current(), "make_current")
QV_PENDING(void Quorctlr::destroyFramebuffer(), "destroyFramebuffer")
QV_PENDING(bool Quorctlr::createFramebuffer(), "createFramebuffer")
QV_PENDING(bool Quorctlr::buffer_storage(), "buffer_storage")
QV_PENDING(void Quorctlr::present_buffer(), "present_buffer")

}  // namespace qv
