#include "qml/player_app_object.hpp"

#include "qml/player_app_system.hpp"
#include "util/random_engine.hpp"

#include <QCoreApplication>

#include <optional>
#include <utility>

namespace zan::qml {

void PlayerApp::start_up()
{
    auto& s = *system_;
    setFlag(QQuickItem::ItemHasContents);
    setVisible(false);

    s.store.dispatch(model::settings_action{ model::load_settings_action{} });
    s.store.dispatch(model::clear_action{ util::random_engine{ util::random_seed() } });
    // Document jobs run one at a time: an auto-load waits for the command
    // line's document instead of being refused while it still loads.
    std::optional<flux::future> first_load;
    if (auto document = command_line_document(QCoreApplication::arguments()))
        first_load = s.dispatch_load(std::move(*document));
    s.step(*this);
    // The settings file is applied within that step: the remote control binds
    // the port it names, never the default one first, which another process
    // may hold.
    s.osc.emplace(*s.io,
                  s.surface,
                  model::player_remote_context(s.store),
                  s.settings_reader[&model::settings::osc]);
    start_root_engine(s.engine);
    // After a load, a new draw or a change of form, before anything plays.
    s.read.timeline_state.watch([this](model::timeline_state const&) {
        if (system_)
            system_->draw_ahead();
    });
    s.draw_ahead();
    watch_loaded(s.loaded, s.document_cache, [this] { Q_EMIT documentLoaded(); });
    start_autoload(
      *this, s.autoload.get(), s.autoload_path.get(), first_load, [this](std::string const& path) {
          if (system_)
              system_->dispatch_load(path);
      });
}

} // namespace zan::qml
