#include "qml/composer_app.hpp"

#include "audio/engine.hpp"
#include "model/app/audio_engine_error.hpp"
#include "qml/root_support.hpp"
#include "qml/composer_app_internal.hpp"

#include <QPointer>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <utility>
#include <variant>

namespace zan::qml {

void ComposerApp::start_up()
{
    setFlag(QQuickItem::ItemHasContents);
    setVisible(false);
    auto& s = *store_;
    s.dispatch(model::settings_action{ model::load_settings_action{} });
    s.dispatch(model::session_action{ model::init_session_action{} });
    s.dispatch(model::history_action{ model::history_record{ model::clear_action{
      persist::box<util::random_engine>{ seeded_engine() } } } });
    auto const args = composer_internal::command_line()();
    // Document jobs run one at a time: an auto-load waits for the command
    // line's document instead of being refused while it still loads.
    std::optional<flux::future> first_load;
    if (args.size() == 2)
        first_load = s.dispatch(model::load_action{ args[1].toStdString() });
    step();
    // The settings file is applied within that step: the remote control binds
    // the port it names, never the default one first, which another process
    // may hold.
    start_remote();
    start_root_engine(*engine_);
    auto const playing = [this](bool active) {
        store_->dispatch(model::status_action{ model::update_playing_status_action{ active } });
    };
    playing(player_active_.get());
    player_active_.watch(playing);
    loaded_.watch([this](bool loaded) {
        if (!loaded) {
            spdlog::info("loading audio data...");
            return;
        }
        // A load that failed, or audio of the new document at start, brings
        // no document in.
        for (auto const& [key, data] : document_cache_.get().documents)
            if (std::holds_alternative<model::document_t>(data)) {
                spdlog::info("document and its audio data are fully loaded");
                Q_EMIT documentLoaded();
                return;
            }
    });
    if (autoload_.get() && !autoload_path_.get().empty()) {
        spdlog::info("auto-loading {}", autoload_path_.get());
        auto load = [self = QPointer<ComposerApp>{ this }, path = autoload_path_.get()] {
            if (self && self->store_)
                self->store_->dispatch(model::load_action{ path });
        };
        if (first_load)
            first_load->then(std::move(load));
        else
            load();
    }
    auto const& ids = params_->session;
    if (ids.session_id.is_nil() || ids.session_id == ids.last_session_id)
        s.dispatch(model::messenger_action{
          model::message{ model::message_type::error,
                          "Session error. Please try to reopen the app!",
                          {},
                          {},
                          0.0f,
                          {} } });
}

void ComposerApp::engine_error(audio::error_type type, std::string const& text)
{
    audio::engine::log_error(type, text);
    if (store_)
        model::audio_engine_error(model::audio_engine_error_context{ context() }, type, text);
}

void ComposerApp::step()
{
    // An inert root runs nothing: what is still queued was posted by parts
    // that are gone.
    if (!store_ || !engine_)
        return;
    step_root(*engine_, [this] { run_queue(); }, *store_);
    ++steps_;
    call_take_waiters(true);
}

ComposerApp::context_t ComposerApp::context() const
{
    return context_t{ store_->get_context() };
}

util::random_engine ComposerApp::seeded_engine() const
{
    return util::random_engine{ seeds_() };
}

bool ComposerApp::session_idle() const
{
    auto const& s = store_->get().session;
    return !s.busy && !s.pending && !s.pending_record;
}

void ComposerApp::call_back_after(flux::future done, QJSValue callback, bool idle)
{
    if (!callback.isCallable())
        return;
    QPointer<ComposerApp> self{ this };
    auto call = [self, callback, idle]() mutable {
        if (!self)
            return;
        if (idle) {
            self->idle_waiters_.push_back(std::move(callback));
            self->call_idle_waiters();
            return;
        }
        // Its result and script errors are the interface's own.
        callback.call();
    };
    if (done.ready()) {
        call();
        return;
    }
    done.then([self, call]() mutable {
        // Called from the GUI thread's queue, after the step's commit.
        if (self)
            self->post(call);
    });
}

void ComposerApp::call_idle_waiters()
{
    if (idle_waiters_.empty() || !store_ || !session_idle())
        return;
    auto waiting = std::move(idle_waiters_);
    idle_waiters_.clear();
    for (auto& callback : waiting)
        callback.call();
}

} // namespace zan::qml
