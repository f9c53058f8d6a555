/*
 * Builds the interface objects in dependency order: first the arrangement object over the engine,
 * the waveform cache and the store's readers, then the editing objects, and last what is derived
 * from the arrangement's player. The store, the engine and the waveform cache must exist before
 * the call, since each is dereferenced here.
 */
#include "qml/composer_app.hpp"

#include "playback/player_surface_adapter.hpp"
#include "qml/arrangement.hpp"
#include "qml/composer_app_contexts.hpp"

#include <string>

namespace zan::qml {

// The arrangement's object over the store's readers and the audio side, the
// editing objects, and the remote control's surface over the player.
void ComposerApp::build_objects()
{
    auto& s = *store_;
    arrangement_obj_ = util::make_owned<Arrangement>(*engine_,
                                                     *waveform_cache_,
                                                     composer_internal::arrangement_context(context()),
                                                     arrangement_,
                                                     s[&model::composer_app::audio_cache],
                                                     editor_[&model::editor::timeline],
                                                     playback_,
                                                     editor_[&model::editor::selection],
                                                     settings_[&model::settings::recording],
                                                     file_path_);
    build_editing();
    // Refers into the arrangement object built above, so that object must be set first.
    auto& player = arrangement_obj_->player()->player;
    // Tests against stopped alone, so each other status counts as active.
    player_active_ = player.playhead.status.map(
      [](playback::play_status status) { return status != playback::play_status::stopped; });
    player_surface_ = util::make_owned<playback::player_surface_adapter>(player);
}

} // namespace zan::qml
