/*
 * Clears, copies or cuts the material under a range of seconds by turning the range into beats of
 * each timeline item it touches and applying it to that item's section. Copying and cutting share
 * one walk over the items and collect, through a callback, a region and a matching pick for each
 * piece; deleting has its own walk and collects nothing. Edits are stored in the arrangement item
 * by item, so a later occurrence of a section works on what the earlier one left.
 */
#include "model/edit/time_range_edits.hpp"

#include "model/edit/clear_time.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/time_pos.hpp"

#include <cstddef>
#include <cstdint>

namespace zan::model {

namespace {

audio::beats_t beats_from(timeline_item const& item, double seconds)
{
    // At 120 bpm in an item starting at 10 s, 13 s is 120 * 3 / 60 = 6 beats. A time before the
    // item's start gives a negative value.
    return item.bpm * (seconds - item.start) / 60.0;
}

// The pick of a piece cleared out of the item's lane.
timeline_pick pick_of(timeline_item const& item,
                      std::uint64_t item_index,
                      std::int64_t track_index,
                      std::size_t region_index,
                      track_id const& track,
                      region const& piece)
{
    timeline_pick p;
    p.item_index = item_index;
    p.track_index = track_index;
    p.region_index = region_index;
    p.track_id = track;
    p.section_id = item.section_id;
    p.region_id = piece.id;
    p.start = piece.start_time;
    // Starts are in beats but duration_raw is in seconds, hence the conversion: a piece at beat 4
    // lasting 2 s at 120 bpm ends at beat 8.
    p.end = piece.start_time + item.bpm * piece.duration_raw / 60.0;
    return p;
}

// Visits the items the selection covers, from the item of its earlier end
// while the later end lies after the item's start, with the range in seconds.
template<typename Visit>
void for_each_covered_item(timeline_items const& items,
                           time_selection const& selection,
                           Visit&& visit)
{
    // Each visited item gets the same two ends, not clipped to it, so the range may begin before
    // the item or finish after it.
    auto const [first, last] = time_pos_range(items, model::selection{ selection });
    auto const t_start = first.to_seconds(items);
    auto const t_end = last.to_seconds(items);
    // The comparison is strict: with items starting at 0, 4 and 8 s, a selection from 2 to 8 s
    // visits the first two only. If no item lies at the earlier end, nothing is visited.
    for (auto it = timeline_item_at(items, first); it != items.end() && t_end > it->start; ++it)
        visit(*it, it.index(), t_start, t_end);
}

} // namespace

arrangement delete_time(arrangement a,
                        editor const& e,
                        track_set const& tracks,
                        double t0,
                        double t1)
{
    auto const& items = e.timeline.items;
    auto const first = timeline_item_at(items, t0).index();
    auto last = timeline_item_at(items, t1).index();
    // Turns the index into an exclusive bound that still includes the item found at t1. When t1
    // finds no item, the bound is already the size and must not grow, or the loop would read past
    // the items.
    if (last != items.size())
        ++last;
    for (auto i = first; i < last; ++i) {
        auto const& item = items[i];
        // Looked up in the arrangement as edited so far, so a repeated section is cleared further
        // rather than reset to its state before the first pass.
        auto const* found = a.sections.find(item.section_id);
        if (!found)
            continue;
        auto s = *found;
        for (auto const& track : tracks) {
            // Both ends are relative to this item. For a range of 2 to 6 s and an item starting at
            // 4 s at 120 bpm, they are beats -4 and 4.
            auto const end = (t1 - item.start) * item.bpm / 60.0;
            auto const& before = s.regions[track];
            auto cleared =
              clear_section_time(
                a.generator, item.bpm, before, (t0 - item.start) * item.bpm / 60.0, end, s.duration)
                .first;
            s.regions = std::move(s.regions).set(track, std::move(cleared));
        }
        a.sections = std::move(a.sections).insert(std::move(s));
    }
    return a;
}

std::pair<region_table, pick_vector> copy_time(arrangement const& a,
                                               timeline_state const& state,
                                               time_selection const& selection,
                                               util::random_engine& engine)
{
    auto regions = region_table{}.transient();
    auto picks = pick_vector{};
    for_each_covered_item(
      state.items,
      selection,
      [&](timeline_item const& item, std::uint64_t index, double t_start, double t_end) {
          // Unlike the cut, which skips such an item, a missing section throws here.
          auto const& s = a.sections.at(item.section_id);
          std::int64_t track_index = 0;
          // Walking the track order instead of the selected set puts the picks in row order; a
          // selected track absent from the order contributes nothing.
          for (auto const& track : a.track_order) {
              auto const* l = s.regions.find(track);
              if (selection.tracks.count(track) && l) {
                  // Only the callback matters: the cleared lane is discarded and the arrangement
                  // stays as it was.
                  clear_time(engine,
                             item.bpm,
                             *l,
                             beats_from(item, t_start),
                             beats_from(item, t_end),
                             [&](std::size_t at, region const& piece) {
                                 auto copy = piece;
                                 // The new id must be in place before pick_of reads it, so that
                                 // the pick names the copy and not the original. It also keeps the
                                 // copies apart when a section occurs twice in the range.
                                 copy.id = region_id::generate(engine);
                                 picks.push_back(
                                   pick_of(item, index, track_index, at, track, copy));
                                 regions.insert(std::move(copy));
                             });
              }
              // Counts skipped tracks too, so the index is the row in the whole track order and
              // not a position among the selected tracks.
              ++track_index;
          }
      });
    return { regions.persistent(), std::move(picks) };
}

std::tuple<arrangement, region_table, pick_vector> copy_time(arrangement a,
                                                             timeline_state const& state,
                                                             time_selection const& selection)
{
    // Drawing from the generator inside `a` is compatible with reading `a` here, since the copy
    // reads only its sections and track order.
    auto [regions, picks] = copy_time(a, state, selection, a.generator);
    return { std::move(a), std::move(regions), std::move(picks) };
}

std::tuple<arrangement, region_table, pick_vector> cut_time(arrangement a,
                                                            timeline_state const& state,
                                                            time_selection selection)
{
    auto regions = region_table{}.transient();
    auto picks = pick_vector{};
    for_each_covered_item(
      state.items,
      selection,
      [&](timeline_item const& item, std::uint64_t index, double t_start, double t_end) {
          auto const* found = a.sections.find(item.section_id);
          if (!found)
              return;
          auto s = *found;
          std::int64_t track_index = 0;
          for (auto const& track : a.track_order) {
              if (selection.tracks.count(track)) {
                  auto const end = beats_from(item, t_end);
                  // A track without a lane is not skipped, as it is when copying: it starts from
                  // an empty lane, and the result is stored.
                  auto const before = s.regions[track];
                  auto cleared =
                    clear_section_time(a.generator,
                                       item.bpm,
                                       before,
                                       beats_from(item, t_start),
                                       end,
                                       s.duration,
                                       [&](std::size_t at, region const& piece) {
                                           // The piece is recorded under the id it arrives with;
                                           // no new one is drawn here, so the pick and the table
                                           // entry agree.
                                           picks.push_back(
                                             pick_of(item, index, track_index, at, track, piece));
                                           regions.insert(piece);
                                       })
                      .first;
                  s.regions = std::move(s.regions).set(track, std::move(cleared));
              }
              ++track_index;
          }
          // Stored once all tracks of the item are done, and before the next item is visited,
          // which may show the same section.
          a.sections = std::move(a.sections).insert(std::move(s));
      });
    return { std::move(a), regions.persistent(), std::move(picks) };
}

} // namespace zan::model
