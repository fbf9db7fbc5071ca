#include "host/desktop/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/base/printable.hpp"
#include "host/base/version.hpp"

namespace host {

namespace {

// Appended piece by piece: GCC 12's -Wrestrict misreads "'" + std::string&& at -O3.
std::string quoted(std::string_view v) {
  std::string s(1, '\'');
  s += printable(v);
  s += '\'';
  return s;
}

// A whole number of at most 12 digits, no sign, no spaces.
std::optional<std::uint64_t> whole(std::string_view v) {
  if (v.empty() || v.size() > 12) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + std::uint64_t(c - '0');
  }
  return n;
}

}  // namespace

std::string usage_text() {
  return "usage: quorvelle [options]\n"
         "  --headless          draw without a window\n"
         "  --frames N          end after N presented frames\n"
         "  --output DIR        write each presented frame as DIR/frame-00000.png ... (made when\n"
         "                      missing; a folder that holds frames already is refused)\n"
         "  --overwrite         with --output: remove the frames an earlier run left there first\n"
         "  --video PATH        write every presented frame to PATH as a YUV4MPEG2 stream (- for\n"
         "                      standard output); an odd width or height is padded to even\n"
         "  --fps               report the frames presented per second every 5 seconds\n"
         "  --size WxH          the view's size in points (default 320x480)\n"
         "  --scale S           pixels per point (default 1)\n"
         "  --date YYYY-MM-DD   the calendar day the application sees\n"
         "  --nib PATH          the main nib (default: Quorvelle.nib beside the program)\n"
         "  -h, --help          show this text\n"
         "  -V, --version       show the version\n"
         "\n"
         "keys in the window:\n"
         "  Escape, q, Ctrl+Q   quit\n"
         "  F11, Alt+Enter      fullscreen on and off\n"
         "  Space               pause and resume\n"
         "  F12                 save the frame on screen as quorvelle-YYYYMMDD-HHMMSS-mmm.png\n"
         "  m                   memory warning\n";
}

std::string version_text() { return std::string("quorvelle ") + kProgramVersion + "\n"; }

