// The controller: the one long-lived logic object, owner of the GL context, the render target,
// the painted textures and the animation state. The shell calls its public methods by name.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "graphics/GlPix.hpp"
#include "painting/CgContext.hpp"
#include "platform/wrap.hpp"

namespace qv {
namespace UiView {
class Proxy;
}
namespace EAGLContext {
class Proxy;
}

class Quorctlr : public Wrappee {
public:
  Quorctlr() = default;

  // Factory published as "Quorctlr.wrapped": a new controller whose container is the delegate.
  static std::shared_ptr<Quorctlr> wrapped(RawRef container);
  // Publishes the factory; part of starting the logic side.
  static void init();

  // Calls a public method by its name (apostrophes included); unknown names raise Failure.
  std::any call(std::string_view name, std::span<const std::any> args = {});
  // Calls a platform callback by its name ("drawView'" ...) with its one object, unboxed, so that
  // forwarding a tick allocates nothing; names of other methods raise Failure.
  void call_callback(std::string_view name, const std::shared_ptr<LogicObject>& object);
  static std::vector<std::string_view> method_names();

  // ---- state, in declaration order ----
  double interval = 1.0 / 24.0;
  bool active = true;
  std::int64_t ticks = 0;  // 64-bit: a long run never overflows
  std::shared_ptr<UiView::Proxy> theDelegator;
  std::shared_ptr<EAGLContext::Proxy> theGlctx;
  std::uint32_t view_renderbuffer = 0;
  std::uint32_t view_depthbuffer = 0;
  std::uint32_t view_framebuffer = 0;
  int backing_width = 0;
  int backing_height = 0;
  std::vector<CgContext::Ctx> theCgctxs;
  std::vector<GlPix::Image> thePixmaps;
  std::vector<std::uint32_t> theTexids;
  int curTexid = -1;
  int curLighting = -1;

  // ---- accessors and setters ----
  const std::shared_ptr<UiView::Proxy>& delegator() const;
  void setDelegator_(std::shared_ptr<UiView::Proxy> v);
  const std::shared_ptr<EAGLContext::Proxy>& glctx() const;
  void set_glctx(std::shared_ptr<EAGLContext::Proxy> c);
  const CgContext::Ctx& cgctx(int n) const;
  void set_cgctxs(std::vector<CgContext::Ctx> l);
  const GlPix::Image& pixmap(int n) const;
  void set_pixmaps(std::vector<GlPix::Image> l);
  std::uint32_t texid(int n) const;
  void set_texids(std::vector<std::uint32_t> l);

  // ---- textures and render target ----
  void delete_texids();
  void texbind(int n);

  // ---- platform callbacks ----
  void applicationDidFinishLaunching_(const std::shared_ptr<LogicObject>& application);
  void applicationDidEnterBackground_(const std::shared_ptr<LogicObject>& application);
  void applicationWillEnterForeground_(const std::shared_ptr<LogicObject>& application);
  void applicationDidReceiveMemoryWarning_(const std::shared_ptr<LogicObject>& application);
  void viewLayoutSubviews_(const std::shared_ptr<LogicObject>& view);
  void drawView_(const std::shared_ptr<LogicObject>& sender);

  // ---- scene ----
  void draw_weekday_view();
  void draw_weekend_view();
  void draw_background();
  void lighting(int preset);
  void perspective();
  void orthographic();

private:
  friend struct QuorctlrProbe;  // lets tests reach the private render-target steps

  void make_current();
  void destroyFramebuffer();
  bool createFramebuffer();
  bool buffer_storage();
  void present_buffer();
};

}  // namespace qv
