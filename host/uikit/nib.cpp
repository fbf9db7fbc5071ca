/*
 * Loads the main nib in stages, each of which must succeed before the next: read_nib_file fetches
 * the bytes, split_lines cuts them into lines, and NibReader checks and records the statements.
 * Only when complete() has passed does make() create the objects and send the setters, so a wrong
 * file leaves nothing half built. The lines are views into the text held by load_nib, which must
 * outlive them. find_main_nib finds a path that can be given to load_nib.
 */
#include "host/uikit/nib.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include "host/base/printable.hpp"
#include "host/base/safe_file.hpp"

namespace host {

namespace {

// A nib is a few hundred bytes; these bound what a wrong file can cost before it is refused.
constexpr std::size_t kMaxNibBytes = 1 << 20;
constexpr std::size_t kMaxLineBytes = 1024;

struct ObjectDecl {
  std::string name;
  Class* cls;
};

// The setter is resolved while parsing, so make() can send it without another check.
struct Connection {
  std::string from, outlet, to;
  SEL setter;
};

// The casts to unsigned char matter because the cctype functions are undefined for negative
// values, which bytes over 0x7F have where char is signed.
bool is_name(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

std::vector<std::string> words(std::string_view line) {
  // Without a '#' find gives npos and the whole line stays. "view glview # main" yields "view" and
  // "glview". A carriage return before the newline counts as space, so CRLF files read the same.
  line = line.substr(0, line.find('#'));
  std::vector<std::string> w;
  for (std::size_t i = 0;;) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i == line.size()) return w;
    const std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    w.emplace_back(line.substr(start, i - start));
  }
}

const char* file_kind(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO or pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

// Only a small regular file is read: a device, a FIFO or a huge file would hang the start or
// fill the memory. The type is checked on the opened file, which cannot block (O_NONBLOCK).
bool read_nib_file(const std::string& path, const std::string& shown, std::string& text, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = shown + ": " + message;
    return false;
  };
  // O_NOCTTY keeps a terminal given as the path from becoming the controlling one, and O_CLOEXEC
  // keeps the descriptor out of programs started later.
  const host::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fail(std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return fail(std::string("cannot read: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fail(std::string("cannot read: ") + std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(std::string("not a regular file (") + file_kind(st.st_mode) + ")");
  const std::string too_large = "too large for a nib (over " + std::to_string(kMaxNibBytes >> 20) + " MiB)";
  if (st.st_size > static_cast<off_t>(kMaxNibBytes)) return fail(too_large);
  // The size may change under us (or be 0, as in /proc): read at most one byte past the cap.
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("cannot read: ") + std::strerror(errno));
    }
    text.append(buf, static_cast<std::size_t>(n));
    // Checked again after each chunk, since a file that grows or reports size 0 has passed the
    // st_size test.
    if (text.size() > kMaxNibBytes) return fail(too_large);
  }
  return true;
}

// The file's lines, after a UTF-8 byte-order mark that an editor may have put first. A line too
// long or a NUL byte (not a text file) is refused before any line is parsed.
bool split_lines(std::string_view text, const std::string& shown, std::vector<std::string_view>& lines,
                 std::string* error) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Added before the checks, so lines.size() is already the 1-based number of this line in a
    // message.
    lines.push_back(line);
    auto fail = [&](const std::string& message) {
      if (error) error->assign(shown).append(":").append(std::to_string(lines.size())).append(": ").append(message);
      return false;
    };
    if (line.size() > kMaxLineBytes)
      return fail("line too long (over " + std::to_string(kMaxLineBytes) + " bytes): " + excerpt(line));
    if (line.find('\0') != std::string_view::npos) return fail("a NUL byte: the nib is not a text file");
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return true;
}

// "delegator" -> "setDelegator:"
std::string setter_name(const std::string& outlet) {
  std::string s = "set" + outlet + ":";
  // Index 3 is the first character after "set"; toupper leaves a '_' there as it is.
  s[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[3])));
  return s;
}

std::string exe_dir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  // readlink writes no terminating NUL, so the length comes from n.
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  // A program in the root folder, "/prog", gives an empty string, from which find_main_nib still
  // builds "/Quorvelle.nib".
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

// Null means either an unknown name or an object whose init yielded nil.
id Nib::object(std::string_view name) const {
  for (const auto& [n, obj] : objects)
    if (n == name) return obj;
  return nullptr;
}

namespace {

// The statements of one nib, read line by line, then the objects they make.
class NibReader {
public:
  NibReader(std::string shown, std::string* error) : shown_(std::move(shown)), error_(error) {}

  // Stops at the first bad statement. Names are looked up among the lines read so far, so an
  // object must be declared above the lines that use it.
  bool read(const std::vector<std::string_view>& lines) {
    for (std::string_view line : lines) {
      ++line_no_;
      auto w = words(line);
      if (w.empty()) continue;
      const std::string& what = w[0];
      bool ok = false;
      if (what == "object")
        ok = object(w);
      else if (what == "delegate" || what == "view")
        ok = slot(w);
      else if (what == "connect")
        ok = connect(w);
      else
        ok = fail("syntax error: unknown statement '" + excerpt(what) + "'");
      if (!ok) return false;
    }
    return complete();
  }

