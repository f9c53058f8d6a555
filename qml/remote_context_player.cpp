/*
 * Converts the player root's wider context into the one remote control uses.
 */
#include "qml/remote_context.hpp"

namespace zan::qml {

remote_context_t player_remote_context(
  flux::context<model::player_app_action, flux::ref<util::workers>, flux::opt<model::app_dirs>> const& root)
{
    return remote_context_t{ root };
}

} // namespace zan::qml
