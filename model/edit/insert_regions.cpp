/*
 * Places audio files on the timeline as new regions, either stacked on consecutive tracks at one
 * time or in a row on one track, and adds tracks and audio entries as needed. Times arrive in
 * seconds on the timeline and are stored in beats from the start of the section, while raw lengths
 * stay in seconds. Both ways of adding go through add_region, which clears room in the lane and
 * records a pick, and the picks become the selection at the end. The editor's timeline is not
 * regenerated here, so the items found at the start stay valid throughout.
 */
#include "model/edit/insert_regions.hpp"

#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/lookups.hpp"
#include "model/edit/audio_length.hpp"
#include "model/edit/clear_time.hpp"
#include "model/edit/pick_order.hpp"
#include "model/editor/finite_time.hpp"
#include "model/editor/selection_action.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/time_pos.hpp"

#include <algorithm>
#include <cmath>

namespace zan::model {

namespace {

// The interface passes 0 up to the number of tracks; a negative index is
// taken as a new track, as the undo text names it.
std::int64_t target_track(arrangement const& a, std::int64_t index)
{
    return index < 0 ? static_cast<std::int64_t>(a.track_order.size()) : index;
}

// Inserts a new region of the audio at `time` in the item and records its
// pick; nothing when the item's section is gone.
void add_region(arrangement& a,
                pick_vector& picks,
                timeline_item_iterator item,
                std::int64_t track_index,
                track_id track,
                audio_file_id audio,
                double time,
                double duration_raw,
                double buffer_start)
{
    // The item's tempo turns seconds into beats: 3 seconds after the item's start at 120 bpm is
    // beat 6 of the section.
    auto const bpm = item->bpm;
    auto const start = (time - item->start) * bpm / 60.0;
    auto const r =
      new_region(region_id::generate(a.generator), audio, start, duration_raw, buffer_start);
    // Empty when the section does not exist; no pick may then be recorded, as it would name a
    // region that was not stored.
    auto const position = insert_region(a, *item, track, r);
    if (!position)
        return;
    timeline_pick p;
    p.item_index = item.index();
    p.track_index = track_index;
    p.region_index = *position;
    p.track_id = track;
    p.section_id = item->section_id;
    p.region_id = r.id;
    p.audio_id = audio;
    p.start = start;
    // Start and end are in beats from the section's start, so the raw seconds are converted: 2
    // seconds at 90 bpm add 3 beats.
    p.end = start + duration_raw * bpm / 60.0;
    picks.push_back(p);
}

// The seconds of audio of file i: as measured when lengths are given for
// every file, else the decoded audio's; none while it is not loaded.
std::optional<double> file_length(audio_cache const& cache,
                                  audio_ids const& ids,
                                  audio_lengths const& lengths,
                                  std::size_t i)
{
    // Lengths count when there is exactly one for each id; with any other number the whole list is
    // ignored and the cache decides.
    if (lengths.size() == ids.size()) {
        // An endless length would make an endless region.
        if (!std::isfinite(lengths[i]))
            return std::nullopt;
        return lengths[i];
    }
    if (auto const* buffer = find_audio(cache, ids[i]))
        return audio_seconds(*buffer);
    return std::nullopt;
}

// If nothing was inserted, the earlier selection stays.
editor select_new(editor e, pick_vector const& picks)
{
    if (!picks.empty())
        e.selection = to_region_selection(picks);
    return e;
}

} // namespace

// Adds one track and selects it; without selected tracks it goes to the end.
std::pair<arrangement, editor> add_track_after_selection(arrangement a, editor e)
{
    auto const n = static_cast<std::int64_t>(a.track_order.size());
    auto index = n;
    // Capped at the track count: with five tracks and the last one selected, 4 + 1 gives 5, which
    // appends.
    if (!track_selection(e.selection).empty())
        index = std::min(n, track_selection_range(a.track_order, e.selection).second + 1);
    a = update(std::move(a), add_track_action{ index });
    // Must follow the insertion, since the index is looked up in the arrangement that already
    // holds the new track.
    e.selection = update(e.selection, select_track_action{ index }, a, e.timeline, e.view);
    return { std::move(a), std::move(e) };
}

// Fields not set here keep the defaults of `region`.
region new_region(region_id id,
                  audio_file_id audio,
                  audio::beats_t start_time,
                  double duration_raw,
                  double buffer_start)
{
    region r;
    r.id = id;
    r.audio_id = audio;
    r.start_time = start_time;
    r.duration_raw = duration_raw;
    r.buffer_start = buffer_start;
    return r;
}

// Makes room in the track's lane, stores the region there and returns its index in the lane.
// Changes `a` in place, and leaves it alone when the section is unknown.
std::optional<std::size_t> insert_region(arrangement& a,
                                         timeline_item const& item,
                                         track_id track,
                                         region const& r)
{
    auto const* found = a.sections.find(item.section_id);
    if (!found)
        return std::nullopt;
    auto s = *found;
    // Start is in beats and the raw length in seconds: start 4 with 3 seconds at 120 bpm ends at
    // beat 10.
    auto const end = r.start_time + r.duration_raw * item.bpm / 60.0;
    auto const& before = s.regions[track];
    // The span from start to end is cleared before the insertion so that the new region does not
    // overlap its neighbours; `position` is its place in the lane that remains.
    auto [cleared, position] =
      clear_section_time(a.generator, item.bpm, before, r.start_time, end, s.duration);
    s.regions = std::move(s.regions).set(track, std::move(cleared).insert(position, r));
    // The changed section is a copy, so it has to be put back to take the place of the stored one.
    a.sections = std::move(a.sections).insert(std::move(s));
    return position;
}

// Each file takes the next track down, all starting at the same time.
std::pair<arrangement, editor> add_regions(arrangement a,
                                           editor e,
                                           std::int64_t track_index,
                                           audio_ids const& ids,
                                           double time,
                                           audio_cache const& cache,
                                           double buffer_start,
                                           double max_duration,
                                           audio_lengths const& lengths)
{
    // Checked first, so an invalid time throws before a track is added.
    require_finite_times({ time, buffer_start, max_duration });
    // A drop left of the timeline's start lands at its start.
    time = std::max(time, 0.0);
    auto const& items = e.timeline.items;
    auto const item = timeline_item_at(items, time);
    // Past the last item there is no section to hold a region, and no track is added either.
    if (item == items.end())
        return { std::move(a), std::move(e) };
    // The shortest allowed piece, converted from beats to seconds at this item's tempo to compare
    // with raw lengths.
    auto const minimum = min_piece / item->bpm * 60.0;

    pick_vector picks;
    // An index beyond the tracks means the next new one: 9 with four tracks becomes 4.
    auto m =
      std::min(static_cast<std::int64_t>(a.track_order.size()), target_track(a, track_index));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto const seconds = file_length(cache, ids, lengths, i);
        // Fetched before the length is considered, so a file that yields no region still takes up
        // its track and the later ones keep their places.
        auto [with_track, track] = get_or_add_track(std::move(a), m);
        a = std::move(with_track);
        if (seconds) {
            auto length = *seconds - buffer_start;
            // Zero stands for no limit. A 10 second file from second 2 has 8 seconds left, and a
            // maximum of 5 cuts that to 5.
            if (max_duration != 0.0)
                length = std::min(length, max_duration);
            // Also drops a file whose audio ends before `buffer_start`, as its length is then
            // negative.
            if (length > minimum)
                add_region(a, picks, item, m, track, ids[i], time, length, buffer_start);
        }
        ++m;
    }
    return { std::move(a), select_new(std::move(e), picks) };
}