  // Makes every object, then connects the outlets.
  Nib make() const {
    Nib nib;
    // A nil from alloc_init is stored too, so every declared name has an entry for the lookups
    // below.
    for (const auto& d : decls_) nib.objects.emplace_back(d.name, alloc_init(d.cls));
    // Looked up by name, so that a file of many connections loads in n log n.
    std::map<std::string_view, id, std::less<>> made;
    // The keys are views of the names in nib.objects, which must not grow or change while this map
    // is in use.
    for (const auto& [name, obj] : nib.objects) made.emplace(name, obj);
    for (const auto& c : connections_) {
      // Neither find can miss: connect() refused names that were not declared, and the loop above
      // entered each declared one.
      id from = made.find(c.from)->second, to = made.find(c.to)->second;
      if (from && to) msgSend(from, c.setter, to);
    }
    nib.delegate = nib.object(delegate_name_);
    // The cast gives null when the view's init yielded nil, so a caller can meet a null view after
    // a successful load.
    nib.view = dynamic_cast<UIView*>(nib.object(view_name_));
    return nib;
  }

private:
  bool fail(const std::string& message) {
    if (error_) *error_ = shown_ + ":" + std::to_string(line_no_) + ": " + message;
    return false;
  }
  Class* known(const std::string& name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second;
  }

  bool object(const std::vector<std::string>& w) {
    if (w.size() != 3 || !is_name(w[1]) || !is_name(w[2])) return fail("syntax error: expected 'object NAME CLASS'");
    if (known(w[1])) return fail("object " + excerpt(w[1]) + " made twice");
    Class* cls = Class::named(w[2]);
    if (!cls) return fail("unknown class " + excerpt(w[2]));
    // The window shows one view; a second would be made and never shown.
    if (cls->isSubclassOf(UIView_class())) {
      if (!view_object_.empty())
        return fail("a second view, " + excerpt(w[1]) + " (" + cls->name() + "); the nib makes one view");
      view_object_ = w[1];
    }
    classes_[w[1]] = cls;
    decls_.push_back({w[1], cls});
    return true;
  }

  // "delegate NAME" or "view NAME"
  bool slot(const std::vector<std::string>& w) {
    const std::string& what = w[0];
    if (w.size() != 2 || !is_name(w[1])) return fail("syntax error: expected '" + what + " NAME'");
    std::string& slot = what == "delegate" ? delegate_name_ : view_name_;
    if (!slot.empty()) return fail(what + " given twice");
    Class* cls = known(w[1]);
    if (!cls) return fail("unknown object " + excerpt(w[1]));
    if (what == "view" && !cls->isSubclassOf(UIView_class()))
      return fail("view " + excerpt(w[1]) + ": " + cls->name() + " is not a view class");
    slot = w[1];
    return true;
  }

  bool connect(const std::vector<std::string>& w) {
    // The size is tested first so that w[1] is not read from a shorter line. The '=' must stand
    // between spaces: "connect a.b=c" has only two words and fails. In "a.b.c" the outlet would be
    // "b.c", which is_name refuses.
    auto dot = w.size() == 4 ? w[1].find('.') : std::string::npos;
    if (w.size() != 4 || w[2] != "=" || dot == std::string::npos || !is_name(w[1].substr(0, dot)) ||
        !is_name(w[1].substr(dot + 1)) || !is_name(w[3]))
      return fail("syntax error: expected 'connect NAME.OUTLET = NAME'");
    Connection c{w[1].substr(0, dot), w[1].substr(dot + 1), w[3], nullptr};
    Class* cls = known(c.from);
    if (!cls) return fail("unknown object " + excerpt(c.from));
    if (!known(c.to)) return fail("unknown object " + excerpt(c.to));
    c.setter = sel_registerName(setter_name(c.outlet));
    if (!cls->instancesRespondToSelector(c.setter))
      return fail("unknown outlet " + excerpt(c.outlet) + " of " + cls->name());
    connections_.push_back(c);
    return true;
  }

  // Without these the application would idle for ever with nothing on the screen.
  bool complete() {
    // These messages carry no line number because they concern the file as a whole; the first gap
    // found is the one reported.
    const char* missing = nullptr;
    if (decls_.empty())
      missing = "makes no objects (the file is empty or has only comments)";
    else if (view_name_.empty())
      missing = "makes no view (a line 'view NAME' names the view that fills the window)";
    else if (delegate_name_.empty())
      missing = "makes no application delegate (a line 'delegate NAME' names it)";
    if (!missing) return true;
    if (error_) *error_ = shown_ + ": " + missing;
    return false;
  }

  std::string shown_;
  std::string* error_;
  int line_no_ = 0;
  // Kept beside classes_ because a map sorted by name would lose the file order in which objects
  // are made.
  std::vector<ObjectDecl> decls_;
  std::map<std::string, Class*, std::less<>> classes_;
  std::vector<Connection> connections_;
  // view_object_ is the one declared object of a view class; view_name_ is the name given by the
  // 'view' line.
  std::string delegate_name_, view_name_, view_object_;
};

}  // namespace

bool load_nib(const std::string& path, Nib& out, std::string* error) {
  const std::string shown = printable(path);
  std::string text;
  if (!read_nib_file(path, shown, text, error)) return false;
  std::vector<std::string_view> lines;
  if (!split_lines(text, shown, lines, error)) return false;
  NibReader reader(shown, error);
  if (!reader.read(lines)) return false;
  // out is written only here, so a load refused by the checks above leaves the caller's Nib as it
  // was.
  out = reader.make();
  return true;
}

std::string find_main_nib(std::string* error) {
  const std::string dir = exe_dir();
  const std::string beside = dir + "/Quorvelle.nib";
  const std::string installed = dir + "/../share/quorvelle/Quorvelle.nib";
  // Only existence is tested; a file that cannot be read is found here and reported by load_nib.
  for (const std::string& p : {beside, installed})
    if (access(p.c_str(), F_OK) == 0) return p;
  if (error)
    *error = "Quorvelle.nib: not found beside the program (" + printable(beside) + ") nor in " + printable(installed);
  return {};
}

}  // namespace host
