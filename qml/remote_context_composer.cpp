/*
 * Converts the composer root's context into the remote control's narrower one.
 */
#include "qml/remote_context.hpp"

namespace zan::qml {

remote_context_t composer_remote_context(
  flux::context<model::composer_app_action, flux::ref<util::workers>> const& root)
{
    return remote_context_t{ root };
}

} // namespace zan::qml
