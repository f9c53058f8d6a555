#include "qml/composer_app.hpp"

#include "qml/composer_app_contexts.hpp"
#include "qml/composer_app_internal.hpp"
#include "qml/root_support.hpp"
#include "util/log.hpp"

#include <QPointer>

#include <fmt/format.h>

#include <utility>
#include <variant>

namespace zan::qml {

void ComposerApp::start_up()
{
    setFlag(QQuickItem::ItemHasContents);
    setVisible(false);
    auto const ctx = context();
    composer_internal::first_actions(ctx, seeded_engine());
    auto const args = composer_internal::command_line()();
    // Document jobs run one at a time: an auto-load waits for the command
    // line's document instead of being refused while it still loads.
    std::optional<flux::future> first_load;
    if (args.size() == 2)
        first_load = composer_internal::load(ctx, args[1].toStdString());
    step();
    // The settings file is applied within that step: the remote control binds
    // the port it names, never the default one first, which another process
    // may hold.
    start_remote();
    start_root_engine(*engine_);
    auto const playing = [ctx](bool active) { composer_internal::set_playing(ctx, active); };
    playing(player_active_.get());
    player_active_.watch(playing);
    loaded_.watch([this](bool loaded) {
        if (!loaded) {
            logging::info("loading audio data...");
            return;
        }
        // A load that failed, or audio of the new document at start, brings
        // no document in.
        for (auto const& [key, data] : document_cache_.get().documents)
            if (std::holds_alternative<model::document_t>(data)) {
                logging::info("document and its audio data are fully loaded");
                Q_EMIT documentLoaded();
                return;
            }
    });
    if (autoload_.get() && !autoload_path_.get().empty()) {
        logging::info("auto-loading {}", autoload_path_.get());
        auto load = [self = QPointer<ComposerApp>{ this }, path = autoload_path_.get()] {
            if (self && self->store_)
                composer_internal::load(self->context(), path);
        };
        if (first_load)
            first_load->then(std::move(load));
        else
            load();
    }
    auto const& ids = params_->session;
    if (ids.session_id.is_nil() || ids.session_id == ids.last_session_id)
        composer_internal::report_session_error(ctx);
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

util::random_engine ComposerApp::seeded_engine() const
{
    return util::random_engine{ seeds_() };
}

bool ComposerApp::session_idle() const
{
    auto const& s = store_->get().session;
    return !s.busy && !s.pending && !s.pending_record;
}

void ComposerApp::call_back_after(flux::future done, std::function<void()> callback, bool idle)
{
    if (!callback)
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
        callback();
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
        callback();
}

} // namespace zan::qml
