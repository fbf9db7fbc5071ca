#include "host/uikit/nib.hpp"
#include "host/uikit/printable.hpp"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace host {

namespace {

struct ObjectDecl {
  std::string name;
  Class* cls;
};

struct Connection {
  std::string from, outlet, to;
  SEL setter;
};

bool is_name(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line.substr(0, line.find('#')));
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}


// "delegator" -> "setDelegator:"
std::string setter_name(const std::string& outlet) {
  std::string s = "set" + outlet + ":";
  s[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[3])));
  return s;
}

std::string exe_dir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

id Nib::object(std::string_view name) const {
  for (const auto& [n, obj] : objects)
    if (n == name) return obj;
  return nullptr;
}

bool load_nib(const std::string& path, Nib& out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::vector<ObjectDecl> decls;
  std::map<std::string, Class*, std::less<>> classes;
  std::vector<Connection> connections;
  std::string delegate_name, view_name;
  int line_no = 0;
  auto fail = [&](const std::string& message) {
    if (error) *error = path + ":" + std::to_string(line_no) + ": " + message;
    return false;
  };
  auto known = [&](const std::string& name) -> Class* {
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : it->second;
  };

  for (std::string line; std::getline(in, line);) {
    ++line_no;
    auto w = words(line);
    if (w.empty()) continue;
    const std::string& what = w[0];
    if (what == "object") {
      if (w.size() != 3 || !is_name(w[1]) || !is_name(w[2]))
        return fail("syntax error: expected 'object NAME CLASS'");
      if (known(w[1])) return fail("object " + w[1] + " made twice");
      Class* cls = Class::named(w[2]);
      if (!cls) return fail("unknown class " + w[2]);
      classes[w[1]] = cls;
      decls.push_back({w[1], cls});
    } else if (what == "delegate" || what == "view") {
      if (w.size() != 2 || !is_name(w[1])) return fail("syntax error: expected '" + what + " NAME'");
      std::string& slot = what == "delegate" ? delegate_name : view_name;
      if (!slot.empty()) return fail(what + " given twice");
      Class* cls = known(w[1]);
      if (!cls) return fail("unknown object " + w[1]);
      if (what == "view" && !cls->isSubclassOf(UIView_class()))
        return fail("view " + w[1] + ": " + cls->name() + " is not a view class");
      slot = w[1];
    } else if (what == "connect") {
      auto dot = w.size() == 4 ? w[1].find('.') : std::string::npos;
      if (w.size() != 4 || w[2] != "=" || dot == std::string::npos || !is_name(w[1].substr(0, dot)) ||
          !is_name(w[1].substr(dot + 1)) || !is_name(w[3]))
        return fail("syntax error: expected 'connect NAME.OUTLET = NAME'");
      Connection c{w[1].substr(0, dot), w[1].substr(dot + 1), w[3], nullptr};
      Class* cls = known(c.from);
      if (!cls) return fail("unknown object " + c.from);
      if (!known(c.to)) return fail("unknown object " + c.to);
      c.setter = sel_registerName(setter_name(c.outlet));
      if (!cls->instancesRespondToSelector(c.setter))
        return fail("unknown outlet " + c.outlet + " of " + cls->name());
      connections.push_back(c);
    } else {
      return fail("syntax error: unknown statement '" + printable(what) + "'");
    }
  }

  Nib nib;
  for (const auto& d : decls) nib.objects.emplace_back(d.name, alloc_init(d.cls));
  // Looked up by name, so that a file of many connections loads in n log n.
  std::map<std::string_view, id, std::less<>> made;
  for (const auto& [name, obj] : nib.objects) made.emplace(name, obj);
  for (const auto& c : connections) {
    id from = made.find(c.from)->second, to = made.find(c.to)->second;
    if (from && to) msgSend(from, c.setter, to);
  }
  if (!delegate_name.empty()) nib.delegate = nib.object(delegate_name);
  if (!view_name.empty()) nib.view = dynamic_cast<UIView*>(nib.object(view_name));
  out = std::move(nib);
  return true;
}

std::string find_main_nib(std::string* error) {
  const std::string dir = exe_dir();
  const std::string beside = dir + "/Quorvelle.nib";
  const std::string installed = dir + "/../share/quorvelle/Quorvelle.nib";
  for (const std::string& p : {beside, installed})
    if (access(p.c_str(), F_OK) == 0) return p;
  if (error) *error = "Quorvelle.nib: not found beside the program (" + beside + ") nor in " + installed;
  return {};
}

}  // namespace host
