// The words for memory that ran out: with the address-space limit when one is set, since that is
// the usual cause on a machine with memory to spare.
#pragma once

#include <string>

namespace host {

// "out of memory under the address-space limit of 2048 MiB (ulimit -v)", or "out of memory".
// Allocates nothing before the text itself.
std::string out_of_memory_text();

// Whether the process runs under an address-space limit (ulimit -v).
bool address_space_limited();

}  // namespace host
