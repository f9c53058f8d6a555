#pragma once

#include "format/duration.hpp"
#include "format/empty_record.hpp"
#include "format/json/traits.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/enum_names.hpp"
#include "util/uuid.hpp"

#include <concepts>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// Conversion between two families of records of the same shape (the model
// and a stored format, or two stored versions). Pairs that need more than
// field-by-field work specialise `converter`; everything nested goes
// through `convert` so those specialisations apply at any depth. Extra
// arguments travel unchanged into every nested conversion.
namespace zan::format {

template<typename To, typename From>
struct converter;

// An rvalue is handed on, so a converter taking its input by value consumes it.
template<typename To, typename From, typename... Args>
To convert(From&& from, Args&&... args)
{
    return converter<To, std::remove_cvref_t<From>>::apply(std::forward<From>(from), args...);
}

namespace detail {

template<typename T>
concept text = std::same_as<T, std::string>;

template<typename E>
E enum_from_name(std::string_view name)
{
    auto found = util::find_enum<E>(name);
    if (!found)
        throw std::runtime_error{ "unknown enum name" };
    return *found;
}

template<typename Target, typename Source, typename... Args, std::size_t... I>
Target convert_alternative(Source const& from, std::index_sequence<I...>, Args&... args)
{
    std::optional<Target> out;
    auto const index = from.index();
    ((index == I
        ? (out.emplace(std::in_place_index<I>,
                       convert<std::variant_alternative_t<I, Target>>(std::get<I>(from), args...)),
           true)
        : false) ||
     ...);
    return std::move(*out);
}

} // namespace detail

// Converts by the value rules: copies of equal types and plain values,
// identifiers by their 128-bit value, containers element by element,
// variants at the same index, enumerations by name, and records field by
// field, pairing the fields by position as far as the shorter list goes.
template<typename To, typename From, typename... Args>
To convert_generic(From const& from, Args&&... args)
{
    using json::instance_of;
    if constexpr (std::same_as<To, From>) {
        return from;
    } else if constexpr (std::same_as<To, empty_record> || std::same_as<From, empty_record>) {
        // Members kept only for their key: nothing is carried either way.
        return To{};
    } else if constexpr (std::is_arithmetic_v<To> && std::is_arithmetic_v<From>) {
        return static_cast<To>(from);
    } else if constexpr (std::same_as<To, duration> && std::is_arithmetic_v<From>) {
        return To{ static_cast<double>(from) };
    } else if constexpr (std::is_arithmetic_v<To> && std::same_as<From, duration>) {
        return static_cast<To>(from.count);
    } else if constexpr (util::identifier<To> && util::identifier<From>) {
        return To{ from.value };
    } else if constexpr (util::named_enum<To> && util::named_enum<From>) {
        return detail::enum_from_name<To>(util::to_string(from));
    } else if constexpr (detail::text<To> && util::named_enum<From>) {
        return util::to_string(from);
    } else if constexpr (util::named_enum<To> && detail::text<From>) {
        return detail::enum_from_name<To>(from);
    } else if constexpr (instance_of<To, std::optional> && instance_of<From, std::optional>) {
        if (!from)
            return To{};
        return To{ convert<typename To::value_type>(*from, args...) };
    } else if constexpr (json::list<To> && json::list<From>) {
        auto built = To{}.transient();
        for (auto const& element : from)
            built.push_back(convert<typename To::value_type>(element, args...));
        return std::move(built).persistent();
    } else if constexpr (instance_of<To, persist::set> && instance_of<From, persist::set>) {
        auto built = To{}.transient();
        for (auto const& element : from)
            built.insert(convert<typename To::value_type>(element, args...));
        return std::move(built).persistent();
    } else if constexpr (instance_of<To, persist::table> && instance_of<From, persist::table>) {
        auto built = To{}.transient();
        for (auto const& element : from)
            built.insert(convert<typename To::value_type>(element, args...));
        return std::move(built).persistent();
    } else if constexpr (instance_of<To, persist::map> && instance_of<From, persist::map>) {
        auto built = To{}.transient();
        for (auto const& [key, mapped] : from)
            built.set(convert<typename To::key_type>(key, args...),
                      convert<typename To::mapped_type>(mapped, args...));
        return std::move(built).persistent();
    } else if constexpr (instance_of<To, std::variant> && instance_of<From, std::variant>) {
        static_assert(std::variant_size_v<To> == std::variant_size_v<From>);
        return detail::convert_alternative<To>(
          from, std::make_index_sequence<std::variant_size_v<From>>{}, args...);
    } else if constexpr (instance_of<To, std::pair> && instance_of<From, std::pair>) {
        return To{ convert<typename To::first_type>(from.first, args...),
                   convert<typename To::second_type>(from.second, args...) };
    } else if constexpr (instance_of<To, std::pair> && json::record<From>) {
        // A pair stands for a record of two fields.
        constexpr auto fields = From::fields();
        static_assert(fields.size() == 2);
        return To{ convert<typename To::first_type>(model::field_at<0>(fields).of(from), args...),
                   convert<typename To::second_type>(model::field_at<1>(fields).of(from),
                                                     args...) };
    } else if constexpr (json::record<To> && instance_of<From, std::pair>) {
        To out{};
        constexpr auto fields = To::fields();
        static_assert(fields.size() == 2);
        auto& first = model::field_at<0>(fields).of(out);
        auto& second = model::field_at<1>(fields).of(out);
        first = convert<std::remove_cvref_t<decltype(first)>>(from.first, args...);
        second = convert<std::remove_cvref_t<decltype(second)>>(from.second, args...);
        return out;
    } else if constexpr (json::record<To> && json::record<From>) {
        To out{};
        constexpr auto to_fields = To::fields();
        constexpr auto from_fields = From::fields();
        constexpr auto count = std::min(to_fields.size(), from_fields.size());
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            ((model::field_at<I>(to_fields).of(out) =
                convert<std::remove_cvref_t<decltype(model::field_at<I>(to_fields).of(out))>>(
                  model::field_at<I>(from_fields).of(from), args...)),
             ...);
        }
        (std::make_index_sequence<count>{});
        return out;
    } else {
        static_assert(sizeof(To) == 0, "no conversion between these types");
    }
}

template<typename To, typename From>
struct converter
{
    template<typename... Args>
    static To apply(From const& from, Args&&... args)
    {
        return convert_generic<To>(from, args...);
    }
};

} // namespace zan::format
