/*
 * Turns the command line into a ParsedOptions. parse_options walks the arguments once, splits the
 * "--name=value" form, checks each value and stores it; the first error, --help or --version ends
 * the walk at once. A repeated option keeps its last value. Size and scale are checked together
 * only after the walk, so their order on the line does not matter. User text quoted in messages
 * goes through printable, which keeps it on one line.
 */
#include "host/uikit/options.hpp"
#include "host/uikit/printable.hpp"

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>

#ifndef QV_VERSION
#define QV_VERSION "0.1.0"
#endif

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
  // Twelve digits stay far below the 64-bit limit, so the sum below cannot overflow. "320" grows
  // as 3, 32, 320.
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
         "  --output DIR        write each presented frame as DIR/frame-00000.png ...\n"
         "  --size WxH          the view's size in points (default 320x480)\n"
         "  --scale S           pixels per point (default 1)\n"
         "  --date YYYY-MM-DD   the calendar day the application sees\n"
         "  --nib PATH          the main nib (default: Quorvelle.nib beside the program)\n"
         "  --help              show this text\n"
         "  --version           show the version\n";
}

std::string version_text() { return std::string("quorvelle ") + QV_VERSION + "\n"; }

ParsedOptions parse_options(int argc, const char* const* argv) {
  ParsedOptions r;
  HostOptions& o = r.options;
  auto fail = [&](std::string message) {
    r.action = ParsedOptions::Action::Error;
    r.message = std::move(message);
    return r;
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view name = arg, value;
    bool inline_value = false;
    // Split at the first '=', so "--output=a=b" gives the value "a=b". An argument with a single
    // dash is not split.
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inline_value = true;
    }
    const bool flag = name == "--headless" || name == "--help" || name == "--version";
    const bool takes_value = name == "--frames" || name == "--output" || name == "--size" ||
                             name == "--scale" || name == "--date" || name == "--nib";
    if (!flag && !takes_value) {
      if (arg.starts_with("-")) return fail("unknown option " + printable(name));
      return fail("unexpected argument " + quoted(arg));
    }
    if (flag) {
      if (inline_value) return fail(std::string(name) + " takes no value");
      if (name == "--headless") o.headless = true;
      // The first of --help and --version wins; the rest of the line is not looked at.
      if (name == "--help") {
        r.action = ParsedOptions::Action::Help;
        return r;
      }
      if (name == "--version") {
        r.action = ParsedOptions::Action::Version;
        return r;
      }
      continue;
    }
    if (!inline_value) {
      if (i + 1 >= argc) return fail(std::string(name) + " needs a value");
      // The next argument is taken whatever it looks like: "--frames --headless" fails as a bad
      // number instead of turning headless on.
      value = argv[++i];
    }
    const std::string n(name);
    if (name == "--frames") {
      auto v = whole(value);
      if (!v || *v == 0) return fail(n + ": expected a positive whole number, got " + quoted(value));
      o.frames = *v;
    } else if (name == "--output") {
      if (value.empty()) return fail(n + ": expected a folder, got an empty name");
      o.output = std::string(value);
    } else if (name == "--nib") {
      if (value.empty()) return fail(n + ": expected a file, got an empty name");
      o.nib = std::string(value);
    } else if (name == "--size") {
      // "320x480" gives 320 and 480; in "1x2x3" the second part is "2x3", which whole() refuses.
      auto x = value.find('x');
      auto w = x == std::string_view::npos ? std::nullopt : whole(value.substr(0, x));
      auto h = x == std::string_view::npos ? std::nullopt : whole(value.substr(x + 1));
      // The upper bounds are tested on the 64-bit values, before the casts to int could cut them.
      if (!w || !h || *w == 0 || *h == 0 || *w > std::uint64_t(kMaxPixels) || *h > std::uint64_t(kMaxPixels))
        return fail(n + ": expected WIDTHxHEIGHT in points, each 1 to " + std::to_string(kMaxPixels) + ", got " +
                    quoted(value));
      o.width = int(*w);
      o.height = int(*h);
    } else if (name == "--scale") {
      std::string text(value);
      char* end = nullptr;
      // strtod reports a result out of range through errno and does not clear it on success, so an
      // old value would look like a failure.
      errno = 0;
      double s = text.empty() ? 0 : std::strtod(text.c_str(), &end);
      // The empty test comes first because end is still null then. *end refuses trailing text such
      // as "2x", and isfinite refuses "inf" and "nan", which strtod accepts.
      if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(s) || s <= 0)
        return fail(n + ": expected a positive number, got " + quoted(value));
      o.scale = s;
    } else if (name == "--date") {
      auto d = calendar::parse_date(value);
      if (!d) return fail(n + ": expected a real date as YYYY-MM-DD, got " + quoted(value));
      o.date = d;
    }
  }
  // The drawable must fit: both sides between 1 and the largest size, in pixels.
  const double pw = std::round(o.width * o.scale), ph = std::round(o.height * o.scale);
  // 320 by 480 points at scale 0.001 round to 0 by 0 pixels and are refused.
  if (pw < 1 || ph < 1 || pw > kMaxPixels || ph > kMaxPixels) {
    char buf[160];
    // A scale such as 1e300 prints hundreds of digits, so snprintf cuts the message to the buffer.
    std::snprintf(buf, sizeof buf, "--scale: %dx%d points at scale %g are %.0fx%.0f pixels; each side must be 1 to %d",
                  o.width, o.height, o.scale, pw, ph, kMaxPixels);
    return fail(buf);
  }
  return r;
}

}  // namespace host
