/*
 * Sets GL capabilities and the depth, stencil, blend, alpha and mask state, and turns GL's error
 * flag into a name or an exception. Names become GL constants through translate and go out through
 * the shared gl object. The setters do not read the error flag, so a value GL rejects stays
 * unnoticed until get_error or raise_error is called. Nothing is cached here; the state lives in
 * the current context.
 */
#include "graphics/Gl.hpp"

#include <string>

#include "graphics/gl_entry.hpp"

namespace qv::Gl {

using gl_entry::gl;

void enable(Tag cap) { gl.Enable(translate(cap)); }
void disable(Tag cap) { gl.Disable(translate(cap)); }
bool is_enabled(Tag cap) { return gl.IsEnabled(translate(cap)) != GL_FALSE; }
void finish() { gl.Finish(); }
void flush() { gl.Flush(); }

// Reading the flag also clears it, so a second call does not report the same error again.
Tag get_error() {
  switch (gl.GetError()) {
    case GL_NO_ERROR: return Tag::no_error;
    case GL_INVALID_ENUM: return Tag::invalid_enum;
    case GL_INVALID_VALUE: return Tag::invalid_value;
    case GL_INVALID_OPERATION: return Tag::invalid_operation;
    case GL_STACK_OVERFLOW: return Tag::stack_overflow;
    case GL_STACK_UNDERFLOW: return Tag::stack_underflow;
    case GL_OUT_OF_MEMORY: return Tag::out_of_memory;
    default: throw GLerror("glGetError: unknown error");
  }
}

void raise_error(std::string_view name) {
  const char* text = nullptr;
  // The flag is consumed even though this throws: with GL_INVALID_VALUE pending,
  // raise_error("upload") throws "upload: Invalid Value" and that error is then gone. An unknown
  // code throws out of get_error itself, without the name.
  switch (get_error()) {
    case Tag::invalid_enum: text = "Invalid Enum"; break;
    case Tag::invalid_value: text = "Invalid Value"; break;
    case Tag::invalid_operation: text = "Invalid Operation"; break;
    case Tag::stack_overflow: text = "Stack Overflow"; break;
    case Tag::stack_underflow: text = "Stack Underflow"; break;
    case Tag::out_of_memory: text = "Out of Memory"; break;
    default: return;  // no_error
  }
  if (name.empty()) throw GLerror(text);
  throw GLerror(std::string(name) + ": " + text);
}

// A name that is no pixel format also gives 1, without an error. A 512 x 256 rgba image thus needs
// 524288 elements, a luminance one 131072.
int format_size(Tag format) {
  switch (format) {
    case Tag::rgba:
    case Tag::bgra: return 4;
    case Tag::rgb: return 3;
    case Tag::luminance_alpha: return 2;
    default: return 1;
  }
}

void depth_func(Tag func) { gl.DepthFunc(translate(func)); }
void depth_mask(bool flag) { gl.DepthMask(flag ? GL_TRUE : GL_FALSE); }
void depth_range(double near_val, double far_val) {
  gl.DepthRangef(static_cast<GLfloat>(near_val), static_cast<GLfloat>(far_val));
}
void color_mask(bool red, bool green, bool blue, bool alpha) {
  gl.ColorMask(red ? GL_TRUE : GL_FALSE, green ? GL_TRUE : GL_FALSE, blue ? GL_TRUE : GL_FALSE,
               alpha ? GL_TRUE : GL_FALSE);
}
void stencil_mask(std::uint32_t mask) { gl.StencilMask(mask); }
void stencil_func(Tag func, int ref, std::uint32_t mask) { gl.StencilFunc(translate(func), ref, mask); }
void stencil_op(Tag fail, Tag zfail, Tag zpass) { gl.StencilOp(translate(fail), translate(zfail), translate(zpass)); }
void blend_func(Tag sfactor, Tag dfactor) { gl.BlendFunc(translate(sfactor), translate(dfactor)); }
void alpha_func(Tag func, double ref) { gl.AlphaFunc(translate(func), static_cast<GLfloat>(ref)); }
void logic_op(Tag opcode) { gl.LogicOp(translate(opcode)); }

}  // namespace qv::Gl
