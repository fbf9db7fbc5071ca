/*
 * Exercises typed memory buffers without any GL context: element sizes, conversions on store and
 * load, bounds, and who owns the storage. Accesses count in elements of the buffer's kind and
 * raise an invalid-argument error carrying the operation's name when a position or kind does not
 * fit. Views made by sub and cast share bytes with their source, so a write through one shows in
 * the other. Static buffers must be released with free_static through the buffer that allocated
 * them, while managed ones are kept alive by their views.
 */
#include "graphics/Raw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "graphics/errors.hpp"
#include "support/expect_error.hpp"

using namespace qv;
using Raw::Kind;

TEST(Raw, SizesOfEveryKind) {
  const std::pair<Kind, int> table[] = {{Kind::bitmap, 1}, {Kind::byte, 1},  {Kind::ubyte, 1}, {Kind::Short, 2},
                                        {Kind::ushort, 2}, {Kind::Int, 4},   {Kind::uint, 4},  {Kind::Long, 4},
                                        {Kind::ulong, 4},  {Kind::Float, 4}, {Kind::Double, 8}};
  for (auto [k, size] : table) EXPECT_EQ(Raw::sizeof_(k), size);
  // A value outside the enumerators gives size 0 instead of raising.
  EXPECT_EQ(Raw::sizeof_(static_cast<Kind>(200)), 0);
}

TEST(Raw, IntegerConversionsPerKind) {
  struct Case {
    Kind kind;
    std::int64_t stored, read;
  };
  // Storing keeps the low bits that fit the element, and loading extends them by the kind's sign.
  // So ubyte 300 = 256 + 44 reads back as 44, Short 0xFFFF as -1, uint -1 as 0xFFFFFFFF, and ulong
  // drops bit 32 and leaves 5. Long and ulong are 32 bits wide here whatever the host's long is.
  const Case cases[] = {
      {Kind::byte, 0xFF, -1},          {Kind::ubyte, 0xFF, 255},     {Kind::bitmap, 0xFF, 255},
      {Kind::ubyte, 300, 44},          {Kind::Short, 0xFFFF, -1},    {Kind::ushort, 0x1FFFF, 0xFFFF},
      {Kind::Int, 0xFFFFFFFF, -1},     {Kind::uint, -1, 0xFFFFFFFF}, {Kind::Long, 0x80000000, INT32_MIN},
      {Kind::ulong, 0x1'0000'0005, 5},
  };
  for (const auto& c : cases) {
    Raw::Buffer b = Raw::alloc(c.kind, 2);
    Raw::set(b, 1, c.stored);
    EXPECT_EQ(Raw::get(b, 1), c.read) << static_cast<int>(c.kind);
  }
}

TEST(Raw, SingleElementRangeChecks) {
  Raw::Buffer b = Raw::alloc(Kind::Int, 4);
  // The extreme positions catch a check made on the byte offset. max / 4 + 1 is 2^61, and times 4
  // it overflows 64 bits; min times 4 would wrap to 0 and look like the first element. The
  // position itself has to be compared with the length.
  const std::int64_t bad[] = {-1, 4, std::numeric_limits<std::int64_t>::max(),
                              std::numeric_limits<std::int64_t>::max() / 4 + 1,
                              std::numeric_limits<std::int64_t>::min()};
  for (std::int64_t pos : bad) {
    expect_invalid([&] { Raw::get(b, pos); }, "Raw.get");
    expect_invalid([&] { Raw::set(b, pos, 1); }, "Raw.set");
    expect_invalid([&] { Raw::get_long(b, pos); }, "Raw.get_long");
    expect_invalid([&] { Raw::set_hi(b, pos, 1); }, "Raw.set_hi");
    expect_invalid([&] { Raw::get_lo(b, pos); }, "Raw.get_lo");
  }
  Raw::Buffer f = Raw::alloc(Kind::Float, 2);
  expect_invalid([&] { Raw::get_float(f, 2); }, "Raw.get_float");
  expect_invalid([&] { Raw::set_float(f, -1, 0.0); }, "Raw.set_float");
}

