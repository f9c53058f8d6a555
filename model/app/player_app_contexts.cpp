/*
 * Narrows the player's store to the contexts that other parts work with, and filters the
 * arrangement's actions on their way in. An action sent through the arrangement context passes the
 * converter first, and one without a place in the player ends as an exception before the store is
 * reached. The other three contexts are built straight from the store's own context, without
 * conversion.
 */
#include "model/app/player_app_contexts.hpp"

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace zan::model {

namespace {

[[noreturn]] void player_unsupported(char const* family)
{
    throw std::runtime_error{ std::string{ "unsupported_action: " } + family };
}

} // namespace

player_app_action player_action_converter::operator()(edit_action action) const
{
    auto* arrangement = std::get_if<arrangement_action>(&action);
    if (!arrangement)
        player_unsupported("edit_action");
    // The gain is returned bare, out of both its wrappers, while a timeline action below goes back
    // whole, still inside its edit_action.
    if (auto* gain = std::get_if<change_master_gain_action>(arrangement))
        return *gain;
    if (std::holds_alternative<timeline_action>(*arrangement))
        return action;
    player_unsupported("arrangement_action");
}

player_app_action player_action_converter::operator()(gesture_action) const
{
    player_unsupported("gesture_action");
}

player_app_action player_action_converter::operator()(audio_cache_action action) const
{
    return action;
}

player_app_action player_action_converter::operator()(timeline_state_action action) const
{
    return action;
}

player_app_action player_action_converter::operator()(editor_action action) const
{
    // The pointer leads into the by-value parameter, so moving the found action out leaves the
    // caller's untouched.
    if (auto* timeline = std::get_if<timeline_state_action>(&action))
        return std::move(*timeline);
    player_unsupported("editor_action");
}

// The player keeps no history whose entries a recorded take could relink.
player_app_action player_action_converter::operator()(relink_recorded_audio_action) const
{
    player_unsupported("relink_recorded_audio_action");
}

player_app_action player_action_converter::operator()(message action) const
{
    return messenger_action{ std::move(action) };
}

arrangement_context player_arrangement_context(player_app_store const& store)
{
    // The lambda keeps its own copy of the context. Its generic parameter picks the converter's
    // overload at compile time, so an action type that no overload accepts does not build.
    return arrangement_context{ [context = store.get_context()](auto action) {
                                   return context.dispatch(
                                     player_action_converter{}(std::move(action)));
                               },
                                store.get_context().loop() };
}

messenger_context player_messenger_context(player_app_store const& store)
{
    return messenger_context{ store.get_context() };
}

settings_change_context player_settings_context(player_app_store const& store)
{
    return settings_change_context{ store.get_context() };
}

remote_context player_remote_context(player_app_store const& store)
{
    return remote_context{ store.get_context() };
}

} // namespace zan::model
