/*
 * Defines a view class and several delegate classes at run time and runs them under
 * UIApplicationMain, reporting what happens as lines on standard output. The launch method makes a
 * GL context current and starts a repeating timer, a layout rebuilds the framebuffer and draws
 * once, and each tick draws again through the view that the nib connected. Both drawing paths give
 * up without a current context, so a layout shows a frame only after a launch has made one. The
 * classes have to be registered before a nib that names them is loaded.
 */
#include "test_app.hpp"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "host/desktop/launcher.hpp"
#include "host/eagl/EAGLContext.hpp"
#include "host/foundation/NSTimer.hpp"
#include "host/runtime/encoding.hpp"
#include "host/uikit/UIApplication.hpp"

namespace qvtest {

namespace {

using namespace host;

int g_layouts = 0;
// Numbers the frames from 0 for the whole process; draw() takes the red level from it before
// counting up.
int g_presented = 0;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Standard output is fully buffered when it goes to a file or pipe, so without the flush a
  // parent watching for a line would not see it while the program still runs.
  std::fflush(stdout);
}

template <class F>
F proc(const char* name) {
  return reinterpret_cast<F>(eglGetProcAddress(name));
}

struct TaGLView : UIView {
  explicit TaGLView(Class* cls) : UIView(cls) {}
  // Zero means not built yet: draw() then does nothing, and GL ignores the name 0 when rebuild()
  // deletes the old pair.
  GLuint fb = 0, rb = 0;

  // Rebuilds the framebuffer from the layer, as a GL view's layout does, then draws a frame.
  void rebuild() {
    // The OES entry points are looked up on the first call and shared by all instances afterwards.
    static auto gen_fb = proc<PFNGLGENFRAMEBUFFERSOESPROC>("glGenFramebuffersOES");
    static auto del_fb = proc<PFNGLDELETEFRAMEBUFFERSOESPROC>("glDeleteFramebuffersOES");
    static auto bind_fb = proc<PFNGLBINDFRAMEBUFFEROESPROC>("glBindFramebufferOES");
    static auto gen_rb = proc<PFNGLGENRENDERBUFFERSOESPROC>("glGenRenderbuffersOES");
    static auto del_rb = proc<PFNGLDELETERENDERBUFFERSOESPROC>("glDeleteRenderbuffersOES");
    static auto bind_rb = proc<PFNGLBINDRENDERBUFFEROESPROC>("glBindRenderbufferOES");
    static auto attach = proc<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>("glFramebufferRenderbufferOES");
    EAGLContext* ctx = EAGLContext::currentContext();
    if (!ctx) return;
    del_fb(1, &fb);
    del_rb(1, &rb);
    gen_fb(1, &fb);
    gen_rb(1, &rb);
    bind_fb(GL_FRAMEBUFFER_OES, fb);
    bind_rb(GL_RENDERBUFFER_OES, rb);
    // The call names a target, not rb, so the renderbuffer must already be bound; its size comes
    // from the layer, which is why each layout makes new storage.
    ctx->renderbufferStorage(GL_RENDERBUFFER_OES, layer());
    attach(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, rb);
    draw();
  }

  void draw() {
    EAGLContext* ctx = EAGLContext::currentContext();
    if (!ctx || !rb) return;
    auto* l = static_cast<CAEAGLLayer*>(layer());
    // Uses the layer's pixels: a 32x48 view at scale 2 has a 64x96 viewport.
    glViewport(0, 0, l->pixel_width(), l->pixel_height());
    // Frame 2 has red 2/255, stored as byte 2; red starts again from 0 at frame 256.
    glClearColor(float(g_presented % 256) / 255.0f, 128 / 255.0f, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ++g_presented;
    ctx->presentRenderbuffer(GL_RENDERBUFFER_OES);
  }
};

struct TaDelegate : Object {
  explicit TaDelegate(Class* cls) : Object(cls) {}
  TaGLView* view = nullptr;  // not retained, as an outlet
};

// The returned method keeps the pointer, not a copy of the text, so the line must live as long as
// the class does; the callers pass string literals.
IMP event_line(const char* line) {
  return [line](id, SEL, id) -> id {
    say(line);
    return nullptr;
  };
}

}  // namespace

void register_test_app_classes() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string v1 = type_encoding<void(id, SEL, id)>();
  const std::string v0 = type_encoding<void(id, SEL)>();

