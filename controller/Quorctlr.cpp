/*
 * Keeps the controller's shared resources and lets its methods be called by name. The getters
 * throw Failure until the matching setter has supplied something, so setup has to store the
 * delegator, the GL context and the lists before drawing asks for them. call() finds a wrapper in
 * a table, which unpacks the std::any arguments, runs the method and boxes its result.
 * call_callback() skips the boxing and searches the list of callbacks directly; the same list also
 * feeds the table.
 */
#include "controller/Quorctlr.hpp"

#include <malloc.h>

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "graphics/errors.hpp"

namespace qv {

// Each call makes a new controller, tied to its container before anyone else sees it.
std::shared_ptr<Quorctlr> Quorctlr::wrapped(RawRef container) {
  auto c = std::make_shared<Quorctlr>();
  c->setContainer(container);
  return c;
}

// Has to run before anything looks the factory up by this name.
void Quorctlr::init() {
  Named::publish("Quorctlr.wrapped",
                 WrappeeFactory([](RawRef container) -> std::shared_ptr<Wrappee> { return wrapped(container); }));
}

// ---- accessors ----

const std::shared_ptr<UiView::Proxy>& Quorctlr::delegator() const {
  // Throwing here means that callers can use the result without a null test. Storing a null
  // delegator brings the failure back.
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
  // A list of two accepts 0 and 1, and an empty list refuses every n. The message is the caller's,
  // so the failure tells which list fell short.
  if (n < 0 || static_cast<std::size_t>(n) >= list.size()) throw Failure(message);
  return list[static_cast<std::size_t>(n)];
}
}  // namespace

// The reference points into the stored list, so it must not be kept across set_cgctxs, which
// replaces the elements.
const CgContext::Ctx& Quorctlr::cgctx(int n) const {
  return element(theCgctxs, n, "Initialization error: too few CgContexts");
}

void Quorctlr::set_cgctxs(std::vector<CgContext::Ctx> l) { theCgctxs = std::move(l); }

const GlPix::Image& Quorctlr::pixmap(int n) const { return element(thePixmaps, n, "Initialization error: no GlPix"); }

void Quorctlr::set_pixmaps(std::vector<GlPix::Image> l) { thePixmaps = std::move(l); }

std::uint32_t Quorctlr::texid(int n) const {
  return element(theTexids, n, "Initialization error: too few texture ids");
}

// Only the list changes here: no GL call is made, and the textures named by the old list are not
// deleted.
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

// Takes argument i as a T. any_cast matches the stored type exactly and converts nothing, so the
// accepted alternatives, a 64-bit integer for an int and a derived pointer for an object, each
// need a branch of their own.
template <class T>
T arg(Args args, std::size_t i, std::string_view name) {
  if (i >= args.size()) throw Invalid_argument("Quorctlr." + std::string(name));
  if (const T* p = std::any_cast<T>(&args[i])) return *p;
  if constexpr (std::is_same_v<T, int>) {
    // An int64 of 3 passes as 3, while 4294967297 is refused; narrowed, it would become 1.
    if (const auto* p = std::any_cast<std::int64_t>(&args[i])) {
      // Narrowed, a value outside int would wrap into some other valid index.
      if (*p < INT_MIN || *p > INT_MAX) throw Invalid_argument("Quorctlr." + std::string(name));
      return static_cast<int>(*p);
    }
  }
  // The pointer is converted to the base type on return. A stored null pointer still matches by
  // type, so the method may receive a null object.
  if constexpr (std::is_same_v<T, std::shared_ptr<LogicObject>>) {
    if (const auto* p = std::any_cast<std::shared_ptr<Wrapper>>(&args[i])) return *p;
    if (const auto* p = std::any_cast<std::shared_ptr<Wrappee>>(&args[i])) return *p;
  }
  throw Invalid_argument("Quorctlr." + std::string(name));
}

using Obj = std::shared_ptr<LogicObject>;

// A method called by name: its arguments taken from the list by their types, its result boxed.
template <class M, class R, class... A>
Method bound(M m, std::string_view name) {
  // The name is captured as a view, so its characters must outlive the wrapper; the table passes
  // string literals. Arguments beyond the method's parameters are ignored, while a missing one
  // throws in arg().
  return [m, name](Quorctlr& c, Args a) {
    // The index sequence pairs each parameter type with its position: for two parameters, the
    // first is read from a[0] and the second from a[1].
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      if constexpr (std::is_void_v<R>) {
        (c.*m)(arg<std::decay_t<A>>(a, I, name)...);
        return std::any{};
      } else {
        // std::any stores a copy, so a getter that returns a reference hands its caller by name a
        // separate value.
        return std::any((c.*m)(arg<std::decay_t<A>>(a, I, name)...));
      }
    }
    (std::index_sequence_for<A...>{});
  };
}

