// Texture names, parameters, the texture environment and image uploads to GL_TEXTURE_2D.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "graphics/Gl.hpp"
#include "graphics/GlPix.hpp"

namespace qv::GlTex {

// n new names from glGenTextures, in the order GL gave them.
std::vector<std::uint32_t> gen_textures(int n);
// One new name: the first of gen_textures(1).
std::uint32_t gen_texture();
// glDeleteTextures(1, name) once per name, in order.
void delete_textures(std::span<const std::uint32_t> names);
void delete_texture(std::uint32_t name);

// glBindTexture(GL(target), name).
void bind_texture(Tag target, std::uint32_t name);

// glTexParameteri(GL(target), GL(name), GL(value)):
//   GlTex::parameter(Tag::texture_2d, Tag::wrap_s, Tag::clamp_to_edge);
void parameter(Tag target, Tag name, Tag value);
// The same with a flag (generate_mipmap): the value passed is 1 or 0.
void parameter(Tag target, Tag name, bool value);

// (mode, name) → glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL(name));
// (color, four values) → glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR). Any other pair makes no call.
void env(Tag name, Tag value);
void env(Tag name, const Gl::Vec4& value);

// Whether n AND (n - 1) is 0 (so 0 counts as a power of two).
bool is_pow2(std::int64_t n);
// Every n passes when GL has "GL_OES_texture_npot" (asked at the first call and remembered for
// the process); otherwise n must be a power of two.
bool check_pow2(std::int64_t n);

// glTexImage2D(GL_TEXTURE_2D, level, internal, width, height, border, format, GL(kind), pixels)
// of the image; internal defaults to the image's format, bgra is 0x80E1. Width and height less
// the border must pass check_pow2, else GLerror("GlTex.image2d : bad width" / "... bad height");
// an image whose buffer is smaller than GL reads (GlPix::fits) is Invalid_argument("GlTex.image2d").
void image2d(const GlPix::Image& image, int level = 0, std::optional<Tag> internal = std::nullopt, bool border = false);

// glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, format, GL(kind), pixels); the one
// check is that of the buffer's size, as for image2d (Invalid_argument("GlTex.sub_image2d")).
void sub_image2d(int x, int y, const GlPix::Image& image, int level = 0);

// glCompressedTexImage2D(GL_TEXTURE_2D, level, internal, width, height, border, byte size of raw,
// raw). Width and height less the border must be powers of two whatever GL's extensions, else
// GLerror("GlTex.compressed_image2d : bad width" / "... bad height"); a byte size beyond GLsizei is
// Invalid_argument("GlTex.compressed_image2d"). Internal formats: the pvrtc names and the palette
// names of the table.
void compressed_image2d(Tag internal, int width, int height, const Raw::Buffer& raw, int level = 0,
                        bool border = false);

}  // namespace qv::GlTex
