// Text built in a fixed buffer without allocating, for the paths that run in a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

class FixedText {
public:
  FixedText(char* buffer, std::size_t size) noexcept : p_(buffer), size_(size) {
    if (size_ > 0) p_[0] = '\0';
  }
  // Cut short at the buffer's end; always ended by a NUL.
  FixedText& add(const char* s) noexcept {
    for (; s && *s && length_ + 1 < size_; ++s) p_[length_++] = *s;
    if (size_ > 0) p_[length_] = '\0';
    return *this;
  }
  FixedText& add(std::uint64_t n) noexcept {
    char digits[24];
    std::size_t i = sizeof digits;
    digits[--i] = '\0';
    do {
      digits[--i] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    return add(digits + i);
  }
  const char* c_str() const noexcept { return p_; }
  std::size_t length() const noexcept { return length_; }

private:
  char* p_;
  std::size_t size_;
  std::size_t length_ = 0;
};

// The characters of s up to its NUL, at most size - 1 of them, into out, NUL-ended.
inline void copy_text(char* out, std::size_t size, const char* s) noexcept { FixedText(out, size).add(s); }

}  // namespace host
