// The application put together in this process, as UIApplicationMain does, so that a test can
// drive each platform event by hand: the real shell classes, the real main nib, virtual time and
// a presenter that keeps every frame. Use it inside qvtest::in_child: the platform's state is
// process-wide.
#pragma once

#include <memory>
#include <string>

#include "controller/Quorctlr.hpp"
#include "host/base/presenter.hpp"
#include "host/uikit/UIApplication.hpp"
#include "host/uikit/nib.hpp"

namespace qvtest {

// The shell's classes and the logic side, as main starts them; the registry emptied.
void start_fresh();

class InProcessApp {
public:
  // Loads the nib (the main nib by default); fails the test when it cannot.
  explicit InProcessApp(const std::string& nib_path = "");
  ~InProcessApp();

  void launch() { app->didFinishLaunching(); }
  // A new window size in points: the view is laid out again.
  void resize(double width, double height) { window->resize(width, height); }
  // Runs the main loop for that many frame intervals.
  void ticks(int n);

  qv::Quorctlr& controller() const;

  host::Nib nib;
  host::UIApplication* app = nullptr;
  host::UIWindow* window = nullptr;
  host::MemoryPresenter frames;
};

}  // namespace qvtest
