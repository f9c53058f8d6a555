#pragma once

#include "model/app/composer_app_store.hpp"
#include "model/app/contexts.hpp"

// Each narrowed context of the composer's store, made beside the store.
// Made on the user thread; they dispatch from any thread.
namespace zan::model {

arrangement_context composer_arrangement_context(composer_app_store const& store);
history_context composer_history_context(composer_app_store const& store);
messenger_context composer_messenger_context(composer_app_store const& store);
settings_change_context composer_settings_context(composer_app_store const& store);
transport_context composer_transport_context(composer_app_store const& store);
remote_context composer_remote_context(composer_app_store const& store);

} // namespace zan::model
