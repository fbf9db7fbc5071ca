// The nib loader on arbitrary file text, with a few classes of its own registered besides the
// host's: either the file loads and its objects are made and connected, or it is refused with
// one line naming the file and line. Every object made is released again, so leaks show.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/runtime/encoding.hpp"
#include "host/runtime/runtime.hpp"
#include "host/uikit/UIApplication.hpp"
#include "host/uikit/UIView.hpp"
#include "host/uikit/nib.hpp"

using namespace host;

namespace {

// An outlet holder: outlets are not retained, as on the platform.
struct FzOwner : Object {
  explicit FzOwner(Class* cls) : Object(cls) {}
  id delegator = nullptr, peer = nullptr;
};

void register_classes() {
  const std::string v1 = type_encoding<void(id, SEL, id)>();
  Class* owner = Class::define("FzOwner", NSObject_class(), [](Class* k) -> Object* { return new FzOwner(k); });
  owner->addMethod(
      sel_registerName("setDelegator:"),
      [](id self, SEL, id v) -> id {
        static_cast<FzOwner*>(self)->delegator = v;
        return nullptr;
      },
      v1);
  owner->addMethod(
      sel_registerName("setPeer:"),
      [](id self, SEL, id v) -> id {
        static_cast<FzOwner*>(self)->peer = v;
        return nullptr;
      },
      v1);
  Class* view = Class::define("FzView", UIView_class());
  view->addMethod(
      sel_registerName("setDelegate:"), [](id, SEL, id) -> id { return nullptr; }, v1);
  Class* nil_init = Class::define("FzNil", NSObject_class());
  nil_init->addMethod(
      sel_registerName("init"),
      [](id self, SEL, id) -> id {
        self->release();
        return nullptr;
      },
      type_encoding<id(id, SEL)>());
  nil_init->addMethod(
      sel_registerName("setPeer:"), [](id, SEL, id) -> id { return nullptr; }, v1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input lives in memory, reached by a path, so that no run leaves a file behind.
  static const int fd = [] {
    register_classes();
    return memfd_create("nib_fuzz.nib", MFD_CLOEXEC);
  }();
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

  Nib nib;
  std::string error;
  if (!load_nib(path, nib, &error)) {
    // One short line that names the file: quoted tokens are cut, whatever the file holds.
    if (error.rfind(path + ":", 0) != 0 || error.find('\n') != std::string::npos) __builtin_trap();
    if (error.size() > path.size() + 400) __builtin_trap();
    if (!nib.objects.empty() || nib.delegate || nib.view) __builtin_trap();
    return 0;
  }
  if (nib.view && !nib.view->getClass()->isSubclassOf(UIView_class())) __builtin_trap();
  // A nib that loads makes one view at most (none only when its init yields nil).
  int views = 0;
  for (const auto& [name, obj] : nib.objects) views += obj && obj->getClass()->isSubclassOf(UIView_class());
  if (views > 1) __builtin_trap();
  // An application retains its delegate, which may be itself: the file can make that cycle.
  for (auto& [name, obj] : nib.objects)
    if (auto* app = dynamic_cast<UIApplication*>(obj)) app->setDelegate(nullptr);
  for (auto& [name, obj] : nib.objects)
    if (obj) obj->release();
  return 0;
}