  // The factory makes a real TaGLView, which the static_cast in layoutSubviews relies on.
  Class* view = Class::define("TaGLView", UIView_class(), [](Class* k) -> Object* { return new TaGLView(k); });
  // Makes the view's layer a CAEAGLLayer, as the casts in layoutSubviews and draw() require.
  view->addClassMethod(
      sel_registerName("layerClass"), [](id, SEL, id) -> id { return CAEAGLLayer_class(); },
      type_encoding<Class*(id, SEL)>());
  view->addMethod(
      sel_registerName("layoutSubviews"),
      [](id self, SEL, id) -> id {
        auto* v = static_cast<TaGLView*>(self);
        auto* l = static_cast<CAEAGLLayer*>(v->layer());
        // Counted and printed before the rebuild, so a layout is reported even if there is no
        // context to draw in.
        ++g_layouts;
        say("layout " + std::to_string(l->pixel_width()) + "x" + std::to_string(l->pixel_height()));
        v->rebuild();
        return nullptr;
      },
      v0);

  Class* del = Class::define("TaDelegate", NSObject_class(), [](Class* k) -> Object* { return new TaDelegate(k); });
  del->addMethod(
      sel_registerName("setView:"),
      [](id self, SEL, id v) -> id {
        // A view of another class becomes null here, and tick: then draws nothing.
        static_cast<TaDelegate*>(self)->view = dynamic_cast<TaGLView*>(v);
        return nullptr;
      },
      v1);
  del->addMethod(
      sel_registerName("applicationDidFinishLaunching:"),
      [](id self, SEL, id app) -> id {
        say(std::string("launch ") + object_getClassName(app));
        auto* ctx = static_cast<EAGLContext*>(msgSend(EAGLContext_class(), sel_registerName("alloc")));
        // An init may yield nil, so its result replaces the pointer and is tested before use.
        ctx = ctx->initWithAPI(kEAGLRenderingAPIOpenGLES1);
        // Held from now on by being current, until the run ends.
        if (ctx && EAGLContext::setCurrentContext(ctx)) ctx->release();
        NSTimer::scheduledTimer(1.0 / 24, self, sel_registerName("tick:"), nullptr, true);
        return nullptr;
      },
      v1);
  del->addMethod(
      sel_registerName("tick:"),
      [](id self, SEL, id) -> id {
        if (auto* v = static_cast<TaDelegate*>(self)->view) v->draw();
        return nullptr;
      },
      v1);
  del->addMethod(sel_registerName("applicationDidEnterBackground:"), event_line("background"), v1);
  del->addMethod(sel_registerName("applicationWillEnterForeground:"), event_line("foreground"), v1);
  del->addMethod(sel_registerName("applicationDidReceiveMemoryWarning:"), event_line("memory warning"), v1);

  // Delegates that fail with an error nothing catches: at their first tick, or at launch.
  Class* throws = Class::define("TaThrowsOnTick", del, [](Class* k) -> Object* { return new TaDelegate(k); });
  // Only tick: is replaced; the launch and setView: are inherited, so the layout still presents a
  // frame before the throw.
  throws->addMethod(
      sel_registerName("tick:"), [](id, SEL, id) -> id { throw std::runtime_error("the test delegate gave up"); }, v1);
  Class* no_memory = Class::define("TaOutOfMemoryAtLaunch", del, [](Class* k) -> Object* { return new TaDelegate(k); });
  no_memory->addMethod(
      sel_registerName("applicationDidFinishLaunching:"), [](id, SEL, id) -> id { throw std::bad_alloc(); }, v1);
  Class* no_thread = Class::define("TaNoThreadAtLaunch", del, [](Class* k) -> Object* { return new TaDelegate(k); });
  no_thread->addMethod(
      sel_registerName("applicationDidFinishLaunching:"),
      [](id, SEL, id) -> id {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      },
      v1);

  Class* nil_init = Class::define("TaNilInit", NSObject_class());
  nil_init->addMethod(
      sel_registerName("init"),
      [](id self, SEL, id) -> id {
        // Gives up the reference that alloc returned, since the caller gets nil and has nothing to
        // release.
        self->release();
        return nullptr;
      },
      type_encoding<id(id, SEL)>());
  nil_init->addMethod(
      sel_registerName("setView:"), [](id, SEL, id) -> id { return nullptr; }, v1);
}

int run_as_app(int argc, char** argv) {
  register_test_app_classes();
  std::vector<char*> args{argv[0]};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  // Ends the list with a null as main's argv does, and the count leaves it out: "test_host
  // --as-app --headless" is passed on as two arguments.
  args.push_back(nullptr);
  return UIApplicationMain(int(args.size()) - 1, args.data(), nullptr, nullptr);
}

std::string write_test_nib(const std::string& dir) {
  const std::string path = dir + "/Test.nib";
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // path is returned.
  std::ofstream(path) << "# the test application\n"
                         "object app TaDelegate\n"
                         "object glview TaGLView\n"
                         "delegate app\n"
                         "view glview\n"
                         "connect app.view = glview\n";
  return path;
}

int test_view_layouts() { return g_layouts; }

}  // namespace qvtest
