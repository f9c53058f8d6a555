#pragma once

#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/set.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/audio_file_path.hpp"
#include "model/arrangement/device_chain.hpp"
#include "model/arrangement/form_action.hpp"
#include "model/arrangement/region_action.hpp"
#include "model/arrangement/section_action.hpp"
#include "model/arrangement/signature.hpp"
#include "model/arrangement/timeline_action.hpp"
#include "model/arrangement/track_action.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

namespace zan::util {
class log_limiter;
}

// Every document change expressed as one action, its reducer and its undo
// text. Positions in `positions` sets are indexes into the arrangement's
// `timeline`; indexes of the order lists name gaps (at or past the end
// appends).
namespace zan::model {

using timeline_positions = persist::set<std::uint64_t>;

// Sections with their own tempo take it; when any selected section follows the
// arrangement's tempo (or none is selected), the arrangement takes it.
struct change_bpm_action
{
    double bpm = 120.0;
    timeline_positions positions;

    friend bool operator==(change_bpm_action const&, change_bpm_action const&) = default;
};

struct change_signature_action
{
    model::signature signature;
    timeline_positions positions;

    friend bool operator==(change_signature_action const&,
                           change_signature_action const&) = default;
};

struct change_master_gain_action
{
    float gain = 1.0f; // linear

    friend bool operator==(change_master_gain_action const&,
                           change_master_gain_action const&) = default;
};

struct change_master_panning_action
{
    float panning = 0.0f;

    friend bool operator==(change_master_panning_action const&,
                           change_master_panning_action const&) = default;
};

struct change_artist_name_action
{
    std::string name;

    friend bool operator==(change_artist_name_action const&,
                           change_artist_name_action const&) = default;
};

struct change_track_title_action
{
    std::string title;

    friend bool operator==(change_track_title_action const&,
                           change_track_title_action const&) = default;
};

// Locking gives a section the arrangement's tempo as its own; unlocking
// removes its own tempo.
struct change_bpm_lock_action
{
    bool lock = false;
    timeline_positions positions;

    friend bool operator==(change_bpm_lock_action const&, change_bpm_lock_action const&) = default;
};

struct change_signature_lock_action
{
    bool lock = false;
    timeline_positions positions;

    friend bool operator==(change_signature_lock_action const&,
                           change_signature_lock_action const&) = default;
};

// Adds nothing when an equal path is present.
struct add_audio_action
{
    audio_file_path path;

    friend bool operator==(add_audio_action const&, add_audio_action const&) = default;
};

// The recorder has made the id itself.
struct add_recorded_audio_action
{
    audio_file_id id;
    audio_file_path path;

    friend bool operator==(add_recorded_audio_action const&,
                           add_recorded_audio_action const&) = default;
};

struct remove_audio_action
{
    audio_file_id id;

    friend bool operator==(remove_audio_action const&, remove_audio_action const&) = default;
};

struct relink_audio_action
{
    audio_file_id id;
    audio_file_path path;

    friend bool operator==(relink_audio_action const&, relink_audio_action const&) = default;
};

// Id to (old path, new path); the old paths are for the caller only.
struct relink_audio_files_action
{
    persist::map<audio_file_id, std::pair<audio_file_path, local_file_path>> files;

    friend bool operator==(relink_audio_files_action const&,
                           relink_audio_files_action const&) = default;
};

struct add_track_action
{
    std::optional<std::int64_t> index; // absent: append

    friend bool operator==(add_track_action const&, add_track_action const&) = default;
};

struct remove_track_action
{
    track_id id;

    friend bool operator==(remove_track_action const&, remove_track_action const&) = default;
};

struct remove_tracks_action
{
    persist::set<track_id> tracks;

    friend bool operator==(remove_tracks_action const&, remove_tracks_action const&) = default;
};

// The copies follow the track at `index`, in the order of `tracks`.
struct duplicate_tracks_action
{
    persist::flex_vector<track_id> tracks;
    std::uint64_t index = 0;

