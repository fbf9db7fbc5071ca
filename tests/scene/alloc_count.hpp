// Counts heap allocations made on the calling thread while a Counting scope lives (the innermost
// scope counts). Allocations
// that GL calls make inside the driver are counted apart, so a test can tell its own from Mesa's.
#pragma once

#include <cstdint>

namespace qvtest::alloc {

struct Counts {
  std::int64_t allocations = 0;  // outside GL calls
  std::int64_t frees = 0;
  std::int64_t driver_allocations = 0;  // inside a GL call
};

// Whether this build can count (it always can: glibc entry points, or the sanitizer's hooks).
bool available();

class Counting {
public:
  Counting();
  ~Counting();
  Counts counts() const;

  Counting(const Counting&) = delete;
  Counting& operator=(const Counting&) = delete;

private:
  Counts counts_;
  Counts* outer_;
};

// While it lives, every GL entry point marks its call as the driver's.
class DriverMarker {
public:
  DriverMarker();
  ~DriverMarker();
};

}  // namespace qvtest::alloc
