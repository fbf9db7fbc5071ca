/*
 * Creates, binds, fills and queries framebuffers and renderbuffers through the OES extension
 * calls. The usual path is to generate names, bind them, give the bound renderbuffer storage,
 * attach it to the bound framebuffer and then check the status. Storage, attachment and query
 * calls take a target and act on the object bound to it, so a bind must come first. Names unknown
 * to the local tables raise GLerror before GL is called, while errors GL itself finds stay in its
 * error flag.
 */
#include "graphics/GlFramebuffer.hpp"

#include <algorithm>

#include "graphics/gl_entry.hpp"

namespace qv::GlFramebuffer {

using gl_entry::gl;

namespace {

// The attachment point of a name, or 0 for a name that is none.
GLenum attachment_point(Tag attachment) {
  // No attachment point has the constant 0, so callers can test for it and raise a message that
  // names their own operation.
  switch (attachment) {
    case Tag::color0: return GL_COLOR_ATTACHMENT0_OES;
    case Tag::depth: return GL_DEPTH_ATTACHMENT_OES;
    case Tag::stencil: return GL_STENCIL_ATTACHMENT_OES;
    default: return 0;
  }
}

// Four formats get their OES constants here. The rest, such as the depth_component16 the
// controller asks for, go through translate.
GLenum storage_format(Tag format) {
  switch (format) {
    case Tag::rgb8: return GL_RGB8_OES;
    case Tag::rgba8: return GL_RGBA8_OES;
    case Tag::depth_component24: return GL_DEPTH_COMPONENT24_OES;
    case Tag::stencil_index8: return GL_STENCIL_INDEX8_OES;
    default: return translate(format);
  }
}

// Holds the integer parameters only; the internal format is a symbol and has its own query,
// get_renderbuffer_format.
GLenum renderbuffer_parameter(Tag name) {
  switch (name) {
    case Tag::width: return GL_RENDERBUFFER_WIDTH_OES;
    case Tag::height: return GL_RENDERBUFFER_HEIGHT_OES;
    case Tag::red_size: return GL_RENDERBUFFER_RED_SIZE_OES;
    case Tag::green_size: return GL_RENDERBUFFER_GREEN_SIZE_OES;
    case Tag::blue_size: return GL_RENDERBUFFER_BLUE_SIZE_OES;
    case Tag::alpha_size: return GL_RENDERBUFFER_ALPHA_SIZE_OES;
    case Tag::depth_size: return GL_RENDERBUFFER_DEPTH_SIZE_OES;
    case Tag::stencil_size: return GL_RENDERBUFFER_STENCIL_SIZE_OES;
    default: throw Gl::GLerror("glGetRenderbufferParameter: unknown param");
  }
}

}  // namespace

std::uint32_t gen_framebuffer() {
  // Stays 0, the name of no object, if GL generates nothing.
  GLuint name = 0;
  gl.GenFramebuffersOES(1, &name);
  return name;
}

std::uint32_t gen_renderbuffer() {
  GLuint name = 0;
  gl.GenRenderbuffersOES(1, &name);
  return name;
}

std::vector<std::uint32_t> gen_framebuffers(int n) {
  std::vector<std::uint32_t> names;
  // A negative n is raised to 0 first, since its cast to size_t would be a huge reservation that
  // throws. The loop then does not run either, so the result is empty.
  names.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) names.push_back(gen_framebuffer());
  return names;
}

std::vector<std::uint32_t> gen_renderbuffers(int n) {
  std::vector<std::uint32_t> names;
  // Guards against a negative n as gen_framebuffers does.
  names.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) names.push_back(gen_renderbuffer());
  return names;
}

// GL skips name 0 silently. Deleting the framebuffer that is bound puts the binding back to 0, so
// a new one must be bound before the next attachment.
void delete_framebuffer(std::uint32_t name) { gl.DeleteFramebuffersOES(1, &name); }
void delete_renderbuffer(std::uint32_t name) { gl.DeleteRenderbuffersOES(1, &name); }
void delete_framebuffers(std::span<const std::uint32_t> names) {
  for (std::uint32_t name : names) delete_framebuffer(name);
}
void delete_renderbuffers(std::span<const std::uint32_t> names) {
  for (std::uint32_t name : names) delete_renderbuffer(name);
}
bool is_framebuffer(std::uint32_t name) { return gl.IsFramebufferOES(name) != GL_FALSE; }
bool is_renderbuffer(std::uint32_t name) { return gl.IsRenderbufferOES(name) != GL_FALSE; }

void bind_framebuffer(Tag target, std::uint32_t name) { gl.BindFramebufferOES(translate(target), name); }
void bind_renderbuffer(Tag target, std::uint32_t name) { gl.BindRenderbufferOES(translate(target), name); }

