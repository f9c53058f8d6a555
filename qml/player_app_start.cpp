#include "qml/player_app.hpp"

#include "qml/player_app_system.hpp"
#include "qml/remote_context.hpp"
#include "util/log.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <optional>
#include <utility>

namespace zan::qml {

void PlayerApp::start_up()
{
    auto& s = *system_;
    setFlag(QQuickItem::ItemHasContents);
    setVisible(false);

    player_first_actions(s.store.get_context());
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
                  player_remote_context(s.store.get_context()),
                  s.settings_reader[&model::settings::osc]);
    start_root_engine(s.engine);
    // After a load, a new draw or a change of form, before anything plays.
    s.read.timeline_state.watch([this](model::timeline_state const&) {
        if (system_)
            system_->draw_ahead();
    });
    s.draw_ahead();
    s.loaded.watch([this](bool loaded) {
        if (loaded) {
            logging::info("document and its audio data are fully loaded");
            Q_EMIT documentLoaded();
        } else {
            logging::info("loading audio data...");
        }
    });
    if (s.autoload.get() && !s.autoload_path.get().empty()) {
        logging::info("auto-loading {}", s.autoload_path.get());
        auto load = [self = QPointer<PlayerApp>{ this }, path = s.autoload_path.get()] {
            if (self && self->system_)
                self->system_->dispatch_load(path);
        };
        if (first_load)
            first_load->then(std::move(load));
        else
            load();
    }
}

} // namespace zan::qml
