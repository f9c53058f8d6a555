#include "qml/composer_app.hpp"

#include "audio/engine.hpp"
#include "qml/composer_app_internal.hpp"
#include "qml/editor.hpp"
#include "qml/history.hpp"
#include "qml/messenger.hpp"
#include "qml/settings.hpp"

namespace zan::qml {

// The objects that edit the document, its history, the messages and the
// settings.
void ComposerApp::build_editing()
{
    auto& s = *store_;
    history_obj_ = util::make_owned<History>(history_context{ context() }, history_, seeds_);
    editor_obj_ =
      util::make_owned<Editor>(Editor::context_t{ context() }, editor_, arrangement_, status_);
    messenger_obj_ = util::make_owned<Messenger>(Messenger::context_t{ context() },
                                                 s[&model::composer_app::messenger]);
    settings_obj_ = util::make_owned<Settings>(Settings::context_t{ context() },
                                               settings_,
                                               devices_->outputs,
                                               devices_->inputs,
                                               engine_->in_use());
}

} // namespace zan::qml
