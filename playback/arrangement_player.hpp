#pragma once

#include "audio/engine.hpp"
#include "dsp/eq/processor.hpp"
#include "dsp/limiter/processor.hpp"
#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/state.hpp"
#include "lib/persist/table.hpp"
#include "model/app/contexts.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/app_state/messenger.hpp"
#include "model/app_state/recording_settings.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/edit/edit_regions.hpp"
#include "model/editor/playback_params.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_state.hpp"
#include "playback/certainty.hpp"
#include "playback/converted_audio.hpp"
#include "playback/master_processor.hpp"
#include "playback/playhead_processor.hpp"
#include "playback/recording_processor.hpp"
#include "playback/timeline_processor.hpp"
#include "playback/track_monitoring_processor.hpp"
#include "playback/track_processor.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace zan::playback {

// Everything the player and its recorder dispatch to the store.
using player_context = flux::context<flux::actions<model::timeline_state_action,
                                                   model::audio_cache_action,
                                                   model::edit_regions_action,
                                                   model::relink_recorded_audio_action,
                                                   model::message>>;

using meter_state = flux::state<meter_value, flux::automatic_tag>;

// The processing graph of one arrangement on an engine, kept in step with
// the store, with its transport. User thread only; the engine must outlive it.
class arrangement_player
{
  public:
    arrangement_player(audio::engine& engine,
                       player_context const& context,
                       flux::reader<model::timeline_state> timeline_state,
                       flux::reader<model::arrangement> arrangement,
                       flux::reader<model::playback_params> params,
                       flux::reader<model::audio_cache> audio_cache,
                       flux::reader<model::selection> selection,
                       flux::reader<std::string> document_path,
                       flux::reader<model::recording_settings> recording_settings);
    arrangement_player(arrangement_player const&) = delete;
    arrangement_player& operator=(arrangement_player const&) = delete;
    ~arrangement_player();

    // The store that holds the transport's intent, where there is one (the
    // composer's): each command below is reduced there first, in order with
    // what was dispatched around it, and the player follows it once that
    // step has committed, before the frame's last engine commit. Without one
    // the commands act at once.
    void hold_intent_in(model::transport_context intent);

    // Starts, or resumes when paused; `reset` re-chooses even without
    // dynamic playback.
    void play(bool reset);
    void resume();
    // Ends a recording first.
    void stop();
    void pause();
    // Seconds on the generated timeline to move to; they move nothing.
    double prev() const;
    double next() const;
    // Starts the recorder, first starting playback when asked to.
    void record(bool start_playing);
    void stop_recording();
    // False while a re-choice asked for by play is not yet in the store.
    flux::reader<bool> timeline_not_temporarily_out_of_date() const;

    // The meter of a track, made at level 0 for an id never seen.
    meter_state meter(model::track_id const& id);

  private:
    // Runs `follow` now, or once the store holds `running` (not stopped) as
    // the transport's intent.
    void command(bool running, std::function<void(arrangement_player&)> follow);
    void play_now(bool reset);
    void update_tracks(persist::table<model::track> const& fresh);
    void add_track(model::track_id const& id);

    audio::engine& engine_;

  public:
    flux::context<model::timeline_state_action> context;
    flux::reader<model::arrangement> arrangement;
    flux::reader<model::playback_params> params;
    flux::reader<persist::table<model::track>> tracks;
    flux::reader<model::audio_cache> audio_cache;
    // The cache at the engine's rate, as the tracks play it.
    converted_audio converted;
    flux::reader<model::recording_settings> recording_settings;
    flux::reader<model::track_set> mute;
    flux::reader<model::track_set> solo;
    flux::reader<model::track_set> premute;
    flux::reader<model::track_set> track_selection;
    flux::reader<std::optional<certainty_cache>> certainty;
    flux::reader<model::timeline_choices> curr_choices;
    flux::reader<model::timeline_choices> next_choices;
    std::unordered_map<model::track_id, meter_state> meters;
    playhead_processor playhead;
    timeline_processor timeline;
    std::unordered_map<model::track_id, track_processor> track_processors;
    std::unordered_map<model::track_id, track_monitoring_processor> track_monitoring_processors;
    master_processor master;
    flux::reader<model::device::chain> master_chain;
    dsp::eq::processor equaliser;
    dsp::limiter::processor limiter;
    recording_processor recorder;
    flux::reader<bool> is_playing;
    flux::reader<bool> is_recording;
    flux::state<int, flux::automatic_tag> pending_rechoices{ 0 };

  private:
    // The track table the watcher last saw.
    persist::table<model::track> seen_tracks_;
    std::optional<model::transport_context> intent_;
    // What a command's continuation follows; null once the player is gone.
    std::shared_ptr<arrangement_player*> self_ = std::make_shared<arrangement_player*>(this);
};

} // namespace zan::playback
