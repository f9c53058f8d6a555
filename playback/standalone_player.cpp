/*
 * Gives an arrangement player a small store of its own, so that it can run without the
 * application's. Actions the player dispatches pass through `update`, which lets timeline actions
 * change the timeline and drops the rest; the other inputs are constants.
 */
#include "playback/standalone_player.hpp"

#include "model/app_state/recording_settings.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/expansion.hpp"

#include <string>
#include <utility>

namespace zan::playback {

standalone_player_state update(standalone_player_state state,
                               standalone_player_action action,
                               model::arrangement const& arrangement)
{
    // For the other action types get_if returns null and the state goes back unchanged, so the
    // audio cache stays as constructed.
    if (auto* timeline = std::get_if<model::timeline_state_action>(&action))
        state.timeline = model::update(std::move(state.timeline), *timeline, arrangement);
    return state;
}

namespace {

model::recording_settings fixed_recording_settings()
{
    auto s = model::recording_settings{};
    s.user_latency_millis = 0.0;
    s.input_monitoring_enabled = true;
    return s;
}

} // namespace

// The store is declared before the player and so is built first: the initial timeline and the
// reducer's own copy need the arrangement before it is moved into the player's constant reader.
standalone_arrangement_player::standalone_arrangement_player(
  audio::engine& engine,
  model::arrangement arrangement,
  model::playback_params params,
  persist::flex_vector<model::section_id> sections,
  model::audio_cache audio_cache,
  util::random_engine const& engine_state)
  : store_{ standalone_player_state{
              model::initial_timeline(engine_state, arrangement, std::move(sections)),
              std::move(audio_cache) },
            [arrangement](standalone_player_state s, standalone_player_action a) {
                return update(std::move(s), std::move(a), arrangement);
            },
            loop_,
            flux::automatic_tag{} }
  , player{ engine,
            store_.get_context(),
            store_[&standalone_player_state::timeline],
            flux::make_constant(std::move(arrangement)),
            flux::make_constant(std::move(params)),
            store_[&standalone_player_state::audio_cache],
            flux::make_constant(model::selection{ model::cursor{} }),
            flux::make_constant(std::string{}),
            flux::make_constant(fixed_recording_settings()) }
{
}

} // namespace zan::playback
