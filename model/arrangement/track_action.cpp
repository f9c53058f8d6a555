/*
 * Applies track edits to one track or to a group, words their undo texts and converts between
 * slider position, decibels and linear gain. For a group, `update_tracks` picks the targets,
 * `relative_to_pressed` turns the edit into one for each target, and `update` applies it to a copy
 * of that track. Offsets are measured against the table as it was before the edit, so the order of
 * the targets does not matter.
 */
#include "model/arrangement/track_action.hpp"

#include "model/arrangement/overloaded.hpp"
#include "util/conversions.hpp"
#include "util/text_name.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zan::model {

// The values never fall from one entry to the next, which a lookup from decibels back to a
// position depends on. Some neighbours are equal, such as positions 0.07 and 0.08, so a position
// need not survive the trip to gain and back. The last entry is 0 dB, a linear gain of 1.
std::array<double, 101> const track_gain_table{
    -80,        -70.936941, -63.186525, -58.895121, -55.109835, -51.72378,  -50.155772, -48.660722,
    -48.660722, -47.23214,  -45.864368, -44.552439, -44.552439, -43.291972, -43.291972, -42.079081,
    -40.910306, -40.910306, -39.782548, -38.693027, -37.639235, -36.618902, -35.629968, -34.67056,
    -33.738965, -32.833615, -31.953072, -31.096014, -30.261219, -29.447561, -27.879553, -27.123334,
    -26.384502, -25.662274, -24.264759, -22.92549,  -22.27622,  -21.639807, -21.015753, -20.403586,
    -19.802862, -19.213161, -18.634086, -18.065261, -17.506328, -16.956951, -16.416807, -16.416807,
    -15.885592, -15.363015, -15.363015, -14.848799, -14.848799, -14.342682, -14.342682, -13.844412,
    -13.353749, -12.870465, -12.870465, -12.39434,  -12.39434,  -11.925167, -11.925167, -11.462745,
    -11.006882, -11.006882, -10.557395, -10.557395, -10.114108, -9.676853,  -9.245467,  -9.245467,
    -8.819794,  -8.819794,  -8.399686,  -7.984999,  -7.575595,  -7.171341,  -6.772109,  -6.772109,
    -6.377775,  -5.988221,  -5.603333,  -5.603333,  -5.222999,  -4.847115,  -4.847115,  -4.475575,
    -4.108282,  -3.74514,   -3.386054,  -3.030937,  -2.679701,  -2.332262,  -1.988539,  -1.648453,
    -1.311929,  -0.978892,  -0.64927,   -0.322996,  0,
};

double track_slider_to_db(double position)
{
    return util::scale_value(position, track_gain_table.data(), track_gain_table.size());
}

double track_slider_to_gain(double position)
{
    return util::from_db(track_slider_to_db(position));
}

// Goes from linear gain to decibels first, because the table is in decibels. A gain of 0 has no
// finite decibel value, so callers that do arithmetic on the result pass it through `on_slider`.
double track_gain_to_slider(double gain)
{
    return util::scale_value_inv(
      util::to_db(gain), track_gain_table.data(), track_gain_table.size());
}

// Applies the changes in list order, so a later one for the same slot wins. An empty list discards
// `channels` altogether and returns `defaults`.
channel_list set_audio_channel_io(channel_list channels,
                                  channel_changes const& changes,
                                  channel_list const& defaults)
{
    if (changes.empty())
        return defaults;
    // This pass is separate so that a bad slot late in the list throws before an earlier change is
    // applied. The bound also limits how far the fill loop below can grow the list, and keeps its
    // cast to 32 bits lossless.
    for (auto const& change : changes) {
        if (change.first >= max_channel_slots)
            throw std::out_of_range("out of range");
    }
    for (auto const& [slot, channel] : changes) {
        if (slot < channels.size()) {
            channels = std::move(channels).set(slot, channel);
            continue;
        }
        // With channels {0, 1} and the change (4, 7), slots 2 and 3 are filled with 2 and 3, then
        // 7 is appended as slot 4: {0, 1, 2, 3, 7}. A slot equal to the size skips the filling.
        for (auto s = channels.size(); s < slot; ++s)
            channels = std::move(channels).push_back(static_cast<std::int32_t>(s));
        channels = std::move(channels).push_back(channel);
    }
    return channels;
}

// Works on its own copy and leaves the id alone. Values are stored without a range check; only the
// channel edits can be refused, by the exception from `set_audio_channel_io`.
track update(track t, track_action const& action)
{
    std::visit(overloaded{
                 [&](change_name_action const& a) { t.name = a.name; },
                 [&](change_panning_action const& a) { t.panning = a.panning; },
                 [&](change_gain_action const& a) { t.gain = a.gain; },
                 [&](change_gain_slider_action const& a) {
                     t.gain = static_cast<float>(track_slider_to_gain(a.position));
                 },
                 [&](change_audio_outputs_action const& a) {
                     t.audio_outputs = set_audio_channel_io(
                       std::move(t.audio_outputs), a.changes, default_audio_outputs);
                 },
                 [&](change_audio_inputs_action const& a) {
                     t.audio_inputs = set_audio_channel_io(
                       std::move(t.audio_inputs), a.changes, default_audio_inputs);
                 },
               },
               action);
    return t;
}