TEST(Raw, OperationsRefuseKindsTheyDoNotApplyTo) {
  Raw::Buffer f = Raw::alloc(Kind::Float, 2);
  Raw::Buffer s = Raw::alloc(Kind::Short, 2);
  // Position 0 is in range in all four calls, so it is the kind that is refused: integers from
  // Float, floats from Short, 32-bit words from Short and half words from Float.
  expect_invalid([&] { Raw::get(f, 0); }, "Raw.get");
  expect_invalid([&] { Raw::get_float(s, 0); }, "Raw.get_float");
  expect_invalid([&] { Raw::get_long(s, 0); }, "Raw.get_long");
  expect_invalid([&] { Raw::get_hi(f, 0); }, "Raw.get_hi");
}

TEST(Raw, FloatsNarrowForFloatAndStayForDouble) {
  Raw::Buffer f = Raw::alloc(Kind::Float, 1);
  Raw::set_float(f, 0, 0.1);
  // 0.1 has no exact binary form, so the trip through 32 bits gives the nearest float, widened
  // again, which differs from the double 0.1.
  EXPECT_EQ(Raw::get_float(f, 0), static_cast<double>(0.1f));
  EXPECT_NE(Raw::get_float(f, 0), 0.1);
  Raw::Buffer d = Raw::alloc(Kind::Double, 1);
  Raw::set_float(d, 0, 0.1);
  EXPECT_EQ(Raw::get_float(d, 0), 0.1);
}

TEST(Raw, HalfWordsByAddressNotByValue) {
  Raw::Buffer b = Raw::alloc(Kind::uint, 1);
  // The value is 0x00020001, stored as bytes 01 00 02 00. The hi half is the first two bytes and
  // reads 1, the lo half is the next two and reads 2, the reverse of what the names suggest for
  // the value.
  Raw::set(b, 0, 1 + 2 * 65536);
  EXPECT_EQ(Raw::get_hi(b, 0), 1);  // lower address first on this little-endian host
  EXPECT_EQ(Raw::get_lo(b, 0), 2);
  // Only the low 16 bits, 0xFFFF, are stored, and the half at the lower address keeps its 1. The
  // word becomes 0xFFFF0001, which get reads unsigned for uint and get_long reads signed as
  // -65535.
  Raw::set_lo(b, 0, 0x1FFFF);
  EXPECT_EQ(Raw::get(b, 0), 1 + std::int64_t{0xFFFF} * 65536);
  EXPECT_EQ(Raw::get_long(b, 0), static_cast<std::int32_t>(0xFFFF0001u));
}

TEST(Raw, ArrayTransfersCheckTheLastPosition) {
  Raw::Buffer b = Raw::of_array(std::vector<std::int64_t>{1, 2, 3, 4}, Kind::ushort);
  const std::vector<std::int64_t> three = {7, 8, 9};
  // Three values from position 2 would end at position 4, one past the last. The whole transfer is
  // refused before anything is written.
  expect_invalid([&] { Raw::write(b, Raw::length(b) - 2, three); }, "Raw.write");
  EXPECT_EQ(Raw::read(b, 0, 4), (std::vector<std::int64_t>{1, 2, 3, 4}));  // untouched
  // The check is on the last position, pos + count - 1. An empty write at 0 gives -1 and is
  // refused, while at 1 and at 4 it gives 0 and 3 and passes.
  expect_invalid([&] { Raw::write(b, 0, std::vector<std::int64_t>{}); }, "Raw.write");
  EXPECT_NO_THROW(Raw::write(b, 1, std::vector<std::int64_t>{}));
  EXPECT_NO_THROW(Raw::write(b, 4, std::vector<std::int64_t>{}));
  expect_invalid([&] { Raw::write(b, -1, three); }, "Raw.write");
  expect_invalid([&] { Raw::read(b, 0, -1); }, "Raw.read");
  expect_invalid([&] { Raw::read(b, 2, 3); }, "Raw.read");
  // Here and in the next call position plus count overflows 64 bits, and the wrapped sum would be
  // negative and seem to lie before the end.
  expect_invalid([&] { Raw::read(b, std::numeric_limits<std::int64_t>::max(), 2); }, "Raw.read");
  expect_invalid([&] { Raw::read(b, 1, std::numeric_limits<std::int64_t>::max()); }, "Raw.read");
  EXPECT_EQ(Raw::read(b, 2, 2), (std::vector<std::int64_t>{3, 4}));

  Raw::Buffer f = Raw::alloc(Kind::Float, 2);
  // Both values are exact in 32 bits, so the round trip can be compared for equality.
  const std::vector<double> two = {1.5, -2.25};
  Raw::write_float(f, 0, two);
  EXPECT_EQ(Raw::read_float(f, 0, 2), two);
  expect_invalid([&] { Raw::write_float(f, 1, two); }, "Raw.write_float");
  expect_invalid([&] { Raw::read_float(f, 0, -1); }, "Raw.read_float");
}

