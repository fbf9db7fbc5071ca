// What every native stub does with objects: a raw reference becomes the platform object it holds
// (nil for the null reference), and a returned platform object becomes a new recorded proxy.
#pragma once

#include <memory>
#include <string_view>

#include "host/runtime/runtime.hpp"
#include "platform/wrap.hpp"

namespace qv::native {

// The object behind r as a T; nil for the null reference. An object of another class raises the
// platform's unrecognized-selector error for the selector the stub was about to send.
template <class T>
T* receiver(RawRef r, std::string_view selector) {
  host::Object* obj = unwrapRawNative(r);
  if (!obj) return nullptr;
  if (auto* t = dynamic_cast<T*>(obj)) return t;
  throw host::UnrecognizedSelector("-[" + obj->className() + " " + std::string(selector) +
                                   "]: unrecognized selector sent to instance");
}

// A new proxy from the named factory, recorded in the registry; the empty value for nil, since a
// message to nil answers nil and there is no object to stand for.
template <class P>
std::shared_ptr<P> wrap_as(std::string_view factory, host::Object* obj) {
  if (!obj) return nullptr;
  return std::dynamic_pointer_cast<P>(wrapNative(factory, obj));
}

// The factory that a proxy unit publishes: raw reference -> new proxy of class P.
template <class P>
WrapperFactory factory_of() {
  return WrapperFactory([](RawRef r) -> std::shared_ptr<Wrapper> { return std::make_shared<P>(r); });
}

}  // namespace qv::native
