// Every method of the shell's classes and of the ViewDelegate protocol, with its type encoding,
// and the protocols the shell's classes adopt.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "host/runtime/runtime.hpp"

namespace qv::shell {

enum class MethodKind { Instance, ClassMethod, OptionalInstance };

struct MethodEntry {
  std::string_view owner;  // a class, or the protocol for its optional method
  std::string_view selector;
  MethodKind kind;
  // The type encoding for a host of that pointer size.
  std::string (*types)(std::size_t pointer_size);
};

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

}  // namespace qv::shell
