/*
 * Drives an arrangement and its editor through long pseudo-random runs of edits and checks both
 * after each edit that is accepted. For each seed a starting model is built, then every step may
 * replace the selection, draws an action that suits the current model and applies it. All draws
 * come from one generator held with the model, and the clock value is fixed, so a seed replays the
 * same run. The order of the draws is therefore part of the test: adding or moving one changes
 * every later step.
 */
#include "model/arrangement/lookups.hpp"
#include "model/edit/edit.hpp"

#include "tests/model/edit/region_ops_fixture.hpp"
#include "tests/model/edit/selection_checks.hpp"
#include "tests/support/sanitized.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zan::model {
namespace {

// Long seeded runs of edits of every family through the router, with the
// selection changing between them; after every step the arrangement and the
// selection must still make sense. A failure names the seed and the step.

// The highest tempo the runs use: a region must last at least 0.01 beat there.
constexpr double top_bpm = 180.0;

// Returns the first broken rule as text with its section and region, or an empty string when all
// lanes are sound, so the caller can compare with "" and have the reason printed.
std::string broken_lanes(arrangement const& a)
{
    // One set serves all sections and tracks, so an id must be unique in the whole arrangement and
    // not just in its lane.
    std::set<region_id> ids;
    for (auto const& s : a.sections) {
        auto const sid = s.id;
        for (auto const& [track, l] : s.regions) {
            for (std::size_t i = 0; i < l.size(); ++i) {
                auto const& r = l[i];
                std::ostringstream where;
                where << "section " << sid.to_string() << " region " << i << ": ";
                // This check has to come first: comparisons with NaN are false, so a NaN start
                // would pass the range test further down unnoticed.
                for (auto const v : { r.start_time,
                                      r.duration_raw,
                                      r.buffer_start,
                                      r.fade_in_duration,
                                      r.fade_out_duration,
                                      static_cast<double>(r.gain) })
                    if (!std::isfinite(v))
                        return where.str() + "a value that is not finite";
                // The order is strict, so two regions with the same start fail. Only starts are
                // compared, and the last region has no successor to compare with.
                if (i + 1 < l.size() && !(r.start_time < l[i + 1].start_time))
                    return where.str() +
                           "not before the next region: " + std::to_string(r.start_time) +
                           " then " + std::to_string(l[i + 1].start_time);
                // A start less than 0.01 beat (of the item before, at down to
                // half this tempo) before an item passes on into it.
                if (r.start_time < -0.02 || r.start_time > s.duration)
                    return where.str() + "outside its section, at " + std::to_string(r.start_time);
                // The length is in seconds, so it is turned into beats at the highest tempo, where
                // 0.01 beat is shortest: 0.01 * 60 / 180 is about 0.0033 s. Since sections change
                // tempo during a run, a bound taken from the current tempo would reject regions
                // cut at a faster one. The factor just under 1 allows for rounding.
                if (r.duration_raw * top_bpm / 60.0 < 0.01 * (1.0 - 1e-9))
                    return where.str() + "shorter than 0.01 beat";
                // Each fade is held against the whole length by itself, not against what the other
                // fade leaves. The relative slack covers rounding in long regions and the absolute
                // one in very short regions.
                auto const fits = [&](double fade) {
                    return fade >= 0.0 && fade <= r.duration_raw * (1.0 + 1e-9) + 1e-12;
                };
                if (!fits(r.fade_in_duration) || !fits(r.fade_out_duration))
                    return where.str() +
                           "fades outside its length: " + std::to_string(r.fade_in_duration) +
                           " and " + std::to_string(r.fade_out_duration) + " in " +
                           std::to_string(r.duration_raw);
                // The bounds match the group numbers that some_edit draws, below(513), which gives
                // 0 to 512.
                if (r.group.value < 0 || r.group.value > 512)
                    return where.str() + "group " + std::to_string(r.group.value);
                if (!ids.insert(r.id).second)
                    return where.str() + "id used twice";
            }
        }
    }
    return {};
}

// Counts the regions stored in sections. A section that plays in several timeline items counts
// once.
std::size_t region_count(arrangement const& a)
{
    std::size_t n = 0;
    for (auto const& s : a.sections)
        for (auto const& [track, l] : s.regions)
            n += l.size();
    return n;
}

// Holds the model of one run together with the generator that decides its edits. The draw methods
// read the model as it is at that moment, so indices follow its current sizes.
struct run_state
{
    std::mt19937_64 rng;
    arrangement a;
    editor e;
    audio_cache cache;
    std::vector<audio_file_id> audio;

