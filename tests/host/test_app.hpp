// A small application made of test classes, run through the real UIApplicationMain:
//   test_host --as-app [host options]
// Nib classes: TaDelegate (application delegate: makes an ES 1 context at launch and ticks a
// 1/24 s timer that draws and presents), TaGLView (a view on a CAEAGLLayer: each layout rebuilds
// its framebuffer and presents a frame), TaNilInit (its init yields nil), TaThrowsOnTick,
// TaOutOfMemoryAtLaunch and TaNoThreadAtLaunch (delegates whose first tick or launch throws).
// Frame n is cleared to (n mod 256, 128, 255, 255). Events are written to standard output, one
// line each.
#pragma once

#include <string>

#include "host/uikit/UIView.hpp"

namespace qvtest {

void register_test_app_classes();
// argv[1] is "--as-app"; the rest go to UIApplicationMain.
int run_as_app(int argc, char** argv);

// A test nib with the delegate, the GL view and their connection.
std::string write_test_nib(const std::string& dir);

// How many times TaGLView instances were laid out, in this process.
int test_view_layouts();

}  // namespace qvtest
