// Typed, range-checked views of plain memory: everything handed to GL and to the bitmap context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::Raw {

enum class Kind : std::uint8_t { bitmap, byte, ubyte, Short, ushort, Int, uint, Long, ulong, Float, Double };

// Element size in bytes; 0 for a value that is not a kind.
int sizeof_(Kind k) noexcept;

// One buffer record. Copies are views over the same storage; only the record that
// alloc_static returned owns its static storage and may free it.
class Buffer {
public:
  Buffer() = default;
  Buffer(const Buffer& other);
  Buffer& operator=(const Buffer& other);
  Buffer(Buffer&& other) noexcept;
  Buffer& operator=(Buffer&& other) noexcept;
  ~Buffer() = default;

  Kind kind() const noexcept { return kind_; }
  std::byte* base() const noexcept { return base_; }
  std::int64_t offset() const noexcept { return offset_; }
  std::int64_t byte_size() const noexcept { return byte_size_; }
  bool is_static() const noexcept { return static_; }
  // Address of element 0, the one handed to GL and to the bitmap context.
  void* data() const noexcept { return base_ ? base_ + offset_ : nullptr; }

private:
  friend struct Access;
  Kind kind_ = Kind::ubyte;
  std::byte* base_ = nullptr;
  std::int64_t offset_ = 0;
  std::int64_t byte_size_ = 0;
  bool static_ = false;
  bool owner_ = false;          // the alloc_static record itself
  std::shared_ptr<void> keep_;  // managed storage, shared by every view of it
};

Buffer alloc(Kind k, std::int64_t len);
Buffer alloc_static(Kind k, std::int64_t len);
void free_static(Buffer& b);

inline Kind kind(const Buffer& b) noexcept { return b.kind(); }
inline std::int64_t byte_size(const Buffer& b) noexcept { return b.byte_size(); }
inline bool is_static(const Buffer& b) noexcept { return b.is_static(); }
std::int64_t length(const Buffer& b) noexcept;

Buffer cast(const Buffer& b, Kind k);
Buffer sub(const Buffer& b, std::int64_t pos, std::int64_t len);

std::int64_t get(const Buffer& b, std::int64_t pos);
void set(const Buffer& b, std::int64_t pos, std::int64_t v);
double get_float(const Buffer& b, std::int64_t pos);
void set_float(const Buffer& b, std::int64_t pos, double v);
std::int32_t get_long(const Buffer& b, std::int64_t pos);
void set_long(const Buffer& b, std::int64_t pos, std::int32_t v);
int get_hi(const Buffer& b, std::int64_t pos);
void set_hi(const Buffer& b, std::int64_t pos, std::int64_t v);
int get_lo(const Buffer& b, std::int64_t pos);
void set_lo(const Buffer& b, std::int64_t pos, std::int64_t v);

std::vector<std::int64_t> read(const Buffer& b, std::int64_t pos, std::int64_t len);
void write(const Buffer& b, std::int64_t pos, std::span<const std::int64_t> a);
std::vector<double> read_float(const Buffer& b, std::int64_t pos, std::int64_t len);
void write_float(const Buffer& b, std::int64_t pos, std::span<const double> a);
std::string read_string(const Buffer& b, std::int64_t pos, std::int64_t len);
void write_string(const Buffer& b, std::int64_t pos, std::string_view s);

Buffer of_array(std::span<const std::int64_t> a, Kind k);
Buffer of_float_array(std::span<const double> a, Kind k);
Buffer of_string(std::string_view s, Kind k);
Buffer of_matrix(const std::vector<std::vector<double>>& rows, Kind k);

}  // namespace qv::Raw
