#pragma once

#include "lib/flux/store.hpp"
#include "model/app/player_app.hpp"

#include <memory>
#include <optional>

// The player's store, instantiated in one file like the composer's; its
// narrowed contexts are made beside it (player_app_contexts.hpp).
namespace zan::model {

using player_app_store =
  flux::store<player_app_action, player_app, flux::ref<util::workers>, flux::opt<app_dirs>>;

// An empty player reducing with update(); it reduces only at step(). User
// thread.
std::unique_ptr<player_app_store> make_player_app_store(flux::event_loop& loop,
                                                        util::workers& workers,
                                                        std::optional<app_dirs> const& dirs);

} // namespace zan::model

extern template class zan::flux::detail::action_queue<zan::model::player_app_action>;
extern template class zan::flux::store<zan::model::player_app_action,
                                       zan::model::player_app,
                                       zan::flux::ref<zan::util::workers>,
                                       zan::flux::opt<zan::model::app_dirs>>;