template <class R, class... A>
Method method(R (Quorctlr::*m)(A...), std::string_view name) {
  return bound<decltype(m), R, A...>(m, name);
}

// A const member function has a different pointer type, so getters such as texid need this second
// overload.
template <class R, class... A>
Method method(R (Quorctlr::*m)(A...) const, std::string_view name) {
  return bound<decltype(m), R, A...>(m, name);
}

// The platform callbacks, each taking the one object that comes with it.
struct Callback {
  std::string_view name;
  void (Quorctlr::*method)(const Obj&);
};
// An entry added here can be reached through both call() and call_callback(). The names end in an
// apostrophe where the C++ methods end in an underscore, and lookups must use the apostrophe.
constexpr Callback kCallbacks[] = {
    {"applicationDidFinishLaunching'", &Quorctlr::applicationDidFinishLaunching_},
    {"applicationDidEnterBackground'", &Quorctlr::applicationDidEnterBackground_},
    {"applicationWillEnterForeground'", &Quorctlr::applicationWillEnterForeground_},
    {"applicationDidReceiveMemoryWarning'", &Quorctlr::applicationDidReceiveMemoryWarning_},
    {"viewLayoutSubviews'", &Quorctlr::viewLayoutSubviews_},
    {"drawView'", &Quorctlr::drawView_},
};

std::map<std::string_view, Method, std::less<>> make_methods() {
  std::map<std::string_view, Method, std::less<>> table;
  // emplace keeps the first entry for a name, so a later duplicate would be dropped without a
  // sign.
  const auto add = [&table](std::string_view name, auto m) { table.emplace(name, method(m, name)); };
  add("delegator", &Quorctlr::delegator);
  add("setDelegator'", &Quorctlr::setDelegator_);
  add("glctx", &Quorctlr::glctx);
  add("set_glctx", &Quorctlr::set_glctx);
  add("cgctx", &Quorctlr::cgctx);
  add("set_cgctxs", &Quorctlr::set_cgctxs);
  add("pixmap", &Quorctlr::pixmap);
  add("set_pixmaps", &Quorctlr::set_pixmaps);
  add("texid", &Quorctlr::texid);
  add("set_texids", &Quorctlr::set_texids);
  add("delete_texids", &Quorctlr::delete_texids);
  add("texbind", &Quorctlr::texbind);
  add("draw_weekday_view", &Quorctlr::draw_weekday_view);
  add("draw_weekend_view", &Quorctlr::draw_weekend_view);
  add("draw_background", &Quorctlr::draw_background);
  add("lighting", &Quorctlr::lighting);
  add("perspective", &Quorctlr::perspective);
  add("orthographic", &Quorctlr::orthographic);
  for (const Callback& cb : kCallbacks) add(cb.name, cb.method);
  return table;
}

// The table is built on the first use and never changed afterwards; the language makes that first
// initialisation happen once even if threads race for it.
const std::map<std::string_view, Method, std::less<>>& methods() {
  static const std::map<std::string_view, Method, std::less<>> table = make_methods();
  return table;
}

}  // namespace

// An unknown name throws Failure, whereas a missing or mistyped argument throws Invalid_argument
// from arg(). A void method yields an empty std::any.
std::any Quorctlr::call(std::string_view name, std::span<const std::any> args) {
  const auto& t = methods();
  auto it = t.find(name);
  if (it == t.end()) throw Failure("Quorctlr: no method " + std::string(name));
  return it->second(*this, args);
}

void Quorctlr::call_callback(std::string_view name, const std::shared_ptr<LogicObject>& object) {
  for (const Callback& cb : kCallbacks)
    if (cb.name == name) return (this->*cb.method)(object);
  // Reached only when no name matched, since a match returns from inside the loop.
  throw Failure("Quorctlr: no callback " + std::string(name));
}

// The names come out in sorted order, the map's own, with the callbacks among them. The views
// refer to string literals, so they stay valid after the call.
std::vector<std::string_view> Quorctlr::method_names() {
  std::vector<std::string_view> names;
  for (const auto& [name, m] : methods()) names.push_back(name);
  return names;
}

}  // namespace qv
