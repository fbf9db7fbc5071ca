// The native shell: the classes the platform sees (WrapCore, the application delegate Quorctlr,
// the GL view classes and the ViewDelegate protocol), their registration with the runtime, and
// starting the logic side. Every callback is forwarded to the controller by name.
//
//   qv::shell::register_classes();   // the platform's classes exist before main runs on a phone
//   qv::shell::start_logic(argv);    // every logic unit publishes its named values
//   host::UIApplicationMain(argc, argv, nullptr, nullptr);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/runtime/runtime.hpp"
#include "platform/wrap.hpp"

namespace qv::shell {

// A platform object that owns one logic object, held in contents.
class WrapCore : public host::Object {
public:
  explicit WrapCore(host::Class* cls) : host::Object(cls) {}
  ~WrapCore() override;

  // 0 when no logic object is attached; otherwise a handle that only the shell reads.
  std::intptr_t contents() const noexcept { return contents_; }
  // Takes ownership of the handle and gives up the one held before.
  void setContents(std::intptr_t handle);
  // The attached logic object, or null.
  std::shared_ptr<Wrappee> logic() const;

private:
  std::intptr_t contents_ = 0;
};

// A handle that owns the logic object until it is given to a WrapCore and that one lets it go.
std::intptr_t make_handle(std::shared_ptr<Wrappee> logic);

host::Class* WrapCore_class();
// The application delegate: a WrapCore whose logic object is the controller.
host::Class* Quorctlr_class();

// Defines every shell class with its methods; later calls do nothing.
void register_classes();

// Initialises every logic unit in turn, which publishes all named values; later calls do nothing.
// An error that escapes a unit ends the process.
void start_logic(char** argv);

enum class MethodKind { Instance, ClassMethod, OptionalInstance };

struct MethodEntry {
  std::string_view owner;     // a class, or the protocol for its optional method
  std::string_view selector;
  MethodKind kind;
  // The type encoding for a host of that pointer size.
  std::string (*types)(std::size_t pointer_size);
};

// Every method of the shell's classes and of the ViewDelegate protocol, with its encoding.
std::span<const MethodEntry> method_table();
// The encoding a shell method is registered under on this host.
std::string types_of(std::string_view owner, std::string_view selector);

// The runtime keeps no protocols: the shell records its own and who adopts them.
struct Protocol {
  std::string_view name;
  std::span<const MethodEntry> optional_methods;
};
const Protocol* protocol_named(std::string_view name);
bool adopts(const host::Class* cls, std::string_view protocol);

// With QV_TRACE set (non-empty), every callback the shell forwards is written to standard error
// as one line: "quorvelle: trace: <selector> <details>".
bool tracing() noexcept;
void trace(const std::string& line);

}  // namespace qv::shell
