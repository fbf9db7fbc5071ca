// With QV_TRACE set to anything but empty or "0", every callback the shell forwards is written
// to standard error as one line: "quorvelle: trace: <selector> <details>".
#pragma once

#include <string>

namespace qv::shell {

bool tracing() noexcept;
void trace(const std::string& line);

}  // namespace qv::shell
