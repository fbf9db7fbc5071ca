/*
 * Prepares the logic units, a GL-backed view class and the painted textures for in-process tests.
 * The class and the images are function-local statics, made at the first call and shared by later
 * ones.
 */
#include "support/painted.hpp"

#include "host/quartz/CAEAGLLayer.hpp"
#include "host/runtime/encoding.hpp"
#include "host/uikit/UIView.hpp"
#include "painting/CgContext.hpp"
#include "painting/texture_set.hpp"
#include "platform/shell/start.hpp"

namespace qvtest {

void init_logic() {
  qv::shell::register_classes();
  qv::shell::init_units();
}

host::Class* gl_view_class() {
  static host::Class* cls = [] {
    host::Class* k = host::Class::define("TestGLView", host::UIView_class());
    // Overriding layerClass on the class itself is what gives its views a CAEAGLLayer.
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
    // Runs before any painting, so a caller need not have called init_logic.
    init_logic();
    CgContext::Ctx ctx1 = CgContext::create(512, 512);
    CgContext::Ctx ctx0 = CgContext::create(512, 256);
    paint_texture_set(ctx0, ctx1);
    // The contexts live as long as the program, as the controller's do.
    static const auto* kept = new std::vector<CgContext::Ctx>{ctx0, ctx1};
    (void)kept;
    // The order is fixed for callers: index 0 is the 512 x 256 image, index 1 the 512 x 512 one.
    return std::vector<GlPix::Image>{GlPix::of_raw(CgContext::getData(ctx0), Tag::rgba, 512, 256),
                                     GlPix::of_raw(CgContext::getData(ctx1), Tag::rgba, 512, 512)};
  }();
  return images;
}

}  // namespace qvtest
