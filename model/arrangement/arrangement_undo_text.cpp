/*
 * Builds the one-line text that names an action in the undo list. The visit picks a lambda by the
 * action's type; simple actions format their own fields, while edits of a track, section or region
 * first fetch that entity from the arrangement and pass it to the entity's own describe overload.
 * Nothing is changed here, and the arrangement is read for names and entities alone, so it must
 * still hold whatever the action refers to.
 */
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/overloaded.hpp"
#include "util/conversions.hpp"
#include "util/text_name.hpp"

#include <fmt/format.h>

namespace zan::model {

namespace {

// Supplies the start of a word that the callers' format strings finish with "ock": true gives
// "Lock", false gives "Unlock".
std::string lock_prefix(bool lock)
{
    return lock ? "L" : "Unl";
}

// An id with no form yields a placeholder instead of throwing, unlike the at() lookups for tracks
// and sections below. Both callers format the view at once, while the arrangement is alive.
std::string_view form_name(arrangement const& a, form_id id)
{
    auto const* f = a.forms.find(id);
    return f ? util::text_name(f->name) : std::string_view{ "Form not found" };
}

} // namespace

std::string describe(arrangement_action const& action, arrangement const& a)
{
    // Each lambda must return std::string, since std::visit demands one common result type; that
    // is why the fixed texts are wrapped in std::string. The overload is chosen by type, so the
    // order of the lambdas is free, but an alternative that none of them accepts does not compile.
    return std::visit(
      overloaded{
        [](change_bpm_action const& x) { return fmt::format("Change bpm to: {:.2f} bpm", x.bpm); },
        [](change_signature_action const& x) {
            // Three beats per bar with a beat unit of 4 reads "3/4".
            return fmt::format(
              "Change time signature to: {}/{}", x.signature.beats_per_bar, x.signature.beat_unit);
        },
        [](change_master_gain_action const& x) {
            // The action carries a linear factor while the text shows decibels, so a gain of 1.0
            // reads "0.00 dB".
            return fmt::format("Change master gain to: {:.2f} dB",
                               util::to_db(static_cast<double>(x.gain)));
        },
        [](change_master_panning_action const& x) {
            return fmt::format("Change master panning to: {:.2f}", x.panning);
        },
        [](change_artist_name_action const& x) {
            return fmt::format("Change artist name during export to: {}", util::text_name(x.name));
        },
        [](change_track_title_action const& x) {
            return fmt::format("Change track title during export to: {}", util::text_name(x.title));
        },
        [](change_bpm_lock_action const& x) {
            return fmt::format("{}ock bpm for current section selection", lock_prefix(x.lock));
        },
        [](change_signature_lock_action const& x) {
            return fmt::format("{}ock time signature for current section selection",
                               lock_prefix(x.lock));
        },
        [](add_audio_action const& x) {
            return fmt::format("Add audio file: {}", util::text_name(x.path.get_display_string()));
        },
        [](add_recorded_audio_action const& x) {
            return fmt::format("Add recorded audio file: {}",
                               util::text_name(x.path.get_display_string()));
        },
        [](remove_audio_action const&) { return std::string{ "Removed audio file" }; },
        [](relink_audio_action const& x) {
            return fmt::format("Relinked audio file {}",
                               util::text_name(x.path.get_display_string()));
        },
        [](relink_audio_files_action const& x) {
            // The map is keyed by file id, so a file counts once however many regions play it.
            return fmt::format("Relinked {} audio files", x.files.size());
        },
        [](add_track_action const&) { return std::string{ "Add new track" }; },
        [](remove_track_action const&) { return std::string{ "Remove track" }; },
        [](remove_tracks_action const&) { return std::string{ "Remove tracks" }; },
        [](duplicate_tracks_action const&) { return std::string{ "Duplicate tracks" }; },
        [](move_track_action const& x) {
            // Both numbers are the raw zero-based values of the action, and `to` is a gap counted
            // before the move. Moving the first track behind the second reads "from position 0 to
            // 2", though the track ends at index 1.
            return fmt::format("Move track from position {} to {}", x.from, x.to);
        },
        [](add_section_action const&) { return std::string{ "Add new section" }; },
        [](delete_section_action const&) { return std::string{ "Delete section" }; },
        [](delete_sections_action const&) { return std::string{ "Delete sections" }; },
        [&](timeline_action const& x) { return describe(x, a); },
        [&](track_edit const& x) { return describe(x.second, a.tracks.at(x.first)); },
        [](arrangement_track_selection_action const& x) { return describe(x); },
        [](arrangement_track_all_action const& x) { return describe(x); },
        [&](section_edit const& x) { return describe(x.second, a.sections.at(x.first)); },
        [&](region_edit const& x) {
            // Resolves the region step by step: section, then the track's lane in it, then the
            // index in that lane. A miss at any step throws std::out_of_range.
            auto const& [section, track, index, edit] = x;
            return describe(edit, a.sections.at(section).regions.at(track).at(index));
        },
        [](add_form_action const&) { return std::string{ "Add new form" }; },
        [](delete_form_action const&) { return std::string{ "Delete form" }; },
        [](reorder_forms_action const&) { return std::string{ "Reorder forms" }; },
        [&](select_form_action const& x) {
            return fmt::format("Select form {}", form_name(a, x.id));
        },
        [&](duplicate_current_form_action const&) {
            // Names the source of the copy, so `a` has to be the arrangement before the update;
            // afterwards the copy is the current form.
            return fmt::format("Duplicate form {}", form_name(a, a.current_form));
        },
        [&](current_form_action const& x) { return describe(x.action, a.sections); },
        [&](specific_form_action const& x) { return describe(x.action, a.sections); },
        [&](device::chain_action const& x) { return device::describe(x, a.master_chain); },
      },
      action);
}

} // namespace zan::model
