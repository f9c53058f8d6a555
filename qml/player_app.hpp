#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/deps.hpp"
#include "lib/flux_qt/event_loop_quick_item.hpp"
#include "model/app/app_dirs.hpp"
#include "model/app/player_app.hpp"
#include "qml/arrangement.hpp"
#include "qml/log.hpp"
#include "qml/messenger.hpp"
#include "qml/settings.hpp"
#include "util/random_engine.hpp"
#include "util/workers.hpp"

#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>

namespace zan::qml {

// What the player's store makes of an action of the arrangement object. The
// player plays without editing: the master gain, the arrangement's timeline
// list, the generated timeline, the audio cache and the recorder's messages
// pass; every other edit throws std::runtime_error "unsupported_action:
// <family>", so nothing reaches the store. Any thread.
struct player_action_converter
{
    model::player_app_action operator()(model::edit_action action) const;
    model::player_app_action operator()(model::gesture_action action) const;
    model::player_app_action operator()(model::audio_cache_action action) const;
    model::player_app_action operator()(model::timeline_state_action action) const;
    model::player_app_action operator()(model::editor_action action) const;
    model::player_app_action operator()(model::relink_recorded_audio_action action) const;
    model::player_app_action operator()(model::message action) const;
};

// The player's store's own context (its store's context type, spelled out
// so that naming it builds no store).
using player_store_context =
  flux::context<model::player_app_action, flux::ref<util::workers>, flux::opt<model::app_dirs>>;

// The arrangement object's context over the player's store, whose context
// is `store`: each action converted as above, in the store's event loop.
Arrangement::context_t player_arrangement_context(player_store_context const& store);

// The player's store actions that its start dispatches, here with the
// contexts below: the settings file's load and a cleared document (first),
// and a document's load.
void player_first_actions(player_store_context const& store);
flux::future player_load(player_store_context const& store, std::string path);

// The messenger's (also the audio engine's errors') and the settings'
// contexts over the player's store. Made with the arrangement's, so that only
// one file builds the wrapping of actions into the store's action type.
Messenger::context_t player_messenger_context(player_store_context const& store);
Settings::context_t player_settings_context(player_store_context const& store);

// The document a command line names: the one argument after the program;
// none for no argument or more than one.
std::optional<std::string> command_line_document(QStringList const& arguments);

// The root item of the player mode: builds and owns the player's store, audio
// engine, interface objects, I/O thread and remote control, steps them once
// per frame and shuts them down in a fixed, logged order. When building fails
// it says why, asks the application to exit with 1 and stays inert (its
// objects null, its invokables doing nothing).
class PlayerApp : public flux::event_loop_quick_item
{
    Q_OBJECT
    Q_PROPERTY(QUrl filePath READ filePath NOTIFY filePathChanged)
    Q_PROPERTY(QString fileFolder READ fileFolder NOTIFY fileFolderChanged)
    Q_PROPERTY(QString baseName READ baseName NOTIFY baseNameChanged)
    Q_PROPERTY(double durationS READ durationS NOTIFY durationSChanged)
    // The drawn sequence reaches the piece's end, so `durationS` is all that
    // will play; false while a piece that does not end is drawn only so far.
    Q_PROPERTY(bool lengthKnown READ lengthKnown NOTIFY lengthKnownChanged)
    // The piece's name as the window shows it (see piece_title).
    Q_PROPERTY(QString pieceTitle READ pieceTitle NOTIFY pieceTitleChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(zan::qml::Arrangement* arrangement READ arrangement CONSTANT)
    Q_PROPERTY(zan::qml::Messenger* messenger READ messenger CONSTANT)
    Q_PROPERTY(zan::qml::Settings* settings READ settings CONSTANT)
    Q_PROPERTY(zan::qml::Log* log READ log CONSTANT)

  public:
    struct system;

    explicit PlayerApp(QQuickItem* parent = nullptr);
    ~PlayerApp() override;

    QUrl filePath() const;
    QString fileFolder() const;
    QString baseName() const;
    double durationS() const;
    bool lengthKnown() const;
    QString pieceTitle() const;
    QString version() const;
    Arrangement* arrangement() const;
    Messenger* messenger() const;
    Settings* settings() const;
    Log* log() const;

    Q_INVOKABLE void load(QUrl file_path);
    Q_INVOKABLE void autoplay();
    Q_INVOKABLE void refreshDevices();
    Q_INVOKABLE void regenerateAndRandomizeTimeline();

    // GUI thread: engine commit, the queued work, the store's step and
    // commit, engine commit again.
    void step() override;

    // GUI thread. The model the store last committed; null when inert.
    model::player_app const* current() const;
    // Where the seeds of later timeline draws come from (tests fix them).
    void set_seed_source(util::seed_source seeds);

  Q_SIGNALS:
    void filePathChanged(QUrl filePath);
    void fileFolderChanged(QString fileFolder);
    void baseNameChanged(QString baseName);
    void durationSChanged(double durationS);
    void lengthKnownChanged(bool lengthKnown);
    void pieceTitleChanged(QString pieceTitle);
    void documentLoaded();

  private:
    void start_up();

    util::seed_source seeds_ = util::random_seed;
    std::unique_ptr<system> system_;
};

} // namespace zan::qml
