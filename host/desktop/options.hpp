// The host's own command-line options, read by UIApplicationMain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/foundation/calendar.hpp"

namespace host {

struct HostOptions {
  bool headless = false;
  std::optional<std::uint64_t> frames;  // end after this many presented frames
  std::string output;                   // folder for one PNG per presented frame; empty: none
  int width = 320, height = 480;        // the view's size in points
  double scale = 1.0;                   // contents scale: pixels per point
  std::optional<calendar::Date> date;   // the day the calendar clock reports
  std::string nib;                      // empty: the main nib beside the executable
  bool overwrite = false;               // --output may replace the frames of an earlier run
  std::string video;                    // YUV4MPEG2 stream of every presented frame; "-": stdout
  bool fps = false;                     // report the frame rate every 5 s on standard error
};

struct ParsedOptions {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  HostOptions options;
  std::string message;  // for Error: the one line naming the option (without the program name)
};

// The largest drawable side in pixels that the host accepts.
constexpr int kMaxPixels = 16384;

// --headless, --frames N, --output DIR, --overwrite, --video PATH, --fps, --size WxH, --scale S,
// --date YYYY-MM-DD, --nib PATH, -h/--help, -V/--version, read with getopt_long: values as the
// next argument or after '=', long names may be shortened while they stay unambiguous, and "--"
// ends the options. argv[0] is skipped; argv itself is not changed.
ParsedOptions parse_options(int argc, const char* const* argv);
std::string usage_text();
std::string version_text();

// The exit status for a bad option value.
constexpr int kExitUsage = 64;

}  // namespace host