// Replaces any storage the bound renderbuffer had, and its contents are undefined afterwards.
void renderbuffer_storage(Tag target, Tag format, int width, int height) {
  gl.RenderbufferStorageOES(translate(target), storage_format(format), width, height);
}

int get_renderbuffer_parameter(Tag target, Tag name) {
  const GLenum t = translate(target), pname = renderbuffer_parameter(name);
  // GL writes nothing when it rejects the query, for example with no renderbuffer bound, so the
  // caller then gets 0.
  GLint v = 0;
  gl.GetRenderbufferParameterivOES(t, pname, &v);
  return v;
}

Tag get_renderbuffer_format(Tag target, Tag name) {
  const GLenum t = translate(target);
  // Tested after the target is translated, so a bad target is reported ahead of a bad name.
  if (name != Tag::internal_format) throw Gl::GLerror("glGetRenderbufferParameter: unknown param");
  // If GL rejects the query this stays 0, which matches no format below and raises the
  // unknown-format error.
  GLint v = 0;
  gl.GetRenderbufferParameterivOES(t, GL_RENDERBUFFER_INTERNAL_FORMAT_OES, &v);
  switch (v) {
    case GL_RGB8_OES: return Tag::rgb8;
    case GL_RGBA4_OES: return Tag::rgba4;
    case GL_RGB5_A1_OES: return Tag::rgb5_a1;
    case GL_RGBA8_OES: return Tag::rgba8;
    case GL_DEPTH_COMPONENT16_OES: return Tag::depth_component16;
    case GL_DEPTH_COMPONENT24_OES: return Tag::depth_component24;
    case GL_STENCIL_INDEX8_OES: return Tag::stencil_index8;
    case GL_RGB565_OES: return Tag::rgb565;
    default: throw Gl::GLerror("glGetRenderbufferParameter: unknown internal format");
  }
}

// Name 0 detaches whatever was at the attachment point.
void framebuffer_renderbuffer(Tag target, Tag attachment, Tag renderbuffer_target, std::uint32_t name) {
  const GLenum a = attachment_point(attachment);
  if (a == 0) throw Gl::GLerror("glFramebufferRenderbuffer: unknown attachment");
  gl.FramebufferRenderbufferOES(translate(target), a, translate(renderbuffer_target), name);
}

// The texture is attached by name and need not be bound; texture 0 detaches.
void framebuffer_texture2d(Tag target, Tag attachment, Tag texture_target, std::uint32_t texture, int level) {
  const GLenum a = attachment_point(attachment);
  if (a == 0) throw Gl::GLerror("glFramebufferTexture2D: unknown attachment");
  gl.FramebufferTexture2DOES(translate(target), a, translate(texture_target), texture, level);
}

Attachment get_attachment_type(Tag target, Tag attachment) {
  const GLenum a = attachment_point(attachment);
  if (a == 0) throw Gl::GLerror("glGetFramebufferAttachmentType: unknown attachment type");
  const GLenum t = translate(target);
  // GL_NONE_OES is 0, so a query that GL rejects reads the same as an empty attachment point.
  GLint type = 0;
  gl.GetFramebufferAttachmentParameterivOES(t, a, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_OES, &type);
  Tag kind;
  switch (type) {
    // Returns before the second query, because GL has no object name to give for an empty
    // attachment point and would record an error.
    case GL_NONE_OES: return {Tag::none, 0};
    case GL_RENDERBUFFER_OES: kind = Tag::renderbuffer; break;
    case GL_TEXTURE: kind = Tag::texture; break;
    default: throw Gl::GLerror("glGetFramebufferAttachmentType: unknown object type");
  }
  GLint name = 0;
  gl.GetFramebufferAttachmentParameterivOES(t, a, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_OES, &name);
  return {kind, static_cast<std::uint32_t>(name)};
}

// Incomplete states come back as names, which lets createFramebuffer return false instead of
// throwing. GL answers 0 when the check itself fails, and that raises the unknown-status error.
Tag check_framebuffer_status(Tag target) {
  switch (gl.CheckFramebufferStatusOES(translate(target))) {
    case GL_FRAMEBUFFER_COMPLETE_OES: return Tag::complete;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES: return Tag::incomplete_attachment;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_OES: return Tag::incomplete_missing_attachment;
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_OES: return Tag::incomplete_dimensions;
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_OES: return Tag::incomplete_formats;
    case GL_FRAMEBUFFER_UNSUPPORTED_OES: return Tag::unsupported;
    default: throw Gl::GLerror("glCheckFramebufferStatus: unknown status");
  }
}

// Builds the levels from the base image of the texture bound to the target, so that image must be
// uploaded first.
void generate_mipmap(Tag target) { gl.GenerateMipmapOES(translate(target)); }

int translate_enum(Tag name) { return static_cast<int>(translate(name)); }

}  // namespace qv::GlFramebuffer
