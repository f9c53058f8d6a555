#pragma once

#include "audio/settings.hpp"
#include "lib/flux/clock.hpp"
#include "lib/flux/future.hpp"
#include "lib/flux_qt/event_loop_quick_item.hpp"
#include "model/app/composer_app.hpp"
#include "model/app/composer_app_store.hpp"
#include "net/publish_settings.hpp"
#include "qml/version_object.hpp"
#include "util/random_engine.hpp"

#include <QJSValue>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
} // namespace boost::asio

namespace zan::audio {
class engine;
} // namespace zan::audio

namespace zan::util {
class thread_pool_workers;
} // namespace zan::util

namespace zan::qml {

class Arrangement;
class DropDelegate;
class Editor;
class History;
class Log;
class Messenger;
class Settings;

// Where the composer publishes: the product's service, overridden by
// "ZAN_PUBLISH_API_HOST", "ZAN_PUBLISH_STORAGE_HOST", "ZAN_PUBLISH_PORT",
// "ZAN_PUBLISH_TOKEN" and "ZAN_PUBLISH_AUTHOR_ID" when set. Read once per
// root; nothing of it is logged.
net::publish_settings publish_settings_from_environment();

// The composer's root item: builds the whole composer system, steps its
// store once per frame, answers the interface's document, bundle and render
// commands, and shuts everything down in a fixed, logged order.
//
// A construction that fails ends what it had started, logs "could not start
// the application: {}", shows it in the launcher's "could not start" window,
// asks the application to exit with 1 and leaves an inert item: null
// objects, empty properties, commands that do nothing.
class ComposerApp : public flux::event_loop_quick_item
{
    Q_OBJECT
    Q_MOC_INCLUDE("qml/arrangement_object.hpp")
    Q_MOC_INCLUDE("qml/drop_delegate.hpp")
    Q_MOC_INCLUDE("qml/editor_object.hpp")
    Q_MOC_INCLUDE("qml/history_object.hpp")
    Q_MOC_INCLUDE("qml/log_object.hpp")
    Q_MOC_INCLUDE("qml/messenger_object.hpp")
    Q_MOC_INCLUDE("qml/settings_object.hpp")
    Q_PROPERTY(QUrl filePath READ filePath NOTIFY filePathChanged)
    Q_PROPERTY(QString fileFolder READ fileFolder NOTIFY fileFolderChanged)
    Q_PROPERTY(QString baseName READ baseName NOTIFY baseNameChanged)
    Q_PROPERTY(QStringList recentFiles READ recentFiles NOTIFY recentFilesChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY dirtyChanged)
    Q_PROPERTY(bool restorable READ restorable NOTIFY restorableChanged)
    // Runs ended without closing, and their backups hold work their files do
    // not: the interface offers the restore at start.
    Q_PROPERTY(bool restoreOffered READ restoreOffered NOTIFY restoreOfferedChanged)
    // Those runs' work, newest first, until restored or dismissed: one map
    // each, with `id`, `document` (the file's path, empty for a new
    // document) and `time` (when the backup was written).
    Q_PROPERTY(QVariantList restoreOffers READ restoreOffers NOTIFY restoreOffersChanged)
    // The document holds work the session's backup does not: the store
    // writes one within the backup interval.
    Q_PROPERTY(bool backupDue READ backupDue NOTIFY backupDueChanged)
    Q_PROPERTY(bool preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(
      zan::qml::Version fileFormatVersion READ fileFormatVersion NOTIFY fileFormatVersionChanged)
    Q_PROPERTY(zan::qml::Arrangement* arrangement READ arrangement CONSTANT)
    Q_PROPERTY(zan::qml::Editor* editor READ editor CONSTANT)
    Q_PROPERTY(zan::qml::History* history READ history CONSTANT)
    Q_PROPERTY(zan::qml::Messenger* messenger READ messenger CONSTANT)
    Q_PROPERTY(zan::qml::Settings* settings READ settings CONSTANT)
    Q_PROPERTY(zan::qml::DropDelegate* dropDelegate READ dropDelegate CONSTANT)
    Q_PROPERTY(zan::qml::Log* log READ log CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString zantorSite READ zantorSite CONSTANT)
    Q_PROPERTY(zan::qml::Version defaultFileFormatVersion READ defaultFileFormatVersion CONSTANT)

  public:
    using store_t = model::composer_app_store;
    // Everything the root builds and owns, in layers (composer_app_system.hpp).
    struct system;

    // Versions one render writes at most, and the longest generated render.
    static constexpr uint max_render_batch = 1000;
    static constexpr double max_render_seconds = 24.0 * 3600.0;
    // The longest finishRecording waits for a take.
    static constexpr std::chrono::milliseconds take_bound{ 10000 };

    explicit ComposerApp(QQuickItem* parent = nullptr);
    ~ComposerApp() override;

    // Where every draw from the system's random device comes from (the
    // session id's engine, new documents, seeds); tests set a fixed one
    // before a root is made. GUI thread.
    static void set_seed_source(util::seed_source seeds);
    // Where the command line comes from: the application's arguments, or a
    // test's. GUI thread.
    static void set_command_line(std::function<QStringList()> arguments);
    // The backup interval of the next roots' stores; tests shorten it, zero
    // restores the default. GUI thread.
    static void set_backup_interval(std::chrono::milliseconds interval);
    // The clock the next roots' stores wait on, which outlives them; null
    // gives each its own on the steady clock. Tests drive theirs. GUI thread.
    static void set_clock(flux::clock* clock);

    void step() override;

    // The engine's error callback, any thread: every error is logged by the
    // engine's rule, a configuration error shown as a message that `clear`
    // dismisses.
    void engine_error(audio::error_type type, std::string const& text);

    // Whether construction and start completed.
    bool started() const { return system_ != nullptr; }

    QUrl filePath() const;
    QString fileFolder() const;
    QString baseName() const;
    QStringList recentFiles() const;
    bool dirty() const;
    bool restorable() const;
    bool restoreOffered() const;
    QVariantList restoreOffers() const;
    bool backupDue() const;
    bool preview() const;
    Version fileFormatVersion() const;
    Arrangement* arrangement();
    Editor* editor();
    History* history();
    Messenger* messenger();
    Settings* settings();
    DropDelegate* dropDelegate();
    Log* log();
    QString version() const;
    QString zantorSite() const;
    Version defaultFileFormatVersion() const;

    Q_INVOKABLE void load(QUrl file_path);
    Q_INVOKABLE void save(QUrl file_path, QJSValue callback);
    Q_INVOKABLE void save(QUrl file_path);
    Q_INVOKABLE void saveSession(QJSValue callback);
    Q_INVOKABLE void saveSession();
    Q_INVOKABLE void restoreSession();
    // Restores the offered run `id`.
    Q_INVOKABLE void restoreSession(QString id);
    // Offers the run `id` no more.
    Q_INVOKABLE void dismissSession(QString id);
    Q_INVOKABLE void saveAndCollectAudio(QUrl file_path, QJSValue callback);
    Q_INVOKABLE void saveAndCollectAudio(QUrl file_path);
    Q_INVOKABLE void autoplay();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void refreshDevices();
    // Ends a recording, if one runs, and calls back once its take is in the
    // document (its regions reduced and committed, so `dirty` tells), after
    // the next step when there is none. A stream that stopped cannot hand a take over; past
    // `take_bound` it calls back all the same, logged. A refused call (an
    // inert root) calls back too.
    Q_INVOKABLE void finishRecording(QJSValue callback);
    Q_INVOKABLE bool hasCancellableWork();
    Q_INVOKABLE void cancelAllWork();
    Q_INVOKABLE uint seedMin();
    Q_INVOKABLE uint seedMax();
    Q_INVOKABLE uint generateSeed();
    Q_INVOKABLE void exportBundle(QUrl file_path, bool upload);
    Q_INVOKABLE void exportBundleConvert(QUrl file_path,
                                         QString fmt_extension,
                                         int sample_rate,
                                         int bit_depth,
                                         double compression,
                                         bool minimize,
                                         bool upload);
    Q_INVOKABLE void renderCurrentTimeline(QUrl file_path,
                                           QString fmt_extension,
                                           uint batch_size,
                                           uint seed,
                                           int sample_rate,
                                           int bit_depth,
                                           double compression);
    Q_INVOKABLE void renderCurrentSelection(QUrl file_path,
                                            QString fmt_extension,
                                            uint batch_size,
                                            uint seed,
                                            int sample_rate,
                                            int bit_depth,
                                            double compression);
    Q_INVOKABLE void renderSelectedRegions(QUrl file_path,
                                           QString fmt_extension,
                                           int sample_rate,
                                           int bit_depth,
                                           double compression);
    Q_INVOKABLE void renderGenerate(QUrl file_path,
                                    QString fmt_extension,
                                    double timeS,
                                    uint batch_size,
                                    uint seed,
                                    int sample_rate,
                                    int bit_depth,
                                    double compression);
    Q_INVOKABLE bool pathExists(QString path);
    Q_INVOKABLE QString filename(QString path);
    // The local-file URL of a path: '#', '?', '%', spaces and non-ASCII
    // letters stay part of the name. Empty for an empty path.
    Q_INVOKABLE QUrl fileUrl(QString path);

    // The commands above for C++ callers (the document flow); a callback
    // runs on the GUI thread, as the interface's do. GUI thread.
    void finish_recording(std::function<void()> done);
    void save_to(QUrl const& file_path, std::function<void()> done);
    void save_session(std::function<void()> done);

    // For tests and benchmarks: the store, the worker pool and the engine,
    // null when construction failed; the I/O context of a root that started.
    store_t* store();
    util::thread_pool_workers* workers();
    audio::engine* audio_engine();
    boost::asio::io_context& io_context();

  Q_SIGNALS:
    void filePathChanged(QUrl filePath);
    void fileFolderChanged(QString fileFolder);
    void baseNameChanged(QString baseName);
    void recentFilesChanged(QStringList recentFiles);
    void dirtyChanged(bool dirty);
    void restorableChanged(bool restorable);
    void restoreOfferedChanged(bool restoreOffered);
    void restoreOffersChanged(QVariantList restoreOffers);
    void backupDueChanged(bool backupDue);
    void previewChanged(bool preview);
    void fileFormatVersionChanged(zan::qml::Version fileFormatVersion);
    void documentLoaded();

  private:
    void start_up();
    // The system, or std::logic_error "the application did not start".
    system& started_system() const;
    // Runs the callback on the GUI thread once `done` completed; for the
    // session save, once the session has no job running or waiting either.
    void call_back_after(flux::future done, std::function<void()> callback, bool session_idle);
    // Dispatches the save `make(path)` builds; its callback hears of the end,
    // also of a refused one.
    template<typename Make>
    void save_then_call(char const* name,
                        QUrl const& file_path,
                        std::function<void()> callback,
                        Make make);
    void call_idle_waiters();
    void call_take_waiters(bool after_step);
    // Dispatches the render of `what`, after the checks every render makes.
    void start_render(std::string_view name,
                      QUrl const& file_path,
                      QString const& fmt_extension,
                      uint batch_size,
                      uint seed,
                      int sample_rate,
                      int bit_depth,
                      double compression,
                      model::render_what const& what);

    // Where every draw from the system's random device comes from.
    util::seed_source seeds_;
    std::unique_ptr<system> system_;
};

} // namespace zan::qml
