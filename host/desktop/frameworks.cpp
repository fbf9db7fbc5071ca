#include "host/desktop/frameworks.hpp"

#include "host/eagl/EAGLContext.hpp"
#include "host/foundation/NSTimer.hpp"
#include "host/quartz/CAEAGLLayer.hpp"
#include "host/quartz/CALayer.hpp"
#include "host/runtime/autorelease.hpp"
#include "host/runtime/runtime.hpp"
#include "host/uikit/UIApplication.hpp"
#include "host/uikit/UIView.hpp"
#include "host/uikit/UIWindow.hpp"

namespace host {

void register_frameworks() {
  // Each class function registers its class the first time it runs.
  NSObject_class();
  NSAutoreleasePool_class();
  NSTimer_class();
  UIApplication_class();
  UIView_class();
  UIWindow_class();
  CALayer_class();
  CAEAGLLayer_class();
  EAGLContext_class();
}

}  // namespace host
