#pragma once

#include "model/arrangement/record_fields.hpp"
#include "model/editor/track_set.hpp"

#include <cmath>
#include <type_traits>
#include <utility>

namespace zan::model {

namespace detail {

// A NaN left as it was is no change.
template<typename T>
bool unchanged(T const& from, T const& to)
{
    if constexpr (std::is_floating_point_v<T>)
        return from == to || (std::isnan(from) && std::isnan(to));
    else
        return from == to;
}

template<typename T>
T merge_field(T current, T const& from, T const& to)
{
    return unchanged(from, to) ? std::move(current) : to;
}

// Track by track: the tracks the writer added join, those it removed leave,
// the others keep what the current set says of them.
inline track_set merge_field(track_set current, track_set const& from, track_set const& to)
{
    if (from == to)
        return current;
    for (auto const& id : from)
        if (!to.count(id))
            current = std::move(current).erase(id);
    for (auto const& id : to)
        if (!from.count(id))
            current = std::move(current).insert(id);
    return current;
}

} // namespace detail

// What a writer changed from the record it was shown (`from`) to the one it
// wrote (`to`), applied over the record as it is now: every field the write
// left as it was keeps its current value, so changes made in between are not
// undone.
template<typename Record>
Record merge_changes(Record current, Record const& from, Record const& to)
{
    Record::fields().apply([&](auto const&... fields) {
        ((fields.of(current) =
            detail::merge_field(std::move(fields.of(current)), fields.of(from), fields.of(to))),
         ...);
    });
    return current;
}

} // namespace zan::model
