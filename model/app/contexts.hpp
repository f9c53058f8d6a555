#pragma once

#include "lib/flux/context.hpp"
#include "model/app/history.hpp"
#include "model/app/preview_action.hpp"
#include "model/app/settings.hpp"
#include "model/app/status.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/app_state/messenger.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/edit/edit.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/playback_params.hpp"
#include "model/timeline/timeline_state.hpp"

// What the parts of an application root may dispatch into its store, each a
// narrowing of the store's own context. The stores' files make them
// (composer_app_contexts.hpp, player_app_contexts.hpp).
namespace zan::model {

// The arrangement object and the views over it: edits, gestures, the audio
// cache, the drawn timeline and the editor; the transport's recorder also
// relinks takes and reports through messages.
using arrangement_context = flux::context<flux::actions<edit_action,
                                                        gesture_action,
                                                        audio_cache_action,
                                                        timeline_state_action,
                                                        editor_action,
                                                        relink_recorded_audio_action,
                                                        message>>;

// The editing objects (the history and the editor): the history's actions,
// the edits and the editor's own among them, the preview and its reset.
using history_context = flux::context<flux::actions<history_action, preview_action, status_action>>;

// The transport's intent: whether it runs (plays or is paused).
using transport_context = flux::context<status_action>;

// The messages, which the audio engine's errors reach too.
using messenger_context = flux::context<messenger_action>;

// The settings object: changes to the settings, each written to the file.
using settings_change_context = flux::context<settings_action>;

// The remote control: the arrangement, the playback parameters, and the
// messages that tell of its receive port.
using remote_context =
  flux::context<flux::actions<arrangement_action, playback_params_action, messenger_action>>;

} // namespace zan::model
