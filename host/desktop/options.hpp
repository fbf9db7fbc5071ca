// The host's own command-line options, read by UIApplicationMain. Each option is one row of a
// table (options.cpp): getopt_long's table, the usage text and the checks of the completion's and
// scripts/run's lists all come from it.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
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
  bool scale_given = false;             // --scale wins over the display's own scale
  std::optional<calendar::Date> date;   // the day the calendar clock reports for the whole run
  std::optional<std::time_t> start;     // the instant the calendar clock starts at, then runs
  std::string nib;                      // empty: the main nib beside the executable
  bool overwrite = false;               // --output may replace the frames of an earlier run
  std::string video;                    // YUV4MPEG2 stream of every presented frame; "-": stdout
  bool fps = false;                     // report the frame rate every 5 s on standard error
  bool fullscreen = false;              // the window starts fullscreen
};

struct ParsedOptions {
  enum class Action { Run, Help, Version, Info, Error };
  Action action = Action::Run;
  HostOptions options;
  std::string message;  // for Error: the one line naming the option (without the program name)
};

// One option: its long name, its short letter (0 for none), the name of its value in the usage
// text (nullptr for a flag), its help (filled into lines of 80 columns, each after the first
// indented), and what it does with its value: nothing when it takes it, else the line naming what
// is wrong.
struct OptionRow {
  const char* name;
  char letter;
  const char* value;
  const char* help;
  std::string (*apply)(const std::string& flag, std::string_view value, ParsedOptions& into);
};
std::span<const OptionRow> option_rows();

// The largest drawable side in pixels that the host accepts.
constexpr int kMaxPixels = 16384;
// The most frames a run may be asked for: twelve digits.
constexpr std::uint64_t kMaxFrames = 999'999'999'999;

// Read with getopt_long: values as the next argument or after '=', long names may be shortened
// while they stay unambiguous, and "--" ends the options. argv[0] is skipped; argv itself is not
// changed.
ParsedOptions parse_options(int argc, const char* const* argv);
std::string usage_text();
std::string version_text();

// The exit status for a bad option value.
constexpr int kExitUsage = 64;

}  // namespace host
