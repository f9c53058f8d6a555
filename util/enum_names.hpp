#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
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

// The value named exactly so (case-sensitive), or nothing.
template<named_enum E>
std::optional<E> find_enum(std::string_view name)
{
    constexpr auto& names = enum_names<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Enumerations whose callers decide what an unknown name means mark their
// name table `static constexpr bool lenient = true`; `to_enum` then returns
// an optional instead of throwing.
template<typename E>
concept lenient_enum = named_enum<E> && requires
{
    requires enum_names<E>::lenient;
};

// Exact, case-sensitive; throws std::runtime_error("unknown enum name"), or
// gives nothing for a lenient enumeration.
template<named_enum E>
auto to_enum(std::string_view name)
{
    auto found = find_enum<E>(name);
    if constexpr (lenient_enum<E>) {
        return found;
    } else {
        if (!found)
            throw std::runtime_error{ "unknown enum name" };
        return *found;
    }
}

} // namespace zan::util
