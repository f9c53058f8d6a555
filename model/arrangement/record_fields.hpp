#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

// Records of the model list their fields once, in the order in which they are
// stored and compared. Equality and the document format both walk that list.
namespace zan::model {

template<typename Record, typename Member>
struct record_field
{
    std::string_view name;
    Member Record::*member;

    constexpr Member const& of(Record const& record) const { return record.*member; }
    constexpr Member& of(Record& record) const { return record.*member; }
};

template<typename Record, typename Member>
constexpr auto field(std::string_view name, Member Record::*member)
{
    return record_field<Record, Member>{ name, member };
}

namespace detail {

template<std::size_t I, typename Field>
struct field_slot
{
    Field field;
};

// One base per field, told apart by position: reaching a field is a cast,
// with none of the recursive machinery of std::tuple, which most records'
// equality would otherwise instantiate in nearly every file.
template<typename Indices, typename... Fields>
struct field_slots;

template<std::size_t... I, typename... Fields>
struct field_slots<std::index_sequence<I...>, Fields...> : field_slot<I, Fields>...
{
    constexpr explicit field_slots(Fields const&... fields)
      : field_slot<I, Fields>{ fields }...
    {
    }

    // f(fields...), in list order.
    template<typename F>
    constexpr decltype(auto) apply(F&& f) const
    {
        return std::forward<F>(f)(static_cast<field_slot<I, Fields> const&>(*this).field...);
    }
};

template<std::size_t I, typename Field>
constexpr Field const& slot_field(field_slot<I, Field> const& slot)
{
    return slot.field;
}

} // namespace detail

// The fields of a record, in order: `field_list{ field(...), ... }`.
template<typename... Fields>
struct field_list : detail::field_slots<std::index_sequence_for<Fields...>, Fields...>
{
    constexpr field_list(Fields const&... fields)
      : detail::field_slots<std::index_sequence_for<Fields...>, Fields...>{ fields... }
    {
    }

    static constexpr std::size_t size() { return sizeof...(Fields); }
};

template<typename... Fields>
field_list(Fields...) -> field_list<Fields...>;

template<std::size_t I, typename... Fields>
constexpr auto const& field_at(field_list<Fields...> const& list)
{
    return detail::slot_field<I>(list);
}

// The fields of the first list followed by those of the others.
template<typename... A, typename... B, typename... Rest>
constexpr auto concat(field_list<A...> const& a, field_list<B...> const& b, Rest const&... rest)
{
    auto joined = a.apply([&](A const&... first) {
        return b.apply([&](B const&... second) {
            return field_list<A..., B...>{ first..., second... };
        });
    });
    if constexpr (sizeof...(Rest) == 0)
        return joined;
    else
        return concat(joined, rest...);
}

// Calls f(name, value) for every field of the record, in field-list order.
template<typename Record, typename F>
constexpr void for_each_field(Record&& record, F&& f)
{
    std::remove_cvref_t<Record>::fields().apply(
      [&](auto const&... fields) { (f(fields.name, fields.of(record)), ...); });
}

// Field-wise equality in field-list order; stops at the first difference.
template<typename Record>
constexpr bool fields_equal(Record const& a, Record const& b)
{
    return Record::fields().apply(
      [&](auto const&... fields) { return ((fields.of(a) == fields.of(b)) && ...); });
}

} // namespace zan::model
