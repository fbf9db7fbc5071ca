// The logic units and the painted texture set, for tests that run the controller in-process.
#pragma once

#include <vector>

#include "graphics/GlPix.hpp"
#include "host/runtime/runtime.hpp"

namespace qvtest {

// The proxy factories and model buffers the controller needs; safe to call again.
void init_logic();

// A view class whose layer is the GL drawable (a CAEAGLLayer), as the shell's GL view is.
host::Class* gl_view_class();

// [512 x 256 face atlas, 512 x 512 emblem], painted once per program with the painting units.
const std::vector<qv::GlPix::Image>& painted_pixmaps();

}  // namespace qvtest
