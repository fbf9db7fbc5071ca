/*
 * Keeps one constant table of methods and answers lookups over it: the encoding for an owner and
 * selector, a protocol by its name, and whether a class adopts a protocol. Each row carries a
 * function instead of a finished string, so an encoding is built only when asked for, at the
 * pointer size given. Adoption does not come from the rows: it is a walk up the superclass chain,
 * checked against a separate set of names.
 */
#include "platform/shell/method_table.hpp"

#include <set>

#include "host/runtime/encoding.hpp"
#include "platform/shell/app_delegate.hpp"

namespace qv::shell {

using host::id;
using host::SEL;

namespace {

// Gives each signature the plain function-pointer shape that MethodEntry::types stores.
template <class Sig>
std::string enc(std::size_t pointer_size) {
  return host::type_encoding<Sig>(pointer_size);
}

using Obj0 = id(id, SEL);
using Void0 = void(id, SEL);
using Void1 = void(id, SEL, id);
using Class0 = host::Class*(id, SEL);
using Long0 = long(id, SEL);
using VoidLong = void(id, SEL, long);

constexpr MethodKind I = MethodKind::Instance;

// The ViewDelegate row must stay last, because kViewDelegate takes the tail of this array as its
// optional methods.
const MethodEntry kMethods[] = {
    {"ViewDelegator", "delegate", I, enc<Obj0>},
    {"ViewDelegator", "setDelegate:", I, enc<Void1>},
    {"ViewDelegator", "layoutSubviews", I, enc<Void0>},
    {"ViewDelegatorGL", "layerClass", MethodKind::ClassMethod, enc<Class0>},
    {"WrapCore", "contents", I, enc<Long0>},
    {"WrapCore", "setContents:", I, enc<VoidLong>},
    {"WrapCore", "init", I, enc<Obj0>},
    {"WrapCore", "dealloc", I, enc<Void0>},
    {"Quorctlr", "delegator", I, enc<Obj0>},
    {"Quorctlr", "setDelegator:", I, enc<Void1>},
    {"Quorctlr", "applicationDidFinishLaunching:", I, enc<Void1>},
    {"Quorctlr", "applicationDidEnterBackground:", I, enc<Void1>},
    {"Quorctlr", "applicationWillEnterForeground:", I, enc<Void1>},
    {"Quorctlr", "applicationDidReceiveMemoryWarning:", I, enc<Void1>},
    {"Quorctlr", "viewLayoutSubviews:", I, enc<Void1>},
    {"Quorctlr", "drawView:", I, enc<Void1>},
    {"ViewDelegate", "viewLayoutSubviews:", MethodKind::OptionalInstance, enc<Void1>},
};

// A view into kMethods, not a copy: another optional method needs its row at the end and this
// count raised.
const Protocol kViewDelegate{"ViewDelegate", std::span<const MethodEntry>(kMethods).last(1)};

// Quorctlr's protocols; the application-delegate protocol is the platform's own.
const std::set<std::string_view>& quorctlr_protocols() {
  static const std::set<std::string_view> p = {"UIApplicationDelegate", "ViewDelegate"};
  return p;
}

}  // namespace

std::span<const MethodEntry> method_table() { return kMethods; }

// The first row that matches both names wins; an unknown pair gives an empty string.
std::string types_of(std::string_view owner, std::string_view selector) {
  for (const MethodEntry& m : kMethods)
    if (m.owner == owner && m.selector == selector) return m.types(sizeof(void*));
  return {};
}

const Protocol* protocol_named(std::string_view name) { return name == kViewDelegate.name ? &kViewDelegate : nullptr; }

// A subclass of Quorctlr adopts its protocols too, since the walk climbs from cls; a null cls
// gives false.
bool adopts(const host::Class* cls, std::string_view protocol) {
  for (const host::Class* c = cls; c; c = c->superclass())
    if (c == Quorctlr_class() && quorctlr_protocols().count(protocol)) return true;
  return false;
}

}  // namespace qv::shell
