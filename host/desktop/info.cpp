#include "host/desktop/info.hpp"

namespace host {

int print_info(bool /*headless*/, std::FILE* out) {
  std::fputs("quorvelle --info\n", out);
  return 0;
}

}  // namespace host
