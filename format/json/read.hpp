#pragma once

#include "format/duration.hpp"
#include "format/json/parse.hpp"
#include "format/json/rapidjson.hpp"
#include "format/json/traits.hpp"
#include "format/version.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/enum_names.hpp"
#include "util/random_engine.hpp"
#include "util/shared_text.hpp"
#include "util/uuid.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// Reading stored records from a parsed tree. Keys of records are optional:
// an absent member leaves its field as it was. Values of the wrong JSON type
// fail in RapidJSON's own checks (cereal::RapidJSONException).
namespace zan::format::json {

using value = rapidjson::Value;

inline std::string_view text_of(value const& v)
{
    return { v.GetString(), v.GetStringLength() };
}

// A member that the encoding needs, as opposed to a record's optional key.
inline value const& required(value const& object, std::string_view name)
{
    for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
        if (text_of(m->name) == name)
            return m->value;
    }
    throw cereal::Exception{ "JSON Parsing failed - provided NVP (" + std::string{ name } +
                             ") not found" };
}

// The value itself, once RapidJSON's own check has found an object there.
inline value const& object(value const& v)
{
    static_cast<void>(v.GetObject());
    return v;
}

// Numbers beyond the float range give infinity, as rounding to nearest would,
// rather than an out-of-range conversion.
inline float to_float(double d)
{
    // Half a unit above the largest float: from here on rounding goes to infinity.
    constexpr double overflow = 0x1.ffffffp127;
    if (d >= overflow)
        return std::numeric_limits<float>::infinity();
    if (d <= -overflow)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

template<typename T>
void read(value const& v, T& out);

// Members are matched by name: the one after the last match is tried first,
// so a text in declaration order is read in one pass; otherwise all are
// searched. An array stands for an object without members.
template<record R>
void read_record(value const& v, R& r)
{
    if (v.IsArray())
        return;
    auto const begin = v.MemberBegin();
    auto const end = v.MemberEnd();
    auto next = begin;
    model::for_each_field(r, [&](std::string_view name, auto& field) {
        auto found = end;
        if (next != end && text_of(next->name) == name) {
            found = next;
        } else {
            for (auto m = begin; m != end; ++m) {
                if (text_of(m->name) == name) {
                    found = m;
                    break;
                }
            }
        }
        if (found == end)
            return;
        next = found + 1;
        read(found->value, field);
    });
}

template<typename Variant, std::size_t... I>
void read_alternative(value const& data, Variant& out, std::size_t index, std::index_sequence<I...>)
{
    auto load = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
        std::variant_alternative_t<N, Variant> alternative{};
        read(data, alternative);
        out = std::move(alternative);
    };
    ((index == I ? (load(std::integral_constant<std::size_t, I>{}), true) : false) || ...);
}

// Builds a sorted container from the array's elements; an element repeating
// a key makes the container smaller than the array.
template<typename Container, typename ReadElement>
void read_sorted(value const& v, Container& out, char const* duplicate, ReadElement read_element)
{
    auto const& items = v.GetArray();
    auto built = Container{}.transient();
    for (auto const& item : items)
        read_element(item, built);
    if (built.size() != items.Size())
        throw std::runtime_error{ duplicate };
    out = std::move(built).persistent();
}

template<typename T>
void read(value const& v, T& out)
{
    if constexpr (std::same_as<T, bool>) {
        out = v.GetBool();
    } else if constexpr (std::same_as<T, std::int32_t>) {
        out = v.GetInt();
    } else if constexpr (std::same_as<T, std::int64_t>) {
        out = v.GetInt64();
    } else if constexpr (std::same_as<T, std::uint64_t>) {
        out = v.GetUint64();
    } else if constexpr (std::same_as<T, double>) {
        out = v.GetDouble();
    } else if constexpr (std::same_as<T, float>) {
        out = to_float(v.GetDouble());
    } else if constexpr (std::same_as<T, std::string>) {
        out = std::string{ text_of(v) };
    } else if constexpr (std::same_as<T, util::shared_text>) {
        out = util::shared_text{ text_of(v) };
    } else if constexpr (std::same_as<T, duration>) {
        out.count = required(v, "count").GetDouble();
    } else if constexpr (util::identifier<T>) {
        out = T::from_string(text_of(v));
    } else if constexpr (util::named_enum<T>) {
        auto found = util::find_enum<T>(text_of(v));
        if (!found)
            throw std::runtime_error{ "unknown enum name" };
        out = *found;
    } else if constexpr (std::same_as<T, util::random_engine>) {
        out = util::random_engine{ text_of(v) };
    } else if constexpr (std::same_as<T, version>) {
        out = version::parse(text_of(v));
    } else if constexpr (instance_of<T, std::optional>) {
        if (required(v, "nullopt").GetBool()) {
            out.reset();
        } else {
            typename T::value_type data{};
            read(required(v, "data"), data);
            out = std::move(data);
        }
    } else if constexpr (instance_of<T, std::variant>) {
        auto const index = required(v, "index").GetInt();
        if (index >= static_cast<int>(std::variant_size_v<T>))
            throw cereal::Exception{ "Invalid 'index' selector when deserializing std::variant" };
        if (index < 0)
            throw cereal::Exception{ "Error traversing variant during load" };
        read_alternative(required(v, "data"),
                         out,
                         static_cast<std::size_t>(index),
                         std::make_index_sequence<std::variant_size_v<T>>{});
    } else if constexpr (instance_of<T, std::pair>) {
        read(required(v, "first"), out.first);
        read(required(v, "second"), out.second);
    } else if constexpr (list<T>) {
        // An empty array keeps the list's value, so lists with a non-empty
        // default (channel lists) read [] as that default.
        auto const& items = v.GetArray();
        if (items.Empty())
            return;
        auto built = T{}.transient();
        for (auto const& item : items) {
            typename T::value_type element{};
            read(item, element);
            built.push_back(std::move(element));
        }
        out = std::move(built).persistent();
    } else if constexpr (instance_of<T, persist::set>) {
        read_sorted(v, out, "duplicate items?", [](value const& item, auto& built) {
            typename T::value_type element{};
            read(item, element);
            built.insert(std::move(element));
        });
    } else if constexpr (instance_of<T, persist::map>) {
        read_sorted(v, out, "duplicate ids?", [](value const& item, auto& built) {
            typename T::key_type key{};
            typename T::mapped_type mapped{};
            read(required(item, "key"), key);
            read(required(item, "value"), mapped);
            built.set(std::move(key), std::move(mapped));
        });
    } else if constexpr (instance_of<T, persist::table>) {
        read_sorted(v, out, "duplicate ids?", [](value const& item, auto& built) {
            typename T::value_type element{};
            read_record(object(item), element);
            built.insert(std::move(element));
        });
    } else if constexpr (record<T>) {
        read_record(v, out);
    } else {
        static_assert(sizeof(T) == 0, "no stored encoding for this type");
    }
}

// Reads the whole text into the record as it stands: keys absent from the
// text keep the record's values. A failed read may leave it partly read.
template<record R>
void read_text(std::string_view text, R& r)
{
    auto const doc = parse(text);
    read(static_cast<value const&>(doc), r);
}

// The record as read from the text into a default-constructed one.
template<record R>
R from_text(std::string_view text)
{
    R r{};
    read_text(text, r);
    return r;
}

} // namespace zan::format::json
