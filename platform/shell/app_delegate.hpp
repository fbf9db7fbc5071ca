// The application delegate Quorctlr: a WrapCore whose logic object is the controller. Each
// platform callback is forwarded to the controller method of the same name, colons made
// apostrophes, with its argument as the registered proxy.
#pragma once

#include "host/runtime/runtime.hpp"

namespace qv::shell {

// Registered with the runtime on first use.
host::Class* Quorctlr_class();

}  // namespace qv::shell
