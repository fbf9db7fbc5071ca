// Framebuffer and renderbuffer objects (OES_framebuffer_object). Names are GL's 32-bit unsigned
// object names; 0 means none.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/Gl.hpp"

namespace qv::GlFramebuffer {

inline constexpr std::uint32_t no_renderbuffer = 0;
inline constexpr std::uint32_t no_framebuffer = 0;

// One new name each (glGen...OES with count 1).
std::uint32_t gen_framebuffer();
std::uint32_t gen_renderbuffer();
// n new names, each from its own single-name call, in order.
std::vector<std::uint32_t> gen_framebuffers(int n);
std::vector<std::uint32_t> gen_renderbuffers(int n);
// glDelete...OES(1, &name); the plural forms make one call per name, in order.
void delete_framebuffer(std::uint32_t name);
void delete_renderbuffer(std::uint32_t name);
void delete_framebuffers(std::span<const std::uint32_t> names);
void delete_renderbuffers(std::span<const std::uint32_t> names);
bool is_framebuffer(std::uint32_t name);
bool is_renderbuffer(std::uint32_t name);

// glBindFramebufferOES / glBindRenderbufferOES(GL(target), name); target framebuffer / renderbuffer.
void bind_framebuffer(Tag target, std::uint32_t name);
void bind_renderbuffer(Tag target, std::uint32_t name);

// glRenderbufferStorageOES(GL(target), format, width, height); format rgb8, rgba8,
// depth_component24, stencil_index8, or a table name (rgb565, rgba4, rgb5_a1, depth_component16).
void renderbuffer_storage(Tag target, Tag format, int width, int height);

// glGetRenderbufferParameterivOES of width, height, red_size, green_size, blue_size, alpha_size,
// depth_size or stencil_size; another name raises GLerror("glGetRenderbufferParameter: unknown param").
int get_renderbuffer_parameter(Tag target, Tag name);
// The storage format (rgb8, rgba4, rgb5_a1, rgba8, depth_component16, depth_component24,
// stencil_index8, rgb565) of GL_RENDERBUFFER_INTERNAL_FORMAT_OES; name must be internal_format,
// else GLerror("glGetRenderbufferParameter: unknown param"); another value raises
// GLerror("glGetRenderbufferParameter: unknown internal format").
Tag get_renderbuffer_format(Tag target, Tag name);

// glFramebufferRenderbufferOES(GL(target), attachment, GL(renderbuffer_target), name);
// attachment color0, depth or stencil, else GLerror("glFramebufferRenderbuffer: unknown attachment").
void framebuffer_renderbuffer(Tag target, Tag attachment, Tag renderbuffer_target, std::uint32_t name);
// glFramebufferTexture2DOES(GL(target), attachment, GL(texture_target), texture, level); attachment
// as above, else GLerror("glFramebufferTexture2D: unknown attachment").
void framebuffer_texture2d(Tag target, Tag attachment, Tag texture_target, std::uint32_t texture, int level);

// What is attached: type none (name 0), renderbuffer or texture, with the object's name.
struct Attachment {
  Tag type;
  std::uint32_t name;
};
// Attachment as above, else GLerror("glGetFramebufferAttachmentType: unknown attachment type");
// another object type raises GLerror("glGetFramebufferAttachmentType: unknown object type").
Attachment get_attachment_type(Tag target, Tag attachment);

// glCheckFramebufferStatusOES(GL(target)) as complete, incomplete_attachment,
// incomplete_missing_attachment, incomplete_dimensions, incomplete_formats or unsupported;
// another value raises GLerror("glCheckFramebufferStatus: unknown status").
Tag check_framebuffer_status(Tag target);

// glGenerateMipmapOES(GL(target)).
void generate_mipmap(Tag target);

// GL(name) as an integer, for callers that hand a GL value on (the EAGL context's renderbuffer target).
int translate_enum(Tag name);

}  // namespace qv::GlFramebuffer
