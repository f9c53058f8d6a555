#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zan::util {

// Specialise with `static constexpr std::array<std::string_view, N> names`,
// listing the names of the values 0 to N - 1 in order; enumerations are
// stored and shown by these names.
template<typename E>
struct enum_names;

template<typename E>
concept named_enum = std::is_enum_v<E> && requires
{
    {
        enum_names<E>::names.size()
        } -> std::convertible_to<std::size_t>;
};

// Throws std::runtime_error("unknown enum value") for a value without a name.
template<named_enum E>
std::string to_string(E value)
{
    constexpr auto& names = enum_names<E>::names;
    auto index = static_cast<std::underlying_type_t<E>>(value);
    if (std::cmp_less(index, 0) || std::cmp_greater_equal(index, names.size()))
        throw std::runtime_error{ "unknown enum value" };
    return std::string{ names[static_cast<std::size_t>(index)] };
}

// Exact, case-sensitive; throws std::runtime_error("unknown enum name").
template<named_enum E>
E to_enum(std::string_view name)
{
    constexpr auto& names = enum_names<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<E>(i);
    }
    throw std::runtime_error{ "unknown enum name" };
}

} // namespace zan::util
