// std::bit_cast for C++ libraries that do not have it yet (the libc++ that
// Debian's emscripten 3.1.6 ships): the compiler's builtin under the standard
// name, so that the module's sources compile unchanged. The web build
// force-includes this header; where the library has bit_cast it adds nothing.
#pragma once

#include <bit>
#include <type_traits>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

}  // namespace std
#endif
