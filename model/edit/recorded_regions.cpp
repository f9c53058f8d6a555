/*
 * Turns finished recordings into regions on the tracks that recorded them, and words the step for
 * display. For each file, add_recorded_regions passes its stretches one by one through
 * add_recorded_region, carrying the arrangement along, and only then registers the file. All
 * positions are read from the editor's timeline, which does not change meanwhile.
 */
#include "model/edit/recorded_regions.hpp"

#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/lookups.hpp"
#include "model/edit/clear_time.hpp"
#include "model/edit/insert_regions.hpp"
#include "model/editor/finite_time.hpp"
#include "model/timeline/time_pos.hpp"

#include <fmt/format.h>

namespace zan::model {

arrangement add_recorded_region(arrangement a, editor const& e, recording_region const& r)
{
    require_finite_times({ r.start, r.length, r.offset });
    auto const& items = e.timeline.items;
    auto const item = timeline_item_at(items, r.start);
    if (item == items.end())
        return a;
    auto const bpm = item->bpm;
    // The limit is in beats, so in seconds it depends on the tempo: 0.01 beat is 0.005 s at 120
    // bpm.
    if (!(r.length > min_piece / bpm * 60.0))
        return a;
    // Seconds on the timeline become beats from the item's start: 12 s in an item starting at 10 s
    // at 120 bpm gives 4.
    auto const start = (r.start - item->start) * bpm / 60.0;
    for (auto const& track : r.tracks) {
        if (find_track(a, track) < 0)
            continue;
        // Each track gets its own region with its own id; they share the audio.
        auto const made =
          new_region(region_id::generate(a.generator), r.audio_id, start, r.length, r.offset);
        insert_region(a, *item, track, made);
    }
    return a;
}

std::pair<arrangement, editor> add_recorded_regions(arrangement a,
                                                    editor e,
                                                    add_recorded_regions_action const& action)
{
    for (auto const& recording : action.recordings) {
        // back() below needs at least one stretch.
        if (recording.regions.empty())
            continue;
        for (auto const& r : recording.regions)
            a = add_recorded_region(std::move(a), e, r);
        a = update(std::move(a),
                   add_recorded_audio_action{ recording.regions.back().audio_id, recording.path });
    }
    return { std::move(a), std::move(e) };
}

std::string describe(add_recorded_regions_action const& action, arrangement const& a)
{
    track_set tracks;
    double start = 0.0;
    for (auto const& recording : action.recordings)
        for (auto const& r : recording.regions) {
            for (auto const& t : r.tracks)
                tracks = std::move(tracks).insert(t);
            start = r.start;
        }
    if (tracks.empty())
        return "Attempting to insert a recording into no tracks";
    std::string names;
    for (auto const& id : a.track_order) {
        if (!tracks.count(id))
            continue;
        auto const* t = a.tracks.find(id);
        if (!t)
            continue;
        if (!names.empty())
            names += ", ";
        names += t->name;
    }
    return fmt::format("Insert recorded audio in {} at {:.2f}s", names, start);
}

} // namespace zan::model
