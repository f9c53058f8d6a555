/*
 * Moves the selected tracks within the track order, or shifts a set of tracks by a number of rows
 * without touching the arrangement.
 */
#include "model/edit/track_selection_moves.hpp"

#include "model/arrangement/move_selected_items.hpp"
#include "model/editor/selection_queries.hpp"

#include <algorithm>

namespace zan::model {

std::pair<arrangement, editor> move_track_selection(arrangement a, editor e, std::size_t to)
{
    a.track_order =
      move_selected_items_to_position(track_selection(e.selection), to, a.track_order);
    return { std::move(a), std::move(e) };
}

track_set move_track_selection(arrangement const& a, track_set const& tracks, std::int64_t offset)
{
    auto const n = static_cast<std::int64_t>(a.track_order.size());
    // Also keeps the negation and subtraction below from overflowing on extreme offsets.
    if (offset > n || offset < -n)
        return {};
    track_set moved;
    // These bounds keep both k and k + offset inside the order. With five tracks and offset 2,
    // rows 0 to 2 map to 2 to 4, while rows 3 and 4 drop out.
    for (auto k = std::max<std::int64_t>(0, -offset); k < std::min(n, n - offset); ++k) {
        if (tracks.count(a.track_order[static_cast<std::size_t>(k)]))
            moved = std::move(moved).insert(a.track_order[static_cast<std::size_t>(k + offset)]);
    }
    return moved;
}

} // namespace zan::model
