// The native shell in this process: its classes as the runtime sees them, WrapCore, the GL view,
// and the delegate's forwarding with the proxies it hands over.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "host/eagl/EAGLContext.hpp"
#include "host/foundation/NSTimer.hpp"
#include "host/quartz/CAEAGLLayer.hpp"
#include "host/runtime/encoding.hpp"
#include "platform/UiView.hpp"
#include "platform/shell/ViewDelegator.hpp"
#include "platform/shell/WrapCore.hpp"
#include "platform/shell/app_delegate.hpp"
#include "platform/shell/method_table.hpp"
#include "platform/shell/start.hpp"
#include "support/app_support.hpp"
#include "support/in_process.hpp"

using host::id;
using host::SEL;
using qv::shell::MethodKind;

namespace {

// Selectors are unique for each name, so the results can be compared and used for method lookup
// directly.
SEL sel(const char* name) { return host::sel_registerName(name); }

// define gives null when the name is already taken, as when a test is repeated in one process; the
// class registered earlier is returned then.
host::Class* define_or_get(const std::string& name, host::Class* base) {
  host::Class* c = host::Class::define(name, base);
  return c ? c : host::Class::named(name);
}

}  // namespace

TEST(Shell, ClassesAndMethodsCarryTheirTypeEncodings) {
  qv::shell::register_classes();
  struct Row {
    const char* owner;
    const char* selector;
    MethodKind kind;
    // Each type is followed by an offset. In v12@0:4@8 the method returns nothing and takes 12
    // bytes of arguments: the receiver at 0, the selector at 4 and one object at 8.
    const char* types32;  // as on the phone's 32-bit runtime
  };
  // Rows are matched with method_table by position, so a method added there needs its row at the
  // same place here.
  const Row rows[] = {
      {"ViewDelegator", "delegate", MethodKind::Instance, "@8@0:4"},
      {"ViewDelegator", "setDelegate:", MethodKind::Instance, "v12@0:4@8"},
      {"ViewDelegator", "layoutSubviews", MethodKind::Instance, "v8@0:4"},
      {"ViewDelegatorGL", "layerClass", MethodKind::ClassMethod, "#8@0:4"},
      {"WrapCore", "contents", MethodKind::Instance, "l8@0:4"},
      {"WrapCore", "setContents:", MethodKind::Instance, "v12@0:4l8"},
      {"WrapCore", "init", MethodKind::Instance, "@8@0:4"},
      {"WrapCore", "dealloc", MethodKind::Instance, "v8@0:4"},
      {"Quorctlr", "delegator", MethodKind::Instance, "@8@0:4"},
      {"Quorctlr", "setDelegator:", MethodKind::Instance, "v12@0:4@8"},
      {"Quorctlr", "applicationDidFinishLaunching:", MethodKind::Instance, "v12@0:4@8"},
      {"Quorctlr", "applicationDidEnterBackground:", MethodKind::Instance, "v12@0:4@8"},
      {"Quorctlr", "applicationWillEnterForeground:", MethodKind::Instance, "v12@0:4@8"},
      {"Quorctlr", "applicationDidReceiveMemoryWarning:", MethodKind::Instance, "v12@0:4@8"},
      {"Quorctlr", "viewLayoutSubviews:", MethodKind::Instance, "v12@0:4@8"},
      {"Quorctlr", "drawView:", MethodKind::Instance, "v12@0:4@8"},
      {"ViewDelegate", "viewLayoutSubviews:", MethodKind::OptionalInstance, "v12@0:4@8"},
  };
  const auto table = qv::shell::method_table();
  // The sizes must agree before the loop, which indexes rows by the table's length.
  ASSERT_EQ(table.size(), std::size(rows));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Row& r = rows[i];
    const auto& m = table[i];
    SCOPED_TRACE(std::string(r.owner) + " " + r.selector);
    EXPECT_EQ(m.owner, r.owner);
    EXPECT_EQ(m.selector, r.selector);
    EXPECT_EQ(m.kind, r.kind);
    // The encoding is computed for a given pointer size: 4 gives the 32-bit strings of the rows,
    // while sizeof(void*) below gives what this host's runtime should hold.
    EXPECT_EQ(m.types(4), r.types32);
    // An optional method belongs to a protocol, so there is no class of that name on which to look
    // it up.
    if (r.kind == MethodKind::OptionalInstance) continue;
    host::Class* cls = host::Class::named(r.owner);
    ASSERT_NE(cls, nullptr);
    // Class methods and instance methods are looked up separately, so the kind of the row decides
    // where to search.
    const host::Method* registered =
        r.kind == MethodKind::ClassMethod ? cls->classMethod(sel(r.selector)) : cls->instanceMethod(sel(r.selector));
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->types, m.types(sizeof(void*)));
  }
  EXPECT_EQ(host::Class::named("ViewDelegator")->superclass(), host::UIView_class());
  EXPECT_EQ(host::Class::named("ViewDelegatorGL")->superclass(), host::Class::named("ViewDelegator"));
  EXPECT_EQ(host::Class::named("WrapCore")->superclass(), host::NSObject_class());
  EXPECT_EQ(host::Class::named("Quorctlr")->superclass(), host::Class::named("WrapCore"));

  const qv::shell::Protocol* p = qv::shell::protocol_named("ViewDelegate");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->optional_methods.size(), 1u);
  EXPECT_EQ(p->optional_methods[0].selector, "viewLayoutSubviews:");
  EXPECT_TRUE(qv::shell::adopts(qv::shell::Quorctlr_class(), "ViewDelegate"));
  EXPECT_TRUE(qv::shell::adopts(qv::shell::Quorctlr_class(), "UIApplicationDelegate"));
  // Adoption is declared on Quorctlr and is not attributed to its superclass.
  EXPECT_FALSE(qv::shell::adopts(qv::shell::WrapCore_class(), "ViewDelegate"));
}

