#include "host/desktop/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <vector>

#include "host/base/printable.hpp"
#include "host/base/version.hpp"
#include "host/window/window_keys.hpp"

namespace host {

namespace {

using Action = ParsedOptions::Action;

// Appended piece by piece: GCC 12's -Wrestrict misreads "'" + std::string&& at -O3.
std::string quoted(std::string_view v) {
  std::string s(1, '\'');
  s += printable(v);
  s += '\'';
  return s;
}

// Decimal digits only (no sign, no blank), read whole; a number too big for 64 bits is the largest.
std::optional<std::uint64_t> whole(std::string_view v) {
  if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (error == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
  if (error != std::errc{} || end != v.data() + v.size()) return std::nullopt;
  return n;
}

// A plain decimal number: digits with at most one point, no sign, exponent, blanks or hex.
std::optional<double> plain_decimal(std::string_view v) {
  bool digit = false, point = false;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  double d = 0;
  const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::fixed);
  if (!digit || error != std::errc{} || end != v.data() + v.size()) return std::nullopt;
  return d;
}

template <bool HostOptions::*field>
std::string set(const std::string&, std::string_view, ParsedOptions& r) {
  r.options.*field = true;
  return {};
}

std::string frames(const std::string& flag, std::string_view value, ParsedOptions& r) {
  const auto v = whole(value);
  if (!v || *v == 0) return flag + ": expected a positive whole number, got " + quoted(value);
  if (*v > kMaxFrames) return flag + ": at most " + std::to_string(kMaxFrames) + " frames, got " + quoted(value);
  r.options.frames = *v;
  return {};
}

// A name that must not be empty: a folder or a file.
template <std::string HostOptions::*field>
std::string named(const std::string& flag, std::string_view value, ParsedOptions& r) {
  if (value.empty()) {
    if constexpr (field == &HostOptions::output) return flag + ": expected a folder, got an empty name";
    if constexpr (field == &HostOptions::video)
      return flag + ": expected a file, or - for standard output, got an empty name";
    return flag + ": expected a file, got an empty name";
  }
  r.options.*field = std::string(value);
  return {};
}

std::string size(const std::string& flag, std::string_view value, ParsedOptions& r) {
  const auto x = value.find('x');
  const auto w = x == std::string_view::npos ? std::nullopt : whole(value.substr(0, x));
  const auto h = x == std::string_view::npos ? std::nullopt : whole(value.substr(x + 1));
  const auto fits = [](std::optional<std::uint64_t> n) { return n && *n >= 1 && *n <= std::uint64_t{kMaxPixels}; };
  if (!fits(w) || !fits(h))
    return flag + ": expected WIDTHxHEIGHT in points, each 1 to " + std::to_string(kMaxPixels) + ", got " +
           quoted(value);
  r.options.width = static_cast<int>(*w);
  r.options.height = static_cast<int>(*h);
  return {};
}

std::string scale(const std::string& flag, std::string_view value, ParsedOptions& r) {
  const auto s = plain_decimal(value);
  if (!s || !std::isfinite(*s) || *s <= 0)
    return flag + ": expected a positive plain decimal such as 0.5 or 2 (no sign, no exponent), got " + quoted(value);
  r.options.scale = *s;
  r.options.scale_given = true;
  return {};
}

// Where the process's local time comes from, for a line about a local time.
std::string time_zone() {
  const char* tz = std::getenv("TZ");
  return tz && *tz ? "TZ=" + printable(tz) : std::string("the system's time zone");
}

// A day alone pins the calendar's day; a day and a time of day start the clock at that moment.
std::string date(const std::string& flag, std::string_view value, ParsedOptions& r) {
  const auto d = calendar::parse_date(value.substr(0, 10));
  if (value.size() <= 10) {
    if (!d) return flag + ": expected a real date as YYYY-MM-DD, got " + quoted(value);
    r.options.date = d;
    r.options.start.reset();
    return {};
  }
  const auto t = value[10] == 'T' ? calendar::parse_time(value.substr(11)) : std::nullopt;
  if (!d || !t)
    return flag + ": expected a real date as YYYY-MM-DD or a local time as YYYY-MM-DDTHH:MM[:SS], got " + quoted(value);
  const calendar::LocalInstant at = calendar::local_instant(*d, *t);
  using Fit = calendar::LocalInstant::Fit;
  if (at.fit == Fit::Never)
    return flag + ": " + quoted(value) + " is not a local time in " + time_zone() + ": the clocks skip it that day";
  if (at.fit == Fit::Twice)
    return flag + ": " + quoted(value) + " is ambiguous in " + time_zone() + ": the clocks pass it twice that day";
  r.options.start = at.at;
  r.options.date.reset();
  return {};
}

// The first of --help and --version wins; the rest of the line is not looked at. --info is read
// with the rest of the line (--headless goes with it).
template <Action action>
std::string answer(const std::string&, std::string_view, ParsedOptions& r) {
  r.action = action;
  return {};
}

constexpr OptionRow kRows[] = {
    {"headless", 0, nullptr, "draw without a window", set<&HostOptions::headless>},
    {"frames", 0, "N", "end after N presented frames", frames},
    {"output", 0, "DIR",
     "write each presented frame as DIR/frame-00000.png ... (made when "
     "missing; a folder that holds frames already is refused)",
     named<&HostOptions::output>},
    {"overwrite", 0, nullptr,
     "remove the frames an earlier run left in --output first, and replace "
     "an existing --video file",
     set<&HostOptions::overwrite>},
    {"video", 0, "PATH",
     "write every presented frame to PATH as a YUV4MPEG2 stream (- for "
     "standard output); an odd width or height is padded to even",
     named<&HostOptions::video>},
    {"fullscreen", 0, nullptr, "start the window fullscreen, at the desktop's size (F11 leaves it)",
     set<&HostOptions::fullscreen>},
    {"fps", 0, nullptr, "report the frames presented per second every 5 seconds", set<&HostOptions::fps>},
    {"size", 0, "WxH", "the view's size in points (default 320x480)", size},
    {"scale", 0, "S", "pixels per point (default 1; in a Wayland window, the output's scale)", scale},
    {"date", 0, "YYYY-MM-DD[THH:MM[:SS]]",
     "the calendar day the application sees; with a local time of day the "
     "clock starts at that moment and runs with the run (frame-exact with "
     "--headless --frames): 2026-12-18T23:59:59 reaches the weekend 1 s in",
     date},
    {"nib", 0, "PATH",
     "the main nib (default: Quorvelle.nib beside the program, else ../share/quorvelle/Quorvelle.nib)",
     named<&HostOptions::nib>},
    {"info", 0, nullptr,
     "show the EGL and GL ES implementation, the caption's font file and "
     "(unless --headless) the SDL video driver",
     answer<Action::Info>},
    {"help", 'h', nullptr, "show this text", answer<Action::Help>},
    {"version", 'V', nullptr, "show the version", answer<Action::Version>},
};

// getopt_long's id of a row: its letter, or 256 and up for a long name alone.
int id_of(std::size_t row) { return kRows[row].letter ? kRows[row].letter : 256 + static_cast<int>(row); }

const OptionRow* row_of(int id) {
  for (std::size_t i = 0; i < std::size(kRows); ++i)
    if (id_of(i) == id) return &kRows[i];
  return nullptr;
}

const std::vector<option>& long_options() {
  static const std::vector<option> table = [] {
    std::vector<option> t;
    for (std::size_t i = 0; i < std::size(kRows); ++i)
      t.push_back({kRows[i].name, kRows[i].value ? required_argument : no_argument, nullptr, id_of(i)});
    t.push_back({nullptr, 0, nullptr, 0});
    return t;
  }();
  return table;
}

// '+': stop at the first argument that is not an option; ':': tell a missing value apart.
const std::string& short_options() {
  static const std::string letters = [] {
    std::string s = "+:";
    for (const OptionRow& row : kRows)
      if (row.letter) s += row.letter;
    return s;
  }();
  return letters;
}

std::string flag_of(int id) {
  const OptionRow* row = row_of(id);
  if (row) return std::string("--") + row->name;
  return std::string{'-', static_cast<char>(id)};  // not "-" + std::string: GCC 12 -O3 -Wrestrict
}

// The edits (a letter added, dropped, changed, or two side by side swapped) that make a into b.
std::size_t edits(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The option a mistyped name most likely meant: within two edits, fewer for names of a few letters
// (so that a name of two letters is not read as any short option); the first of the closest.
const OptionRow* nearest(std::string_view name) {
  const std::size_t most = name.size() >= 4 ? 2 : name.size() >= 2 ? 1 : 0;
  const OptionRow* best = nullptr;
  std::size_t best_edits = most + 1;
  for (const OptionRow& row : kRows) {
    const std::size_t n = edits(name, row.name);
    if (n < best_edits) {
      best = &row;
      best_edits = n;
    }
  }
  return best;
}

// A long option's name after one dash, as other programs take it (-info, -frames=3): the row.
const OptionRow* single_dash_long(std::string_view word) {
  if (word.size() < 3 || word[0] != '-' || word[1] == '-') return nullptr;
  const std::string_view name =
      word.substr(1, word.find('=') == std::string_view::npos ? word.npos : word.find('=') - 1);
  for (const OptionRow& row : kRows)
    if (name == row.name) return &row;
  return nullptr;
}

// What is wrong with an option getopt_long refused: the argument it stopped at, as given; for an
// unknown letter, word is the argument it is in.
std::string refused(const char* arg, int short_opt, std::string_view word) {
  if (short_opt > 0 && short_opt < 256) {
    if (const OptionRow* row = single_dash_long(word); row && word[1] == char(short_opt))
      return std::string("unknown option -") + row->name + "; did you mean --" + row->name + "?";
    return "unknown option -" + printable(std::string(1, char(short_opt)));
  }
  std::string_view given = arg ? arg : "";
  if (!given.starts_with("--")) return "unknown option " + printable(given);
  const std::string_view name =
      given.substr(2, given.find('=') == std::string_view::npos ? std::string_view::npos : given.find('=') - 2);
  std::string matches;
  int count = 0;
  for (const OptionRow& row : kRows) {
    if (name.empty() || !std::string_view(row.name).starts_with(name)) continue;
    matches += (count++ ? ", --" : "--") + std::string(row.name);
  }
  if (count > 1) return "ambiguous option --" + printable(name) + " (" + matches + ")";
  const OptionRow* near = nearest(name);
  if (near) return "unknown option --" + printable(name) + "; did you mean --" + near->name + "?";
  return "unknown option --" + printable(name);
}

// What getopt_long turned down: a flag given a value comes back as '?' with the flag in optopt.
// An unknown letter that is not its word's last leaves optind at that word.
std::string turned_down(int c, const char* arg, const char* word) {
  const OptionRow* row = row_of(optopt);
  if (c == ':') return flag_of(optopt) + " needs a value";
  if (row && !row->value && std::string_view(arg).starts_with("--")) return flag_of(optopt) + " takes no value";
  return refused(arg, optopt, word ? word : "");
}

// The checks of options taken together, once all are read.
std::string check_together(const HostOptions& o) {
  if (o.overwrite && o.output.empty() && o.video.empty()) return "--overwrite goes with --output or --video";
  if (o.fullscreen && o.headless) return "--fullscreen goes with a window, not --headless";
  // The drawable must fit: both sides between 1 and the largest size, in pixels.
  const double pw = std::round(o.width * o.scale), ph = std::round(o.height * o.scale);
  if (pw >= 1 && ph >= 1 && pw <= kMaxPixels && ph <= kMaxPixels) return {};
  char buf[160];
  std::snprintf(buf, sizeof buf, "--scale: %dx%d points at scale %g are %.0fx%.0f pixels; each side must be 1 to %d",
                o.width, o.height, o.scale, pw, ph, kMaxPixels);
  return buf;
}

}  // namespace

std::span<const OptionRow> option_rows() { return kRows; }

namespace {

// One row of the help: its left column, then the help's words filled into lines of at most 80
// columns (help2man and terminals assume 80), each after the first indented.
void add_help_row(std::string& text, std::string left, std::string_view help) {
  constexpr std::size_t kHelpColumn = 22, kWidth = 80;
  left.resize(std::max(left.size() + 1, kHelpColumn), ' ');
  if (left.size() > kHelpColumn) left = left.substr(0, left.size() - 1) + "\n" + std::string(kHelpColumn, ' ');
  text += left;
  std::size_t column = kHelpColumn;
  bool first = true;
  for (;;) {
    const auto start = help.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    help.remove_prefix(start);
    const std::string_view word = help.substr(0, help.find_first_of(" \n"));
    help.remove_prefix(word.size());
    if (!first && column + 1 + word.size() > kWidth) {
      text += "\n" + std::string(kHelpColumn, ' ');
      column = kHelpColumn;
    } else if (!first) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
    first = false;
  }
  text += '\n';
}

}  // namespace

std::string usage_text() {
  std::string text =
      "Usage: quorvelle [options]\n"
      "Draws the scene of the day in a window, or headless into PNG frames or a video.\n"
      "\n"
      "Long options may be shortened while unambiguous (--out for --output) and take\n"
      "their value as the next word or after '=' (--frames 48, --frames=48); \"--\" ends\n"
      "the options.\n"
      "\n"
      "Options:\n";
  for (const OptionRow& row : kRows) {
    std::string left = "  ";
    if (row.letter) left += std::string{'-', row.letter} + ", ";
    left += std::string("--") + row.name;
    if (row.value) left += std::string(" ") + row.value;
    add_help_row(text, left, row.help);
  }
  text += "\nKeys in the window:\n";
  for (const display::WindowKeyHelp& row : display::window_key_help())
    add_help_row(text, std::string("  ") + row.keys, row.does);
  return text;
}

// The GNU form: the name and version, then the copyright and the licence.
std::string version_text() { return std::string("quorvelle ") + kProgramVersion + "\n" + kCopyrightNotice; }

ParsedOptions parse_options(int argc, const char* const* argv) {
  ParsedOptions r;
  auto fail = [&](std::string message) {
    r.action = Action::Error;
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
  int c;
  while ((c = getopt_long(argc, args.data(), short_options().c_str(), long_options().data(), nullptr)) != -1) {
    const char* arg = args[static_cast<std::size_t>(optind - 1)];
    if (c == '?' || c == ':')
      return fail(turned_down(c, arg, optind < argc ? args[static_cast<std::size_t>(optind)] : nullptr));
    const OptionRow* row = row_of(c);
    if (!row) return fail("unknown option " + printable(arg));
    std::string error = row->apply(flag_of(c), optarg ? std::string_view(optarg) : std::string_view(), r);
    if (!error.empty()) return fail(std::move(error));
    if (r.action == Action::Help || r.action == Action::Version) return r;
  }
  if (optind < argc) return fail("unexpected argument " + quoted(argv[optind]));
  if (std::string error = check_together(r.options); !error.empty()) return fail(std::move(error));
  return r;
}

}  // namespace host
