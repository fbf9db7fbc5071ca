// Controller methods whose units are not built yet; each moves to its own unit when it is.
#include "controller/Quorctlr.hpp"
#include "graphics/errors.hpp"

namespace qv {

#define QV_PENDING(sig, name) \
  sig { throw Failure(name ": not built yet"); }

QV_PENDING(void Quorctlr::applicationDidFinishLaunching_(const std::shared_ptr<LogicObject>&),
           "applicationDidFinishLaunching'")

}  // namespace qv