    // Gives 0 to n - 1. For n = 0 it returns 0 without drawing, which avoids a division by zero
    // but is no valid index, so code that indexes a list must check for an empty one first.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : rng() % n; }
    double between(double low, double high)
    {
        // Dropping 11 bits leaves 53, as many as a double holds exactly, and the factor 2^-53
        // scales them to a fraction from 0 to just under 1. Unlike the standard distributions,
        // whose results may differ between libraries, this gives the same values for a seed
        // everywhere.
        return low + (high - low) * static_cast<double>(rng() >> 11) * 0x1.0p-53;
    }
    // The fraction stays below 1, so chance(0.0) is never true and chance(1.0) always is.
    bool chance(double p) { return between(0.0, 1.0) < p; }

    double total() const
    {
        // The end of the last item in seconds, or 0 for an empty timeline, which has no last item
        // to read.
        return e.timeline.items.empty() ? 0.0 : e.timeline.items[e.timeline.items.size() - 1].end;
    }
    std::int64_t tracks() const { return static_cast<std::int64_t>(a.track_order.size()); }
    // Reaches one second past both ends of the timeline, so edits also meet times before 0 and
    // after the last item.
    double any_time() { return between(-1.0, total() + 1.0); }

    track_set some_tracks()
    {
        track_set chosen;
        for (auto const& t : a.track_order)
            if (chance(0.5))
                chosen = chosen.insert(t);
        return chosen;
    }

    // A region selection of a few picks read from the lanes as they are.
    selection some_regions()
    {
        region_selection r;
        auto const& items = e.timeline.items;
        for (int n = 0; n < 6 && items.size() > 0; ++n) {
            // Item, track and index are drawn without looking at the lane, so many combinations
            // hit nothing. Those picks come back with a nil region_id and are dropped, which means
            // the selection can be small or empty.
            auto const item = below(items.size());
            auto const track = static_cast<std::int64_t>(below(a.track_order.size()));
            auto const p = pick_timeline(a, items, item, track, below(4));
            if (!p.region_id.is_nil())
                r.regions = r.regions.insert(p);
        }
        return r;
    }

    selection some_selection()
    {
        auto const& items = e.timeline.items;
        switch (below(3)) {
            case 0:
                return cursor{ some_tracks(), time_pos::from_seconds(items, any_time()), 0 };
            case 1: {
                // The two ends are drawn independently and not sorted, so t1 may lie before t0 or
                // equal it.
                auto const t0 = time_pos::from_seconds(items, between(0.0, total()));
                auto const t1 = time_pos::from_seconds(items, between(0.0, total()));
                return time_selection{ some_tracks(), t0, t1, t0, 0 };
            }
            default:
                return some_regions();
        }
    }

    section_id some_section()
    {
        // Without sections a nil id is returned, because below(0) would still give index 0.
        return a.section_order.empty() ? section_id{}
                                       : a.section_order[below(a.section_order.size())];
    }

