#include "host/runtime/encoding.hpp"

namespace host {

std::string encode_method_type(TypeCode result, std::initializer_list<TypeCode> args, std::size_t pointer_size) {
  const bool lp = pointer_size >= 8;
  auto code = [&](TypeCode t) -> const char* {
    switch (t) {
      case TypeCode::Void: return "v";
      case TypeCode::Object: return "@";
      case TypeCode::Class: return "#";
      case TypeCode::Selector: return ":";
      case TypeCode::Char: return "c";
      case TypeCode::Bool: return "B";
      case TypeCode::Int: return "i";
      case TypeCode::Long: return lp ? "q" : "l";  // a long is as wide as a pointer on both hosts
      case TypeCode::LongLong: return "q";
      case TypeCode::Float: return "f";
      case TypeCode::Double: return "d";
      case TypeCode::Pointer: return "^v";
    }
    return "?";
  };
  auto size = [&](TypeCode t) -> std::size_t {
    std::size_t s = 0;
    switch (t) {
      case TypeCode::Void: s = 0; break;
      case TypeCode::Char:
      case TypeCode::Bool: s = 1; break;
      case TypeCode::Int:
      case TypeCode::Float: s = 4; break;
      case TypeCode::LongLong:
      case TypeCode::Double: s = 8; break;
      default: s = pointer_size; break;  // objects, classes, selectors, pointers, longs
    }
    // Arguments narrower than an int take an int's slot in the frame.
    return s < 4 ? 4 : s;
  };
  std::string frame;
  std::size_t offset = 0;
  for (TypeCode a : args) {
    frame += code(a);
    frame += std::to_string(offset);
    offset += size(a);
  }
  return std::string(code(result)) + std::to_string(offset) + frame;
}

}  // namespace host
