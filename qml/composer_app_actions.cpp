#include "qml/composer_app_contexts.hpp"

#include "audio/engine.hpp"
#include "model/app/audio_engine_error.hpp"

#include <utility>

// Everything the root dispatches outside its commands: each dispatch of a
// new action type builds its wrapping into the store's action variant, which
// cost the root's start half of its compile.
namespace zan::qml {

ComposerApp::context_t ComposerApp::context() const
{
    return context_t{ store_->get_context() };
}

void ComposerApp::engine_error(audio::error_type type, std::string const& text)
{
    audio::engine::log_error(type, text);
    if (store_)
        model::audio_engine_error(model::audio_engine_error_context{ context() }, type, text);
}

} // namespace zan::qml

namespace zan::qml::composer_internal {

void first_actions(ComposerApp::context_t const& context, util::random_engine engine)
{
    context.dispatch(model::settings_action{ model::load_settings_action{} });
    context.dispatch(model::session_action{ model::init_session_action{} });
    context.dispatch(model::history_action{ model::history_record{
      model::clear_action{ persist::box<util::random_engine>{ engine } } } });
}

flux::future load(ComposerApp::context_t const& context, std::string path)
{
    return context.dispatch(model::load_action{ std::move(path) });
}

void set_playing(ComposerApp::context_t const& context, bool active)
{
    context.dispatch(model::status_action{ model::update_playing_status_action{ active } });
}

void report_session_error(ComposerApp::context_t const& context)
{
    context.dispatch(
      model::messenger_action{ model::message{ model::message_type::error,
                                               "Session error. Please try to reopen the app!",
                                               {},
                                               {},
                                               0.0f,
                                               {} } });
}

} // namespace zan::qml::composer_internal
