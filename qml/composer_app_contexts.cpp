/*
 * Derives the arrangement object's context from the root's by constructing one from the other.
 */
#include "qml/composer_app_contexts.hpp"

namespace zan::qml::composer_internal {

Arrangement::context_t arrangement_context(ComposerApp::context_t const& context)
{
    return Arrangement::context_t{ context };
}

} // namespace zan::qml::composer_internal
