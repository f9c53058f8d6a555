/*
 * Deletes, duplicates and changes tracks, and keeps the selection in step with the tracks that
 * exist afterwards. The two delete actions share delete_tracks, which differs by kind of
 * selection: a cursor or time selection loses track ids, a region selection loses picks.
 * Duplicating moves the selection to the copies, while the change actions leave it as it is.
 * Whatever is needed from the old selection is read before the editor or its selection is moved.
 */
#include "model/edit/edit_tracks.hpp"

#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/editor/selection_action.hpp"
#include "model/editor/selection_queries.hpp"

namespace zan::model {
namespace {

// Set difference: {1, 2, 3} without {2, 4} leaves {1, 3}.
track_set without(track_set kept, track_set const& removed)
{
    for (auto const& id : removed)
        kept = std::move(kept).erase(id);
    return kept;
}

// Places the copies behind the last selected track in track order, even if the selected tracks do
// not stand side by side.
std::pair<arrangement, editor> duplicate_selected(arrangement a, editor e)
{
    auto const sorted = sorted_track_selection(e.selection, a.track_order);
    // Nothing to follow: no selected track, or the last one is not shown.
    if (sorted.empty())
        return { std::move(a), std::move(e) };
    // Finds the index of the last selected track; reaching the end of the order means it is not
    // there.
    std::uint64_t position = 0;
    while (position < a.track_order.size() && !(a.track_order[position] == sorted.back()))
        ++position;
    if (position == a.track_order.size())
        return { std::move(a), std::move(e) };

    // The loop below relies on the copies standing directly behind `position`, one for each
    // selected track.
    a = update(std::move(a), arrangement_action{ duplicate_tracks_action{ sorted, position } });
    track_set copies;
    // Reads the order after the update. With the last selected track at 4 and three tracks
    // selected, the copies are at 5, 6 and 7.
    for (std::uint64_t k = 1; k <= sorted.size(); ++k)
        copies = std::move(copies).insert(a.track_order[position + k]);
    // Goes through the selection's own update with the changed arrangement, since the copies do
    // not exist in the earlier one.
    e.selection = update(std::move(e.selection),
                         selection_action{ select_tracks_action{ copies } },
                         a,
                         e.timeline,
                         e.view);
    return { std::move(a), std::move(e) };
}

} // namespace

std::pair<arrangement, editor> delete_tracks(arrangement a, editor e, track_set const& tracks)
{
    // Start time and track set are taken now because the visit below moves the selection out, and
    // the start is still needed once the picks are gone.
    auto const range = time_pos_range(e.timeline.items, e.selection);
    auto const selected = track_selection(e.selection);
    a = update(std::move(a), arrangement_action{ remove_tracks_action{ tracks } });
    e.selection = std::visit(overloaded{
                               [&](cursor c) -> selection {
                                   c.tracks = without(selected, tracks);
                                   return c;
                               },
                               [&](time_selection t) -> selection {
                                   t.tracks = without(selected, tracks);
                                   return t;
                               },
                               [&](region_selection r) -> selection {
                                   // A separate copy to iterate over, as `r.regions` is reassigned
                                   // during the loop.
                                   auto const picks = r.regions;
                                   for (auto const& pick : picks)
                                       if (tracks.count(pick.track_id))
                                           r.regions = std::move(r.regions).erase(pick_key{}(pick));
                                   // The cursor keeps the place in time where the selection began,
                                   // with an empty track set.
                                   if (r.regions.empty())
                                       return cursor{ {}, range.first, 0 };
                                   return r;
                               },
                             },
                             std::move(e.selection));
    return { std::move(a), std::move(e) };
}

std::pair<arrangement, editor> update(arrangement a, editor e, edit_tracks_action action)
{
    return std::visit(
      overloaded{
        [&](delete_tracks_action const& x) {
            return delete_tracks(std::move(a), std::move(e), x.tracks);
        },
        [&](delete_selected_tracks_action const&) {
            // Taken out first because the call moves `e` and holds the set by reference.
            auto const selected = track_selection(e.selection);
            return delete_tracks(std::move(a), std::move(e), selected);
        },
        [&](duplicate_selected_tracks_action const&) {
            return duplicate_selected(std::move(a), std::move(e));
        },
        [&](change_selected_tracks_action const& x) {
            // The pressed track is handed over beside the selected ones, so the arrangement's
            // update can tell which control was operated.
            a = update(std::move(a),
                       arrangement_action{ arrangement_track_selection_action{
                         x.pressed, track_selection(e.selection), x.action } });
            return std::pair{ std::move(a), std::move(e) };
        },
        [&](change_all_tracks_action const& x) {
            // The selection plays no part here.
            a = update(std::move(a),
                       arrangement_action{ arrangement_track_all_action{ x.pressed, x.action } });
            return std::pair{ std::move(a), std::move(e) };
        },
      },
      action);
}

std::string describe(edit_tracks_action const& action, arrangement const& /*a*/)
{
    return std::visit(
      overloaded{
        [](delete_tracks_action const&) -> std::string { return "Delete tracks"; },
        [](delete_selected_tracks_action const&) -> std::string {
            return "Delete selected tracks";
        },
        [](duplicate_selected_tracks_action const&) -> std::string {
            return "Duplicate selected tracks";
        },
        [](change_selected_tracks_action const& x) {
            // The track action words itself; this adds what it applies to.
            return describe(x.action, "track selection");
        },
        [](change_all_tracks_action const& x) { return describe(x.action, "all tracks"); },
      },
      action);
}

} // namespace zan::model
