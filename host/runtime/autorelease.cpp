#include "host/runtime/autorelease.hpp"

#include <algorithm>
#include <cstdio>

#include "host/runtime/encoding.hpp"

namespace host {

namespace {
std::vector<AutoreleasePool*>& pool_stack() {
  static auto* stack = new std::vector<AutoreleasePool*>();
  return *stack;
}
}  // namespace

void AutoreleasePool::push() {
  if (pushed_) return;
  pushed_ = true;
  pool_stack().push_back(this);
}

void AutoreleasePool::drain() {
  // A release may autorelease more objects into this pool; keep going until none are left.
  while (!pending_.empty()) {
    std::vector<id> batch;
    batch.swap(pending_);
    for (id obj : batch) obj->release();
  }
}

AutoreleasePool::~AutoreleasePool() {
  if (!pushed_) return;
  auto& stack = pool_stack();
  auto it = std::find(stack.begin(), stack.end(), this);
  // Pools made inside this one go first, innermost first.
  while (it != stack.end() && stack.back() != this) {
    AutoreleasePool* inner = stack.back();
    stack.pop_back();
    inner->pushed_ = false;
    inner->drain();
    inner->release();  // an inner pool ends with its outer one, as on the platform
  }
  drain();
  if (!stack.empty() && stack.back() == this) stack.pop_back();
}

id autorelease(id obj) {
  if (!obj) return obj;
  auto& stack = pool_stack();
  if (stack.empty()) {
    std::fprintf(stderr, "autorelease: no pool in place for an object of class %s; it is kept\n",
                 obj->className().c_str());
    return obj;
  }
  stack.back()->add(obj);
  return obj;
}

int autorelease_depth() noexcept { return static_cast<int>(pool_stack().size()); }

Class* NSAutoreleasePool_class() {
  static Class* cls = [] {
    Class* c = Class::define("NSAutoreleasePool", NSObject_class(),
                             [](Class* k) -> Object* { return new AutoreleasePool(k); });
    c->addMethod(
        sel_registerName("init"),
        [](id self, SEL, id) -> id {
          static_cast<AutoreleasePool*>(self)->push();
          return self;
        },
        type_encoding<id(id, SEL)>());
    // Draining a pool ends it, as releasing does.
    c->addMethod(
        sel_registerName("drain"),
        [](id self, SEL, id) -> id {
          self->release();
          return nullptr;
        },
        type_encoding<void(id, SEL)>());
    // A pool is never autoreleased into itself.
    c->addMethod(
        sel_registerName("autorelease"), [](id self, SEL, id) { return self; }, type_encoding<id(id, SEL)>());
    return c;
  }();
  return cls;
}

AutoreleaseScope::AutoreleaseScope() : pool_(alloc_init(NSAutoreleasePool_class())) {}

AutoreleaseScope::~AutoreleaseScope() { pool_->release(); }

}  // namespace host
