#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/deps.hpp"
#include "model/app/app_dirs.hpp"
#include "model/app/composer_app.hpp"
#include "model/app/player_app.hpp"
#include "util/workers.hpp"

namespace zan::qml {

// The remote control's context over each root's store: the OSC service's
// own context type, named here without the service's header. Each is
// compiled in a file of its own: narrowing a context instantiates the store's
// action variant for each action type of the narrower one, as much to compile
// as all else in the file that starts the service.
using remote_context_t = flux::context<
  flux::actions<model::arrangement_action, model::playback_params_action, model::messenger_action>>;

remote_context_t composer_remote_context(
  flux::context<model::composer_app_action, flux::ref<util::workers>> const& root);
remote_context_t player_remote_context(
  flux::context<model::player_app_action, flux::ref<util::workers>, flux::opt<model::app_dirs>> const& root);

} // namespace zan::qml
