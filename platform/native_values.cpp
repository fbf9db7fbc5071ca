#include "platform/native_values.hpp"

#include <algorithm>
#include <string>

namespace qv {

host::SEL SEL_val(std::string_view text) {
  std::string name(text);  // the copy, terminating zero included, freed on return
  std::replace(name.begin(), name.end(), '\'', ':');
  return host::sel_registerName(name);
}

}  // namespace qv
