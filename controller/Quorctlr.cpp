#include "controller/Quorctlr.hpp"

#include <malloc.h>

#include <climits>
#include <functional>
#include <map>
#include <string>

#include "graphics/errors.hpp"

namespace qv {

std::shared_ptr<Quorctlr> Quorctlr::wrapped(RawRef container) {
  auto c = std::make_shared<Quorctlr>();
  c->setContainer(container);
  return c;
}

void Quorctlr::init() {
  Named::publish("Quorctlr.wrapped",
                 WrappeeFactory([](RawRef container) -> std::shared_ptr<Wrappee> { return wrapped(container); }));
}

// ---- accessors ----

const std::shared_ptr<UiView::Proxy>& Quorctlr::delegator() const {
  if (!theDelegator) throw Failure("Initialization error: no delegator (Quorvelle.nib)");
  return theDelegator;
}

void Quorctlr::setDelegator_(std::shared_ptr<UiView::Proxy> v) { theDelegator = std::move(v); }

const std::shared_ptr<EAGLContext::Proxy>& Quorctlr::glctx() const {
  if (!theGlctx) throw Failure("Initialization error: no OpenGL context");
  return theGlctx;
}

void Quorctlr::set_glctx(std::shared_ptr<EAGLContext::Proxy> c) { theGlctx = std::move(c); }

namespace {
// Element n of a list when it has more than n elements; the message otherwise.
template <class T>
const T& element(const std::vector<T>& list, int n, const char* message) {
  if (n < 0 || static_cast<std::size_t>(n) >= list.size()) throw Failure(message);
  return list[static_cast<std::size_t>(n)];
}
}  // namespace

const CgContext::Ctx& Quorctlr::cgctx(int n) const {
  return element(theCgctxs, n, "Initialization error: too few CgContexts");
}

void Quorctlr::set_cgctxs(std::vector<CgContext::Ctx> l) { theCgctxs = std::move(l); }

const GlPix::Image& Quorctlr::pixmap(int n) const { return element(thePixmaps, n, "Initialization error: no GlPix"); }

void Quorctlr::set_pixmaps(std::vector<GlPix::Image> l) { thePixmaps = std::move(l); }

std::uint32_t Quorctlr::texid(int n) const {
  return element(theTexids, n, "Initialization error: too few texture ids");
}

void Quorctlr::set_texids(std::vector<std::uint32_t> l) { theTexids = std::move(l); }

// ---- lifecycle ----

void Quorctlr::applicationDidEnterBackground_(const std::shared_ptr<LogicObject>&) { active = false; }

void Quorctlr::applicationWillEnterForeground_(const std::shared_ptr<LogicObject>&) { active = true; }

void Quorctlr::applicationDidReceiveMemoryWarning_(const std::shared_ptr<LogicObject>&) {
  // A full compaction: hand freed heap pages back to the system; every resource stays.
  malloc_trim(0);
}

// ---- by-name calls ----

namespace {

using Args = std::span<const std::any>;
using Method = std::function<std::any(Quorctlr&, Args)>;

template <class T>
T arg(Args args, std::size_t i, std::string_view name) {
  if (i >= args.size()) throw Invalid_argument("Quorctlr." + std::string(name));
  if (const T* p = std::any_cast<T>(&args[i])) return *p;
  if constexpr (std::is_same_v<T, int>) {
    if (const auto* p = std::any_cast<std::int64_t>(&args[i])) {
      // Narrowed, a value outside int would wrap into some other valid index.
      if (*p < INT_MIN || *p > INT_MAX) throw Invalid_argument("Quorctlr." + std::string(name));
      return static_cast<int>(*p);
    }
  }
  if constexpr (std::is_same_v<T, std::shared_ptr<LogicObject>>) {
    if (const auto* p = std::any_cast<std::shared_ptr<Wrapper>>(&args[i])) return *p;
    if (const auto* p = std::any_cast<std::shared_ptr<Wrappee>>(&args[i])) return *p;
  }
  throw Invalid_argument("Quorctlr." + std::string(name));
}

using Obj = std::shared_ptr<LogicObject>;

// Wraps a one-object callback.
Method callback(void (Quorctlr::*m)(const Obj&), std::string_view name) {
  return [m, name](Quorctlr& c, Args a) {
    (c.*m)(arg<Obj>(a, 0, name));
    return std::any{};
  };
}

// The platform callbacks, each taking the one object that comes with it.
struct Callback {
  std::string_view name;
  void (Quorctlr::*method)(const Obj&);
};
constexpr Callback kCallbacks[] = {
    {"applicationDidFinishLaunching'", &Quorctlr::applicationDidFinishLaunching_},
    {"applicationDidEnterBackground'", &Quorctlr::applicationDidEnterBackground_},
    {"applicationWillEnterForeground'", &Quorctlr::applicationWillEnterForeground_},
    {"applicationDidReceiveMemoryWarning'", &Quorctlr::applicationDidReceiveMemoryWarning_},
    {"viewLayoutSubviews'", &Quorctlr::viewLayoutSubviews_},
    {"drawView'", &Quorctlr::drawView_},
};

Method nullary(void (Quorctlr::*m)()) {
  return [m](Quorctlr& c, Args) {
    (c.*m)();
    return std::any{};
  };
}

std::map<std::string_view, Method, std::less<>> make_methods() {
  std::map<std::string_view, Method, std::less<>> table = {
      {"delegator", [](Quorctlr& c, Args) { return std::any(c.delegator()); }},
      {"setDelegator'",
       [](Quorctlr& c, Args a) {
         c.setDelegator_(arg<std::shared_ptr<UiView::Proxy>>(a, 0, "setDelegator'"));
         return std::any{};
       }},
      {"glctx", [](Quorctlr& c, Args) { return std::any(c.glctx()); }},
      {"set_glctx",
       [](Quorctlr& c, Args a) {
         c.set_glctx(arg<std::shared_ptr<EAGLContext::Proxy>>(a, 0, "set_glctx"));
         return std::any{};
       }},
      {"cgctx", [](Quorctlr& c, Args a) { return std::any(c.cgctx(arg<int>(a, 0, "cgctx"))); }},
      {"set_cgctxs",
       [](Quorctlr& c, Args a) {
         c.set_cgctxs(arg<std::vector<CgContext::Ctx>>(a, 0, "set_cgctxs"));
         return std::any{};
       }},
      {"pixmap", [](Quorctlr& c, Args a) { return std::any(c.pixmap(arg<int>(a, 0, "pixmap"))); }},
      {"set_pixmaps",
       [](Quorctlr& c, Args a) {
         c.set_pixmaps(arg<std::vector<GlPix::Image>>(a, 0, "set_pixmaps"));
         return std::any{};
       }},
      {"texid", [](Quorctlr& c, Args a) { return std::any(c.texid(arg<int>(a, 0, "texid"))); }},
      {"set_texids",
       [](Quorctlr& c, Args a) {
         c.set_texids(arg<std::vector<std::uint32_t>>(a, 0, "set_texids"));
         return std::any{};
       }},
      {"delete_texids", nullary(&Quorctlr::delete_texids)},
      {"texbind",
       [](Quorctlr& c, Args a) {
         c.texbind(arg<int>(a, 0, "texbind"));
         return std::any{};
       }},
      {"draw_weekday_view", nullary(&Quorctlr::draw_weekday_view)},
      {"draw_weekend_view", nullary(&Quorctlr::draw_weekend_view)},
      {"draw_background", nullary(&Quorctlr::draw_background)},
      {"lighting",
       [](Quorctlr& c, Args a) {
         c.lighting(arg<int>(a, 0, "lighting"));
         return std::any{};
       }},
      {"perspective", nullary(&Quorctlr::perspective)},
      {"orthographic", nullary(&Quorctlr::orthographic)},
  };
  for (const Callback& cb : kCallbacks) table.emplace(cb.name, callback(cb.method, cb.name));
  return table;
}

const std::map<std::string_view, Method, std::less<>>& methods() {
  static const std::map<std::string_view, Method, std::less<>> table = make_methods();
  return table;
}

}  // namespace

std::any Quorctlr::call(std::string_view name, std::span<const std::any> args) {
  const auto& t = methods();
  auto it = t.find(name);
  if (it == t.end()) throw Failure("Quorctlr: no method " + std::string(name));
  return it->second(*this, args);
}

void Quorctlr::call_callback(std::string_view name, const std::shared_ptr<LogicObject>& object) {
  for (const Callback& cb : kCallbacks)
    if (cb.name == name) return (this->*cb.method)(object);
  throw Failure("Quorctlr: no callback " + std::string(name));
}

std::vector<std::string_view> Quorctlr::method_names() {
  std::vector<std::string_view> names;
  for (const auto& [name, m] : methods()) names.push_back(name);
  return names;
}

}  // namespace qv
