/*
 * Derives the root's readers from its store. Order matters: ui_ is taken from settings_, and
 * playback_ joins editor_ with ui_, so each source has to be assigned first.
 */
#include "qml/composer_app.hpp"

namespace zan::qml {

// What the store holds, as the parts read it.
void ComposerApp::read_store()
{
    read_store_documents();
    auto& s = *store_;
    arrangement_ =
      s.map([](model::composer_app const& app) { return model::visible_arrangement(app); });
    editor_ = s.map([](model::composer_app const& app) { return model::visible_editor(app); });
    settings_ = s[&model::composer_app::settings];
    ui_ = settings_[&model::settings::ui];
    playback_ = flux::with(editor_[&model::editor::player],
                           ui_[&model::ui_settings::experimental_playback_features])
                  .map([](model::playback_params params, bool experimental) {
                      // params is a copy, so switching the experimental features off masks both
                      // flags without touching what the editor holds.
                      if (!experimental) {
                          params.repeat_on_end = false;
                          params.random_form = false;
                      }
                      return params;
                  });
}

} // namespace zan::qml
