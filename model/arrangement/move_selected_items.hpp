#pragma once

#include "lib/persist/flex_vector.hpp"
#include "lib/persist/set.hpp"

#include <cstdint>

namespace zan::model {

// Moves the selected entries of an order list, keeping their relative order,
// as one block to the gap that `position` named before they were taken out.
template<typename T>
persist::flex_vector<T> move_selected_items_to_position(persist::set<T> const& selected,
                                                        std::uint64_t position,
                                                        persist::flex_vector<T> const& items)
{
    auto moved = persist::flex_vector<T>{};
    auto rest = items;
    std::uint64_t i = 0;
    for (auto const& x : items) {
        if (!selected.count(x)) {
            ++i;
            continue;
        }
        moved = std::move(moved).push_back(x);
        rest = std::move(rest).erase(i);
        if (i < position)
            --position;
    }
    return rest.take(position) + moved + rest.drop(position);
}

// Takes the entry at `from` out and puts it before the gap `to`, counted
// before the move (so at to - 1 when from < to). Throws std::out_of_range
// ("out of range") when `from` lies outside the list.
template<typename T>
persist::flex_vector<T> move_item_to_gap(persist::flex_vector<T> items,
                                         std::uint64_t from,
                                         std::uint64_t to)
{
    if (from == to)
        return items;
    auto const item = items.at(from);
    items = std::move(items).erase(from);
    return std::move(items).insert(from < to ? to - 1 : to, item);
}

} // namespace zan::model
