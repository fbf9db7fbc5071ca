/*
 * Expands the tag lists into two arrays indexed by a tag's value: GL constants for the table names
 * and texts for all tags. The enum and both arrays come from the same lists, which keeps their
 * indexes in step.
 */
#include "graphics/GlTag.hpp"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <array>

#include "graphics/errors.hpp"

namespace qv {

const std::uint32_t tag_table[kTagTableSize] = {
#define QV_TAG_VALUE(id, text, gl) gl,
    QV_TABLE_TAGS(QV_TAG_VALUE)
#undef QV_TAG_VALUE
};

namespace {

constexpr std::array<std::string_view, kTagCount> kTagNames = {
#define QV_TAG_TEXT(id, text, ...) text,
    QV_TABLE_TAGS(QV_TAG_TEXT) QV_EXTRA_TAGS(QV_TAG_TEXT)
#undef QV_TAG_TEXT
};

// Every table name has one constant, and the table ends where the extra names begin.
static_assert(std::size(tag_table) == kTagTableSize);
// Adding a table name without raising kTagTableSize from 155 fails here, as the last name would
// then have value 155.
static_assert(static_cast<std::size_t>(Tag::palette8_rgb5_a1) + 1 == kTagTableSize);
static_assert(kTagNames.back() == "none");

}  // namespace

void unknown_tag() { throw Gl::GLerror("Unknown tag"); }

// Mapped case by case, so the numeric order of Raw::Kind does not matter.
Tag tag_of(Raw::Kind k) noexcept {
  switch (k) {
    case Raw::Kind::bitmap: return Tag::bitmap;
    case Raw::Kind::byte: return Tag::byte;
    case Raw::Kind::ubyte: return Tag::ubyte;
    case Raw::Kind::Short: return Tag::Short;
    case Raw::Kind::ushort: return Tag::ushort;
    case Raw::Kind::Int: return Tag::Int;
    case Raw::Kind::uint: return Tag::uint;
    case Raw::Kind::Long: return Tag::Long;
    case Raw::Kind::ulong: return Tag::ulong;
    case Raw::Kind::Float: return Tag::Float;
    case Raw::Kind::Double: return Tag::Double;
  }
  // A value that is no kind has no GL type either.
  return Tag::none;
}

std::string_view tag_name(Tag t) noexcept {
  const auto i = static_cast<std::size_t>(t);
  return i < kTagCount ? kTagNames[i] : std::string_view{};
}

// Linear scan with exact, case-sensitive comparison: "short" finds Tag::Short, "Short" finds
// nothing.
std::optional<Tag> find_tag(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kTagCount; ++i)
    if (kTagNames[i] == name) return static_cast<Tag>(i);
  return std::nullopt;
}

}  // namespace qv
