/*
 * Runs the root item of the player application: builds the `system` that holds the store, loads
 * settings and documents, and offers the state to the interface. player_action_converter narrows
 * edit and editor actions to those the player takes and throws for the rest. The methods share
 * system_, which is null after a failed start, so they test it before use. start_up depends on its
 * order: queue the settings and any document, step once, bind the remote control, start the audio
 * engine, then auto-load.
 */
#include "qml/player_app.hpp"

#include "lib/flux/commit.hpp"
#include "qml/boundary.hpp"
#include "qml/player_app_system.hpp"
#include "util/build_info.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <spdlog/spdlog.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace zan::qml {

namespace {

// Being noreturn, it lets a converter end without a value. The message names the refused family,
// as in "unsupported_action: gesture_action".
[[noreturn]] void player_unsupported(char const* family)
{
    throw std::runtime_error{ std::string{ "unsupported_action: " } + family };
}

} // namespace

// Two kinds of arrangement action get through: a master gain change is unwrapped into an
// alternative of its own, and a timeline action is wrapped again as an edit_action. Any other edit
// throws, so a new kind must be admitted here before the player can use it.
model::player_app_action player_action_converter::operator()(model::edit_action action) const
{
    auto* arrangement = std::get_if<model::arrangement_action>(&action);
    if (!arrangement)
        player_unsupported("edit_action");
    if (auto* gain = std::get_if<model::change_master_gain_action>(arrangement))
        return *gain;
    if (std::holds_alternative<model::timeline_action>(*arrangement))
        return model::edit_action{ std::move(*arrangement) };
    player_unsupported("arrangement_action");
}

model::player_app_action player_action_converter::operator()(model::gesture_action) const
{
    player_unsupported("gesture_action");
}

model::player_app_action player_action_converter::operator()(model::audio_cache_action action) const
{
    return action;
}

model::player_app_action player_action_converter::operator()(
  model::timeline_state_action action) const
{
    return action;
}

// Of the editor's actions only those on the timeline state have a counterpart in the player; they
// lose their outer wrapper.
model::player_app_action player_action_converter::operator()(model::editor_action action) const
{
    if (auto* timeline = std::get_if<model::timeline_state_action>(&action))
        return std::move(*timeline);
    player_unsupported("editor_action");
}

// The player keeps no history whose entries a recorded take could relink.
model::player_app_action player_action_converter::operator()(
  model::relink_recorded_audio_action) const
{
    player_unsupported("relink_recorded_audio_action");
}

model::player_app_action player_action_converter::operator()(model::message action) const
{
    return model::messenger_action{ std::move(action) };
}

// The first entry is the program itself, so exactly one document makes two entries. No document,
// or two of them, gives nullopt.
std::optional<std::string> command_line_document(QStringList const& arguments)
{
    if (arguments.size() != 2)
        return std::nullopt;
    return arguments[1].toStdString();
}

PlayerApp::PlayerApp(QQuickItem* parent)
  : flux::event_loop_quick_item{ parent }
{
    try {
        // If this constructor throws, system_ stays null; if start_up() throws, system_ is
        // complete and the handler below takes it down.
        system_ = std::make_unique<system>(*this);
        start_up();
    } catch (...) {
        // Told while the log still has its file; then what was built ends in
        // shutdown order, the interface finds an inert root and the
        // application exits.
        try {
            // Rethrown so that the inner handlers can tell an exception with a message from any
            // other.
            throw;
        } catch (std::exception const& e) {
            spdlog::critical("could not start the application: {}", e.what());
        } catch (...) {
            spdlog::critical("could not start the application: {}", "unknown exception");
        }
        system_.reset();
        // Queued because exit() has no effect while no event loop is running, and this item may be
        // created before the loop starts.
        QMetaObject::invokeMethod(
          QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    }
}

PlayerApp::~PlayerApp()
{
    // The system was given a reference to this item, so it goes first, while the item's other
    // members and its base are still intact.
    system_.reset();
}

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
    // first_load stays empty without a document, which later decides whether the auto-load has to
    // wait.
    if (auto document = command_line_document(QCoreApplication::arguments()))
        first_load = s.dispatch_load(std::move(*document));
    s.step(*this);
    // The settings file is applied within that step: the remote control binds
    // the port it names, never the default one first, which another process
    // may hold.
    s.osc.emplace(*s.io,
                  s.surface,
                  osc_api::service::context_type{ s.store.get_context() },
                  s.settings_reader[&model::settings::osc]);
    start_root_engine(s.engine);
    s.loaded.watch([this](bool loaded) {
        if (loaded) {
            spdlog::info("document and its audio data are fully loaded");
            Q_EMIT documentLoaded();
        } else {
            spdlog::info("loading audio data...");
        }
    });
    if (s.autoload.get() && !s.autoload_path.get().empty()) {
        spdlog::info("auto-loading {}", s.autoload_path.get());
        // The continuation may run after this item is destroyed or its system is gone, so it holds
        // a QPointer, tests both and carries its own copy of the path.
        auto load = [self = QPointer<PlayerApp>{ this }, path = s.autoload_path.get()] {
            if (self && self->system_)
                self->system_->dispatch_load(path);
        };
        // With a document from the command line, the auto-load is dispatched after that load
        // finishes; otherwise it is dispatched right away.
        if (first_load)
            first_load->then(std::move(load));
        else
            load();
    }
}

