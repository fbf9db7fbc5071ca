#include "support/painted.hpp"

#include "host/quartz/CALayer.hpp"
#include "host/runtime/encoding.hpp"
#include "host/uikit/UIView.hpp"
#include "painting/CgContext.hpp"
#include "painting/texture_set.hpp"
#include "platform/CaLayer.hpp"
#include "platform/EAGLContext.hpp"
#include "platform/UiView.hpp"
#include "scene/Icosamodel.hpp"
#include "scene/Teapotmodel.hpp"

namespace qvtest {

void init_logic() {
  qv::WrappeeUnit::init();
  qv::CaLayer::init();
  qv::UiView::init();
  qv::EAGLContext::init();
  qv::Icosamodel::init();
  qv::Teapotmodel::init();
}

host::Class* gl_view_class() {
  static host::Class* cls = [] {
    host::Class* k = host::Class::define("TestGLView", host::UIView_class());
    k->addClassMethod(
        host::sel_registerName("layerClass"),
        [](host::id, host::SEL, host::id) -> host::id { return host::CAEAGLLayer_class(); },
        host::type_encoding<host::Class*(host::id, host::SEL)>());
    return k;
  }();
  return cls;
}

const std::vector<qv::GlPix::Image>& painted_pixmaps() {
  static const std::vector<qv::GlPix::Image> images = [] {
    using namespace qv;
    init_logic();
    CgContext::Ctx ctx1 = CgContext::create(512, 512);
    CgContext::Ctx ctx0 = CgContext::create(512, 256);
    paint_texture_set(ctx0, ctx1);
    // The contexts live as long as the program, as the controller's do.
    static const auto* kept = new std::vector<CgContext::Ctx>{ctx0, ctx1};
    (void)kept;
    return std::vector<GlPix::Image>{GlPix::of_raw(CgContext::getData(ctx0), Tag::rgba, 512, 256),
                                     GlPix::of_raw(CgContext::getData(ctx1), Tag::rgba, 512, 512)};
  }();
  return images;
}

}  // namespace qvtest
