/*
 * Brings the logic side up in two stages: classes are registered with the runtime, then each
 * unit's init runs in a fixed order. Only start_logic guards against a second run; init_units can
 * be called directly to run the units again.
 */
#include "platform/shell/start.hpp"

#include "controller/Quorctlr.hpp"
#include "host/desktop/frameworks.hpp"
#include "host/desktop/info.hpp"
#include "painting/caption.hpp"
#include "platform/CaLayer.hpp"
#include "platform/EAGLContext.hpp"
#include "platform/NsTimer.hpp"
#include "platform/UiApplication.hpp"
#include "platform/UiView.hpp"
#include "platform/shell/ViewDelegator.hpp"
#include "platform/shell/WrapCore.hpp"
#include "platform/shell/app_delegate.hpp"
#include "platform/shell/boundary.hpp"
#include "scene/Icosamodel.hpp"
#include "scene/Teapotmodel.hpp"

namespace qv::shell {

void register_classes() {
  host::register_frameworks();
  ViewDelegator_class();
  ViewDelegatorGL_class();
  WrapCore_class();
  Quorctlr_class();
}

void init_units() {
  WrappeeUnit::init();
  Quorctlr::init();
  UiApplication::init();
  UiView::init();
  CaLayer::init();
  NsTimer::init();
  EAGLContext::init();
  Icosamodel::init();
  Teapotmodel::init();
}

void start_logic(char**) {
  static bool started = false;
  if (started) return;
  // Set before the units run, so a call made from inside one of them returns at once.
  started = true;
  host::set_caption_family(kCaptionFont);
  callback_boundary([] { init_units(); });
}

}  // namespace qv::shell
