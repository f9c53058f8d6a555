/*
 * Gives QML the player's properties and commands by forwarding them to system_, which owns the
 * parts. The constructor builds system_ and then starts it; if either step throws, system_ ends up
 * null. Getters that read it then fall back to an empty value, zero, false or null, and the
 * commands return without dispatching. Changes requested here go to the store as actions, and
 * step() carries the frame's work on.
 */
#include "qml/player_app_object.hpp"

#include "lib/flux/commit.hpp"
#include "qml/boundary.hpp"
#include "qml/player_app_system.hpp"
#include "util/build_info.hpp"
#include "util/log.hpp"

#include <utility>

namespace zan::qml {

PlayerApp::PlayerApp(QQuickItem* parent)
  : flux::event_loop_quick_item{ parent }
{
    try {
        // start_up() dereferences system_, so the assignment must be complete before it runs;
        // until then the getters still see null.
        system_ = std::make_unique<system>(*this);
        start_up();
    } catch (...) {
        // The interface finds an inert root, and the application exits.
        fail_root_start([this] { system_.reset(); });
    }
}

PlayerApp::~PlayerApp()
{
    // Done in the body, while this item is still whole, because the parts hold references to it.
    // reset() nulls the pointer before deleting, so a getter or a start_up() callback reached
    // during shutdown finds an inert root.
    system_.reset();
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
    return system_ ? system_->files.file_path.get() : QUrl{};
}

QString PlayerApp::fileFolder() const
{
    return system_ ? system_->files.file_folder.get() : QString{};
}

QString PlayerApp::baseName() const
{
    return system_ ? system_->files.base_name.get() : QString{};
}

double PlayerApp::durationS() const
{
    return system_ ? system_->duration.get() : 0.0;
}

bool PlayerApp::lengthKnown() const
{
    return system_ ? system_->length_known.get() : false;
}

QString PlayerApp::pieceTitle() const
{
    return system_ ? system_->piece_title.get() : QString{};
}

QString PlayerApp::version() const
{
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
    // The pointer leads into the store, so it must not be kept beyond the life of system_.
    return system_ ? &system_->store.get() : nullptr;
}

void PlayerApp::set_seed_source(util::seed_source seeds)
{
    // start_up() seeds the first document from util::random_seed directly, so a source set here
    // reaches only regenerateAndRandomizeTimeline().
    seeds_ = std::move(seeds);
}

void PlayerApp::load(QUrl file_path)
{
    guarded("load", [&] {
        if (system_)
            system_->dispatch_load(file_path.toLocalFile().toStdString());
    });
}

void PlayerApp::autoplay()
{
    guarded("autoplay", [&] {
        if (!system_ || !system_->autoplay.get())
            return;
        logging::info("auto-playing");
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
        // The order matters: the old timeline is cleared, then the state gets a random engine
        // seeded from seeds_, and only then is it expanded. Expanding before the reseed would draw
        // from the previous engine.
        store.dispatch(model::edit_action{
          model::arrangement_action{ model::timeline_action{ model::clear_timeline_action{} } } });
        store.dispatch(model::timeline_state_action{
          model::reseed_timeline_state_action{ util::random_engine{}.randomized(seeds_) } });
        store.dispatch(model::timeline_state_action{ model::expand_timeline_state_action{} });
    });
}

} // namespace zan::qml
