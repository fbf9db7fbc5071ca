// The launching sequence: everything the controller keeps for the life of the process except
// what each layout rebuilds.
#include "controller/Quorctlr.hpp"
#include "graphics/GlPix.hpp"
#include "painting/CgContext.hpp"
#include "painting/texture_set.hpp"
#include "platform/CaLayer.hpp"
#include "platform/EAGLContext.hpp"
#include "platform/NsTimer.hpp"
#include "platform/UiApplication.hpp"
#include "platform/UiView.hpp"

namespace qv {

namespace {
// The platform's opaque black status bar.
constexpr std::int64_t kStatusBarOpaqueBlack = 2;
}  // namespace

void Quorctlr::applicationDidFinishLaunching_(const std::shared_ptr<LogicObject>&) {
  // A proxy that could not be made stands for nil, and a message to nil does nothing.
  if (auto application = UiApplication::sharedApplication()) application->setStatusBarStyle_(kStatusBarOpaqueBlack);

  // Reached before any GL object exists, so a nib without the view fails with nothing made.
  if (auto layer = delegator()->layer()) layer->setOpaque_(true);

  // Empty when the platform has no GL ES 1 driver; the first layout then names the failure.
  set_glctx(EAGLContext::alloc()->initWithAPI_(EAGLContext::Api::OpenGLES1));

  CgContext::Ctx emblem = CgContext::create(512, 512);
  CgContext::Ctx atlas = CgContext::create(512, 256);
  set_cgctxs({atlas, emblem});

  // The run loop keeps the timer; its proxy is not needed here.
  NsTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats_(interval, *this, "drawView'",
                                                                            *null_wrappee(), true);

  // Context 0 is flipped to draw top-down, then both are painted.
  paint_texture_set(cgctx(0), cgctx(1));

  // Over the bitmaps' own memory: the layouts upload exactly what was painted here.
  GlPix::Image image1 = GlPix::of_raw(CgContext::getData(cgctx(1)), Tag::rgba, 512, 512);
  GlPix::Image image0 = GlPix::of_raw(CgContext::getData(cgctx(0)), Tag::rgba, 512, 256);
  set_pixmaps({image0, image1});
}

}  // namespace qv
