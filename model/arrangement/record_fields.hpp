#pragma once

#include <string_view>
#include <tuple>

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

// Calls f(name, value) for every field of the record, in field-list order.
template<typename Record, typename F>
constexpr void for_each_field(Record&& record, F&& f)
{
    std::apply([&](auto const&... fields) { (f(fields.name, fields.of(record)), ...); },
               std::remove_cvref_t<Record>::fields());
}

// Field-wise equality in field-list order; stops at the first difference.
template<typename Record>
constexpr bool fields_equal(Record const& a, Record const& b)
{
    return std::apply(
      [&](auto const&... fields) { return ((fields.of(a) == fields.of(b)) && ...); },
      Record::fields());
}

} // namespace zan::model
