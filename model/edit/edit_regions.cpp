/*
 * Carries out the region edits and words their undo texts. update visits the action and moves the
 * arrangement and editor into one handler, which gives both back, changed or not. Edits bound to a
 * region selection go through on_region_selection, which drops out for other kinds; drags and the
 * group change bring that selection in the action, while slide and the two grouping edits read it
 * from the editor. The texts share insert_text for insertions and moved_by for pointer drags.
 */
#include "model/edit/edit_regions.hpp"

#include "model/arrangement/overloaded.hpp"
#include "model/edit/onset_split.hpp"
#include "model/edit/region_edge_drags.hpp"
#include "model/edit/region_groups.hpp"
#include "model/edit/region_mute.hpp"
#include "model/edit/region_value_drags.hpp"
#include "model/edit/trim_regions.hpp"
#include "util/conversions.hpp"

#include <fmt/format.h>

#include <cmath>

namespace zan::model {

namespace {

using edited = std::pair<arrangement, editor>;

// The edit of a region selection; any other kind leaves both values as
// they are. The selection is a copy, as the edit may take the editor apart.
template<typename Edit>
edited on_region_selection(arrangement a, editor e, selection const s, Edit&& edit)
{
    // get_if gives null when the variant holds another kind, so the edit runs only with a real
    // region_selection; r points into the copy s and stays good after e is moved.
    if (auto const* r = std::get_if<region_selection>(&s))
        return edit(std::move(a), std::move(e), *r);
    return { std::move(a), std::move(e) };
}

// An edit of the arrangement alone.
template<typename Edit>
edited arrangement_only(arrangement a, editor e, Edit&& edit)
{
    // The cast lets the edit read the editor but not change it, so e can be passed on untouched
    // afterwards.
    a = edit(std::move(a), static_cast<editor const&>(e));
    return { std::move(a), std::move(e) };
}

// Slides the audio of the regions selected in the editor. A unit other than the two tested leaves
// the arrangement as it is.
edited slide(arrangement a, editor e, slide_region_audio_action const& x, audio_cache const& cache)
{
    // Both are read before e is moved into the call below, since the order in which arguments are
    // initialised is not fixed.
    auto const grid = e.view.grid_division;
    auto const s = e.selection;
    return on_region_selection(
      std::move(a), std::move(e), s, [&](arrangement a, editor e, region_selection const& r) {
          if (x.unit == slide_unit::region_duration)
              a = slide_region_audio_by_duration(std::move(a), r, x.direction, cache);
          else if (x.unit == slide_unit::grid_length)
              a = slide_region_audio_by_grid_length(std::move(a), r, x.direction, grid, cache);
          return edited{ std::move(a), std::move(e) };
      });
}

// The index counts along track_order. Negative ones and those at or past the end read "new track":
// with three tracks, 3 does and 2 names the last one. An id that tracks lacks gives an empty name.
std::string track_name(arrangement const& a, std::int64_t index)
{
    // The test is made on the signed value, as a negative index cast to size_t would turn into a
    // huge one.
    if (index < 0 || index >= static_cast<std::int64_t>(a.track_order.size()))
        return "new track";
    auto const* t = a.tracks.find(a.track_order[static_cast<std::size_t>(index)]);
    return t ? t->name.str() : std::string{};
}

// `row` is "" or "row ".
std::string insert_text(char const* row,
                        std::string const& first_name,
                        std::size_t count,
                        arrangement const& a,
                        std::int64_t track_index,
                        double sec)
{
    if (count == 0)
        return "Attempt to insert no audio";
    // Names only the first file and counts the rest: three files starting with kick.wav, put in a
    // row on Drums at 1.5, read "Insert audio row kick.wav and 2 others in Drums at 1.50s". The
    // trailing spaces in both optional pieces keep the words apart and leave no double space when
    // a piece is empty.
    auto const others = count > 1 ? fmt::format("and {} others ", count - 1) : std::string{};
    return fmt::format("Insert audio {}{} {}in {} at {:.2f}s",
                       row,
                       first_name,
                       others,
                       track_name(a, track_index),
                       sec);
}

// The file name of the first id's audio, empty when the arrangement lacks it.
std::string first_name(audio_ids const& ids, arrangement const& a)
{
    // ids[0] needs at least one element; insert_text does not show this empty name, as it leaves
    // early on a count of 0.
    if (ids.empty())
        return {};
    auto const* path = a.audio_files.find(ids[0]);
    return path ? path->get_filename() : std::string{};
}

std::string first_name(audio_paths const& paths)
{
    return paths.empty() ? std::string{} : paths[0].get_filename();
}

// The distance is the pointer's, without a sign and before any snapping: a press at 4.0 dragged to
// 2.5 gives 1.50s, as does one dragged to 5.5.
std::string moved_by(char const* what, double press_time, double current_time)
{
    return fmt::format("Drag region {} by {:.2f}s", what, std::abs(current_time - press_time));
}

} // namespace

std::pair<arrangement, editor> update(arrangement a,
                                      editor e,
                                      edit_regions_action const& action,
                                      audio_cache const& cache,
                                      clipboard_time /*time*/)
{
    // Moves a and e out of the enclosing call, so a handler may use it once and must not touch the
    // outer pair afterwards; the lambdas passed in take parameters of the same names that hide it.
    auto const selected = [&](selection const& s, auto edit) {
        return on_region_selection(std::move(a), std::move(e), s, std::move(edit));
    };
    return std::visit(
      overloaded{
        [&](add_track_after_selection_action const&) {
            return add_track_after_selection(std::move(a), std::move(e));
        },
        [&](add_regions_action const& x) {
            return add_regions(std::move(a),
                               std::move(e),
                               x.track_index,
                               x.audio_ids,
                               x.sec,
                               cache,
                               x.buffer_start,
                               x.max_duration,
                               x.lengths);
        },
        [&](add_regions_row_action const& x) {
            return add_regions_row(
              std::move(a), std::move(e), x.track_index, x.audio_ids, x.sec, cache, x.lengths);
        },
        [&](add_regions_audio_action const& x) {
            // The paths are turned into ids first, and from there on b replaces a, which has been
            // moved from. The two zeros are buffer_start and max_duration: play from the start of
            // the file to its end.
            auto [b, ids] = get_or_add_audios(std::move(a), x.audio_files);
            return add_regions(
              std::move(b), std::move(e), x.track_index, ids, x.sec, cache, 0.0, 0.0, x.lengths);
        },
        [&](add_regions_audio_row_action const& x) {
            auto [b, ids] = get_or_add_audios(std::move(a), x.audio_files);
            return add_regions_row(
              std::move(b), std::move(e), x.track_index, ids, x.sec, cache, x.lengths);
        },
        [&](add_recorded_regions_action const& x) {
            return add_recorded_regions(std::move(a), std::move(e), x);
        },
        [&](change_region_group_for_selection_action const& x) {
            return selected(x.selection, [&](arrangement a, editor e, region_selection const& r) {
                a = change_region_group(std::move(a), r.regions, x.group);
                return edited{ std::move(a), std::move(e) };
            });
        },
        [&](drag_region_probability_action const& x) {
            // drag_region_probability gets the pressed region as x.pick besides the whole
            // selection r, since the value is stated for that one region; the gain drag has the
            // same shape.
            return selected(x.selection, [&](arrangement a, editor e, region_selection const& r) {
                return drag_region_probability(
                  std::move(a), std::move(e), x.probability, x.reset, x.pick, r);
            });
        },
        [&](drag_region_gain_action const& x) {
            return selected(x.selection, [&](arrangement a, editor e, region_selection const& r) {
                return drag_region_gain(std::move(a), std::move(e), x.gain, x.reset, x.pick, r);
            });
        },
        [&](drag_region_fade_in_action const& x) {
            return selected(x.selection, [&](arrangement a, editor e, region_selection const& r) {
                return drag_region_fade_in(
                  std::move(a), std::move(e), r, x.press_time, x.current_time, x.reset);
            });
        },
        [&](drag_region_fade_out_action const& x) {
            return selected(x.selection, [&](arrangement a, editor e, region_selection const& r) {
                return drag_region_fade_out(
                  std::move(a), std::move(e), r, x.press_time, x.current_time, x.reset);
            });
        },
        [&](drag_region_audio_action const& x) {
            return selected(x.selection, [&](arrangement a, editor e, region_selection const& r) {
                return drag_region_audio(
                  std::move(a), std::move(e), r, x.press_time, x.current_time, x.no_snap, cache);
            });
        },
        [&](drag_region_start_action const& x) {
            return selected(x.selection, [&](arrangement a, editor e, region_selection const& r) {
                return drag_region_start(
                  std::move(a), std::move(e), r, x.press_time, x.current_time, x.no_snap);
            });
        },
        [&](drag_region_end_action const& x) {
            return selected(x.selection, [&](arrangement a, editor e, region_selection const& r) {
                return drag_region_end(
                  std::move(a), std::move(e), r, x.press_time, x.current_time, x.no_snap, cache);
            });
        },
        [&](slide_region_audio_action const& x) {
            return slide(std::move(a), std::move(e), x, cache);
        },
        [&](split_regions_by_onsets const& x) {
            // The detector is asked for at each run, so the split uses the one installed at that
            // moment, also when an edit is applied again.
            return split_by_onsets(
              std::move(a), std::move(e), x.threshold, cache, installed_onset_detector());
        },
        [&](toggle_region_mute_selection_action const&) {
            return toggle_region_mute_selection(std::move(a), std::move(e));
        },
        [&](trim_region_start_to_selection const&) {
            // The trim functions fit the edit parameter of arrangement_only as they are: they can
            // be called with the arrangement and a read-only editor, and their result becomes the
            // new arrangement.
            return arrangement_only(std::move(a), std::move(e), trim_start_at_selection);
        },
        [&](trim_region_end_to_selection const&) {
            return arrangement_only(std::move(a), std::move(e), trim_end_at_selection);
        },
        [&](trim_region_to_selection const&) {
            return arrangement_only(std::move(a), std::move(e), trim_to_time_selection);
        },
        [&](group_selection_action const&) {
            // The copy matters: selected takes its selection by reference and moves e in the same
            // call, so e.selection passed directly could be read after the move.
            auto const s = e.selection;
            return selected(s, [](arrangement a, editor e, region_selection const& r) {
                a = group_selection(std::move(a), r.regions);
                return edited{ std::move(a), std::move(e) };
            });
        },
        [&](regroup_selection_action const&) {
            auto const s = e.selection;
            return selected(s, [](arrangement a, editor e, region_selection const& r) {
                a = regroup_selection(std::move(a), r.regions);
                return edited{ std::move(a), std::move(e) };
            });
        },
      },
      action);
}

std::string describe(edit_regions_action const& action, arrangement const& a)
{
    // std::visit needs one return type from all lambdas, so those that return a literal state
    // std::string.
    return std::visit(
      overloaded{
        [](add_track_after_selection_action const&) -> std::string { return "Add new track"; },
        [&](add_regions_action const& x) {
            // The count is that of the ids in the action, whatever the insertion did with them;
            // the names come from the arrangement, so an id it lacks leaves the file name blank.
            return insert_text(
              "", first_name(x.audio_ids, a), x.audio_ids.size(), a, x.track_index, x.sec);
        },
        [&](add_regions_row_action const& x) {
            return insert_text(
              "row ", first_name(x.audio_ids, a), x.audio_ids.size(), a, x.track_index, x.sec);
        },
        [&](add_regions_audio_action const& x) {
            return insert_text(
              "", first_name(x.audio_files), x.audio_files.size(), a, x.track_index, x.sec);
        },
        [&](add_regions_audio_row_action const& x) {
            return insert_text(
              "row ", first_name(x.audio_files), x.audio_files.size(), a, x.track_index, x.sec);
        },
        [&](add_recorded_regions_action const& x) { return describe(x, a); },
        [](change_region_group_for_selection_action const& x) {
            return fmt::format("Change region group for selection to {}", x.group);
        },
        // The value itself, not a change, as the text has always read.
        [](drag_region_probability_action const& x) {
            return fmt::format("Drag region probability by {:.2f}s", std::abs(x.probability));
        },
        [](drag_region_gain_action const& x) {
            // The action holds a linear factor and the text wants decibels, so a gain of 1.0 reads
            // 0.00 dB.
            return fmt::format("Drag region gain by {:.2f} dB", util::to_db(x.gain));
        },
        [](drag_region_fade_in_action const& x) {
            return moved_by("fade in", x.press_time, x.current_time);
        },
        [](drag_region_fade_out_action const& x) {
            return moved_by("fade out", x.press_time, x.current_time);
        },
        [](drag_region_audio_action const& x) {
            return moved_by("audio", x.press_time, x.current_time);
        },
        [](drag_region_start_action const& x) {
            return moved_by("start", x.press_time, x.current_time);
        },
        [](drag_region_end_action const& x) {
            return moved_by("end", x.press_time, x.current_time);
        },
        [](slide_region_audio_action const& x) {
            // Two-way choices: any direction but left reads right, and any unit but
            // region_duration reads grid length, so a new enum value would need its own branch.
            return fmt::format("Slide region audio {} by {}",
                               x.direction == slide_direction::left ? "left" : "right",
                               x.unit == slide_unit::region_duration ? "region duration"
                                                                     : "grid length");
        },
        [](split_regions_by_onsets const& x) {
            return fmt::format("Split selected regions by onsets with threshold value {:.2f}",
                               x.threshold);
        },
        [](toggle_region_mute_selection_action const&) -> std::string {
            return "Toggle mute for regions in selection";
        },
        [](trim_region_start_to_selection const&) -> std::string {
            return "Trim region start to selection";
        },
        [](trim_region_end_to_selection const&) -> std::string {
            return "Trim region end to selection";
        },
        [](trim_region_to_selection const&) -> std::string { return "Trim region to selection"; },
        [](group_selection_action const&) -> std::string { return "Group selection"; },
        [](regroup_selection_action const&) -> std::string { return "Regroup selection"; },
      },
      action);
}

} // namespace zan::model