// Lays the files end to end on one track, which is fetched or added even if no region comes of it.
std::pair<arrangement, editor> add_regions_row(arrangement a,
                                               editor e,
                                               std::int64_t track_index,
                                               audio_ids const& ids,
                                               double time,
                                               audio_cache const& cache,
                                               audio_lengths const& lengths)
{
    require_finite_times({ time });
    auto const index = target_track(a, track_index);
    auto [with_track, track] = get_or_add_track(std::move(a), index);
    a = std::move(with_track);

    auto const& items = e.timeline.items;
    pick_vector picks;
    auto t = std::max(time, 0.0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Looked up anew for each file, because the row may run on into a section with another
        // start and tempo.
        auto const item = timeline_item_at(items, t);
        auto const length = file_length(cache, ids, lengths, i);
        // Skipping leaves `t` as it is, so the next usable file closes the gap; once `t` is past
        // the last item, the remaining files are skipped too.
        if (item == items.end() || !length)
            continue;
        // A file without frames would make a region of no length.
        if (!(*length > 0.0))
            continue;
        add_region(a, picks, item, index, track, ids[i], t, *length, 0.0);
        // Advances in seconds: files of 3 and 5 seconds dropped at 1 start at 1 and 4, and a third
        // would start at 9.
        t += *length;
    }
    return { std::move(a), select_new(std::move(e), picks) };
}

// Returns one id for each path, in the order of the paths, so callers can match them by index.
std::pair<arrangement, audio_ids> get_or_add_audios(arrangement a, audio_paths const& paths)
{
    auto ids = audio_ids{}.transient();
    for (auto const& path : paths) {
        // The arrangement is carried from one path to the next, so each lookup sees the audio
        // added before it.
        auto [with_audio, id] = get_or_add_audio(std::move(a), path);
        a = std::move(with_audio);
        ids.push_back(id);
    }
    return { std::move(a), ids.persistent() };
}

} // namespace zan::model
