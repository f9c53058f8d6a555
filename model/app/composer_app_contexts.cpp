/*
 * Narrows the composer store's context for the parts of the application: each function takes the
 * store's full context and builds from it one that accepts only the action types listed for it in
 * contexts.hpp. None of them changes the store or keeps state.
 */
#include "model/app/composer_app_contexts.hpp"

namespace zan::model {

arrangement_context composer_arrangement_context(composer_app_store const& store)
{
    return arrangement_context{ store.get_context() };
}

history_context composer_history_context(composer_app_store const& store)
{
    return history_context{ store.get_context() };
}

messenger_context composer_messenger_context(composer_app_store const& store)
{
    return messenger_context{ store.get_context() };
}

settings_change_context composer_settings_context(composer_app_store const& store)
{
    return settings_change_context{ store.get_context() };
}

transport_context composer_transport_context(composer_app_store const& store)
{
    return transport_context{ store.get_context() };
}

remote_context composer_remote_context(composer_app_store const& store)
{
    return remote_context{ store.get_context() };
}

} // namespace zan::model
