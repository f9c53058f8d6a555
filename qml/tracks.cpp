/*
 * Gives QML one object per track and turns edits made there into actions on the arrangement. A
 * Track reads its properties from a reader of a single track and dispatches plain track actions;
 * the context that Tracks::make_object hands it wraps each one with the track's id. Tracks itself
 * sends the edits that change which tracks there are and in what order. Numbers coming from QML
 * are checked before the dispatch, so a rejected call sends nothing.
 */
#include "qml/tracks.hpp"

#include "qml/boundary.hpp"
#include "qml/lenses_object.hpp"
#include "qml/list_checks.hpp"
#include "qml/views/painted_name.hpp"

#include "lib/flux/lenses.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <variant>

namespace zan::qml {

namespace {

QVariantList const& track_channel_labels()
{
    // Built once, on the first call, and shared by the output and input pickers of every track.
    static QVariantList const labels = [] {
        QVariantList l;
        for (int n = 1; n <= 32; ++n)
            l.push_back(n);
        return l;
    }();
    return labels;
}

// A slot past the bound would make the reducer grow the list to it (a
// negative one, wrapped, to the end of memory); a negative channel is stored
// and then dropped by playback.
model::channel_changes track_channel_change(int slot, int channel)
{
    // The sign is tested first, so the cast only sees values it keeps unchanged. The bound itself
    // is excluded: the last slot accepted is max_channel_slots - 1.
    if (slot < 0 || static_cast<std::uint64_t>(slot) >= model::max_channel_slots)
        throw argument_error{ fmt::format("channel slot {} out of range", slot) };
    // Channel 0 is valid, being the first device channel.
    if (channel < 0)
        throw argument_error{ fmt::format("channel {} out of range", channel) };
    // A change list with a single entry, in the form that both the output and the input action
    // take.
    return model::channel_changes{ model::channel_change{ static_cast<std::uint64_t>(slot),
                                                          channel } };
}

} // namespace

// outputs_ and inputs_ must be declared before the properties, which are built from them. A slot
// the track lacks reads as channel 0, so a track with one output on channel 5 shows 5 and 0.
Track::Track(flux::context<model::track_action> context, flux::reader<model::track> track)
  : context_{ std::move(context) }
  , outputs_{ track[&model::track::audio_outputs] }
  , inputs_{ track[&model::track::audio_inputs] }
  , id_{ "id", track[&model::track::id].zoom(from_uuid), this, &Track::idChanged }
  , name_{ "name", track.map(shown_name_of<model::track>), this, &Track::nameChanged }
  , gain_{ "gain", track[&model::track::gain], this, &Track::gainChanged }
  , panning_{ "panning", track[&model::track::panning], this, &Track::panningChanged }
  , audio_output1_{ "audioOutput1",
                    outputs_.zoom(flux::lenses::at_or(0, 0)),
                    this,
                    &Track::audioOutput1Changed }
  , audio_output2_{ "audioOutput2",
                    outputs_.zoom(flux::lenses::at_or(1, 0)),
                    this,
                    &Track::audioOutput2Changed }
  , audio_input1_{ "audioInput1",
                   inputs_.zoom(flux::lenses::at_or(0, 0)),
                   this,
                   &Track::audioInput1Changed }
  , audio_input2_{ "audioInput2",
                   inputs_.zoom(flux::lenses::at_or(1, 0)),
                   this,
                   &Track::audioInput2Changed }
  , has_default_io_{ "hasDefaultIO",
                     flux::with(inputs_, outputs_)
                       .map([](model::channel_list const& in, model::channel_list const& out) {
                           // Compares the whole lists, not just the two slots shown as properties:
                           // a list that agrees there but differs in length from the default does
                           // not count as default.
                           return in == model::default_audio_inputs &&
                                  out == model::default_audio_outputs;
                       }),
                     this,
                     &Track::hasDefaultIOChanged }
{
}

QVariantList Track::audioOutputsModel() const
{
    return track_channel_labels();
}

QVariantList Track::audioInputsModel() const
{
    return track_channel_labels();
}

void Track::changeName(QString name)
{
    guarded("changeName",
            [&] { context_.dispatch(model::change_name_action{ name.toStdString() }); });
}

void Track::changeGain(float position)
{
    guarded("changeGain", [&] {
        // A NaN or infinity would reach the mix.
        require_finite("gain", position);
        // Sends the fader's position, not a gain. The gain property reads back the stored gain, so
        // its value must not be passed in here as a position.
        context_.dispatch(model::change_gain_slider_action{ static_cast<double>(position) });
    });
}

void Track::changePanning(float panning)
{
    guarded("changePanning", [&] {
        require_finite("panning", panning);
        context_.dispatch(model::change_panning_action{ panning });
    });
}

void Track::changeAudioOutput(int ch, int output)
{
    guarded("changeAudioOutput", [&] {
        context_.dispatch(model::change_audio_outputs_action{ track_channel_change(ch, output) });
    });
}

void Track::changeAudioInput(int ch, int input)
{
    guarded("changeAudioInput", [&] {
        context_.dispatch(model::change_audio_inputs_action{ track_channel_change(ch, input) });
    });
}

void Track::clearIO()
{
    guarded("clearIO", [&] {
        // An action without changes stands for the reset. As there are two dispatches, a state
        // with default outputs and the old inputs can exist in between, and hasDefaultIO holds
        // only once both are applied.
        context_.dispatch(model::change_audio_outputs_action{});
        context_.dispatch(model::change_audio_inputs_action{});
    });
}

Tracks::Tracks(flux::context<model::edit_action> context,
               flux::reader<track_table> tracks,
               flux::reader<persist::flex_vector<model::track_id>> order,
               flux::reader<model::arrangement_id> document_id)
  : track_list_base{ std::move(tracks), std::move(order), std::move(document_id) }
  , context_{ std::move(context) }
{
}

void Tracks::add()
{
    guarded("add", [&] {
        // Sent as a region edit, not an arrangement action like move, because the place of the new
        // track depends on the selection.
        context_.dispatch(model::edit_action{
          model::edit_regions_action{ model::add_track_after_selection_action{} } });
    });
}

void Tracks::remove(QString id)
{
    on_entity("remove track", "remove", id, [&] {
        auto const parsed = id_from_text<model::track_id>(id);
        // The delete action takes a set of tracks, so the one id is wrapped in a set; insert
        // returns the new set, as the use of its result shows.
        context_.dispatch(model::edit_action{ model::edit_tracks_action{
          model::delete_tracks_action{ model::track_set{}.insert(parsed) } } });
    });
}

void Tracks::move(int from, int to)
{
    guarded("move", [&] {
        // Checked against the order held now. With 4 tracks, from may be 0 to 3 and to may be 0 to
        // 4, where 4 is the end. Only after this are the casts to unsigned free of wrapped
        // negatives.
        check_move(from, to, held_ids().size());
        context_.dispatch(model::edit_action{ model::arrangement_action{ model::move_track_action{
          static_cast<std::uint64_t>(from), static_cast<std::uint64_t>(to) } } });
    });
}

// The row's context captures the track's id, not its index, so a Track keeps editing the same
// track after the list is reordered.
QObject* Tracks::make_object(model::track_id id, flux::reader<model::track> track) const
{
    // A local copy for the lambda to capture: naming context_ there would capture this instead and
    // tie each Track's dispatch to the life of the list. The lambda copies it again, so
    // list.loop() below still reads an intact context.
    auto list = context_;
    flux::context<model::track_action> row{
        [id, list](model::track_action a) {
            return list.dispatch(model::edit_action{ model::arrangement_action{
              std::in_place_type<model::track_edit>, id, std::move(a) } });
        },
        list.loop()
    };
    return new Track{ std::move(row), std::move(track) };
}

Tracks::~Tracks() = default;

} // namespace zan::qml