// A rename shows the new name taken from the action, while the other edits identify the track by
// its current name. Both gain edits read in decibels: the linear one is converted, the slider one
// is looked up in the table.
std::string describe(track_action const& action, track const& t)
{
    return std::visit(
      overloaded{
        [](change_name_action const& a) {
            return fmt::format("Change track name to: {}", util::text_name(a.name));
        },
        [&](change_panning_action const& a) {
            return fmt::format(
              "Change track '{}' panning to {:.2f}", util::text_name(t.name), a.panning);
        },
        [&](change_gain_action const& a) {
            return fmt::format(
              "Change track '{}' gain to: {:.2f} dB", util::text_name(t.name), util::to_db(a.gain));
        },
        [&](change_gain_slider_action const& a) {
            return fmt::format("Change track '{}' gain to: {:.2f} dB",
                               util::text_name(t.name),
                               track_slider_to_db(a.position));
        },
        [&](change_audio_outputs_action const&) {
            return fmt::format("Change track '{}' audio outputs", util::text_name(t.name));
        },
        [&](change_audio_inputs_action const&) {
            return fmt::format("Change track '{}' audio inputs", util::text_name(t.name));
        },
      },
      action);
}

// Panning and slider edits can leave each track of the group at a different value, so these texts
// carry no number.
std::string describe(track_action const& action, std::string_view group)
{
    return std::visit(
      overloaded{
        [&](change_name_action const& a) {
            return fmt::format("Change track name to {} for {}", util::text_name(a.name), group);
        },
        [&](change_panning_action const&) { return fmt::format("Change panning for {}", group); },
        [&](change_gain_action const&) { return fmt::format("Change track gain for {}", group); },
        [&](change_gain_slider_action const&) {
            return fmt::format("Change track gain for {}", group);
        },
        [&](change_audio_outputs_action const&) {
            return fmt::format("Change track audio outputs for {}", group);
        },
        [&](change_audio_inputs_action const&) {
            return fmt::format("Change track audio inputs for {}", group);
        },
      },
      action);
}

std::string describe(arrangement_track_all_action const& action)
{
    return describe(action.action, "all tracks");
}

std::string describe(arrangement_track_selection_action const& action)
{
    return describe(action.action, "track selection");
}

namespace {

// A silent track reads -inf on the slider and a NaN position stands for 0:
// offsets are taken on the slider itself, so none of them is infinite.
double on_slider(double position)
{
    // NaN has to be caught first: its comparisons are false, so `clamp` would hand it back
    // unchanged. Minus infinity needs no case of its own, since clamping makes it 0.
    return std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
}

// The edit one target receives when the pressed track P sets a panning or a
// gain slider position: P gets the value, the others keep their offset to it.
track_action relative_to_pressed(track_action const& action,
                                 track const& pressed,
                                 track const& target)
{
    if (target.id == pressed.id)
        return action;
    if (auto const* a = std::get_if<change_panning_action>(&action)) {
        // If the pressed track goes from 0.2 to 0.5, a target at -0.1 goes to 0.2, and one at 0.9
        // stops at 1.
        auto const delta = a->panning - pressed.panning;
        return change_panning_action{ std::clamp(target.panning + delta, -1.0f, 1.0f) };
    }
    if (auto const* a = std::get_if<change_gain_slider_action>(&action)) {
        // The offset is a distance on the slider, not in decibels: moving the pressed track from
        // 0.5 to 0.7 takes a target from 0.4 to 0.6. Both ends are limited to 0 to 1 before
        // subtracting, so the difference is finite.
        auto const delta = on_slider(a->position) - on_slider(track_gain_to_slider(pressed.gain));
        return change_gain_slider_action{ on_slider(track_gain_to_slider(target.gain)) + delta };
    }
    // Names, linear gains and channel edits have no offset; each target receives them as given.
    return action;
}

} // namespace

persist::table<track> update_tracks(persist::table<track> tracks,
                                    track_action const& action,
                                    std::optional<persist::set<track_id>> const& selection,
                                    track_id pressed)
{
    // Read before any target changes, the pressed track included.
    auto const before = tracks;
    // The pointer refers into `before`, which is not modified, so it stays valid while `tracks` is
    // replaced. Looking the pressed track up in `tracks` would give an offset of 0 once its own
    // edit had been applied.
    auto const* p = before.find(pressed);
    auto targets = persist::set<track_id>{};
    if (selection) {
        targets = *selection;
        // A pressed id that names no track is not added, and the edit then reaches the targets as
        // an absolute value.
        if (p)
            targets = std::move(targets).insert(pressed);
    } else {
        for (auto const& t : before)
            targets = std::move(targets).insert(t.id);
    }

    for (auto const& id : targets) {
        auto const* t = before.find(id);
        // A selection may still hold the id of a track that is gone.
        if (!t)
            continue;
        auto const edit = p ? relative_to_pressed(action, *p, *t) : action;
        // The edited copy keeps its id, so it goes back under the same key. If `update` throws, no
        // partly edited table is returned.
        tracks = std::move(tracks).insert(update(*t, edit));
    }
    return tracks;
}

} // namespace zan::model
