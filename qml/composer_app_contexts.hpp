#pragma once

#include "model/app_state/messenger.hpp"
#include "qml/arrangement.hpp"
#include "qml/composer_app.hpp"
#include "qml/history_context.hpp"

#include <string>

namespace zan::qml::composer_internal {

// The arrangement object's context over the root's. Compiled on its own:
// narrowing a context instantiates the store's action variant for each of the
// narrower context's action types, most of the time of the file building the
// objects.
Arrangement::context_t arrangement_context(ComposerApp::context_t const& context);

// The editing objects' contexts (the history's and the editor's), the
// messenger's and the settings' object's, spelled here so that their files
// need not be included; the file that builds the objects checks them.
history_context editing_context(ComposerApp::context_t const& context);
flux::context<model::messenger_action> messenger_context(ComposerApp::context_t const& context);
flux::context<model::settings_action> settings_context(ComposerApp::context_t const& context);

// The root's own dispatches, compiled apart for the same reason: at start,
// the settings' load, the session's start and a fresh history.
void first_actions(ComposerApp::context_t const& context, util::random_engine engine);
flux::future load(ComposerApp::context_t const& context, std::string path);
void set_playing(ComposerApp::context_t const& context, bool active);
// The session's identifiers are missing or are the last session's.
void report_session_error(ComposerApp::context_t const& context);

} // namespace zan::qml::composer_internal
