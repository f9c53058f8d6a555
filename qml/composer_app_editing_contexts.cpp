/*
 * Three one-step conversions from the root's context to the narrower ones that the history and
 * editor, the messenger and the settings objects are built with.
 */
#include "qml/composer_app_contexts.hpp"

namespace zan::qml::composer_internal {

history_context editing_context(ComposerApp::context_t const& context)
{
    return history_context{ context };
}

flux::context<model::messenger_action> messenger_context(ComposerApp::context_t const& context)
{
    return flux::context<model::messenger_action>{ context };
}

flux::context<model::settings_action> settings_context(ComposerApp::context_t const& context)
{
    return flux::context<model::settings_action>{ context };
}

} // namespace zan::qml::composer_internal