TEST(Raw, Strings) {
  Raw::Buffer b = Raw::of_string("hello", Kind::ubyte);
  EXPECT_EQ(Raw::read_string(b, 0, 5), "hello");
  // Unlike an empty array write at 0, reading no characters at the very end is accepted.
  EXPECT_EQ(Raw::read_string(b, 5, 0), "");
  expect_invalid([&] { Raw::read_string(b, 4, 2); }, "Raw.read_string");
  expect_invalid([&] { Raw::read_string(b, -1, 1); }, "Raw.read_string");
  expect_invalid([&] { Raw::read_string(b, 0, -1); }, "Raw.read_string");
  expect_invalid([&] { Raw::write_string(b, 3, "abc"); }, "Raw.write_string");
  Raw::write_string(b, 3, "LO");
  EXPECT_EQ(Raw::read_string(b, 0, 5), "helLO");
  // Strings count bytes whatever the kind.
  EXPECT_EQ(Raw::byte_size(Raw::of_string("abcd", Kind::Int)), 16);
}

TEST(Raw, SubSharesStorageAndChecksItsRange) {
  Raw::Buffer b = Raw::alloc(Kind::Int, 10);
  for (int i = 0; i < 10; ++i) Raw::set(b, i, i);
  Raw::Buffer v = Raw::sub(b, 2, 3);
  EXPECT_EQ(Raw::length(v), 3);
  Raw::set(v, 0, 42);
  EXPECT_EQ(Raw::get(b, 2), 42);
  expect_invalid([&] { Raw::sub(b, 8, 3); }, "Raw.sub");
  expect_invalid([&] { Raw::sub(b, -1, 1); }, "Raw.sub");
  expect_invalid([&] { Raw::sub(b, 1, std::numeric_limits<std::int64_t>::max()); }, "Raw.sub");
  // The range test looks at the start 2 and the end 2 - 1 = 1, and both lie inside the buffer.
  Raw::Buffer neg = Raw::sub(b, 2, -1);  // passes; every access through it fails
  expect_invalid([&] { Raw::get(neg, 0); }, "Raw.get");
  // A managed view keeps its storage alive after the buffer it came from is gone.
  Raw::Buffer survivor;
  {
    Raw::Buffer tmp = Raw::alloc(Kind::ubyte, 4);
    Raw::set(tmp, 3, 9);
    survivor = Raw::sub(tmp, 3, 1);
  }
  EXPECT_EQ(Raw::get(survivor, 0), 9);
}

TEST(Raw, CastKeepsStorageAndSize) {
  Raw::Buffer b = Raw::alloc_static(Kind::uint, 2);
  Raw::set(b, 0, 0x04030201);
  Raw::Buffer c = Raw::cast(b, Kind::ubyte);
  // The length is recounted in the new kind: 2 elements of 4 bytes become 8 of 1 byte. On a
  // little-endian host 0x04030201 lies as 01 02 03 04, so byte 1 is 2.
  EXPECT_EQ(Raw::length(c), 8);
  EXPECT_TRUE(Raw::is_static(c));
  EXPECT_EQ(Raw::get(c, 1), 2);
  Raw::free_static(b);
}

