#pragma once

#include "lib/persist/flex_vector.hpp"
#include "lib/persist/set.hpp"
#include "lib/persist/table.hpp"
#include "model/arrangement/track.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

// The edits of one track, their undo texts, the track gain slider and the
// actions that apply one edit to several tracks.
namespace zan::model {

struct change_name_action
{
    std::string name;
    friend bool operator==(change_name_action const&, change_name_action const&) = default;
};

struct change_panning_action
{
    float panning = 0.0f;
    friend bool operator==(change_panning_action const&, change_panning_action const&) = default;
};

struct change_gain_action
{
    float gain = 1.0f; // linear
    friend bool operator==(change_gain_action const&, change_gain_action const&) = default;
};

struct change_gain_slider_action
{
    double position = 0.0;
    friend bool operator==(change_gain_slider_action const&,
                           change_gain_slider_action const&) = default;
};

// (slot, channel): the slot's channel becomes `channel`; slots past the end
// are filled with their own numbers up to it.
using channel_change = std::pair<std::uint64_t, std::int32_t>;
using channel_changes = persist::flex_vector<channel_change>;

struct change_audio_outputs_action
{
    channel_changes changes; // empty: back to the defaults
    friend bool operator==(change_audio_outputs_action const&,
                           change_audio_outputs_action const&) = default;
};

struct change_audio_inputs_action
{
    channel_changes changes;
    friend bool operator==(change_audio_inputs_action const&,
                           change_audio_inputs_action const&) = default;
};

using track_action = std::variant<change_name_action,
                                  change_panning_action,
                                  change_gain_action,
                                  change_gain_slider_action,
                                  change_audio_outputs_action,
                                  change_audio_inputs_action>;

// One track edit for the selected tracks; panning and the gain slider move
// the other tracks by the pressed track's change.
struct arrangement_track_selection_action
{
    track_id pressed;
    persist::set<track_id> tracks;
    track_action action;
    friend bool operator==(arrangement_track_selection_action const&,
                           arrangement_track_selection_action const&) = default;
};

// The same for every track.
struct arrangement_track_all_action
{
    track_id pressed;
    track_action action;
    friend bool operator==(arrangement_track_all_action const&,
                           arrangement_track_all_action const&) = default;
};

track update(track t, track_action const& action);

// `t` is the track before the change.
std::string describe(track_action const& action, track const& t);
// For a group of tracks named by `group`.
std::string describe(track_action const& action, std::string_view group);
std::string describe(arrangement_track_all_action const& action);
std::string describe(arrangement_track_selection_action const& action);

// Decibels at slider positions 0, 0.01, ..., 1.
extern std::array<double, 101> const track_gain_table;

double track_slider_to_db(double position);
// Position 0 gives -80 dB, not silence.
double track_slider_to_gain(double position);
double track_gain_to_slider(double gain);

// Slots name channels of the audio device; the largest interfaces (networked
// audio, MADI) offer 512 per direction, so a slot at this bound can only come
// from a damaged document or a peer.
inline constexpr std::uint64_t max_channel_slots = 1024;

// Throws std::out_of_range("out of range") for a slot at max_channel_slots or
// beyond, before changing anything.
channel_list set_audio_channel_io(channel_list channels,
                                  channel_changes const& changes,
                                  channel_list const& defaults);

// Applies the edit to the selected tracks (the pressed one included) or, with
// no selection, to every track. Ids that name no track are ignored.
persist::table<track> update_tracks(persist::table<track> tracks,
                                    track_action const& action,
                                    std::optional<persist::set<track_id>> const& selection,
                                    track_id pressed);

} // namespace zan::model
