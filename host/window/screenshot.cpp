/*
 * Turns the frame on screen into a new PNG file and works out where such files belong. A caller
 * takes a folder from pictures_folder and hands it to save_screenshot, which reads the clock once,
 * builds names from that instant and lets write_new_png settle each by trying to create it. The
 * folder search asks the environment first, then the user-dirs.dirs text, which is parsed line by
 * line without a shell. No state is kept between calls.
 */
#include "host/window/screenshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "host/base/png_file.hpp"
#include "host/base/printable.hpp"
#include "host/base/safe_file.hpp"

namespace host::display {

namespace {
// Screenshots taken within one millisecond, or names taken by others, get -2, -3 ...; past this
// many the folder is not one to write into.
constexpr int kMaxAttempts = 100;
// user-dirs.dirs is a few lines; anything larger is not one.
constexpr std::size_t kMaxUserDirsBytes = 65536;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A relative or empty path is turned down before stat, so the answer never depends on the current
// folder. stat follows links: a link to a folder counts as one.
bool is_folder(const std::string& path) {
  struct stat st {};
  return path.starts_with('/') && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A small regular file's text, or empty: a FIFO planted there must not hang the key.
std::string read_small_file(const std::string& path) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once; the S_ISREG test on the
  // open descriptor then turns it away.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::string text;
  char buf[4096];
  // May run past the limit by up to one buffer, which tells a file that is too large from one of
  // exactly 65536 bytes: that one is kept, a longer one gives empty text rather than a cut one.
  while (text.size() <= kMaxUserDirsBytes) {
    const ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text.size() > kMaxUserDirsBytes ? std::string() : text;
}

void skip_blanks(std::string_view& s) {
  while (s.starts_with(' ') || s.starts_with('\t')) s.remove_prefix(1);
}

// One line's folder, read as xdg-user-dirs writes it: XDG_KIND_DIR="$HOME/path" or "/path".
std::string line_entry(std::string_view line, std::string_view kind, const std::string& home) {
  skip_blanks(line);
  const std::string key = "XDG_" + std::string(kind) + "_DIR";
  if (!line.starts_with(key)) return {};
  line.remove_prefix(key.size());
  skip_blanks(line);
  if (!line.starts_with('=')) return {};
  line.remove_prefix(1);
  skip_blanks(line);
  if (!line.starts_with('"')) return {};
  line.remove_prefix(1);
  std::string path;
  if (line.starts_with("$HOME")) {
    line.remove_prefix(5);
    // $HOME must end at a slash or the closing quote: "$HOMEWORK/x" is refused, not read as the
    // home folder followed by WORK/x.
    if (home.empty() || !(line.starts_with('/') || line.starts_with('"'))) return {};
    path = home;
    while (path.ends_with('/')) path.pop_back();  // HOME=/ or /home/u/: no doubled slash
  } else if (!line.starts_with('/')) {
    return {};
  }
  // With home /home/u, the value "$HOME/Pics/" starts as /home/u, grows to /home/u/Pics/ and loses
  // its last slash at the quote. Text after the closing quote is ignored.
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      while (path.size() > 1 && path.ends_with('/')) path.pop_back();
      // Empty when HOME is / and the value is a bare "$HOME": the slash was stripped above, so the
      // root is put back.
      return path.empty() ? "/" : path;
    }
    // The backslash is dropped and the next character taken as it stands, so an escaped quote does
    // not end the value.
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    path += line[i];
  }
  return {};  // no closing quote
}

}  // namespace

std::string user_dir_entry(std::string_view text, std::string_view kind, const std::string& home) {
  std::string found;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A line that does not parse gives an empty entry and leaves an earlier find in place.
    if (std::string entry = line_entry(text.substr(0, end), kind, home); !entry.empty()) found = std::move(entry);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return found;
}

std::string pictures_folder() {
  const std::string home = env("HOME");
  std::string pictures = env("XDG_PICTURES_DIR");
  if (!pictures.starts_with('/')) {
    std::string config = env("XDG_CONFIG_HOME");
    // As for every XDG folder variable, a relative path is ignored.
    if (!config.starts_with('/')) config = home.empty() ? std::string() : home + "/.config";
    pictures =
        config.empty() ? std::string() : user_dir_entry(read_small_file(config + "/user-dirs.dirs"), "PICTURES", home);
  }
  // An empty candidate fails is_folder, so an unset HOME needs no test of its own.
  for (const std::string& dir : {pictures, home})
    if (is_folder(dir)) return dir;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

std::string screenshot_name(const timespec& when, int attempt) {
  std::tm tm{};
  localtime_r(&when.tv_sec, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  char name[64];
  // Cut, not rounded: 999999999 ns gives 999, so the field keeps its three digits.
  const int ms = static_cast<int>(when.tv_nsec / 1000000);
  if (attempt > 1)
    std::snprintf(name, sizeof name, "quorvelle-%s-%03d-%d.png", stamp, ms, attempt);
  else
    std::snprintf(name, sizeof name, "quorvelle-%s-%03d.png", stamp, ms);
  return name;
}

int write_new_png(const std::string& path, const Frame& frame, std::string* error) {
  // O_EXCL refuses any name that exists, a dangling link too.
  return write_png_file(path, O_EXCL, frame, error);
}

bool save_screenshot(const Frame& frame, std::string* name, std::string* error, const std::string& dir) {
  if (frame.width <= 0 || frame.height <= 0) {
    if (error) *error = "no frame on screen yet";
    return false;
  }
  // Read once, so that the attempts share one stamp and differ only in their suffix.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    std::string path = dir == "." ? std::string() : dir.ends_with('/') ? dir : dir + "/";
    path += screenshot_name(now, attempt);
    // Creating the file is itself the test for a free name, which leaves no gap between looking
    // and writing.
    const int cause = write_new_png(path, frame, error);
    if (cause == 0) {
      if (name) *name = path;
      return true;
    }
    // Another name would not cure any other failure; *error already holds its cause.
    if (cause != EEXIST) return false;
  }
  if (error)
    *error = printable(dir) + ": " + std::to_string(kMaxAttempts) + " names for " + screenshot_name(now) +
             " are taken already";
  return false;
}

}  // namespace host::display
