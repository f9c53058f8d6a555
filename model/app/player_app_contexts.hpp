#pragma once

#include "model/app/contexts.hpp"
#include "model/app/player_app_store.hpp"

// Each narrowed context of the player's store, made beside the store.
// Made on the user thread; they dispatch from any thread.
namespace zan::model {

// What the player's store makes of an action of the arrangement object. The
// player plays without editing: the master gain, the arrangement's timeline
// list, the generated timeline, the audio cache and the recorder's messages
// pass; every other edit throws std::runtime_error "unsupported_action:
// <family>", so nothing reaches the store. Any thread.
struct player_action_converter
{
    player_app_action operator()(edit_action action) const;
    player_app_action operator()(gesture_action action) const;
    player_app_action operator()(audio_cache_action action) const;
    player_app_action operator()(timeline_state_action action) const;
    player_app_action operator()(editor_action action) const;
    player_app_action operator()(relink_recorded_audio_action action) const;
    player_app_action operator()(message action) const;
};

// Each action converted as above, in the store's event loop.
arrangement_context player_arrangement_context(player_app_store const& store);
messenger_context player_messenger_context(player_app_store const& store);
settings_change_context player_settings_context(player_app_store const& store);
remote_context player_remote_context(player_app_store const& store);

} // namespace zan::model
