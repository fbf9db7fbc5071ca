// Plain EGL and GL ES for the baselines: a surfaceless GL ES 1.1 context and an offscreen
// framebuffer made by hand, with none of the system's own layers, so a baseline costs what any
// program would pay.
#pragma once

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

namespace qvbench {

// An EGL or GL ES entry point by name, as a program without the system's loader finds it.
template <class F>
F proc(const char* name) {
  return reinterpret_cast<F>(eglGetProcAddress(name));
}

// Writes "PROGRAM: WHAT (EGL 0x..., GL 0x...)" to standard error; returns 1, the exit status.
int fail(const char* program, const char* what);

// Makes a GL ES 1.1 context on Mesa's surfaceless platform current, without a surface.
// On failure: false, with the reason written as fail() writes it.
bool make_context(const char* program);

// A bound framebuffer object with an RGBA8 colour and a 16-bit depth renderbuffer.
struct Framebuffer {
  GLuint framebuffer = 0, color = 0, depth = 0;
  PFNGLBINDFRAMEBUFFEROESPROC bind_framebuffer = nullptr;
  PFNGLBINDRENDERBUFFEROESPROC bind_renderbuffer = nullptr;
};

// On failure: false, with the reason written as fail() writes it.
bool make_framebuffer(const char* program, int width, int height, Framebuffer& out);

}  // namespace qvbench
