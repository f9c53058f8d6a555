/*
 * Builds the audio processing graph of one arrangement on an engine and turns transport commands
 * into calls on the playhead, the timeline and the recorder. A change of the track table goes to
 * update_tracks, which adds and removes per-track processors by id; other track edits reach them
 * through the readers they were given. Play, resume, stop and pause go through command, which acts
 * at once or, after hold_intent_in, once the store has taken in the intent. Recorder calls skip
 * that path. A command's continuation can outlive the player, so it reaches it through self_.
 */
#include "playback/arrangement_player.hpp"

#include "model/editor/selection_queries.hpp"
#include "model/timeline/time_pos.hpp"

#include <utility>

namespace zan::playback {

namespace {

bool has(model::track_set const& set, model::track_id const& id)
{
    return set.count(id) > 0;
}

// Mute, then solo: with any track soloed only the soloed ones pass.
bool passes_mute_and_solo(model::track_id const& id,
                          model::track_set const& mute,
                          model::track_set const& solo)
{
    // Mute wins over solo: with A both muted and soloed, A is silent here, and B is silent too
    // because solo is not empty.
    if (has(mute, id))
        return false;
    return solo.empty() || has(solo, id);
}

} // namespace

// Members are initialised in the order the header declares them, so a reader has to be declared
// before whatever is built from it: certainty before curr_choices and next_choices, and those
// before timeline. The timeline_state argument feeds these three readers first and is moved from
// last, into timeline; params_ is likewise copied before playhead takes it.
arrangement_player::arrangement_player(audio::engine& engine,
                                       player_context const& context_,
                                       flux::reader<model::timeline_state> timeline_state,
                                       flux::reader<model::arrangement> arrangement_,
                                       flux::reader<model::playback_params> params_,
                                       flux::reader<model::audio_cache> audio_cache_,
                                       flux::reader<model::selection> selection,
                                       flux::reader<std::string> document_path,
                                       flux::reader<model::recording_settings> recording_settings_)
  : engine_{ engine }
  , context{ context_ }
  , arrangement{ std::move(arrangement_) }
  , params{ params_ }
  , tracks{ arrangement[&model::arrangement::tracks] }
  , audio_cache{ std::move(audio_cache_) }
  , converted{ engine, audio_cache }
  , recording_settings{ std::move(recording_settings_) }
  , mute{ params[&model::playback_params::mute] }
  , solo{ params[&model::playback_params::solo] }
  , premute{ params[&model::playback_params::premute] }
  , track_selection{ selection.map(
      [](model::selection const& s) { return model::track_selection(s); }) }
  , certainty{ flux::with(timeline_state[&model::timeline_state::items],
                          selection,
                          params[&model::playback_params::certainty])
                 .map(get_certainty_cache) }
  , curr_choices{ flux::with(timeline_state[&model::timeline_state::curr], certainty)
                    .map(consider_certainty) }
  , next_choices{ flux::with(timeline_state[&model::timeline_state::next], certainty)
                    .map(consider_certainty) }
  , playhead{ engine, std::move(params_) }
  , timeline{ engine,
              playhead,
              flux::context<model::timeline_state_action>{ context_ },
              std::move(timeline_state),
              curr_choices,
              next_choices }
  , master{ engine,
            arrangement[&model::arrangement::master_gain],
            arrangement[&model::arrangement::master_panning] }
  , master_chain{ arrangement[&model::arrangement::master_chain] }
  , equaliser{ engine, master_chain[&model::device::chain::equaliser] }
  , limiter{ engine, master_chain[&model::device::chain::limiter] }
  , recorder{ engine,
              playhead,
              context_,
              arrangement,
              track_selection,
              std::move(document_path),
              recording_settings }
  , is_playing{ playhead.status.map([](play_status s) { return s == play_status::playing; }) }
  , is_recording{ recorder.recording }
{
    // Builds the processors of the tracks already there. This has to wait for the constructor
    // body, since add_track uses timeline, converted and is_recording, which must exist by then.
    update_tracks(tracks.get());
    tracks.watch([this](persist::table<model::track> const& fresh) { update_tracks(fresh); });
}

void arrangement_player::update_tracks(persist::table<model::track> const& fresh)
{
    // Makes a repeated call with the same table harmless. An empty first table equals the initial
    // seen_tracks_ and also ends here.
    if (fresh == seen_tracks_)
        return;
    // Only ids are compared between the two tables. From {A, B} to {B, C}, A loses its processors,
    // C gets new ones, and B keeps its own even if its contents changed.
    auto const old = std::exchange(seen_tracks_, fresh);
    for (auto const& t : old) {
        if (fresh.count(t.id) > 0)
            continue;
        // The entry in meters stays, so a track that returns under the same id finds its earlier
        // meter again.
        track_processors.erase(t.id);
        track_monitoring_processors.erase(t.id);
    }
    for (auto const& t : fresh)
        if (old.count(t.id) == 0)
            add_track(t.id);
}

void arrangement_player::add_track(model::track_id const& id)
{
    // Makes a fresh reader of this one track for each processor. Once the id has left the table
    // the reader yields a default track, so it stays valid until update_tracks erases the
    // processor that holds it.
    auto const track = [&] {
        return tracks.map([id](persist::table<model::track> const& all) {
            auto const* found = all.find(id);
            return found ? *found : model::track{};
        });
    };
    auto audible = flux::with(is_recording, track_selection, mute, solo)
                     .map([id](bool recording,
                               model::track_set const& armed,
                               model::track_set const& muted,
                               model::track_set const& soloed) {
                         // The selected tracks are the ones being recorded. Their own playback is
                         // silenced during a recording, even when soloed.
                         if (recording && has(armed, id))
                             return false;
                         return passes_mute_and_solo(id, muted, soloed);
                     });
    auto premuted = premute.map([id](model::track_set const& set) { return has(set, id); });
    // One meter serves both processors of the track, the one that plays it and the one that
    // monitors its input.
    auto const meter_entry = meter(id);
    // emplace leaves an existing entry as it is, so an old processor has to be erased for the new
    // one to get in.
    track_processors.erase(id);
    track_processors.emplace(id,
                             track_processor{ engine_,
                                              timeline,
                                              track(),
                                              converted.cache,
                                              std::move(audible),
                                              std::move(premuted),
                                              meter_entry });
    // The counterpart of audible. While recording with A selected, monitoring enabled and nothing
    // muted or soloed, A is monitored and not played, while B is played and not monitored.
    auto monitoring = flux::with(recording_settings, is_recording, track_selection, mute, solo)
                        .map([id](model::recording_settings const& settings,
                                  bool recording,
                                  model::track_set const& armed,
                                  model::track_set const& muted,
                                  model::track_set const& soloed) {
                            if (!settings.input_monitoring_enabled || !recording || !has(armed, id))
                                return false;
                            return passes_mute_and_solo(id, muted, soloed);
                        });
    track_monitoring_processors.erase(id);
    track_monitoring_processors.emplace(
      id, track_monitoring_processor{ engine_, track(), std::move(monitoring), meter_entry });
}

meter_state arrangement_player::meter(model::track_id const& id)
{
    // try_emplace returns the entry already there, if any, so asking again does not reset a level.
    return meters.try_emplace(id, meter_value{ 0.0f, false }).first->second;
}

// The body runs before the members are destroyed, so a continuation that comes later finds null
// instead of a dead player.
arrangement_player::~arrangement_player()
{
    *self_ = nullptr;
}

void arrangement_player::hold_intent_in(model::transport_context intent)
{
    intent_ = std::move(intent);
}

// The flag means not stopped, which is why pause passes true just as play does.
void arrangement_player::command(bool running, std::function<void(arrangement_player&)> follow)
{
    if (!intent_) {
        follow(*this);
        return;
    }
    intent_->dispatch(model::update_playing_status_action{ running })
      .then([self = self_, running, follow = std::move(follow)] {
          // The continuation holds the shared pointer and not `this`, because the player may be
          // destroyed between the dispatch and the commit.
          auto* const player = *self;
          if (!player)
              return;
          follow(*player);
          // A command the playhead refused (no stream to play on) leaves the
          // intent to what the playhead does.
          auto const runs = player->playhead.status.latest() != play_status::stopped;
          // With play refused, running is true but the playhead is still stopped, so false is
          // dispatched to correct the store. This goes straight to the store and not through
          // command, so no further follow-up results.
          if (runs != running)
              player->intent_->dispatch(model::update_playing_status_action{ runs });
      });
}

void arrangement_player::play(bool reset)
{
    command(true, [reset](arrangement_player& p) { p.play_now(reset); });
}

void arrangement_player::play_now(bool reset)
{
    // Each play is a gesture of its own for the timeline views.
    context.dispatch(model::update_timeline_state_gesture_action{});
    // The status last asked for: a pause earlier in this turn is not
    // committed yet, and must still be resumed rather than restarted.
    if (playhead.status.latest() == play_status::paused) {
        // A resume keeps the choices already made, even when reset is set or playback is dynamic.
        playhead.resume();
        return;
    }
    if (reset || params->dynamic) {
        // A count and not a flag, because plays can overlap: after two of them it stands at 2, and
        // the first re-choice to finish leaves 1, which still reads as out of date. It goes up
        // before rechoose is called, so that the matching decrement cannot come first.
        pending_rechoices.update([](int n) { return n + 1; });
        timeline.rechoose().then(
          [pending = pending_rechoices] { pending.update([](int n) { return n - 1; }); });
    }
    // Playback is asked for at once and does not wait for the re-choice to finish.
    playhead.play();
}

void arrangement_player::resume()
{
    command(true, [](arrangement_player& p) { p.playhead.resume(); });
}

void arrangement_player::stop()
{
    // Unconditionally, and at once like every recorder command: a record
    // asked for in this turn is not committed yet.
    recorder.stop_recording();
    command(false, [](arrangement_player& p) { p.playhead.stop(); });
}

void arrangement_player::pause()
{
    // A pause from stopped leaves the playhead paused where it stands.
    command(true, [](arrangement_player& p) { p.playhead.pause(); });
}

double arrangement_player::prev() const
{
    return model::timeline_prev(timeline.items.get(), playhead.position.get());
}

double arrangement_player::next() const
{
    return model::timeline_next(timeline.items.get(), playhead.position.get());
}

void arrangement_player::record(bool start_playing)
{
    // Whether it plays is asked as the player follows: a play commanded
    // earlier in this turn has not reached the playhead yet.
    if (start_playing)
        command(true, [](arrangement_player& p) {
            // Leaves a running playback alone. From paused, play_now resumes it; from stopped, it
            // starts it, choosing anew only when playback is dynamic.
            if (p.playhead.status.latest() != play_status::playing)
                p.play_now(false);
        });
    // This acts at once, whereas with an intent store the play above follows after the commit.
    recorder.record();
}

void arrangement_player::stop_recording()
{
    recorder.stop_recording();
}

flux::reader<bool> arrangement_player::timeline_not_temporarily_out_of_date() const
{
    return pending_rechoices.map([](int n) { return n == 0; });
}

} // namespace zan::playback
