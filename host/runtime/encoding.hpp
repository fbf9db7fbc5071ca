// Method type encodings: the result's code, the size of the argument frame, then each argument's
// code followed by its offset. On a 32-bit host void(id, SEL, id) is "v12@0:4@8"; here it is
// "v24@0:8@16".
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "host/runtime/runtime.hpp"

namespace host {

enum class TypeCode { Void, Object, Class, Selector, Char, Bool, Int, Long, LongLong, Float, Double, Pointer };

// Codes and frame offsets for a host whose pointers (and longs) are pointer_size bytes; args
// include self and the selector.
std::string encode_method_type(TypeCode result, std::initializer_list<TypeCode> args,
                               std::size_t pointer_size = sizeof(void*));

template <class T>
constexpr TypeCode type_code_of() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_void_v<U>)
    return TypeCode::Void;
  else if constexpr (std::is_same_v<U, SEL>)
    return TypeCode::Selector;
  else if constexpr (std::is_pointer_v<U> && std::is_base_of_v<Class, std::remove_pointer_t<U>>)
    return TypeCode::Class;
  else if constexpr (std::is_pointer_v<U> && std::is_base_of_v<Object, std::remove_pointer_t<U>>)
    return TypeCode::Object;
  else if constexpr (std::is_pointer_v<U>)
    return TypeCode::Pointer;
  else if constexpr (std::is_same_v<U, bool>)
    return TypeCode::Bool;
  else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char>)
    return TypeCode::Char;
  else if constexpr (std::is_same_v<U, int>)
    return TypeCode::Int;
  else if constexpr (std::is_same_v<U, long>)
    return TypeCode::Long;
  else if constexpr (std::is_same_v<U, long long>)
    return TypeCode::LongLong;
  else if constexpr (std::is_same_v<U, float>)
    return TypeCode::Float;
  else if constexpr (std::is_same_v<U, double>)
    return TypeCode::Double;
  else
    static_assert(sizeof(U) == 0, "no type encoding for this type");
}

template <class Sig>
struct TypeEncoding;
template <class R, class... A>
struct TypeEncoding<R(A...)> {
  static std::string get(std::size_t pointer_size) {
    return encode_method_type(type_code_of<R>(), {type_code_of<A>()...}, pointer_size);
  }
};

// The encoding of a method of this C signature, self and selector included:
// type_encoding<void(id, SEL, id)>() is "v24@0:8@16" on this host.
template <class Sig>
std::string type_encoding(std::size_t pointer_size = sizeof(void*)) {
  return TypeEncoding<Sig>::get(pointer_size);
}

}  // namespace host
