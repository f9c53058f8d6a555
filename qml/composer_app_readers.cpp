#include "qml/composer_app.hpp"

namespace zan::qml {

// What the store holds, as the parts read it.
void ComposerApp::read_store()
{
    auto& s = *store_;
    history_ = s[&model::composer_app::history];
    document_cache_ = s[&model::composer_app::document_cache];
    arrangement_ =
      s.map([](model::composer_app const& app) { return model::visible_arrangement(app); });
    editor_ = s.map([](model::composer_app const& app) { return model::visible_editor(app); });
    settings_ = s[&model::composer_app::settings];
    file_path_ = history_.map([](model::history const& h) { return model::current_file_path(h); });
    ui_ = settings_[&model::settings::ui];
    playback_ = flux::with(editor_[&model::editor::player],
                           ui_[&model::ui_settings::experimental_playback_features])
                  .map([](model::playback_params params, bool experimental) {
                      if (!experimental) {
                          params.repeat_on_end = false;
                          params.random_form = false;
                      }
                      return params;
                  });
    status_ = s[&model::composer_app::status];
    session_ = s[&model::composer_app::session];
}

} // namespace zan::qml