    friend bool operator==(duplicate_tracks_action const&,
                           duplicate_tracks_action const&) = default;
};

// `to` names the gap before which the track lands, counted before the move.
struct move_track_action
{
    std::uint64_t from = 0;
    std::uint64_t to = 0;

    friend bool operator==(move_track_action const&, move_track_action const&) = default;
};

struct add_section_action
{
    std::optional<std::uint64_t> index; // absent: append

    friend bool operator==(add_section_action const&, add_section_action const&) = default;
};

struct delete_section_action
{
    section_id id;

    friend bool operator==(delete_section_action const&, delete_section_action const&) = default;
};

// Deletes the sections standing at these places of the timeline.
struct delete_sections_action
{
    timeline_positions positions;

    friend bool operator==(delete_sections_action const&, delete_sections_action const&) = default;
};

using track_edit = std::pair<track_id, track_action>;
using section_edit = std::pair<section_id, section_action>;
// The region at the lane index of the track's lane in the section.
using region_edit = std::tuple<section_id, track_id, std::uint64_t, region_action>;

struct add_form_action
{
    std::optional<std::uint64_t> index; // absent: append

    friend bool operator==(add_form_action const&, add_form_action const&) = default;
};

// The last form cannot be deleted.
struct delete_form_action
{
    form_id id;

    friend bool operator==(delete_form_action const&, delete_form_action const&) = default;
};

struct reorder_forms_action
{
    std::uint64_t from = 0;
    std::uint64_t to = 0;

    friend bool operator==(reorder_forms_action const&, reorder_forms_action const&) = default;
};

// The id becomes current without a check.
struct select_form_action
{
    form_id id;

    friend bool operator==(select_form_action const&, select_form_action const&) = default;
};

// The copy goes right after the current form and becomes current.
struct duplicate_current_form_action
{
    friend bool operator==(duplicate_current_form_action const&,
                           duplicate_current_form_action const&) = default;
};

struct current_form_action
{
    form_action action;

    friend bool operator==(current_form_action const&, current_form_action const&) = default;
};

// A form that does not exist is made (without an entry in form_order).
struct specific_form_action
{
    form_id id;
    form_action action;

    friend bool operator==(specific_form_action const&, specific_form_action const&) = default;
};

using arrangement_action = std::variant<change_bpm_action,
                                        change_signature_action,
                                        change_master_gain_action,
                                        change_master_panning_action,
                                        change_artist_name_action,
                                        change_track_title_action,
                                        change_bpm_lock_action,
                                        change_signature_lock_action,
                                        add_audio_action,
                                        add_recorded_audio_action,
                                        remove_audio_action,
                                        relink_audio_action,
                                        relink_audio_files_action,
                                        add_track_action,
                                        remove_track_action,
                                        remove_tracks_action,
                                        duplicate_tracks_action,
                                        move_track_action,
                                        add_section_action,
                                        delete_section_action,
                                        delete_sections_action,
                                        timeline_action,
                                        track_edit,
                                        arrangement_track_selection_action,
                                        arrangement_track_all_action,
                                        section_edit,
                                        region_edit,
                                        add_form_action,
                                        delete_form_action,
                                        reorder_forms_action,
                                        select_form_action,
                                        duplicate_current_form_action,
                                        current_form_action,
                                        specific_form_action,
                                        device::chain_action>;

// Applies the action; when it changed section_order, the timeline then loses
// the ids that no longer name a section. New ids come from the arrangement's
// generator. Throws std::out_of_range for positions or indexes outside their
// list and for missing entities the action needs; the caller's value is then
// the one to keep. A bare timeline replace outside the timeline is no such
// fault but a list that changed under its sender: it changes nothing and warns
// through refused_timeline_edits.
arrangement update(arrangement a, arrangement_action const& action);

// Any thread: the bounded warnings of refused timeline edits.
util::log_limiter& refused_timeline_edits();

// The one case of the action, without the timeline clean-up.
arrangement do_update(arrangement a, arrangement_action const& action);

// The undo text. `a` serves only to look up names and entities; entity edits
// of tracks, sections and regions that are not in it throw std::out_of_range.
std::string describe(arrangement_action const& action, arrangement const& a);

} // namespace zan::model
