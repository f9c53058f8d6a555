/*
 * Builds the player's store and holds the explicit instantiation of its templates, which the
 * header declares extern so that the files including it link to this code instead of generating
 * their own.
 */
#include "model/app/player_app_store.hpp"

#include <utility>

template class zan::flux::detail::action_queue<zan::model::player_app_action>;
template class zan::flux::store<zan::model::player_app_action,
                                zan::model::player_app,
                                zan::flux::ref<zan::util::workers>,
                                zan::flux::opt<zan::model::app_dirs>>;

namespace zan::model {

std::unique_ptr<player_app_store> make_player_app_store(flux::event_loop& loop,
                                                        util::workers& workers,
                                                        std::optional<app_dirs> const& dirs)
{
    // The reducer owns its action and can move it on into update().
    return std::make_unique<player_app_store>(
      player_app{},
      [](player_app const& m, player_app_action a) { return update(m, std::move(a)); },
      loop,
      workers,
      dirs);
}

} // namespace zan::model
