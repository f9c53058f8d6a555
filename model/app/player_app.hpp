#pragma once

#include "lib/flux/deps.hpp"
#include "lib/flux/effect.hpp"
#include "lib/persist/box.hpp"
#include "model/app/app_dirs.hpp"
#include "model/app/audio_cache.hpp"
#include "model/app/document_cache.hpp"
#include "model/app/history.hpp"
#include "model/app/load_actions.hpp"
#include "model/app/settings.hpp"
#include "model/app_state/messenger.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/edit/edit.hpp"
#include "model/editor/playback_params.hpp"
#include "model/timeline/timeline_state.hpp"
#include "util/workers.hpp"

#include <string>
#include <utility>
#include <variant>

// The player's store: one document played with fresh timelines, without
// undo history, session or editing beyond the few arrangement changes it
// accepts in place.
namespace zan::model {

struct player_app
{
    model::messenger messenger;
    model::settings settings;
    model::document_cache document_cache;
    model::audio_cache audio_cache;
    model::arrangement arrangement; // the one being played
    model::timeline_state timeline_state;
    model::playback_params playback_params;
    // The key of the last successful load; empty until then, never cleared.
    persist::box<std::string> file_path;

    // Defaulted in player_app.cpp, out of the files that read the store.
    friend bool operator==(player_app const&, player_app const&);
};

using player_app_action = std::variant<load_from_bundle_content_action,
                                       load_action,
                                       clear_action,
                                       audio_cache_action,
                                       document_cache_action,
                                       messenger_action,
                                       settings_action,
                                       timeline_state_action,
                                       playback_params_action,
                                       change_master_gain_action,
                                       edit_action>;

using player_app_effect =
  flux::effect<player_app_action, flux::ref<util::workers>, flux::opt<app_dirs>>;
using player_app_context = player_app_effect::context_type;

// GUI thread. After the action's own case, the audio cache follows the
// arrangement's audio files, the generated timeline follows the arrangement,
// and the arrangement's own timeline mirrors the generated sections. A
// loaded document replaces the played one, keeping the player's master gain
// and its timeline engine. Throws what the arrangement and timeline reducers
// throw; the store then keeps the previous model.
std::pair<player_app, player_app_effect> update(player_app app, player_app_action action);

} // namespace zan::model
