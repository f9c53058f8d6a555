/*
 * Builds the root's history, editor, messenger and settings objects, handing each a narrowed
 * context and the parts of the root's state it works on. The contexts come from functions declared
 * without the object headers, so the assertions below tie the two sides together at compile time.
 */
#include "qml/composer_app.hpp"

#include "audio/engine.hpp"
#include "qml/composer_app_contexts.hpp"
#include "qml/composer_app_internal.hpp"
#include "qml/editor.hpp"
#include "qml/history.hpp"
#include "qml/messenger.hpp"
#include "qml/settings.hpp"

#include <type_traits>

namespace zan::qml {

static_assert(std::is_same_v<Editor::context_t, history_context>);
// Only the return type is taken: inside decltype, messenger_context is never called.
static_assert(
  std::is_same_v<Messenger::context_t, decltype(composer_internal::messenger_context({}))>);
static_assert(
  std::is_same_v<Settings::context_t, decltype(composer_internal::settings_context({}))>);

// The objects that edit the document, its history, the messages and the
// settings.
void ComposerApp::build_editing()
{
    // The store, the device sensors and the engine are dereferenced unchecked, so they have to
    // exist before this call.
    auto& s = *store_;
    auto const ctx = context();
    auto const editing = composer_internal::editing_context(ctx);
    history_obj_ = util::make_owned<History>(editing, history_, seeds_);
    editor_obj_ = util::make_owned<Editor>(editing, editor_, arrangement_, status_);
    messenger_obj_ = util::make_owned<Messenger>(composer_internal::messenger_context(ctx),
                                                 s[&model::composer_app::messenger]);
    settings_obj_ = util::make_owned<Settings>(composer_internal::settings_context(ctx),
                                               settings_,
                                               devices_->outputs,
                                               devices_->inputs,
                                               engine_->in_use());
}

} // namespace zan::qml
