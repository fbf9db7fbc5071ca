/*
 * Puts the application together inside the test process. start_fresh resets the process-wide
 * state, then the constructor loads the nib, joins its delegate and view to the application and a
 * window, and directs frames to the member presenter. The test then calls launch and ticks itself.
 */
#include "support/in_process.hpp"

#include <gtest/gtest.h>

#include "host/foundation/run_loop.hpp"
#include "platform/clock.hpp"
#include "platform/shell/ViewDelegator.hpp"
#include "platform/shell/WrapCore.hpp"
#include "platform/shell/app_delegate.hpp"
#include "platform/shell/method_table.hpp"
#include "platform/shell/start.hpp"
#include "platform/wrap.hpp"
#include "support/app_support.hpp"

namespace qvtest {

void start_fresh() {
  qv::shell::register_classes();
  qv::shell::start_logic(nullptr);
  for (auto& e : qv::g_core_wrapper) e = {};
  qv::g_corewrap_ct = 0;
  host::RunLoop::main().reset(host::RunLoop::Clock::Virtual);
  qv::Clock::set_weekday_for_testing(1);
}

InProcessApp::InProcessApp(const std::string& nib_path) {
  start_fresh();
  std::string error;
  EXPECT_TRUE(host::load_nib(nib_path.empty() ? main_nib() : nib_path, nib, &error)) << error;
  app = host::UIApplication::sharedApplication();
  app->setDelegate(nib.delegate);
  window = static_cast<host::UIWindow*>(host::alloc_init(host::UIWindow_class()));
  window->setFrame({{0, 0}, {320, 480}});
  if (nib.view) window->setRootView(nib.view);
  app->setKeyWindow(window);
  host::set_presenter(&frames);
}

// frames is a member and dies with this object, so the host must let go of it first.
InProcessApp::~InProcessApp() { host::set_presenter(nullptr); }

// The extra half interval keeps rounding from losing the last tick: 3 ticks run 3.5/24 s, past the
// third at 0.125 s and short of the fourth.
void InProcessApp::ticks(int n) { host::RunLoop::main().run_for((n + 0.5) / 24.0); }

qv::Quorctlr& InProcessApp::controller() const {
  auto* core = dynamic_cast<qv::shell::WrapCore*>(nib.delegate);
  auto c = core ? std::dynamic_pointer_cast<qv::Quorctlr>(core->logic()) : nullptr;
  if (!c) throw std::runtime_error("the nib's delegate holds no controller");
  return *c;
}

}  // namespace qvtest
