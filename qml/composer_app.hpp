#pragma once

#include "audio/settings.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/store.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "lib/flux_qt/event_loop_quick_item.hpp"
#include "model/app/composer_app.hpp"
#include "model/app/composer_app_store.hpp"
#include "net/publish_settings.hpp"
#include "qml/app_params.hpp"
#include "qml/version.hpp"
#include "util/owned.hpp"
#include "util/random_engine.hpp"

#include <QVariantList>
#include <QJSValue>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The root's parts are held by pointer, so that this header, which tests and
// the plugin include too, names them alone.
namespace boost::asio {
class io_context;
namespace ssl {
class context;
} // namespace ssl
} // namespace boost::asio

namespace zan::audio {
class engine;
class realtime_io;
namespace processors {
class buffer_player;
} // namespace processors
} // namespace zan::audio

namespace zan::net {
class http_client_asio;
} // namespace zan::net

namespace zan::osc_api {
class service;
} // namespace zan::osc_api

namespace zan::playback {
class player_surface_adapter;
} // namespace zan::playback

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
class io_thread;
class waveform_cache;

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
// the application: {}", asks the application to exit with 1 and leaves an
// inert item: null objects, empty properties, commands that do nothing.
class ComposerApp : public flux::event_loop_quick_item
{
    Q_OBJECT
    Q_MOC_INCLUDE("qml/arrangement.hpp")
    Q_MOC_INCLUDE("qml/drop_delegate.hpp")
    Q_MOC_INCLUDE("qml/editor.hpp")
    Q_MOC_INCLUDE("qml/history.hpp")
    Q_MOC_INCLUDE("qml/log.hpp")
    Q_MOC_INCLUDE("qml/messenger.hpp")
    Q_MOC_INCLUDE("qml/settings.hpp")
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
    Q_PROPERTY(zan::qml::Version fileFormatVersion READ fileFormatVersion NOTIFY
                 fileFormatVersionChanged)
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
    // What the sub-objects, the commands and the callbacks derive theirs from.
    using context_t = flux::context<model::composer_app_action, flux::ref<util::workers>>;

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

    // Whether construction completed.
    bool started() const { return started_; }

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
    Arrangement* arrangement() { return arrangement_obj_.get(); }
    Editor* editor() { return editor_obj_.get(); }
    History* history() { return history_obj_.get(); }
    Messenger* messenger() { return messenger_obj_.get(); }
    Settings* settings() { return settings_obj_.get(); }
    DropDelegate* dropDelegate() { return drop_delegate_.get(); }
    Log* log() { return log_.get(); }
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
    // document (its regions reduced and committed, so `dirty` tells), at once
    // when there is none. A stream that stopped cannot hand a take over; past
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

    // For tests and benchmarks: the store and the worker pool, null when
    // construction failed.
    store_t* store() { return store_.get(); }
    util::thread_pool_workers* workers() { return pool_.get(); }
    audio::engine* audio_engine() { return engine_.get(); }
    boost::asio::io_context& io_context() { return *io_; }
    net::http_client_asio* http_client() { return http_.get(); }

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
    // Construction, in parts: the services and the store, its readers, the
    // audio side, the interface's objects (the editing ones among them), the
    // root's own properties.
    void build();
    void read_store();
    // Its history, documents, status and session: compiled apart from the
    // views' readers, as each reader's node costs its file seconds.
    void read_store_documents();
    void build_audio();
    void build_objects();
    void build_editing();
    void bind_properties();
    void start_up();
    // The remote control over the player, on the port the settings name.
    void start_remote();
    void end_started() noexcept;
    // Stops the remote control and the engine, ends the work and joins the
    // threads, in that order; the parts stay.
    void shut_down_parts() noexcept;
    context_t context() const;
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
    bool session_idle() const;
    util::random_engine seeded_engine() const;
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

    // The output and input device lists, read again on refreshDevices.
    struct device_sensors;

    bool started_ = false;
    util::seed_source seeds_;