void PlayerApp::step()
{
    // An inert root runs nothing: what is still queued was posted by parts
    // that are gone.
    if (system_)
        system_->step(*this);
}

QUrl PlayerApp::filePath() const
{
    // Like the getters below, an inert root answers with an empty value, zero or null, so bindings
    // still have something to read.
    return system_ ? system_->file_path.get() : QUrl{};
}

QString PlayerApp::fileFolder() const
{
    return system_ ? system_->file_folder.get() : QString{};
}

QString PlayerApp::baseName() const
{
    return system_ ? system_->base_name.get() : QString{};
}

double PlayerApp::durationS() const
{
    return system_ ? system_->duration.get() : 0.0;
}

QString PlayerApp::version() const
{
    // Needs no system, so the version can be read even after a failed start.
    return QString::fromStdString(git_display_version());
}

Arrangement* PlayerApp::arrangement() const
{
    return system_ ? &system_->arrangement : nullptr;
}

Messenger* PlayerApp::messenger() const
{
    return system_ ? &system_->messenger : nullptr;
}

Settings* PlayerApp::settings() const
{
    return system_ ? &system_->settings : nullptr;
}

Log* PlayerApp::log() const
{
    return system_ ? &system_->log : nullptr;
}

model::player_app const* PlayerApp::current() const
{
    // Points into the store: the pointer must not be kept beyond the life of system_.
    return system_ ? &system_->store.get() : nullptr;
}

void PlayerApp::set_seed_source(util::seed_source seeds)
{
    // Used from the next regenerateAndRandomizeTimeline() on; the seed drawn in start_up() does
    // not come from here.
    seeds_ = std::move(seeds);
}

void PlayerApp::load(QUrl file_path)
{
    guarded("load", [&] {
        // toLocalFile() returns an empty string for a URL that is not a local file, and that empty
        // path is dispatched like any other.
        if (system_)
            system_->dispatch_load(file_path.toLocalFile().toStdString());
    });
}

void PlayerApp::autoplay()
{
    guarded("autoplay", [&] {
        if (!system_ || !system_->autoplay.get())
            return;
        spdlog::info("auto-playing");
        // Goes through Player::play, so a missing audio stream is reported by playRefused here as
        // well.
        system_->arrangement.player()->play(true);
    });
}

void PlayerApp::refreshDevices()
{
    guarded("refreshDevices", [&] {
        if (system_)
            flux::commit(system_->devices_sensor);
    });
}

void PlayerApp::regenerateAndRandomizeTimeline()
{
    guarded("regenerateAndRandomizeTimeline", [&] {
        if (!system_)
            return;
        auto& store = system_->store;
        // The order counts: the old timeline is cleared, the timeline state gets a random engine
        // seeded from seeds_, and only then is it expanded. Expanding before the reseed would draw
        // from the previous random state.
        store.dispatch(model::edit_action{
          model::arrangement_action{ model::timeline_action{ model::clear_timeline_action{} } } });
        store.dispatch(model::timeline_state_action{
          model::reseed_timeline_state_action{ util::random_engine{}.randomized(seeds_) } });
        store.dispatch(model::timeline_state_action{ model::expand_timeline_state_action{} });
    });
}

} // namespace zan::qml
