// std::bit_cast for a standard library that lacks it (the browser build's libc++ 13), over the compiler's builtin.
// Included into every file of the browser build only, by the build itself; any other build never sees it.
#pragma once

#include <version>

#if !defined(__cpp_lib_bit_cast)
#include <type_traits>

namespace std {

// clang-format off
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
// clang-format on

}  // namespace std
#endif