namespace {

enum OptionId : int {
  kHeadless = 256,
  kFrames,
  kOutput,
  kOverwrite,
  kVideo,
  kFps,
  kSize,
  kScale,
  kDate,
  kNib,
  kHelp = 'h',
  kVersion = 'V',
};

constexpr option kLongOptions[] = {
    {"headless", no_argument, nullptr, kHeadless},
    {"frames", required_argument, nullptr, kFrames},
    {"output", required_argument, nullptr, kOutput},
    {"overwrite", no_argument, nullptr, kOverwrite},
    {"video", required_argument, nullptr, kVideo},
    {"fps", no_argument, nullptr, kFps},
    {"size", required_argument, nullptr, kSize},
    {"scale", required_argument, nullptr, kScale},
    {"date", required_argument, nullptr, kDate},
    {"nib", required_argument, nullptr, kNib},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

std::string name_of(int id) {
  for (const option& o : kLongOptions)
    if (o.name && o.val == id) return std::string("--") + o.name;
  return std::string{'-', static_cast<char>(id)};  // not "-" + std::string: GCC 12 -O3 -Wrestrict
}

// Whether the option of this id is a flag, by the table getopt_long reads.
bool takes_no_value(int id) {
  for (const option& o : kLongOptions)
    if (o.name && o.val == id) return o.has_arg == no_argument;
  return false;
}

// A plain decimal number: digits with at most one point, no sign, exponent, blanks or hex.
bool plain_decimal(std::string_view v) {
  bool digit = false, point = false;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// What is wrong with an option getopt_long refused: the argument it stopped at, as given.
std::string refused(const char* arg, int short_opt) {
  if (short_opt > 0 && short_opt < 256) return "unknown option -" + printable(std::string(1, char(short_opt)));
  std::string_view given = arg ? arg : "";
  if (!given.starts_with("--")) return "unknown option " + printable(given);
  std::string_view name =
      given.substr(2, given.find('=') == std::string_view::npos ? std::string_view::npos : given.find('=') - 2);
  std::string matches;
  int count = 0;
  for (const option& o : kLongOptions) {
    if (!o.name || !std::string_view(o.name).starts_with(name) || name.empty()) continue;
    matches += (count++ ? ", --" : "--") + std::string(o.name);
  }
  if (count > 1) return "ambiguous option --" + printable(name) + " (" + matches + ")";
  return "unknown option --" + printable(name);
}

}  // namespace

ParsedOptions parse_options(int argc, const char* const* argv) {
  ParsedOptions r;
  HostOptions& o = r.options;
  auto fail = [&](std::string message) {
    r.action = ParsedOptions::Action::Error;
    r.message = std::move(message);
    return r;
  };
  // getopt_long keeps its place in globals and may reorder what it is given: a copy, and a reset.
  std::vector<char*> args;
  args.reserve(static_cast<std::size_t>(std::max(argc, 0)) + 1);
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  optind = 0;
  opterr = 0;
  // '+': stop at the first argument that is not an option; ':': tell a missing value apart.
  int c;
  while ((c = getopt_long(argc, args.data(), "+:hV", kLongOptions, nullptr)) != -1) {
    if (c == '?') {
      // A flag given a value comes back as '?' with the flag in optopt.
      if (takes_no_value(optopt) && std::string_view(args[static_cast<std::size_t>(optind - 1)]).starts_with("--"))
        return fail(name_of(optopt) + " takes no value");
      return fail(refused(args[static_cast<std::size_t>(optind - 1)], optopt));
    }
    if (c == ':') return fail(name_of(optopt) + " needs a value");
    const std::string_view value = optarg ? std::string_view(optarg) : std::string_view();
    const std::string n = name_of(c);
    switch (c) {
      // The first of --help and --version wins; the rest of the line is not looked at.
      case kHelp: r.action = ParsedOptions::Action::Help; return r;
      case kVersion: r.action = ParsedOptions::Action::Version; return r;
      case kHeadless: o.headless = true; break;
      case kOverwrite: o.overwrite = true; break;
      case kFps: o.fps = true; break;
      case kFrames: {
        auto v = whole(value);
        if (!v || *v == 0) return fail(n + ": expected a positive whole number, got " + quoted(value));
        o.frames = *v;
        break;
      }
      case kOutput:
        if (value.empty()) return fail(n + ": expected a folder, got an empty name");
        o.output = std::string(value);
        break;
      case kVideo:
        if (value.empty()) return fail(n + ": expected a file, or - for standard output, got an empty name");
        o.video = std::string(value);
        break;
      case kNib:
        if (value.empty()) return fail(n + ": expected a file, got an empty name");
        o.nib = std::string(value);
        break;
      case kSize: {
        auto x = value.find('x');
        auto w = x == std::string_view::npos ? std::nullopt : whole(value.substr(0, x));
        auto h = x == std::string_view::npos ? std::nullopt : whole(value.substr(x + 1));
        if (!w || !h || *w == 0 || *h == 0 || *w > std::uint64_t(kMaxPixels) || *h > std::uint64_t(kMaxPixels))
          return fail(n + ": expected WIDTHxHEIGHT in points, each 1 to " + std::to_string(kMaxPixels) + ", got " +
                      quoted(value));
        o.width = int(*w);
        o.height = int(*h);
        break;
      }
      case kScale: {
        const std::string text(value);
        const double s = plain_decimal(text) ? std::strtod(text.c_str(), nullptr) : 0.0;
        if (!std::isfinite(s) || s <= 0) return fail(n + ": expected a positive number, got " + quoted(value));
        o.scale = s;
        break;
      }
      case kDate: {
        auto d = calendar::parse_date(value);
        if (!d) return fail(n + ": expected a real date as YYYY-MM-DD, got " + quoted(value));
        o.date = d;
        break;
      }
      default: return fail("unknown option " + printable(args[static_cast<std::size_t>(optind - 1)]));
    }
  }
  if (optind < argc) return fail("unexpected argument " + quoted(argv[optind]));
  if (o.overwrite && o.output.empty()) return fail("--overwrite goes with --output");
  // The drawable must fit: both sides between 1 and the largest size, in pixels.
  const double pw = std::round(o.width * o.scale), ph = std::round(o.height * o.scale);
  if (pw < 1 || ph < 1 || pw > kMaxPixels || ph > kMaxPixels) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "--scale: %dx%d points at scale %g are %.0fx%.0f pixels; each side must be 1 to %d",
                  o.width, o.height, o.scale, pw, ph, kMaxPixels);
    return fail(buf);
  }
  return r;
}

}  // namespace host