    // Draws one action for the current model. Values inside braces are evaluated from left to
    // right, so a seed fixes which draw goes to which field. Passing several draws as plain
    // function arguments would leave their order to the compiler and make runs differ.
    edit_action some_edit()
    {
        auto const s = e.selection;
        // Cases 28 and up add sections, items or tracks and can only be drawn below these limits.
        // Pastes and splits stay possible above them, which is why the test also restarts runs
        // that have grown large.
        auto const grows = a.timeline.size() < 10 && a.track_order.size() < 7;
        auto const press = between(0.0, total());
        // The pointer ends up to 3 s to either side of the press, so a drag can go before the
        // start or past the end of the timeline.
        auto const now = press + between(-3.0, 3.0);
        switch (below(grows ? 34 : 28)) {
            case 0:
                return arrangement_action{ change_bpm_action{
                  std::vector{ 90.0, 120.0, 180.0 }[below(3)] } };
            case 1:
                // The second index may equal the number of tracks, one past the last, while the
                // first names an existing track if there is one.
                return arrangement_action{ move_track_action{ below(a.track_order.size()),
                                                              below(a.track_order.size() + 1) } };
            case 2:
                return edit_regions_action{ toggle_region_mute_selection_action{} };
            case 3:
                return edit_regions_action{ drag_region_start_action{
                  press, now, chance(0.5), s } };
            case 4:
                return edit_regions_action{ drag_region_end_action{ press, now, chance(0.5), s } };
            case 5:
                return edit_regions_action{ drag_region_audio_action{
                  press, now, chance(0.5), s } };
            case 6:
                return edit_regions_action{ drag_region_fade_in_action{
                  press, now, chance(0.2), s } };
            case 7:
                return edit_regions_action{ drag_region_fade_out_action{
                  press, now, chance(0.2), s } };
            case 8:
                return edit_regions_action{ trim_region_start_to_selection{} };
            case 9:
                return edit_regions_action{ trim_region_end_to_selection{} };
            case 10:
                return edit_regions_action{ trim_region_to_selection{} };
            case 11:
                return edit_regions_action{ group_selection_action{} };
            case 12:
                return edit_regions_action{ regroup_selection_action{} };
            case 13:
                return edit_regions_action{ change_region_group_for_selection_action{
                  static_cast<std::int32_t>(below(513)), s } };
            case 14:
                return edit_regions_action{ slide_region_audio_action{
                  chance(0.5) ? slide_direction::left : slide_direction::right,
                  slide_unit::region_duration } };
            case 15:
                return edit_regions_action{ split_regions_by_onsets{ 0.5 } };
            case 16:
                return edit_selected_sections_action{ change_selected_sections_bpm_action{
                  std::vector{ 90.0, 120.0, 180.0 }[below(3)] } };
            case 17:
                return edit_selection_action{ move_selection_action{
                  press,
                  now,
                  static_cast<std::int64_t>(below(a.track_order.size())),
                  static_cast<std::int64_t>(below(a.track_order.size() + 1)),
                  chance(0.5),
                  chance(0.3),
                  s } };
            case 18:
                return edit_selection_action{ delete_selection_action{} };
            case 19:
                return edit_selection_action{ select_all_regions_on_current_track{} };
            case 20:
                return edit_clipboard_action{ copy_action{} };
            case 21:
                return edit_clipboard_action{ cut_action{} };
            case 22:
                return edit_clipboard_action{ paste_at_action{
                  static_cast<std::int64_t>(below(a.track_order.size())),
                  any_time(),
                  std::nullopt } };
            case 23:
                return edit_clipboard_action{ split_action{
                  a.track_order.empty() ? track_id{} : a.track_order[below(a.track_order.size())],
                  any_time(),
                  chance(0.5) } };
            case 24:
                return edit_timeline_action{ split_selected_regions_by_sections_action{} };
            case 25:
                return edit_sections_action{ split_section_action{} };
            case 26:
                return edit_sections_action{ join_sections_action{} };
            case 27: {
                // Equal draws merge, so the set holds one to three indices. It is never empty,
                // since below returns 0 even for an empty timeline, and so reading its first
                // member is valid.
                persist::set<std::uint64_t> moved;
                for (int n = 0; n < 3; ++n)
                    moved = moved.insert(below(a.timeline.size()));
                return edit_sections_action{ move_sections_action{
                  *moved.begin(), below(a.timeline.size() + 1), moved, chance(0.2) } };
            }
            // The edits that add sections, items or tracks, while there are few.
            case 28:
                // The two files may be the same, and the track index may be one past the last
                // track.
                return edit_regions_action{ add_regions_action{
                  { audio[below(audio.size())], audio[below(audio.size())] },
                  static_cast<std::int64_t>(below(a.track_order.size() + 1)),
                  any_time(),
                  0.0,
                  chance(0.5) ? 0.0 : between(0.0, 3.0) } };
            case 29:
                return edit_regions_action{ add_regions_row_action{
                  { audio[below(audio.size())], audio[below(audio.size())] },
                  static_cast<std::int64_t>(below(a.track_order.size())),
                  any_time() } };
            case 30:
                return edit_clipboard_action{ duplicate_action{ 1 + below(2) } };
            case 31:
                return edit_sections_action{ create_section_from_selection_action{} };
            case 32:
                return edit_timeline_action{ add_and_select_timeline_item_action{
                  below(a.timeline.size() + 1), some_section() } };
            // Reached only for 33, the highest value drawn while the model may still grow.
            default:
                return edit_tracks_action{ duplicate_selected_tracks_action{} };
        }
    }
};

// Four tracks; section 1 of 8 beats, 2 of 4 beats at its own 90 bpm, 3 of 8
// beats at 180 bpm, repeated on the timeline; regions longer than their
// sections sound over the next ones; one audio file is not loaded.
run_state start(std::uint64_t seed)
{
    // The generator goes in first because the regions below are drawn from it, so a seed also
    // decides the first arrangement.
    run_state r{ std::mt19937_64{ seed }, {}, {}, {}, {} };
    test::document d{ 4, 3 };
    d.a.sections = d.a.sections.update(test::document::sec(2), [](section s) {
        s.duration = 4.0;
        s.bpm = 90.0;
        return s;
    });
    d.a.sections = d.a.sections.update(test::document::sec(3), [](section s) {
        s.bpm = 180.0;
        return s;
    });
    std::uint64_t n = 1;
    // Starts in a lane are at least 1 beat apart, so they rise strictly as broken_lanes demands.
    // Each region gets its own number n, which is also the id of its audio.
    for (int sec = 1; sec <= 3; ++sec)
        for (int track = 0; track < 4; ++track)
            for (double beat = 0.0; beat < (sec == 2 ? 4.0 : 8.0); beat += r.between(1.0, 5.0))
                d.add_region(sec, track, beat, r.between(0.05, 5.0), n++);
    // The items are set before d.a is copied, so that the arrangement and the editor's timeline
    // describe the same five items.
    d.set_timeline({ 1, 2, 1, 3, 2 });
    r.a = d.a;
    r.e.timeline = d.timeline();
    // Audio of the regions made here: loaded for most, still loading for 3.
    std::vector<std::pair<audio_file_id, audio_data>> loaded;
    // Ids 3, 10, 17 and so on are left loading and the rest get audio, so edits that need audio
    // meet both states.
    for (std::uint64_t id = 1; id < n; ++id)
        loaded.push_back({ test::id<audio_file_id>(id),
                           id % 7 == 3 ? audio_data{ audio_data_loading{} }
                                       : audio_data{ test::silence(8.0, 100) } });
    r.cache = test::cache_of(loaded);
    // The files that new regions can use: one loaded, one still loading and one, 999, that is not
    // in the cache at all, as the ids above stay far below it.
    r.audio = { test::id<audio_file_id>(1),
                test::id<audio_file_id>(3),
                test::id<audio_file_id>(999) };
    return r;
}

TEST(random_edits, every_step_leaves_sound_lanes_and_selections)
{
    auto const steps = zan::test::repeats(5000, 400);
    // Every step gets this same time, so no result depends on when or how fast the test runs.
    clipboard_time const now{ std::chrono::microseconds{ 1'000'000 } };
    for (std::uint64_t seed : { 1u, 2u, 3u, 4u }) {
        auto r = start(seed);
        ASSERT_EQ(broken_lanes(r.a), "") << "seed " << seed << " at the start";
        for (int step = 0; step < steps; ++step) {
            // Copies and pastes multiply material: a run that has grown
            // large starts over from the first arrangement, on the same draws.
            if (region_count(r.a) > 400 || r.e.timeline.items.size() > 14) {
                // Only the arrangement and the editor are put back. Taking over the fresh
                // generator too would replay the same edits from step 0 and grow to the same limit
                // again. The cache and the audio list need no reset, since the same seed builds
                // the same ones.
                auto fresh = start(seed);
                r.a = fresh.a;
                r.e = fresh.e;
            }
            // In the other steps the selection left by the last edit stays, so edits also work on
            // what earlier edits selected.
            if (r.chance(0.4))
                r.e.selection = r.some_selection();
            // Drawn outside the try block, so an error while drawing fails the test instead of
            // passing for a refused edit.
            auto const action = r.some_edit();
            try {
                // The run's model is replaced only after update has returned, so an edit that
                // throws leaves both parts as they were and there is nothing new to check.
                auto [a, e] = update(r.a, r.e, action, r.cache, now);
                r.a = std::move(a);
                r.e = std::move(e);
            } catch (std::exception const&) {
                // Refused: the store keeps the model as it was.
                continue;
            }
            auto const broken = broken_lanes(r.a);
            // The assertion leaves the whole test, so the remaining seeds do not run after a
            // failure. The index printed is that of the action's outer family, not the case number
            // drawn in some_edit.
            ASSERT_EQ(broken, "") << "seed " << seed << " step " << step << " action "
                                  << action.index();
            ASSERT_TRUE(test::selection_names_its_regions(r.a, r.e))
              << "seed " << seed << " step " << step << " action " << action.index();
        }
    }
}

} // namespace
} // namespace zan::model