TEST(Shell, WrapCoreInitBuildsTheLogicObjectFromItsClassName) {
  qv::shell::register_classes();
  // The suffix .wrapped adds 8 characters: 119 + 8 = 127 is accepted, 120 + 8 = 128 is refused.
  const std::string name119(119, 'N'), name120(120, 'N');
  // Also 119 characters, so it passes the length check and fails only at the lookup.
  const std::string unpublished = std::string(118, 'U') + "2";
  // A weak pointer observes the logic object without keeping it alive, so its expiry shows that
  // the shell object gave up the last reference.
  std::weak_ptr<qv::Wrappee> made;
  qv::Named::publish(name119 + ".wrapped", qv::WrappeeFactory([&](qv::RawRef container) {
                       auto w = std::make_shared<qv::Wrappee>();
                       w->setContainer(container);
                       made = w;
                       return std::shared_ptr<qv::Wrappee>(w);
                     }));
  struct Row {
    std::string class_name;
    bool attached;
    std::string out;
  };
  const Row rows[] = {
      {name119, true, ""},  // a 127-character factory name still fits
      {unpublished, false, "[WrapCore init]: lookup failure for " + unpublished + ".wrapped\n"},
      {name120, false, "[WrapCore init]: class name too long: " + name120 + "\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.class_name.size());
    host::Class* cls = define_or_get(r.class_name, qv::shell::WrapCore_class());
    id obj = nullptr;
    // init answers null on either failure and writes its line to standard output; on success it
    // writes nothing.
    EXPECT_EQ(qvtest::capture_stdout([&] { obj = host::alloc_init(cls); }), r.out);
    if (!r.attached) {
      EXPECT_EQ(obj, nullptr);
      continue;
    }
    ASSERT_NE(obj, nullptr);
    auto* core = static_cast<qv::shell::WrapCore*>(obj);
    ASSERT_FALSE(made.expired());
    EXPECT_EQ(core->logic(), made.lock());
    // The factory is given the new shell object's own address as container, which is how the logic
    // object finds its way back to it.
    EXPECT_EQ(made.lock()->container(), (qv::RawRef{reinterpret_cast<std::uintptr_t>(obj)}));
    // msgSend returns an id, so the integer handle travels as a pointer and is cast back before
    // the comparison.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(host::msgSend(obj, sel("contents"))), core->contents());
    EXPECT_EQ(obj->retainCount(), 2) << "the container reference retains the object once";

    // setContents: owns the new logic object and gives up the old one.
    auto other = std::make_shared<qv::Wrappee>();
    host::msgSend(obj, sel("setContents:"), reinterpret_cast<id>(qv::shell::make_handle(other)));
    // The core held the only strong reference to the first logic object, so replacing the contents
    // ends it at once.
    EXPECT_TRUE(made.expired());
    EXPECT_EQ(core->logic(), other);
    // dealloc gives the logic object up.
    std::weak_ptr<qv::Wrappee> held = other;
    // Once the test's own pointer is gone, only the core keeps the second logic object alive.
    other.reset();
    // Two releases match the count of 2 seen above: one for alloc and one for the container's
    // reference. The second one brings on dealloc.
    obj->release();
    obj->release();
    EXPECT_TRUE(held.expired());
  }
}

TEST(Shell, WithoutTheControllerFactoryTheDelegateIsNotMade) {
  // Replacing the controller's factory affects the whole process, so it is done in a child and
  // later tests still find the real one.
  auto r = qvtest::in_child([] {
    qv::shell::register_classes();
    // Not published as a factory: what an unpublished name looks like.
    qv::Named::publish("Quorctlr.wrapped", std::any{});
    id obj = nullptr;
    EXPECT_EQ(qvtest::capture_stdout([&] { obj = host::alloc_init(qv::shell::Quorctlr_class()); }),
              "[WrapCore init]: lookup failure for Quorctlr.wrapped\n");
    EXPECT_EQ(obj, nullptr);
  });
  EXPECT_CHILD_PASSED(r);
}

namespace {
// The method body below captures nothing, so it needs a variable outside the test to record its
// calls.
std::vector<id> g_laid_out;
}

TEST(Shell, TheViewHandsItsLayoutOnlyToADelegateThatTakesIt) {
  qv::shell::register_classes();
  host::Class* taker = define_or_get("ShellTestLayoutTaker", host::NSObject_class());
  taker->addMethod(
      sel("viewLayoutSubviews:"),
      [](id, SEL, id view) -> id {
        g_laid_out.push_back(view);
        return nullptr;
      },
      host::type_encoding<void(id, SEL, id)>());
  id with = host::alloc_init(taker), without = host::alloc_init(host::NSObject_class());
  // The GL subclass is used for the view, so the layout forwarding it inherits from ViewDelegator
  // is tested as well.
  host::UIView* view = host::UIView::make(qv::shell::ViewDelegatorGL_class(), {{0, 0}, {32, 48}});
  ASSERT_NE(view, nullptr);

  struct Row {
    const char* what;
    id delegate;
    std::vector<id> laid_out;
  };
  // All rows use the same view, so each setDelegate: also replaces the delegate of the row before.
  const Row rows[] = {
      {"no delegate", nullptr, {}},
      {"a delegate without viewLayoutSubviews:", without, {}},
      {"a delegate with viewLayoutSubviews:", with, {view}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    g_laid_out.clear();
    // Taken before the setter runs, so that a retain made by it would show as a difference.
    const int retains = r.delegate ? r.delegate->retainCount() : 0;
    host::msgSend(view, sel("setDelegate:"), r.delegate);
    EXPECT_EQ(host::msgSend(view, sel("delegate")), r.delegate);
    if (r.delegate) {
      EXPECT_EQ(r.delegate->retainCount(), retains) << "the delegate is not retained";
    }
    // The view passes itself as the argument when the delegate implements viewLayoutSubviews:, and
    // otherwise the layout runs without a call.
    view->layout();
    EXPECT_EQ(g_laid_out, r.laid_out);
  }

  // layerClass in the GL subclass selects the layer that a context can draw into; the base class
  // keeps an ordinary layer.
  EXPECT_NE(dynamic_cast<host::CAEAGLLayer*>(view->layer()), nullptr);
  host::UIView* plain = host::UIView::make(qv::shell::ViewDelegator_class(), {{0, 0}, {32, 48}});
  EXPECT_EQ(dynamic_cast<host::CAEAGLLayer*>(plain->layer()), nullptr);
  // The view does not retain its delegate, so both delegates are released only after the last
  // layout.
  for (id o : {id(view), id(plain), with, without}) o->release();
}

TEST(Shell, ForwardedCallbacksReuseTheProxiesTheRegistryHolds) {
  // Starting the application fills the process-wide table and draws, so it happens in a child and
  // this process keeps its own state.
  auto r = qvtest::in_child([] {
    qvtest::InProcessApp a;
    host::UIView* view = a.nib.view;
    // Lists the recorded objects in the order in which they were wrapped, which shows the sequence
    // of platform calls.
    auto objects = [] {
      std::vector<host::Object*> v;
      for (int i = 0; i < qv::g_corewrap_ct; ++i) v.push_back(qv::g_core_wrapper[i].object);
      return v;
    };
    // The nib's setDelegator: made the first entry.
    ASSERT_EQ(objects(), std::vector<host::Object*>{view});
    EXPECT_EQ(a.controller().delegator()->contents().address, reinterpret_cast<std::uintptr_t>(view));

    a.launch();
    auto entries = objects();
    // One entry from the nib and five from the launch: the application twice, the layer, the
    // context and the timer.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[1], a.app) << "the first application callback";
    EXPECT_EQ(entries[2], a.app) << "sharedApplication wraps anew";
    EXPECT_EQ(entries[3], view->layer());
    EXPECT_NE(dynamic_cast<host::EAGLContext*>(entries[4]), nullptr);
    auto* timer = dynamic_cast<host::NSTimer*>(entries[5]);
    ASSERT_NE(timer, nullptr);
    // The timer calls the platform delegate, which then forwards drawView: to the logic
    // controller.
    EXPECT_EQ(timer->target(), a.nib.delegate);
    EXPECT_STREQ(host::sel_getName(timer->selector()), "drawView:");

    a.resize(320, 480);
    EXPECT_EQ(qv::g_corewrap_ct, 7) << "the layout's fresh layer proxy";
    EXPECT_EQ(qv::g_core_wrapper[6].object, view->layer());
    // The layout itself draws once, before any timer tick.
    EXPECT_EQ(a.controller().ticks, 1);

    a.ticks(3);
    a.app->didEnterBackground();
    a.ticks(2);
    a.app->willEnterForeground();
    a.app->didReceiveMemoryWarning();
    a.ticks(1);
    EXPECT_EQ(qv::g_corewrap_ct, 7) << "timer, view and application proxies were reused";
    // One draw from the layout, three from the first ticks, none from the two in the background
    // and one after the return: 1 + 3 + 0 + 1 = 5.
    EXPECT_EQ(a.controller().ticks, 5);

    a.resize(200, 300);
    // Another layout wraps the layer again even though it has earlier entries.
    EXPECT_EQ(qv::g_corewrap_ct, 8);
    EXPECT_EQ(a.controller().backing_width, 200);

    // setDelegator: always wraps anew; delegator hands the platform view back.
    host::msgSend(a.nib.delegate, sel("setDelegator:"), view);
    // The view has been in slot 0 since the nib was loaded, yet the setter adds a ninth entry for
    // it.
    EXPECT_EQ(qv::g_corewrap_ct, 9);
    EXPECT_EQ(host::msgSend(a.nib.delegate, sel("delegator")), view);
  });
  EXPECT_CHILD_PASSED(r);
}

TEST(Shell, AnErrorInAForwardedCallEndsTheProcessWithStatusTwo) {
  const std::string dir = qvtest::make_temp_dir("qv-shell");
  const std::string unconnected = dir + "/Unconnected.nib";
  // This nib connects the view's delegate but not the controller's delegator, so the controller
  // has no view when the launch needs one.
  std::ofstream(unconnected) << "object controller Quorctlr\nobject glview ViewDelegatorGL\ndelegate controller\n"
                                "view glview\nconnect glview.delegate = controller\n";
  const std::string no_delegator =
      "Fatal error: exception Failure(\"Initialization error: no delegator (Quorvelle.nib)\")\n";
  const std::string no_context = "Fatal error: exception Failure(\"Initialization error: no OpenGL context\")\n";
  struct Row {
    const char* what;
    std::string nib;
    std::function<void(qvtest::InProcessApp&)> act;
    std::string err;
  };
  // The context is made during launch, so a layout or a tick that comes earlier meets the same
  // error as a launch that could not make one.
  const Row rows[] = {
      {"launch without the view", unconnected, [](auto& a) { a.launch(); }, no_delegator},
      {"layout before launch", "", [](auto& a) { a.resize(320, 480); }, no_context},
      {"tick before launch", "", [](auto& a) { host::msgSend(a.nib.delegate, sel("drawView:")); }, no_context},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each case ends its process, so each gets its own child, with the exit status and both output
    // streams collected here.
    auto r = qvtest::run_in_child([&] {
      qvtest::InProcessApp a(row.nib);
      row.act(a);
      // Reached only if the forwarded call returns; the empty standard output expected below
      // proves that it did not.
      std::printf("still running\n");
    });
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(Shell, AFullRegistryIsReportedAndTheApplicationGoesOnDrawing) {
  auto r = qvtest::in_child([] {
    qvtest::InProcessApp a;
    a.launch();
    a.resize(320, 480);
    // Six entries from the launch and one from the first layout, which leaves nine of the sixteen
    // slots free.
    ASSERT_EQ(qv::g_corewrap_ct, 7);
    // Each layout wraps the view's layer once more: nine more fill the table, three overflow it.
    std::string out = qvtest::capture_stdout([&] {
      // The widths run from 328 to 416 in steps of 8, so each call really changes the size.
      for (int i = 1; i <= 12; ++i) a.resize(320 + 8 * i, 480);
    });
    std::string want;
    for (int i = 0; i < 3; ++i) want += "wrapNative table overflow for CALayer.wrap\n";
    EXPECT_EQ(out, want);
    EXPECT_EQ(qv::g_corewrap_ct, 16);

    // The layouts have presented frames too, so the ticks are measured from here, with one new
    // frame expected for each.
    const std::size_t before = a.frames.frames.size();
    EXPECT_EQ(qvtest::capture_stdout([&] { a.ticks(4); }), "") << "ticks find the timer's proxy";
    ASSERT_EQ(a.frames.frames.size(), before + 4);
    const host::Frame& f = a.frames.frames.back();
    // The last width is 320 + 96 = 416. It was set by a layout whose layer proxy found no slot,
    // which shows that an unrecorded proxy still does its work.
    EXPECT_EQ(f.width, 320 + 8 * 12);
    EXPECT_EQ(f.height, 480);
    // One draw from the first layout, twelve from the later ones and four from the ticks, 17 in
    // all.
    EXPECT_EQ(a.controller().ticks, 1 + 12 + 4);
    // The corner shows the black background. The centre, at column 208 and row 240, must differ
    // from black by more than the tolerance of 40.
    EXPECT_TRUE(qvtest::near(f.pixel(0, 0), {0, 0, 0, 1}));
    EXPECT_FALSE(qvtest::near(f.pixel(f.width / 2, 240), {0, 0, 0, 1}, 40)) << "the icosahedron is drawn";
  });
  EXPECT_CHILD_PASSED(r);
}
