/*
 * Wires one document to its members and Qt properties. The constructor takes the store's readers,
 * cuts smaller ones out of them and gives these to the player, lists, devices and bound
 * properties, each with the context for its own edits. Two readers combine several sources: the
 * current form, from table and id, and the playing section, from the generated timeline and the
 * player's index. The body then settles who owns the members and watches the recording state.
 */
#include "qml/arrangement_object.hpp"

#include "model/arrangement/lookups.hpp"
#include "qml/lenses_object.hpp"
#include "qml/views/painted_name.hpp"

#include <QQmlEngine>

#include <initializer_list>
#include <utility>

namespace zan::qml {

model::section_id playing_section_at(model::timeline_state const& timeline, std::size_t index)
{
    // With three items, index 2 gives the last id and index 3 the nil id. The test also covers an
    // empty timeline, where index 0 is already past the end.
    return index < timeline.ids.size() ? timeline.ids[index] : model::section_id{};
}

// Members are built in the order the class declares them, whatever the order of this list, and
// later ones read earlier ones: contexts_ needs context_, the table and order readers need
// arrangement_, and recording_ needs player_. A parameter that has been moved into a member must
// not be read again, so the initialisers further down use arrangement_ and not arrangement. The
// player gets copies of the readers that later members still need, and the others are moved into
// it.
Arrangement::Arrangement(audio::engine& engine,
                         waveform_cache& cache,
                         context_t context,
                         flux::reader<model::arrangement> arrangement,
                         flux::reader<model::audio_cache> audio_cache,
                         flux::reader<model::timeline_state> timeline_state,
                         flux::reader<model::playback_params> params,
                         flux::reader<model::selection> selection,
                         flux::reader<model::recording_settings> recording_settings,
                         flux::reader<std::string> document_path,
                         QObject* parent,
                         Player::expansion expand)
  : QObject{ parent }
  , cache_{ cache }
  , context_{ std::move(context) }
  , contexts_{ narrow(context_) }
  , arrangement_{ std::move(arrangement) }
  , audio_cache_{ std::move(audio_cache) }
  , audio_file_map_{ arrangement_[&model::arrangement::audio_files] }
  , track_table_{ arrangement_[&model::arrangement::tracks] }
  , track_order_{ arrangement_[&model::arrangement::track_order] }
  , section_table_{ arrangement_[&model::arrangement::sections] }
  , section_order_{ arrangement_[&model::arrangement::section_order] }
  , form_table_{ arrangement_[&model::arrangement::forms] }
  , form_order_{ arrangement_[&model::arrangement::form_order] }
  , current_form_id_{ arrangement_[&model::arrangement::current_form] }
  , current_form_{ flux::with(form_table_, current_form_id_)
                     .map([](form_table const& forms, model::form_id const& id) {
                         // The table and the id can each change alone, so the form is derived from
                         // both. The result must be a form even when the id matches none in the
                         // table, hence form_or_empty and not a plain lookup.
                         return model::form_or_empty(forms, id);
                     }) }
  , timeline_state_{ std::move(timeline_state) }
  , document_id_{ arrangement_[&model::arrangement::id] }
  , player_{ engine,
             contexts_.player,
             timeline_state_,
             arrangement_,
             std::move(params),
             audio_cache_,
             std::move(selection),
             std::move(document_path),
             std::move(recording_settings),
             expand }
  , recording_{ player_.player.is_recording }
  , playing_section_id_{ flux::with(timeline_state_,
                                    flux::reader<std::size_t>{ player_.player.timeline.index })
                           .map(playing_section_at) }
  , timeline_{ contexts_.timeline,
               timeline_state_,
               section_table_,
               arrangement_[&model::arrangement::timeline] }
  , audio_files_list_{ engine,
                       cache_,
                       contexts_.audio_files,
                       audio_file_map_,
                       arrangement_[&model::arrangement::audio_file_order],
                       document_id_,
                       audio_cache_ }
  , tracks_list_{ contexts_.tracks, track_table_, track_order_, document_id_ }
  , sections_list_{ contexts_.lists, section_table_, section_order_, document_id_ }
  , forms_list_{ contexts_.lists, form_table_, form_order_, current_form_id_, document_id_ }
  , master_chain_{ arrangement_[&model::arrangement::master_chain] }
  , equaliser_{ contexts_.equaliser, master_chain_[&model::device::chain::equaliser] }
  , limiter_{ contexts_.limiter, master_chain_[&model::device::chain::limiter] }
  , id_{ "id", document_id_.zoom(from_uuid), this, &Arrangement::idChanged }
  , bpm_{ "bpm", arrangement_[&model::arrangement::bpm], this, &Arrangement::bpmChanged }
  , signature_{ "signature",
                arrangement_[&model::arrangement::signature].zoom(casted<Signature>()),
                this,
                &Arrangement::signatureChanged }
  , master_gain_{ "masterGain",
                  arrangement_[&model::arrangement::master_gain],
                  this,
                  &Arrangement::masterGainChanged }
  , master_panning_{ "masterPanning",
                     arrangement_[&model::arrangement::master_panning],
                     this,
                     &Arrangement::masterPanningChanged }
  , artist_name_{ "artistName",
                  arrangement_[&model::arrangement::meta][&model::meta::artist_name].map(
                    shown_name),
                  this,
                  &Arrangement::artistNameChanged }
  , track_title_{ "trackTitle",
                  arrangement_[&model::arrangement::meta][&model::meta::track_title].map(
                    shown_name),
                  this,
                  &Arrangement::trackTitleChanged }
  , playing_section_id_text_{ "playingSectionId",
                              playing_section_id_.zoom(from_section_id),
                              this,
                              &Arrangement::playingSectionIdChanged }
  , audio_load_progress_{ "audioLoadProgress",
                          audio_cache_.map(model::audio_cache_load_progress),
                          this,
                          &Arrangement::audioLoadProgressChanged }
{
    // Members: the engine must never take them for a script's objects.
    for (QObject* member : std::initializer_list<QObject*>{ &player_,
                                                            &timeline_,
                                                            &audio_files_list_,
                                                            &tracks_list_,
                                                            &sections_list_,
                                                            &forms_list_,
                                                            &equaliser_,
                                                            &limiter_ })
        QQmlEngine::setObjectOwnership(member, QQmlEngine::CppOwnership);
    // Each take's peaks start from an empty table.
    recording_.watch([this] {
        // The callback is given no value and so does not tell a start from a stop. The test keeps
        // it from clearing a table that holds no recordings.
        if (cache_.has_recordings())
            cache_.clear_recordings();
    });
}

// Members go in reverse order of declaration: the bound properties first, then the devices and
// lists, then the player, and the readers and contexts they were built from last.
Arrangement::~Arrangement() = default;

} // namespace zan::qml