TEST(Raw, FreeStatic) {
  Raw::Buffer managed = Raw::alloc(Kind::Float, 3);
  expect_invalid([&] { Raw::free_static(managed); }, "Raw.free_static");

  Raw::Buffer s = Raw::alloc_static(Kind::Float, 3);
  Raw::Buffer view = Raw::sub(s, 1, 1);
  Raw::Buffer as_bytes = Raw::cast(s, Kind::ubyte);
  // Even a plain copy with the same start, size and kind is not the owner; only s can free the
  // storage.
  Raw::Buffer copy = s;
  // Views do not own the storage: freeing through one would free what the owner still uses.
  expect_invalid([&] { Raw::free_static(view); }, "Raw.free_static");
  expect_invalid([&] { Raw::free_static(as_bytes); }, "Raw.free_static");
  expect_invalid([&] { Raw::free_static(copy); }, "Raw.free_static");
  Raw::set_float(s, 0, 1.0);
  // Freeing resets s to an empty, non-static buffer with a null pointer, so a later access or a
  // second free raises instead of touching released memory. The view, the cast and the copy must
  // not be used from here on.
  Raw::free_static(s);
  EXPECT_EQ(Raw::byte_size(s), 0);
  EXPECT_FALSE(Raw::is_static(s));
  EXPECT_EQ(s.data(), nullptr);
  expect_invalid([&] { Raw::get_float(s, 0); }, "Raw.get_float");
  expect_invalid([&] { Raw::free_static(s); }, "Raw.free_static");
}

TEST(Raw, AllocationFailuresAndEmptyBuffers) {
  EXPECT_THROW(Raw::alloc(Kind::Int, -1), Out_of_memory);
  EXPECT_THROW(Raw::alloc_static(Kind::Int, -1), Out_of_memory);
  // max / 4 is 2^61 - 1, and times 8 bytes it would wrap to -8 in 64 bits. The size has to be
  // checked before it is multiplied.
  EXPECT_THROW(Raw::alloc(Kind::Double, std::numeric_limits<std::int64_t>::max() / 4), Out_of_memory);
  Raw::Buffer e = Raw::alloc_static(Kind::ushort, 0);
  EXPECT_EQ(Raw::byte_size(e), 0);
  Raw::free_static(e);
}

TEST(Raw, DoubleElementZeroIsEightByteAligned) {
  // Odd lengths are used so that alignment cannot come from a size that happens to be a multiple
  // of 16.
  for (int len : {1, 3, 7}) {
    Raw::Buffer m = Raw::alloc(Kind::Double, len);
    Raw::Buffer s = Raw::alloc_static(Kind::Double, len);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.data()) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.data()) % 8, 0u);
    EXPECT_EQ(Raw::byte_size(s), len * 8);
    Raw::free_static(s);
  }
}

TEST(Raw, OfMatrix) {
  Raw::Buffer m = Raw::of_matrix({{1.0, 2.0}, {3.0, 4.0}}, Kind::Float);
  EXPECT_EQ(Raw::read_float(m, 0, 4), (std::vector<double>{1, 2, 3, 4}));
  expect_invalid([] { Raw::of_matrix({}, Kind::Float); }, "Raw.of_matrix");
  expect_invalid([] { Raw::of_matrix({{1.0, 2.0}, {3.0}}, Kind::Float); }, "Raw.of_matrix");
  // An empty array fails in the write at position 0 that fills the new buffer, which is why the
  // error carries the name of write.
  expect_invalid([] { Raw::of_array(std::vector<std::int64_t>{}, Kind::Int); }, "Raw.write");
  expect_invalid([] { Raw::of_float_array(std::vector<double>{}, Kind::Float); }, "Raw.write_float");
}

TEST(Raw, SubNeverWrapsAHugeNegativeLengthIntoRange) {
  Raw::Buffer b = Raw::alloc(Kind::Int, 4);
  // 2^62 times 4 is 2^64, which wraps to 0, so a check on byte offsets would see an empty view at
  // the start.
  const std::int64_t huge = std::int64_t{1} << 62;
  // pos + len is small, but len * 4 does not fit in 64 bits.
  expect_invalid([&] { Raw::sub(b, huge, -huge); }, "Raw.sub");
  // The length is -2^60, whose byte count still fits in 64 bits. As with a small negative length
  // the view is made, and each access through it must fail.
  Raw::Buffer neg = Raw::sub(b, 1, -huge / 4);
  expect_invalid([&] { Raw::get(neg, 0); }, "Raw.get");
}