    // Members in construction order; optional or owned so that a failure
    // part way ends only what started, in shutdown order.
    util::random_engine random_;                                      // 1
    model::session_id session_id_;                                    // 2
    std::optional<app_params> params_;                                // 3
    util::owned<Log> log_;                                            // 4
    util::owned<DropDelegate> drop_delegate_;                         // 5
    // Shared with the I/O thread, which may outlive the root (see io_thread).
    std::shared_ptr<boost::asio::io_context> io_;                     // 6
    util::owned<io_thread> io_thread_;                                // 7, 8
    util::owned<boost::asio::ssl::context> tls_;                      // 9
    util::owned<net::http_client_asio> http_;                         // 10
    // On the heap: a pool whose join outlives the shutdown's bound is left
    // behind, never destroyed.
    util::owned<util::thread_pool_workers> pool_;                     // 11
    // The store's clock: its own, or the one a test set.
    std::unique_ptr<flux::clock> own_clock_;
    flux::clock* clock_ = nullptr;
    std::unique_ptr<store_t> store_;                                  // 12
    flux::reader<model::history> history_;                            // 13
    flux::reader<model::document_cache> document_cache_;              // 14
    flux::reader<model::arrangement> arrangement_;                    // 15
    flux::reader<model::editor> editor_;                              // 16
    flux::reader<model::settings> settings_;                          // 17
    flux::reader<std::string> file_path_;                             // 18
    flux::reader<model::ui_settings> ui_;                             // 19
    flux::reader<model::playback_params> playback_;                   // 20
    flux::reader<model::status> status_;                              // 21
    flux::reader<model::session> session_;                            // 22
    util::owned<audio::realtime_io> backend_;                         // 23
    util::owned<audio::engine> engine_;                               // 24
    util::owned<audio::processors::buffer_player> preview_player_;    // 25
    util::owned<device_sensors> devices_;                             // 26, 27
    util::owned<waveform_cache> waveform_cache_;                      // 28
    util::owned<Arrangement> arrangement_obj_;                        // 29
    util::owned<History> history_obj_;                                // 30
    util::owned<Editor> editor_obj_;                                  // 31
    util::owned<Messenger> messenger_obj_;                            // 32
    util::owned<Settings> settings_obj_;                              // 33
    flux::reader<bool> player_active_;                                // 34
    util::owned<playback::player_surface_adapter> player_surface_;
    util::owned<osc_api::service> osc_;                               // 35
    flux::reader<model::audio_cache> audio_cache_;                    // 36
    flux::reader<bool> audio_loaded_;                                 // 37
    flux::reader<bool> documents_loaded_;                             // 38
    flux::reader<bool> loaded_;                                       // 39
    flux::reader<bool> autoplay_;                                     // 40
    flux::reader<bool> autoload_;                                     // 41
    flux::reader<std::string> autoload_path_;                         // 42
    std::optional<flux::bound_property<QUrl>> file_path_property_;    // 43
    std::optional<flux::bound_property<QString>> file_folder_;        // 44
    std::optional<flux::bound_property<QString>> base_name_;          // 45
    std::optional<flux::bound_property<QStringList>> recent_files_;   // 46
    std::optional<flux::bound_property<bool>> dirty_;                 // 47
    std::optional<flux::bound_property<bool>> restorable_;            // 48
    std::optional<flux::bound_property<bool>> preview_;               // 49
    std::optional<flux::bound_property<Version>> file_format_version_; // 50
    std::optional<flux::bound_property<bool>> restore_offered_;
    std::optional<flux::bound_property<QVariantList>> restore_offers_;
    std::optional<flux::bound_property<bool>> backup_due_;
    std::chrono::milliseconds backup_interval_ = model::default_backup_interval;

    // Session-save callbacks whose save has completed, waiting for the
    // session to have nothing left to write.
    std::vector<std::function<void()>> idle_waiters_;
    // Callbacks of finishRecording waiting for the take, and until when.
    std::vector<std::function<void()>> take_waiters_;
    std::chrono::steady_clock::time_point take_deadline_;
    // Steps run, and the step by whose end the take had been handed over:
    // the store reduces what was handed over last in the step after it.
    std::uint64_t steps_ = 0;
    std::optional<std::uint64_t> take_handed_at_;
};

} // namespace zan::qml
