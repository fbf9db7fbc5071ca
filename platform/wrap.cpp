/*
 * Pairs platform objects with logic-side proxies. wrapNative looks up a factory published under a
 * name, hands it a retained reference and records the resulting proxy in a fixed-size table, which
 * find_core_wrapper later searches by object address.
 */
#include "platform/wrap.hpp"

#include <cstdio>
#include <map>

#include "host/runtime/object.hpp"

namespace qv {

namespace {
// Built on first use, so it is ready for callers during static initialisation too; std::less<>
// lets find search by string_view without making a string.
std::map<std::string, std::any, std::less<>>& named_table() {
  static std::map<std::string, std::any, std::less<>> table;
  return table;
}
}  // namespace

// Publishing under a name already taken replaces the value.
void Named::publish(std::string name, std::any value) { named_table()[std::move(name)] = std::move(value); }

const std::any* Named::find(std::string_view name) {
  auto& t = named_table();
  auto it = t.find(name);
  return it == t.end() ? nullptr : &it->second;
}

const std::shared_ptr<Wrappee>& null_wrappee() {
  static const std::shared_ptr<Wrappee> instance = std::make_shared<Wrappee>();
  return instance;
}

void WrappeeUnit::init() { (void)null_wrappee(); }

CoreWrapEntry g_core_wrapper[kCoreWrapperSize];
int g_corewrap_ct = 0;

// A null object becomes the null reference and is not retained.
RawRef wrapRawNative(host::Object* object) {
  if (object) object->retain();
  return RawRef{reinterpret_cast<std::uintptr_t>(object)};
}

host::Object* unwrapRawNative(RawRef r) noexcept { return reinterpret_cast<host::Object*>(r.address); }

// An object wrapped twice has two entries, and the older one is returned.
std::shared_ptr<Wrapper> find_core_wrapper(const host::Object* object) noexcept {
  for (int i = 0; i < g_corewrap_ct; ++i)
    if (g_core_wrapper[i].object == object) return g_core_wrapper[i].proxy;
  return nullptr;
}

std::shared_ptr<Wrapper> wrapNative(std::string_view name, host::Object* object) {
  const auto* factory = Named::find_as<WrapperFactory>(name);
  if (!factory) {
    std::printf("wrapNative lookup failure for %.*s\n", static_cast<int>(name.size()), name.data());
    std::fflush(stdout);
    return nullptr;
  }
  std::shared_ptr<Wrapper> proxy = (*factory)(wrapRawNative(object));
  // With all 16 entries taken, the caller still gets its proxy, but find_core_wrapper will not
  // find it.
  if (g_corewrap_ct >= kCoreWrapperSize) {
    std::printf("wrapNative table overflow for %.*s\n", static_cast<int>(name.size()), name.data());
    std::fflush(stdout);
  } else {
    g_core_wrapper[g_corewrap_ct] = CoreWrapEntry{object, proxy};
    ++g_corewrap_ct;
  }
  return proxy;
}

host::Object* unwrapNative(const Wrapper& proxy) noexcept { return unwrapRawNative(proxy.contents()); }

}  // namespace qv
