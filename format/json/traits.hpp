/*
 * Compile-time tests that sort types into records with a static fields(), instances of a given
 * template, and persistent sequences.
 */
#pragma once

#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/set.hpp"
#include "lib/persist/table.hpp"
#include "lib/persist/vector.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// Which encoding a stored field type takes.
namespace zan::format::json {

template<typename T>
concept record = requires
{
    std::remove_cvref_t<T>::fields();
};

template<typename T, template<typename...> typename Template>
struct is_instance : std::false_type
{
};
// Matches the exact type, so const and references have to be stripped before asking, as
// instance_of does.
template<template<typename...> typename Template, typename... Args>
struct is_instance<Template<Args...>, Template> : std::true_type
{
};

template<typename T, template<typename...> typename Template>
concept instance_of = is_instance<std::remove_cvref_t<T>, Template>::value;

template<typename T>
concept list = instance_of<T, persist::vector> || instance_of<T, persist::flex_vector>;

} // namespace zan::format::json
