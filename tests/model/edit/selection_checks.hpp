/*
 * Lets a test compare the picks stored in the editor's region selection with picks read anew from
 * the arrangement, and reports the first one that differs.
 */
#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"
#include "model/timeline/timeline_pick.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace zan::model::test {

// Whether every pick of a region selection names its region by id at its
// item, lane index and times, as a fresh pick there reads them.
inline ::testing::AssertionResult selection_names_its_regions(arrangement const& a, editor const& e)
{
    // Other kinds of selection hold no region picks and pass, as does an empty region selection.
    auto const* picked = std::get_if<region_selection>(&e.selection);
    if (!picked)
        return ::testing::AssertionSuccess();
    auto const& items = e.timeline.items;
    for (auto const& p : picked->regions) {
        // Has to come first, because the index is used on items right below.
        if (p.item_index >= items.size())
            return ::testing::AssertionFailure()
                   << "pick at item " << p.item_index << " of " << items.size();
        if (items[p.item_index].section_id != p.section_id)
            return ::testing::AssertionFailure() << "pick's section is not its item's";
        auto const fresh = pick_timeline(a, items, p.item_index, p.track_index, p.region_index);
        if (fresh.region_id != p.region_id)
            return ::testing::AssertionFailure() << "no region of the pick at item " << p.item_index
                                                 << " index " << p.region_index;
        // Times are compared exactly, so an edit has to arrive at the same values as
        // pick_timeline; even a rounding difference fails.
        if (fresh.start != p.start || fresh.end != p.end)
            return ::testing::AssertionFailure()
                   << "pick reads " << p.start << ".." << p.end << ", the lane " << fresh.start
                   << ".." << fresh.end;
    }
    return ::testing::AssertionSuccess();
}

} // namespace zan::model::test
