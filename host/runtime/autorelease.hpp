// Autorelease pools: objects sent autorelease are released when the innermost pool drains.
//
//   host::id pool = host::alloc_init(host::Class::named("NSAutoreleasePool"));  // as main does
//   ... host::autorelease(obj) ...
//   pool->release();                                    // drains, and drains any pool made inside
//
// or, in C++, an AutoreleaseScope for the length of a block.
#pragma once

#include <vector>

#include "host/runtime/runtime.hpp"

namespace host {

class AutoreleasePool : public Object {
public:
  explicit AutoreleasePool(Class* cls) : Object(cls) {}
  // Drains and leaves the stack of pools; every pool made after it is drained and released.
  ~AutoreleasePool() override;
  // Starts collecting: the innermost pool from now on (init does this).
  void push();
  // Releases what was collected so far; the pool stays in place.
  void drain();
  void add(id obj) { pending_.push_back(obj); }

private:
  std::vector<id> pending_;
  bool pushed_ = false;
};

Class* NSAutoreleasePool_class();

// Hands obj to the innermost pool. With no pool in place the object is kept (never released) and
// a line on standard error says so. Returns obj.
id autorelease(id obj);
// How many pools are in place.
int autorelease_depth() noexcept;

class AutoreleaseScope {
public:
  AutoreleaseScope();
  ~AutoreleaseScope();
  AutoreleaseScope(const AutoreleaseScope&) = delete;
  AutoreleaseScope& operator=(const AutoreleaseScope&) = delete;

private:
  id pool_;
};

}  // namespace host
