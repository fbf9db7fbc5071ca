/*
 * Allocates raw memory and reads and writes it as typed elements through Buffer records. A record
 * holds a base address, a byte offset, a byte size and a kind; cast and sub make new records over
 * the same bytes, so a write through one view shows in the others. Element access checks the kind,
 * then the range, and only then computes an address and copies bytes. Managed storage from alloc
 * lives until its last view is gone, while storage from alloc_static must be given back through
 * free_static on the owning record.
 */
#include "graphics/Raw.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/errors.hpp"

namespace qv::Raw {

// The one friend of Buffer: private fields are changed from outside the class only through these
// functions, which keeps Buffer read-only to its users.
struct Access {
  // The result leaves by move or elision, never by copy, so an owner flag set here reaches the
  // caller.
  static Buffer make(Kind k, std::byte* base, std::int64_t offset, std::int64_t size, bool is_static, bool owner,
                     std::shared_ptr<void> keep) {
    Buffer b;
    b.kind_ = k;
    b.base_ = base;
    b.offset_ = offset;
    b.byte_size_ = size;
    b.static_ = is_static;
    b.owner_ = owner;
    b.keep_ = std::move(keep);
    return b;
  }
  static bool owner(const Buffer& b) { return b.owner_; }
  // With a size of 0 any later element access fails its range check instead of touching freed
  // memory. The kind is left as it was.
  static void reset(Buffer& b) {
    b.base_ = nullptr;
    b.offset_ = 0;
    b.byte_size_ = 0;
    b.static_ = false;
    b.owner_ = false;
    b.keep_.reset();
  }
  static void set_kind(Buffer& b, Kind k) { b.kind_ = k; }
  static void resize(Buffer& b, std::int64_t offset, std::int64_t size) {
    b.offset_ = offset;
    b.byte_size_ = size;
  }
};

// A copy shares the storage through keep_ but never owns static storage, so two records cannot
// both free it.
Buffer::Buffer(const Buffer& o)
    : kind_(o.kind_),
      base_(o.base_),
      offset_(o.offset_),
      byte_size_(o.byte_size_),
      static_(o.static_),
      owner_(false),
      keep_(o.keep_) {}

Buffer& Buffer::operator=(const Buffer& o) {
  // Without this test, self-assignment would clear owner_ and the static storage could no longer
  // be freed. Assigning over an owner does not free its block either, so call free_static on it
  // first.
  if (this != &o) {
    kind_ = o.kind_;
    base_ = o.base_;
    offset_ = o.offset_;
    byte_size_ = o.byte_size_;
    static_ = o.static_;
    owner_ = false;
    keep_ = o.keep_;
  }
  return *this;
}

Buffer::Buffer(Buffer&& o) noexcept
    : kind_(o.kind_),
      base_(o.base_),
      offset_(o.offset_),
      byte_size_(o.byte_size_),
      static_(o.static_),
      owner_(o.owner_),
      keep_(std::move(o.keep_)) {
  // Ownership moves with the record, leaving at most one owner. The source still has its old
  // address but no hold on managed storage, so assign to it before using it again.
  o.owner_ = false;
}

Buffer& Buffer::operator=(Buffer&& o) noexcept {
  if (this != &o) {
    kind_ = o.kind_;
    base_ = o.base_;
    offset_ = o.offset_;
    byte_size_ = o.byte_size_;
    static_ = o.static_;
    owner_ = o.owner_;
    keep_ = std::move(o.keep_);
    o.owner_ = false;
  }
  return *this;
}

namespace {

using wide = __int128;

// The size test shuts out values that are not a kind, for which sizeof_ gives 0 and a range check
// would pass too easily.
bool is_int_kind(Kind k) { return k != Kind::Float && k != Kind::Double && sizeof_(k) != 0; }
bool is_float_kind(Kind k) { return k == Kind::Float || k == Kind::Double; }
// The four-byte integer kinds, the ones whose elements split into two 16-bit halves.
bool is_word_kind(Kind k) { return k == Kind::Int || k == Kind::uint || k == Kind::Long || k == Kind::ulong; }

[[noreturn]] void fail(const char* op) { throw Invalid_argument(op); }

// Single-element check, computed wide so that a huge position never wraps into range.
void check_elem(const Buffer& b, std::int64_t pos, const char* op) {
  if (pos < 0) fail(op);
  // The element's end must lie within the view: with 8 bytes of Int, position 1 ends at 8 and
  // passes, position 2 ends at 12 and fails. A partial element at the end is thus out of reach.
  if ((wide(pos) + 1) * sizeof_(b.kind()) > wide(b.byte_size())) fail(op);
}

void check_transfer(const Buffer& b, std::int64_t pos, std::int64_t len, const char* op) {
  // Index of the last element touched. An empty transfer at position 0 gives -1 and is refused; at
  // position 1 it gives 0 and passes if element 0 fits.
  wide last = wide(pos) + wide(len) - 1;
  if (last < 0) fail(op);
  if ((last + 1) * sizeof_(b.kind()) > wide(b.byte_size())) fail(op);
  // Needed on its own: position -1 with length 3 has last = 1 and would pass both tests above.
  if (pos < 0) fail(op);
}

// Does no checking; callers run check_elem or check_transfer first, which also keeps the product
// within range.
std::byte* at(const Buffer& b, std::int64_t pos) { return b.base() + b.offset() + pos * sizeof_(b.kind()); }

// Copies bytes rather than dereferencing a T*, because sub followed by cast can put an element at
// an address not aligned for T.
template <class T>
T load(const std::byte* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void store(std::byte* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Signed kinds are sign-extended and unsigned ones zero-extended: the byte 0xFF reads as -1 for
// byte and 255 for ubyte. Callers rule out float kinds beforehand, so the default is not reached.
std::int64_t load_int(Kind k, const std::byte* p) {
  switch (k) {
    case Kind::bitmap:
    case Kind::ubyte: return load<std::uint8_t>(p);
    case Kind::byte: return load<std::int8_t>(p);
    case Kind::Short: return load<std::int16_t>(p);
    case Kind::ushort: return load<std::uint16_t>(p);
    case Kind::Int:
    case Kind::Long: return load<std::int32_t>(p);
    case Kind::uint:
    case Kind::ulong: return load<std::uint32_t>(p);
    default: return 0;
  }
}

// Keeps the low bits and drops the rest without an error: 300 stored as ubyte becomes 44, and -1
// as ushort becomes 65535. Float also has size 4, so callers must have checked for an integer
// kind.
void store_int(Kind k, std::byte* p, std::int64_t v) {
  switch (sizeof_(k)) {
    case 1: store(p, static_cast<std::uint8_t>(v)); break;
    case 2: store(p, static_cast<std::uint16_t>(v)); break;
    case 4: store(p, static_cast<std::uint32_t>(v)); break;
    default: break;
  }
}

double load_float(Kind k, const std::byte* p) {
  return k == Kind::Float ? static_cast<double>(load<float>(p)) : load<double>(p);
}

// A Float element rounds to single precision, so 0.1 does not read back as the same double.
void store_float(Kind k, std::byte* p, double v) {
  if (k == Kind::Float)
    store(p, static_cast<float>(v));
  else
    store(p, v);
}

// Bytes to request for len elements; fails for what cannot be a valid request.
std::size_t request_bytes(Kind k, std::int64_t len) {
  int size = sizeof_(k);
  if (len < 0 || size == 0) throw Out_of_memory();
  // Doubles get 4 spare bytes so that align_offset can shift element 0 without running past the
  // block: 3 doubles request 28 bytes.
  wide bytes = wide(len) * size + (k == Kind::Double ? 4 : 0);
  if (bytes > wide(PTRDIFF_MAX / 2)) throw Out_of_memory();
  return static_cast<std::size_t>(bytes);
}

// element 0 of a double buffer is 8-byte aligned whatever the allocator gave
std::int64_t align_offset(Kind k, const void* p) {
  // An address that is 4 modulo 8 moves up by 4 to a multiple of 8. This relies on the allocator
  // giving at least 4-byte alignment.
  return (k == Kind::Double && reinterpret_cast<std::uintptr_t>(p) % 8 != 0) ? 4 : 0;
}

}  // namespace

int sizeof_(Kind k) noexcept {
  switch (k) {
    case Kind::bitmap:
    case Kind::byte:
    case Kind::ubyte: return 1;
    case Kind::Short:
    case Kind::ushort: return 2;
    case Kind::Int:
    case Kind::uint:
    // Long and ulong are 4 bytes here, whatever the size of the host's long.
    case Kind::Long:
    case Kind::ulong:
    case Kind::Float: return 4;
    case Kind::Double: return 8;
  }
  return 0;
}

Buffer alloc(Kind k, std::int64_t len) {
  std::size_t n = request_bytes(k, len);
  // A zero length still requests one byte, so the base is a real address. The contents are not
  // initialised.
  auto* p = static_cast<std::byte*>(::operator new(n ? n : 1, std::nothrow));
  if (!p) throw Out_of_memory();
  std::shared_ptr<void> keep(p, [](void* q) { ::operator delete(q); });
  // The size recorded leaves out the spare bytes of a Double request, so the range checks never
  // count them as elements.
  return Access::make(k, p, align_offset(k, p), len * sizeof_(k), false, false, std::move(keep));
}

Buffer alloc_static(Kind k, std::int64_t len) {
  std::size_t n = request_bytes(k, len);
  auto* p = static_cast<std::byte*>(std::malloc(n ? n : 1));
  if (!p) throw Out_of_memory();
  // No keep_ is set: dropping the record does not release the block, only free_static does.
  return Access::make(k, p, align_offset(k, p), len * sizeof_(k), true, true, nullptr);
}

void free_static(Buffer& b) {
  // Only the record alloc_static returned knows where its storage begins.
  if (!b.is_static() || !Access::owner(b)) fail("Raw.free_static");
  // Frees base(), not data(), since data() includes the alignment offset and may not be the
  // address malloc returned.
  std::free(b.base());
  // Clears the owner flag, so a second call fails instead of freeing twice. Views copied earlier
  // still hold the old address and must not be used any more.
  Access::reset(b);
}

// Rounds down: 10 bytes seen as Int have length 2.
std::int64_t length(const Buffer& b) noexcept {
  int size = sizeof_(b.kind());
  return size ? b.byte_size() / size : 0;
}

// Reinterprets the same bytes without converting them, so the length changes with the kind: 8
// ubyte elements become 2 Int elements.
Buffer cast(const Buffer& b, Kind k) {
  Buffer v = b;
  Access::set_kind(v, k);
  return v;
}

Buffer sub(const Buffer& b, std::int64_t pos, std::int64_t len) {
  int size = sizeof_(b.kind());
  if (pos < 0) fail("Raw.sub");
  if ((wide(pos) + wide(len)) * size > wide(b.byte_size())) fail("Raw.sub");
  // A negative len passes: the view's negative size makes every access fail its check.
  // A size or offset that 64 bits cannot hold is refused instead of wrapping into range.
  wide new_size = wide(len) * size;
  // Offsets add up, so a view of a view still counts from the base. On a Short buffer with offset
  // 0, sub at 3 for 4 elements gives offset 6 and size 8.
  wide new_offset = wide(b.offset()) + wide(pos) * size;
  if (new_size < wide(INT64_MIN) || new_offset > wide(INT64_MAX)) fail("Raw.sub");
  Buffer v = b;
  Access::resize(v, static_cast<std::int64_t>(new_offset), static_cast<std::int64_t>(new_size));
  return v;
}

std::int64_t get(const Buffer& b, std::int64_t pos) {
  if (!is_int_kind(b.kind())) fail("Raw.get");
  check_elem(b, pos, "Raw.get");
  return load_int(b.kind(), at(b, pos));
}

// The const applies to the record, not to the storage, which is written.
void set(const Buffer& b, std::int64_t pos, std::int64_t v) {
  if (!is_int_kind(b.kind())) fail("Raw.set");
  check_elem(b, pos, "Raw.set");
  store_int(b.kind(), at(b, pos), v);
}

double get_float(const Buffer& b, std::int64_t pos) {
  if (!is_float_kind(b.kind())) fail("Raw.get_float");
  check_elem(b, pos, "Raw.get_float");
  return load_float(b.kind(), at(b, pos));
}

void set_float(const Buffer& b, std::int64_t pos, double v) {
  if (!is_float_kind(b.kind())) fail("Raw.set_float");
  check_elem(b, pos, "Raw.set_float");
  store_float(b.kind(), at(b, pos), v);
}

// Reads the 32 bits as signed even for the unsigned kinds: a uint of 0xFFFFFFFF gives -1 here but
// 4294967295 from get.
std::int32_t get_long(const Buffer& b, std::int64_t pos) {
  if (!is_word_kind(b.kind())) fail("Raw.get_long");
  check_elem(b, pos, "Raw.get_long");
  return load<std::int32_t>(at(b, pos));
}

void set_long(const Buffer& b, std::int64_t pos, std::int32_t v) {
  if (!is_word_kind(b.kind())) fail("Raw.set_long");
  check_elem(b, pos, "Raw.set_long");
  store(at(b, pos), v);
}

// The high half is the 16 bits at the element's lower address, on every host.
int get_hi(const Buffer& b, std::int64_t pos) {
  if (!is_word_kind(b.kind())) fail("Raw.get_hi");
  check_elem(b, pos, "Raw.get_hi");
  // On a little-endian host 0x12345678 lies as 78 56 34 12, so this gives 0x5678 and get_lo gives
  // 0x1234.
  return load<std::uint16_t>(at(b, pos));
}

void set_hi(const Buffer& b, std::int64_t pos, std::int64_t v) {
  if (!is_word_kind(b.kind())) fail("Raw.set_hi");
  check_elem(b, pos, "Raw.set_hi");
  // Stores the low 16 bits of v and leaves the element's other half untouched.
  store(at(b, pos), static_cast<std::uint16_t>(v));
}

int get_lo(const Buffer& b, std::int64_t pos) {
  if (!is_word_kind(b.kind())) fail("Raw.get_lo");
  check_elem(b, pos, "Raw.get_lo");
  // Two bytes on is still inside the four-byte element that check_elem covered.
  return load<std::uint16_t>(at(b, pos) + 2);
}

void set_lo(const Buffer& b, std::int64_t pos, std::int64_t v) {
  if (!is_word_kind(b.kind())) fail("Raw.set_lo");
  check_elem(b, pos, "Raw.set_lo");
  store(at(b, pos) + 2, static_cast<std::uint16_t>(v));
}

std::vector<std::int64_t> read(const Buffer& b, std::int64_t pos, std::int64_t len) {
  if (!is_int_kind(b.kind()) || len < 0) fail("Raw.read");
  // Comes before the vector is sized, so an oversized len is refused without trying to allocate
  // it.
  check_transfer(b, pos, len, "Raw.read");
  std::vector<std::int64_t> out(static_cast<std::size_t>(len));
  for (std::int64_t i = 0; i < len; ++i) out[static_cast<std::size_t>(i)] = load_int(b.kind(), at(b, pos + i));
  return out;
}

void write(const Buffer& b, std::int64_t pos, std::span<const std::int64_t> a) {
  auto len = static_cast<std::int64_t>(a.size());
  if (!is_int_kind(b.kind())) fail("Raw.write");
  // The whole range is checked before the first store, so a refused write changes nothing.
  check_transfer(b, pos, len, "Raw.write");
  for (std::int64_t i = 0; i < len; ++i) store_int(b.kind(), at(b, pos + i), a[static_cast<std::size_t>(i)]);
}

std::vector<double> read_float(const Buffer& b, std::int64_t pos, std::int64_t len) {
  if (!is_float_kind(b.kind()) || len < 0) fail("Raw.read_float");
  check_transfer(b, pos, len, "Raw.read_float");
  std::vector<double> out(static_cast<std::size_t>(len));
  for (std::int64_t i = 0; i < len; ++i) out[static_cast<std::size_t>(i)] = load_float(b.kind(), at(b, pos + i));
  return out;
}

void write_float(const Buffer& b, std::int64_t pos, std::span<const double> a) {
  auto len = static_cast<std::int64_t>(a.size());
  if (!is_float_kind(b.kind())) fail("Raw.write_float");
  check_transfer(b, pos, len, "Raw.write_float");
  for (std::int64_t i = 0; i < len; ++i) store_float(b.kind(), at(b, pos + i), a[static_cast<std::size_t>(i)]);
}

// Position and length count bytes whatever the kind, and zero bytes are kept in the result.
std::string read_string(const Buffer& b, std::int64_t pos, std::int64_t len) {
  if (pos < 0 || len < 0 || wide(pos) + len > wide(b.byte_size())) fail("Raw.read_string");
  if (len == 0) return {};
  return std::string(reinterpret_cast<const char*>(b.base() + b.offset() + pos), static_cast<std::size_t>(len));
}

void write_string(const Buffer& b, std::int64_t pos, std::string_view s) {
  // No terminator is written, so a string may fill the view to its last byte.
  if (pos < 0 || wide(pos) + wide(s.size()) > wide(b.byte_size())) fail("Raw.write_string");
  if (!s.empty()) std::memcpy(b.base() + b.offset() + pos, s.data(), s.size());
}

Buffer of_array(std::span<const std::int64_t> a, Kind k) {
  Buffer b = alloc(k, static_cast<std::int64_t>(a.size()));
  // The write does the kind check, so a float kind fails here and the new block is released with
  // b. An empty array fails too, through check_transfer.
  write(b, 0, a);
  return b;
}

Buffer of_float_array(std::span<const double> a, Kind k) {
  Buffer b = alloc(k, static_cast<std::int64_t>(a.size()));
  write_float(b, 0, a);
  return b;
}

Buffer of_string(std::string_view s, Kind k) {
  // Allocates one element per character but fills one byte per character: 5 characters as Int give
  // 20 bytes, of which the first 5 are set.
  Buffer b = alloc(k, static_cast<std::int64_t>(s.size()));
  write_string(b, 0, s);
  return b;
}

Buffer of_matrix(const std::vector<std::vector<double>>& rows, Kind k) {
  if (rows.empty()) fail("Raw.of_matrix");
  auto cols = static_cast<std::int64_t>(rows[0].size());
  Buffer b = alloc(k, static_cast<std::int64_t>(rows.size()) * cols);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (static_cast<std::int64_t>(rows[i].size()) != cols) fail("Raw.of_matrix");
    // Rows lie one after another: with 3 columns, row 1 starts at element 3. The length check
    // above keeps a longer row from spilling into the next one's place.
    write_float(b, static_cast<std::int64_t>(i) * cols, rows[i]);
  }
  return b;
}

}  // namespace qv::Raw
