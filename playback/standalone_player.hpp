#pragma once

#include "audio/engine.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/store.hpp"
#include "lib/persist/flex_vector.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/app_state/messenger.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/edit/edit_regions.hpp"
#include "model/editor/playback_params.hpp"
#include "model/timeline/timeline_state.hpp"
#include "playback/arrangement_player.hpp"
#include "util/random_engine.hpp"

#include <variant>

namespace zan::playback {

// The private model of a standalone player: only the timeline ever changes.
struct standalone_player_state
{
    model::timeline_state timeline;
    model::audio_cache audio_cache;

    friend bool operator==(standalone_player_state const&,
                           standalone_player_state const&) = default;
};

// Whatever an arrangement player can dispatch; only timeline actions count.
using standalone_player_action = std::variant<model::timeline_state_action,
                                              model::audio_cache_action,
                                              model::edit_regions_action,
                                              model::relink_recorded_audio_action,
                                              model::message>;

standalone_player_state update(standalone_player_state state,
                               standalone_player_action action,
                               model::arrangement const& arrangement);

// An arrangement player over a private store that answers its timeline
// requests at once, on the thread that commits the engine, so an offline
// engine can be stepped without any other thread or store. Everything else
// it reads is fixed at construction. One thread only; the engine must
// outlive it.
class standalone_arrangement_player
{
  public:
    standalone_arrangement_player(audio::engine& engine,
                                  model::arrangement arrangement,
                                  model::playback_params params,
                                  persist::flex_vector<model::section_id> sections,
                                  model::audio_cache audio_cache,
                                  util::random_engine const& engine_state);
    standalone_arrangement_player(standalone_arrangement_player const&) = delete;
    standalone_arrangement_player& operator=(standalone_arrangement_player const&) = delete;

    // What the player reads of the private store.
    flux::reader<standalone_player_state> model() const { return store_; }
    // Dispatches to the private store, as the player does.
    player_context context() const { return store_.get_context(); }

  private:
    flux::manual_event_loop loop_;
    flux::store<standalone_player_action, standalone_player_state> store_;

  public:
    // Declared after the store, so destroyed before it: it holds its readers.
    arrangement_player player;
};

} // namespace zan::playback
