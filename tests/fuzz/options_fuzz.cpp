// The host's option parser on arbitrary argv (the input split at NUL bytes): every line is either
// refused with one line naming what is wrong, or accepted with values the run can use.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/desktop/options.hpp"
#include "host/foundation/calendar.hpp"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"quorvelle"};
  std::string cur;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  if (!cur.empty()) args.push_back(cur);
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  const ParsedOptions p = parse_options(static_cast<int>(args.size()), argv.data());
  if (p.action == ParsedOptions::Action::Error) {
    if (p.message.empty() || p.message.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  if (p.action != ParsedOptions::Action::Run) return 0;
  const HostOptions& o = p.options;
  if (o.width < 1 || o.height < 1 || o.width > kMaxPixels || o.height > kMaxPixels) __builtin_trap();
  if (!std::isfinite(o.scale) || o.scale <= 0) __builtin_trap();
  const double pw = std::round(o.width * o.scale), ph = std::round(o.height * o.scale);
  if (pw < 1 || ph < 1 || pw > kMaxPixels || ph > kMaxPixels) __builtin_trap();
  if (o.frames && *o.frames == 0) __builtin_trap();
  if (o.date && !calendar::valid(*o.date)) __builtin_trap();
  // One --date, one meaning: a day pinned or a moment the clock starts at.
  if (o.date && o.start) __builtin_trap();
  return 0;
}
