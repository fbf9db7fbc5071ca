// Symbolic GL names: the 155 names of the translation table first, then the names that single
// operations translate themselves. Translation is one bounds check and one array load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "graphics/Raw.hpp"

// X(identifier, name as text, GL constant): the table names, in table order. The constant is
// only expanded where the GL headers are included (GlTag.cpp).
#define QV_TABLE_TAGS(X)                                                               \
  X(points, "points", GL_POINTS)                                                       \
  X(lines, "lines", GL_LINES)                                                          \
  X(triangles, "triangles", GL_TRIANGLES)                                              \
  X(line_strip, "line_strip", GL_LINE_STRIP)                                           \
  X(line_loop, "line_loop", GL_LINE_LOOP)                                              \
  X(triangle_strip, "triangle_strip", GL_TRIANGLE_STRIP)                               \
  X(triangle_fan, "triangle_fan", GL_TRIANGLE_FAN)                                     \
  X(front, "front", GL_FRONT)                                                          \
  X(back, "back", GL_BACK)                                                             \
  X(both, "both", GL_FRONT_AND_BACK)                                                   \
  X(cw, "cw", GL_CW)                                                                   \
  X(ccw, "ccw", GL_CCW)                                                                \
  X(modelview, "modelview", GL_MODELVIEW)                                              \
  X(projection, "projection", GL_PROJECTION)                                           \
  X(texture, "texture", GL_TEXTURE)                                                    \
  X(modelview_matrix, "modelview_matrix", GL_MODELVIEW_MATRIX)                         \
  X(projection_matrix, "projection_matrix", GL_PROJECTION_MATRIX)                      \
  X(texture_matrix, "texture_matrix", GL_TEXTURE_MATRIX)                               \
  X(alpha_test, "alpha_test", GL_ALPHA_TEST)                                           \
  X(blend, "blend", GL_BLEND)                                                          \
  X(color_material, "color_material", GL_COLOR_MATERIAL)                               \
  X(cull_face, "cull_face", GL_CULL_FACE)                                              \
  X(depth_test, "depth_test", GL_DEPTH_TEST)                                           \
  X(dither, "dither", GL_DITHER)                                                       \
  X(fog, "fog", GL_FOG)                                                                \
  X(light0, "light0", GL_LIGHT0)                                                       \
  X(light1, "light1", GL_LIGHT1)                                                       \
  X(light2, "light2", GL_LIGHT2)                                                       \
  X(light3, "light3", GL_LIGHT3)                                                       \
  X(light4, "light4", GL_LIGHT4)                                                       \
  X(light5, "light5", GL_LIGHT5)                                                       \
  X(light6, "light6", GL_LIGHT6)                                                       \
  X(light7, "light7", GL_LIGHT7)                                                       \
  X(lighting, "lighting", GL_LIGHTING)                                                 \
  X(line_smooth, "line_smooth", GL_LINE_SMOOTH)                                        \
  X(color_logic_op, "color_logic_op", GL_COLOR_LOGIC_OP)                               \
  X(normalize, "normalize", GL_NORMALIZE)                                              \
  X(point_smooth, "point_smooth", GL_POINT_SMOOTH)                                     \
  X(polygon_offset_fill, "polygon_offset_fill", GL_POLYGON_OFFSET_FILL)                \
  X(scissor_test, "scissor_test", GL_SCISSOR_TEST)                                     \
  X(stencil_test, "stencil_test", GL_STENCIL_TEST)                                     \
  X(texture_2d, "texture_2d", GL_TEXTURE_2D)                                           \
  X(rescale_normal, "rescale_normal", GL_RESCALE_NORMAL)                               \
  X(multisample, "multisample", GL_MULTISAMPLE)                                        \
  X(sample_alpha_to_coverage, "sample_alpha_to_coverage", GL_SAMPLE_ALPHA_TO_COVERAGE) \
  X(sample_alpha_to_one, "sample_alpha_to_one", GL_SAMPLE_ALPHA_TO_ONE)                \
  X(sample_coverage, "sample_coverage", GL_SAMPLE_COVERAGE)                            \
  X(flat, "flat", GL_FLAT)                                                             \
  X(smooth, "smooth", GL_SMOOTH)                                                       \
  X(ambient, "ambient", GL_AMBIENT)                                                    \
  X(diffuse, "diffuse", GL_DIFFUSE)                                                    \
  X(specular, "specular", GL_SPECULAR)                                                 \
  X(position, "position", GL_POSITION)                                                 \
  X(spot_direction, "spot_direction", GL_SPOT_DIRECTION)                               \
  X(spot_exponent, "spot_exponent", GL_SPOT_EXPONENT)                                  \
  X(spot_cutoff, "spot_cutoff", GL_SPOT_CUTOFF)                                        \
  X(constant_attenuation, "constant_attenuation", GL_CONSTANT_ATTENUATION)             \
  X(linear_attenuation, "linear_attenuation", GL_LINEAR_ATTENUATION)                   \
  X(quadratic_attenuation, "quadratic_attenuation", GL_QUADRATIC_ATTENUATION)          \
  X(emission, "emission", GL_EMISSION)                                                 \
  X(shininess, "shininess", GL_SHININESS)                                              \
  X(ambient_and_diffuse, "ambient_and_diffuse", GL_AMBIENT_AND_DIFFUSE)                \
  X(never, "never", GL_NEVER)                                                          \
  X(less, "less", GL_LESS)                                                             \
  X(equal, "equal", GL_EQUAL)                                                          \
  X(lequal, "lequal", GL_LEQUAL)                                                       \
  X(greater, "greater", GL_GREATER)                                                    \
  X(notequal, "notequal", GL_NOTEQUAL)                                                 \
  X(gequal, "gequal", GL_GEQUAL)                                                       \
  X(always, "always", GL_ALWAYS)                                                       \
  X(zero, "zero", GL_ZERO)                                                             \
  X(one, "one", GL_ONE)                                                                \
  X(dst_color, "dst_color", GL_DST_COLOR)                                              \
  X(one_minus_dst_color, "one_minus_dst_color", GL_ONE_MINUS_DST_COLOR)                \
  X(src_alpha, "src_alpha", GL_SRC_ALPHA)                                              \
  X(one_minus_src_alpha, "one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA)                \
  X(dst_alpha, "dst_alpha", GL_DST_ALPHA)                                              \
  X(one_minus_dst_alpha, "one_minus_dst_alpha", GL_ONE_MINUS_DST_ALPHA)                \
  X(src_alpha_saturate, "src_alpha_saturate", GL_SRC_ALPHA_SATURATE)                   \
  X(src_color, "src_color", GL_SRC_COLOR)                                              \
  X(one_minus_src_color, "one_minus_src_color", GL_ONE_MINUS_SRC_COLOR)                \
  X(linear, "linear", GL_LINEAR)                                                       \
  X(exp, "exp", GL_EXP)                                                                \
  X(exp2, "exp2", GL_EXP2)                                                             \
  X(byte, "byte", GL_BYTE)                                                             \
  X(Short, "short", GL_SHORT)                                                          \
  X(Float, "float", GL_FLOAT)                                                          \
  X(ubyte, "ubyte", GL_UNSIGNED_BYTE)                                                  \
  X(ushort, "ushort", GL_UNSIGNED_SHORT)                                               \
  X(rgba, "rgba", GL_RGBA)                                                             \
  X(alpha, "alpha", GL_ALPHA)                                                          \
  X(rgb, "rgb", GL_RGB)                                                                \
  X(luminance, "luminance", GL_LUMINANCE)                                              \
  X(luminance_alpha, "luminance_alpha", GL_LUMINANCE_ALPHA)                            \
  X(dont_care, "dont_care", GL_DONT_CARE)                                              \
  X(fastest, "fastest", GL_FASTEST)                                                    \
  X(nicest, "nicest", GL_NICEST)                                                       \
  X(clear, "clear", GL_CLEAR)                                                          \
  X(set, "set", GL_SET)                                                                \
  X(copy, "copy", GL_COPY)                                                             \
  X(copy_inverted, "copy_inverted", GL_COPY_INVERTED)                                  \
  X(noop, "noop", GL_NOOP)                                                             \
  X(invert, "invert", GL_INVERT)                                                       \
  X(And, "And", GL_AND)                                                                \
  X(nand, "nand", GL_NAND)                                                             \
  X(Or, "Or", GL_OR)                                                                   \
  X(nor, "nor", GL_NOR)                                                                \
  X(Xor, "xor", GL_XOR)                                                                \
  X(equiv, "equiv", GL_EQUIV)                                                          \
  X(and_reverse, "and_reverse", GL_AND_REVERSE)                                        \
  X(and_inverted, "and_inverted", GL_AND_INVERTED)                                     \
  X(or_reverse, "or_reverse", GL_OR_REVERSE)                                           \
  X(or_inverted, "or_inverted", GL_OR_INVERTED)                                        \
  X(pack_alignment, "pack_alignment", GL_PACK_ALIGNMENT)                               \
  X(unpack_alignment, "unpack_alignment", GL_UNPACK_ALIGNMENT)                         \
  X(keep, "keep", GL_KEEP)                                                             \
  X(replace, "replace", GL_REPLACE)                                                    \
  X(incr, "incr", GL_INCR)                                                             \
  X(decr, "decr", GL_DECR)                                                             \
  X(modulate, "modulate", GL_MODULATE)                                                 \
  X(decal, "decal", GL_DECAL)                                                          \
  X(add, "add", GL_ADD)                                                                \
  X(alpha_scale, "alpha_scale", GL_ALPHA_SCALE)                                        \
  X(min_filter, "min_filter", GL_TEXTURE_MIN_FILTER)                                   \
  X(mag_filter, "mag_filter", GL_TEXTURE_MAG_FILTER)                                   \
  X(wrap_s, "wrap_s", GL_TEXTURE_WRAP_S)                                               \
  X(wrap_t, "wrap_t", GL_TEXTURE_WRAP_T)                                               \
  X(nearest, "nearest", GL_NEAREST)                                                    \
  X(nearest_mipmap_nearest, "nearest_mipmap_nearest", GL_NEAREST_MIPMAP_NEAREST)       \
  X(linear_mipmap_nearest, "linear_mipmap_nearest", GL_LINEAR_MIPMAP_NEAREST)          \
  X(nearest_mipmap_linear, "nearest_mipmap_linear", GL_NEAREST_MIPMAP_LINEAR)          \
  X(linear_mipmap_linear, "linear_mipmap_linear", GL_LINEAR_MIPMAP_LINEAR)             \
  X(generate_mipmap, "generate_mipmap", GL_GENERATE_MIPMAP)                            \
  X(repeat, "repeat", GL_REPEAT)                                                       \
  X(clamp_to_edge, "clamp_to_edge", GL_CLAMP_TO_EDGE)                                  \
  X(vendor, "vendor", GL_VENDOR)                                                       \
  X(renderer, "renderer", GL_RENDERER)                                                 \
  X(version, "version", GL_VERSION)                                                    \
  X(extensions, "extensions", GL_EXTENSIONS)                                           \
  X(renderbuffer, "renderbuffer", GL_RENDERBUFFER_OES)                                 \
  X(rgb565, "rgb565", GL_RGB565_OES)                                                   \
  X(rgba4, "rgba4", GL_RGBA4_OES)                                                      \
  X(rgb5_a1, "rgb5_a1", GL_RGB5_A1_OES)                                                \
  X(depth_component16, "depth_component16", GL_DEPTH_COMPONENT16_OES)                  \
  X(framebuffer, "framebuffer", GL_FRAMEBUFFER_OES)                                    \
  X(palette4_rgb8, "palette4_rgb8", GL_PALETTE4_RGB8_OES)                              \
  X(palette4_rgba8, "palette4_rgba8", GL_PALETTE4_RGBA8_OES)                           \
  X(palette4_r5_g6_b5, "palette4_r5_g6_b5", GL_PALETTE4_R5_G6_B5_OES)                  \
  X(palette4_rgba4, "palette4_rgba4", GL_PALETTE4_RGBA4_OES)                           \
  X(palette4_rgb5_a1, "palette4_rgb5_a1", GL_PALETTE4_RGB5_A1_OES)                     \
  X(palette8_rgb8, "palette8_rgb8", GL_PALETTE8_RGB8_OES)                              \
  X(palette8_rgba8, "palette8_rgba8", GL_PALETTE8_RGBA8_OES)                           \
  X(palette8_r5_g6_b5, "palette8_r5_g6_b5", GL_PALETTE8_R5_G6_B5_OES)                  \
  X(palette8_rgba4, "palette8_rgba4", GL_PALETTE8_RGBA4_OES)                           \
  X(palette8_rgb5_a1, "palette8_rgb5_a1", GL_PALETTE8_RGB5_A1_OES)

// X(identifier, name as text): names outside the table.
#define QV_EXTRA_TAGS(X)                                            \
  /* kinds of raw buffers that GL has no type for */                \
  X(bitmap, "bitmap")                                               \
  X(Int, "int")                                                     \
  X(uint, "uint")                                                   \
  X(Long, "long")                                                   \
  X(ulong, "ulong")                                                 \
  X(Double, "double")                                               \
  /* client arrays */                                               \
  X(vertex, "vertex")                                               \
  X(normal, "normal")                                               \
  X(color, "color")                                                 \
  X(texture_coord, "texture_coord")                                 \
  X(point_size, "point_size")                                       \
  /* component counts (one is a table name) */                      \
  X(two, "two")                                                     \
  X(three, "three")                                                 \
  X(four, "four")                                                   \
  /* clear buffers and attachment points (with color) */            \
  X(depth, "depth")                                                 \
  X(stencil, "stencil")                                             \
  /* hint target */                                                 \
  X(perspective_correction, "perspective_correction")               \
  /* attachment point */                                            \
  X(color0, "color0")                                               \
  /* renderbuffer storage formats */                                \
  X(rgb8, "rgb8")                                                   \
  X(rgba8, "rgba8")                                                 \
  X(depth_component24, "depth_component24")                         \
  X(stencil_index8, "stencil_index8")                               \
  /* renderbuffer parameters */                                     \
  X(width, "width")                                                 \
  X(height, "height")                                               \
  X(red_size, "red_size")                                           \
  X(green_size, "green_size")                                       \
  X(blue_size, "blue_size")                                         \
  X(alpha_size, "alpha_size")                                       \
  X(depth_size, "depth_size")                                       \
  X(stencil_size, "stencil_size")                                   \
  X(internal_format, "internal_format")                             \
  /* framebuffer statuses */                                        \
  X(complete, "complete")                                           \
  X(incomplete_attachment, "incomplete_attachment")                 \
  X(incomplete_missing_attachment, "incomplete_missing_attachment") \
  X(incomplete_dimensions, "incomplete_dimensions")                 \
  X(incomplete_formats, "incomplete_formats")                       \
  X(unsupported, "unsupported")                                     \
  /* error codes */                                                 \
  X(no_error, "no_error")                                           \
  X(invalid_enum, "invalid_enum")                                   \
  X(invalid_value, "invalid_value")                                 \
  X(invalid_operation, "invalid_operation")                         \
  X(stack_overflow, "stack_overflow")                               \
  X(stack_underflow, "stack_underflow")                             \
  X(out_of_memory, "out_of_memory")                                 \
  /* light model, fog and texture environment parameters */         \
  X(two_side, "two_side")                                           \
  X(mode, "mode")                                                   \
  X(density, "density")                                             \
  X(start, "start")                                                 \
  X(End, "End")                                                     \
  /* pixel formats outside the table */                             \
  X(bgra, "bgra")                                                   \
  X(rgb_pvrtc_4bppv1, "rgb_pvrtc_4bppv1")                           \
  X(rgb_pvrtc_2bppv1, "rgb_pvrtc_2bppv1")                           \
  X(rgba_pvrtc_4bppv1, "rgba_pvrtc_4bppv1")                         \
  X(rgba_pvrtc_2bppv1, "rgba_pvrtc_2bppv1")                         \
  /* attachment object type */                                      \
  X(none, "none")

namespace qv {

enum class Tag : std::uint16_t {
// Keeps the identifier and drops the rest. The variadic part takes the text and GL constant of a
// table entry but just the text of an extra entry, so one macro serves both lists, and because the
// constant is discarded the enum needs no GL header. Short, Float, Int, Long, Double, And, Or and
// Xor are capitalised because their lower-case forms are reserved in C++. The text need not match
// the identifier: Short is written "short" and Xor "xor", while And and Or keep their capital.
#define QV_TAG_ENUMERATOR(id, ...) id,
  // The table list has to come first, since translate tells the two groups apart by one comparison
  // with kTagTableSize. With the lists swapped, bitmap would be 0 and would translate to the
  // constant of points; the static_assert on palette8_rgb5_a1 in GlTag.cpp stops such a build.
  // kTagNames there expands the lists in this same order, so text i belongs to tag i, and the two
  // expansions must change together.
  QV_TABLE_TAGS(QV_TAG_ENUMERATOR) QV_EXTRA_TAGS(QV_TAG_ENUMERATOR)
#undef QV_TAG_ENUMERATOR
};

// Number of names in the translation table; tags below it translate, the rest raise "Unknown tag".
inline constexpr std::size_t kTagTableSize = 155;
// Number of tags of every kind.
inline constexpr std::size_t kTagCount = static_cast<std::size_t>(Tag::none) + 1;

// GL constants of the table names, indexed by the tag's value; fixed for the process.
extern const std::uint32_t tag_table[kTagTableSize];

// Raises Gl::GLerror("Unknown tag"); kept out of line so that translate stays small.
[[noreturn]] void unknown_tag();

// GL(name): the table's GL constant, or Gl::GLerror("Unknown tag") for a name outside it.
inline std::uint32_t translate(Tag t) {
  // A scoped enum does not convert to an index by itself, and as the result is unsigned one upper
  // bound is enough. The lookup knows one constant per name, whatever the caller means by it: fog
  // gives GL_FOG and ambient gives GL_AMBIENT. Where GL wants another constant for the same word,
  // as GlMisc::hint and GlLight::light_model do, the function has to choose it itself and not come
  // through here.
  const auto i = static_cast<std::size_t>(t);
  // The last table name, at 154, passes and bitmap, at 155, raises. The test also stops a number
  // cast to Tag that matches no enumerator, which would otherwise read past the array. Extra names
  // such as density or perspective_correction end here too; they work just in functions that test
  // for them by name. gl_type depends on this check to refuse element kinds: Raw::Kind::Double
  // becomes Tag::Double, which is 160. Since the failure is an exception, a caller that translates
  // all its names before its first GL call leaves GL's state untouched when one is bad, an order
  // GlPix::read keeps.
  if (i >= kTagTableSize) unknown_tag();
  // Zero is a genuine result, not a sign of failure: points and zero both translate to 0, just as
  // lines and one both translate to 1. A caller therefore cannot test the result to detect a bad
  // name, and a GL constant cannot be turned back into a single tag by searching the table.
  // Functions that read an enum back from GL need their own mapping for the values they expect.
  // The array is constant and never written, so concurrent calls need no lock.
  return tag_table[i];
}

// The tag of a raw-buffer kind (bitmap, byte, ubyte, Short, ...).
Tag tag_of(Raw::Kind k) noexcept;

// GL data type of a buffer kind: byte, ubyte, Short, ushort, Float; other kinds raise "Unknown tag".
inline std::uint32_t gl_type(Raw::Kind k) { return translate(tag_of(k)); }

// The name as the system writes it ("texture_2d", "short", "And", "End"); "" for a value that is not a tag.
std::string_view tag_name(Tag t) noexcept;

// The tag of a name as tag_name writes it.
std::optional<Tag> find_tag(std::string_view name) noexcept;

}  // namespace qv
