/*
 * Turns tag-based texture requests into OpenGL calls made through the entry table gl. Tags become
 * GL enums by way of translate, with two local helpers for formats that need their own constants.
 * Uploads act on whatever texture is bound to GL_TEXTURE_2D, so bind_texture comes first; they run
 * their checks before GL gets a pointer, so a refused image leaves the texture unchanged. The
 * answer about non-power-of-two support is kept in gl_entry and shared by later calls.
 */
#include "graphics/GlTex.hpp"

#include "graphics/GlMisc.hpp"
#include "graphics/gl_entry.hpp"

namespace qv::GlTex {

using gl_entry::gl;

namespace {

GLenum pixel_format(Tag format) { return format == Tag::bgra ? GL_BGRA_EXT : translate(format); }

// The four PVRTC tags get their IMG constants here; any other tag goes through translate.
GLenum compressed_format(Tag format) {
  switch (format) {
    case Tag::rgb_pvrtc_4bppv1: return GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG;
    case Tag::rgb_pvrtc_2bppv1: return GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG;
    case Tag::rgba_pvrtc_4bppv1: return GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
    case Tag::rgba_pvrtc_2bppv1: return GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
    default: return translate(format);
  }
}

}  // namespace

std::vector<std::uint32_t> gen_textures(int n) {
  // A negative n ends here with Out_of_memory, before GL is called; n = 0 gives an empty vector.
  Raw::Buffer names = Raw::alloc(Raw::Kind::uint, n);
  gl.GenTextures(n, static_cast<GLuint*>(names.data()));
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<std::size_t>(n));
  // The uint kind is read zero-extended, so a name above 2^31 - 1 survives the trip through int64.
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint32_t>(Raw::get(names, i)));
  return out;
}

std::uint32_t gen_texture() { return gen_textures(1).front(); }

void delete_textures(std::span<const std::uint32_t> names) {
  for (std::uint32_t name : names) gl.DeleteTextures(1, &name);
}

// GL silently ignores 0 and names that are not textures.
void delete_texture(std::uint32_t name) { gl.DeleteTextures(1, &name); }

void bind_texture(Tag target, std::uint32_t name) { gl.BindTexture(translate(target), name); }

void parameter(Tag target, Tag name, Tag value) {
  gl.TexParameteri(translate(target), translate(name), static_cast<GLint>(translate(value)));
}

void parameter(Tag target, Tag name, bool value) {
  gl.TexParameteri(translate(target), translate(name), value ? 1 : 0);
}

void env(Tag name, Tag value) {
  if (name == Tag::mode) gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(translate(value)));
}

void env(Tag name, const Gl::Vec4& c) {
  if (name != Tag::color) return;
  // glTexEnvfv reads four consecutive floats, so the components are narrowed into a local array
  // first.
  const GLfloat v[4] = {static_cast<GLfloat>(c.v[0]), static_cast<GLfloat>(c.v[1]), static_cast<GLfloat>(c.v[2]),
                        static_cast<GLfloat>(c.v[3])};
  gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v);
}

bool is_pow2(std::int64_t n) {
  // Two's-complement arithmetic without the overflow of n - 1 at the lowest value.
  const auto u = static_cast<std::uint64_t>(n);
  // Clearing the lowest set bit leaves 0 only if at most one bit was set: 64 & 63 = 0, but 96 & 95
  // = 64.
  return (u & (u - 1)) == 0;
}

bool check_pow2(std::int64_t n) {
  auto& npot = gl_entry::texture_npot;
  // The first answer stands for all later calls, so a GL context must be current by then.
  if (!npot) npot = GlMisc::check_extension("GL_OES_texture_npot");
  return *npot || is_pow2(n);
}

void image2d(const GlPix::Image& image, int level, std::optional<Tag> internal, bool border) {
  const int b = border ? 1 : 0;
  // The border adds a texel on both sides, so 66 with a border is tested as 64. Widening before
  // the subtraction keeps a very small width from overflowing int.
  if (!check_pow2(static_cast<std::int64_t>(image.width) - std::int64_t{2} * b))
    throw Gl::GLerror("GlTex.image2d : bad width");
  if (!check_pow2(static_cast<std::int64_t>(image.height) - std::int64_t{2} * b))
    throw Gl::GLerror("GlTex.image2d : bad height");
  // GL would read past the buffer of an image made by hand too small.
  if (!GlPix::fits(image)) throw Invalid_argument("GlTex.image2d");
  gl.TexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(pixel_format(internal.value_or(image.format))), image.width,
                image.height, b, pixel_format(image.format), gl_type(image.raw.kind()), image.raw.data());
}

void sub_image2d(int x, int y, const GlPix::Image& image, int level) {
  if (!GlPix::fits(image)) throw Invalid_argument("GlTex.sub_image2d");
  gl.TexSubImage2D(GL_TEXTURE_2D, level, x, y, image.width, image.height, pixel_format(image.format),
                   gl_type(image.raw.kind()), image.raw.data());
}

void compressed_image2d(Tag internal, int width, int height, const Raw::Buffer& raw, int level, bool border) {
  const int b = border ? 1 : 0;
  // Uses is_pow2 rather than check_pow2, so the extension does not relax this test.
  if (!is_pow2(static_cast<std::int64_t>(width) - std::int64_t{2} * b))
    throw Gl::GLerror("GlTex.compressed_image2d : bad width");
  if (!is_pow2(static_cast<std::int64_t>(height) - std::int64_t{2} * b))
    throw Gl::GLerror("GlTex.compressed_image2d : bad height");
  // GL takes the size as a 32-bit GLsizei; a larger value would be cut by the cast below.
  if (raw.byte_size() > INT32_MAX) throw Invalid_argument("GlTex.compressed_image2d");
  gl.CompressedTexImage2D(GL_TEXTURE_2D, level, compressed_format(internal), width, height, b,
                          static_cast<GLsizei>(raw.byte_size()), raw.data());
}

}  // namespace qv::GlTex
