/*
 * Turns what the interface objects dispatch into actions of the player's store. Arrangement
 * actions go through player_action_converter, one overload per kind, where a refused kind throws
 * before anything is dispatched. The messenger's and settings' contexts are made straight from the
 * store's context. The remaining functions dispatch the start's actions and a document's load.
 */
#include "qml/player_app.hpp"

#include "util/random_engine.hpp"

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace zan::qml {

namespace {

// Declared noreturn so that the converters below may end in this call without returning a value.
[[noreturn]] void player_unsupported(char const* family)
{
    throw std::runtime_error{ std::string{ "unsupported_action: " } + family };
}

} // namespace

model::player_app_action player_action_converter::operator()(model::edit_action action) const
{
    auto* arrangement = std::get_if<model::arrangement_action>(&action);
    if (!arrangement)
        player_unsupported("edit_action");
    // The gain leaves its edit_action wrapper here, while a timeline edit is passed on below still
    // wrapped.
    if (auto* gain = std::get_if<model::change_master_gain_action>(arrangement))
        return *gain;
    if (std::holds_alternative<model::timeline_action>(*arrangement))
        return action;
    player_unsupported("arrangement_action");
}

model::player_app_action player_action_converter::operator()(model::gesture_action) const
{
    player_unsupported("gesture_action");
}

model::player_app_action player_action_converter::operator()(model::audio_cache_action action) const
{
    return action;
}

model::player_app_action player_action_converter::operator()(
  model::timeline_state_action action) const
{
    return action;
}

model::player_app_action player_action_converter::operator()(model::editor_action action) const
{
    // Only the timeline state's part of an editor action passes; it is unwrapped, so it arrives
    // like one sent directly.
    if (auto* timeline = std::get_if<model::timeline_state_action>(&action))
        return std::move(*timeline);
    player_unsupported("editor_action");
}

// The player keeps no history whose entries a recorded take could relink.
model::player_app_action player_action_converter::operator()(
  model::relink_recorded_audio_action) const
{
    player_unsupported("relink_recorded_audio_action");
}

model::player_app_action player_action_converter::operator()(model::message action) const
{
    return model::messenger_action{ std::move(action) };
}

Arrangement::context_t player_arrangement_context(player_store_context const& store)
{
    // The lambda keeps its own copy of the store's context, so it may outlive the parameter.
    // Conversion runs before dispatch, so a refusal throws out of this call.
    return Arrangement::context_t{
        [store](auto action) { return store.dispatch(player_action_converter{}(std::move(action))); },
        store.loop()
    };
}

void player_first_actions(player_store_context const& store)
{
    store.dispatch(model::settings_action{ model::load_settings_action{} });
    store.dispatch(model::clear_action{ util::random_engine{ util::random_seed() } });
}

flux::future player_load(player_store_context const& store, std::string path)
{
    return store.dispatch(model::load_action{ std::move(path) });
}

Messenger::context_t player_messenger_context(player_store_context const& store)
{
    return Messenger::context_t{ store };
}

Settings::context_t player_settings_context(player_store_context const& store)
{
    return Settings::context_t{ store };
}

} // namespace zan::qml
