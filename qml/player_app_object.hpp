#pragma once

#include "lib/flux_qt/event_loop_quick_item.hpp"
#include "model/app/player_app.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/log_object.hpp"
#include "qml/messenger_object.hpp"
#include "qml/settings_object.hpp"
#include "util/random_engine.hpp"

#include <QQuickItem>
#include <QString>
#include <QUrl>

#include <memory>

namespace zan::qml {

// The root item of the player mode: builds and owns the player's store, audio
// engine, interface objects, I/O thread and remote control, steps them once
// per frame and shuts them down in a fixed, logged order. When building fails
// it says why, in the log and in the launcher's "could not start" window,
// asks the application to exit with 1 and stays inert (its objects null, its
// invokables doing nothing).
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
