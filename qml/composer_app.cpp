#include "qml/composer_app.hpp"

#include "lib/flux/commit.hpp"
#include "model/app/audio_engine_error.hpp"
#include "model/app/session_files.hpp"
#include "model/document/bundle_publish.hpp"
#include "playback/render.hpp"
#include "qml/boundary.hpp"
#include "qml/start_failure.hpp"
#include "util/build_info.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <variant>

namespace zan::qml {

namespace {

util::seed_source& composer_seed_source()
{
    static util::seed_source seeds = util::random_seed;
    return seeds;
}

std::function<QStringList()>& composer_command_line()
{
    static std::function<QStringList()> arguments = [] { return QCoreApplication::arguments(); };
    return arguments;
}

std::chrono::milliseconds& composer_backup_interval()
{
    static std::chrono::milliseconds interval = ComposerApp::backup_interval;
    return interval;
}

std::optional<std::string> composer_environment(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string{ value };
    return std::nullopt;
}

// Where a save, an export or a render writes. A target naming no file is
// refused before anything is dispatched: an empty path, a folder, or a name
// that is only a suffix (".zancomposer"), as a save dialog left empty gives
// by adding its suffix to nothing. A hidden file with a name of its own
// (".draft.zancomposer") is a file like any other.
std::string composer_url_to_file_path(QUrl const& url)
{
    auto path = (url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString();
    auto const name = std::filesystem::path{ path }.filename().string();
    if (name.empty() || (name.front() == '.' && name.find('.', 1) == std::string::npos))
        throw argument_error{ fmt::format("invalid file_path: no file name in {}", path) };
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw argument_error{ fmt::format("invalid file_path: {} is a folder", path) };
    return path;
}

// Refuses what a render or a conversion cannot honour: without a rate there
// is no stream, and a compression outside 0..1 is no quality.
void composer_check_format(int sample_rate, double compression)
{
    if (sample_rate <= 0)
        refuse_argument("sample_rate", sample_rate);
    if (!(compression >= 0.0 && compression <= 1.0))
        refuse_argument("compression", compression);
}

audio::settings composer_render_settings(QUrl const& file_path,
                                         int sample_rate,
                                         int bit_depth,
                                         double compression)
{
    composer_check_format(sample_rate, compression);
    audio::settings s;
    s.device = file_path.toLocalFile().toStdString();
    s.channels = 2;
    s.sample_rate = sample_rate;
    s.buffer_size = 1024;
    s.resampling = audio::resampling_type::best;
    s.bit_depth = bit_depth;
    s.compression = compression;
    s.input_device.clear();
    s.in_channels = 2;
    s.system_latency = 0;
    return s;
}

QUrl composer_file_url(std::string const& path)
{
    return path.empty() ? QUrl{} : QUrl::fromLocalFile(QString::fromStdString(path));
}

Version composer_version(format::version const& v)
{
    return Version{ v.major, v.minor, v.patch };
}

void composer_require(bool started)
{
    if (!started)
        throw std::logic_error{ "the application did not start" };
}

std::string composer_current_error()
{
    try {
        throw;
    } catch (std::exception const& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

net::publish_settings publish_settings_from_environment()
{
    auto settings = net::default_publish_settings();
    if (auto v = composer_environment("ZAN_PUBLISH_API_HOST"))
        settings.api_host = *v;
    if (auto v = composer_environment("ZAN_PUBLISH_STORAGE_HOST"))
        settings.storage_host = *v;
    if (auto v = composer_environment("ZAN_PUBLISH_PORT"))
        settings.port = *v;
    if (auto v = composer_environment("ZAN_PUBLISH_TOKEN"))
        settings.token = *v;
    if (auto v = composer_environment("ZAN_PUBLISH_AUTHOR_ID")) {
        std::uint32_t id = 0;
        auto const [end, error] = std::from_chars(v->data(), v->data() + v->size(), id);
        // The value itself stays out of the log: it identifies an account.
        if (error != std::errc{} || end != v->data() + v->size())
            spdlog::warn("ZAN_PUBLISH_AUTHOR_ID is not an unsigned 32-bit number; it is left out");
        else
            settings.author_id = id;
    }
    return settings;
}

void ComposerApp::set_seed_source(util::seed_source seeds)
{
    composer_seed_source() = seeds ? std::move(seeds) : util::seed_source{ util::random_seed };
}

void ComposerApp::set_command_line(std::function<QStringList()> arguments)
{
    if (!arguments)
        arguments = [] { return QCoreApplication::arguments(); };
    composer_command_line() = std::move(arguments);
}

void ComposerApp::set_backup_interval(std::chrono::milliseconds interval)
{
    composer_backup_interval() = interval.count() > 0 ? interval : backup_interval;
}

ComposerApp::ComposerApp(QQuickItem* parent)
  : flux::event_loop_quick_item{ parent }
  , seeds_{ composer_seed_source() }
  , backup_interval_{ composer_backup_interval() }
{
    qRegisterMetaType<Version>("Version");
    try {
        build();
        start_up();
        started_ = true;
    } catch (...) {
        // Nothing may reach the QML engine, and no started thread may be left
        // joinable: the root stays, inert, while the application exits.
        auto const what = composer_current_error();
        try {
            spdlog::critical("could not start the application: {}", what);
        } catch (...) {
        }
        end_started();
        if (auto* app = QCoreApplication::instance())
            app->setProperty(start_failure_property, QString::fromStdString(what));
        QMetaObject::invokeMethod(
          qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    }
}

ComposerApp::~ComposerApp()
{
    if (!started_)
        return;
    auto const folder = model::current_session_dir(params_->dirs, params_->session);
    end_started();
    // Last, once every session write has ended: the next start takes a
    // folder without the mark for the work of a run that did not close.
    model::mark_session_closed(folder);
}

void ComposerApp::build()
{
    random_.randomized(seeds_);
    session_id_ = model::session_id::generate(random_);
    params_.emplace(create_app_params(session_id_));
    log_.emplace(params_->dirs, params_->session);
    drop_delegate_.emplace();
    io_thread_.emplace(io_);
    {
        // Peers are verified; a deployment's own authority may be added.
        auto ca_file = composer_environment("ZAN_PUBLISH_CA_FILE").value_or("");
        try {
            tls_.emplace(net::make_tls_client_context(ca_file));
        } catch (std::exception const& e) {
            spdlog::warn("could not read ZAN_PUBLISH_CA_FILE, it is left out: {}", e.what());
            tls_.emplace(net::make_tls_client_context());
        }
    }
    http_.emplace(*io_, *tls_);
    pool_ = std::make_unique<util::thread_pool_workers>();
    store_ = model::make_composer_app_store(
      *this, *pool_, *http_, params_->dirs, params_->session, publish_settings_from_environment());
    auto& s = *store_;
    history_ = s[&model::composer_app::history];
    document_cache_ = s[&model::composer_app::document_cache];
    arrangement_ =
      s.map([](model::composer_app const& app) { return model::visible_arrangement(app); });
    editor_ = s.map([](model::composer_app const& app) { return model::visible_editor(app); });
    settings_ = s[&model::composer_app::settings];
    file_path_ = history_.map([](model::history const& h) { return model::current_file_path(h); });
    ui_ = settings_[&model::settings::ui];
    playback_ = flux::with(editor_[&model::editor::player],
                           ui_[&model::ui_settings::experimental_playback_features])
                  .map([](model::playback_params params, bool experimental) {
                      if (!experimental) {
                          params.repeat_on_end = false;
                          params.random_form = false;
                      }
                      return params;
                  });
    status_ = s[&model::composer_app::status];
    session_ = s[&model::composer_app::session];
    backend_.emplace();
    engine_.emplace(*backend_,
                    settings_[&model::settings::audio],
                    [this](audio::error_type type, std::string const& text) {
                        engine_error(type, text);
                    });
    preview_player_.emplace(*engine_);
    devices_sensor_.emplace(
      [this] { return read_device_list([this] { return backend_->query_output_devices(); }); });
    input_devices_sensor_.emplace(
      [this] { return read_device_list([this] { return backend_->query_input_devices(); }); });
    waveform_cache_.emplace(*pool_, *this);
    arrangement_obj_.emplace(*engine_,
                             *waveform_cache_,
                             Arrangement::context_t{ context() },
                             arrangement_,
                             s[&model::composer_app::audio_cache],
                             editor_[&model::editor::timeline],
                             playback_,
                             editor_[&model::editor::selection],
                             settings_[&model::settings::recording],
                             file_path_);
    history_obj_.emplace(history_context{ context() }, history_, seeds_);
    editor_obj_.emplace(Editor::context_t{ context() }, editor_, arrangement_, status_);
    messenger_obj_.emplace(Messenger::context_t{ context() }, s[&model::composer_app::messenger]);
    settings_obj_.emplace(
      Settings::context_t{ context() },
      settings_,
      *devices_sensor_,
      *input_devices_sensor_,
      engine_->in_use());
    auto& player = arrangement_obj_->player()->player;
    player_active_ = player.playhead.status.map(
      [](playback::play_status status) { return status != playback::play_status::stopped; });
    player_surface_.emplace(player);
    audio_cache_ = s[&model::composer_app::audio_cache];
    audio_loaded_ =
      audio_cache_.map([](model::audio_cache const& c) { return model::audio_cache_loaded(c); });
    // A save is no load: only a document being read, or audio, makes the
    // application load, so a save never announces a load at its end.
    documents_loaded_ = document_cache_.map([](model::document_cache const& c) {
        for (auto const& [key, data] : c.documents)
            if (std::holds_alternative<model::document_data_loading>(data))
                return false;
        return true;
    });
    loaded_ = flux::with(audio_loaded_, documents_loaded_).map([](bool audio, bool documents) {
        return documents && audio;
    });
    autoplay_ = ui_[&model::ui_settings::autoplay];
    autoload_ = ui_[&model::ui_settings::autoload];
    autoload_path_ = ui_[&model::ui_settings::autoload_path];
    auto url = file_path_.map(composer_file_url);
    file_path_property_.emplace("filePath", url, this, &ComposerApp::filePathChanged);
    file_folder_.emplace(
      "fileFolder",
      url.map([](QUrl const& u) { return QFileInfo(u.toLocalFile()).absolutePath(); }),
      this,
      &ComposerApp::fileFolderChanged);
    base_name_.emplace("baseName",
                       url.map([](QUrl const& u) { return QFileInfo(u.toLocalFile()).baseName(); }),
                       this,
                       &ComposerApp::baseNameChanged);
    recent_files_.emplace("recentFiles",
                          session_.map([](model::session const& session) {
                              QStringList files;
                              for (auto const& f : session.recent_files)
                                  files.push_back(QString::fromStdString(f));
                              return files;
                          }),
                          this,
                          &ComposerApp::recentFilesChanged);
    dirty_.emplace("dirty",
                   flux::with(history_, document_cache_, audio_cache_)
                     .map([](model::history const& h,
                             model::document_cache const& d,
                             model::audio_cache const& a) { return model::is_dirty(h, d, a); }),
                   this,
                   &ComposerApp::dirtyChanged);
    restorable_.emplace("restorable",
                        session_.map([last = params_->session.last_session_id](
                                       model::session const& session) {
                            // A backup its file has outgrown is never restored.
                            return !last.is_nil() && !session.restored &&
                                   !(session.previous &&
                                     session.previous->backup == model::backup_standing::older);
                        }),
                        this,
                        &ComposerApp::restorableChanged);
    restore_offered_.emplace("restoreOffered",
                             session_.map([last = params_->session.last_session_id](
                                            model::session const& session) {
                                 return !last.is_nil() && !session.restored && session.previous &&
                                        !session.previous->closed &&
                                        session.previous->backup == model::backup_standing::newer;
                             }),
                             this,
                             &ComposerApp::restoreOfferedChanged);
    backup_due_.emplace("backupDue",
                        s.map([](model::composer_app const& app) { return model::backup_due(app); }),
                        this,
                        &ComposerApp::backupDueChanged);
    preview_.emplace("preview",
                     status_.map([](model::status const& st) { return st.preview.has_value(); }),
                     this,
                     &ComposerApp::previewChanged);
    file_format_version_.emplace("fileFormatVersion",
                                 s.map([](model::composer_app const& app) {
                                     return composer_version(model::current_file_format_version(app));
                                 }),
                                 this,
                                 &ComposerApp::fileFormatVersionChanged);
    // A session save's callback waits until nothing of the session is left
    // to write.
    session_.watch([this](model::session const&) { call_idle_waiters(); });
}

void ComposerApp::start_up()
{
    setFlag(QQuickItem::ItemHasContents);
    setVisible(false);
    auto& s = *store_;
    s.dispatch(model::settings_action{ model::load_settings_action{} });
    s.dispatch(model::session_action{ model::init_session_action{} });
    s.dispatch(model::history_action{ model::history_record{ model::clear_action{
      persist::box<util::random_engine>{ seeded_engine() } } } });
    auto const args = composer_command_line()();
    // Document jobs run one at a time: an auto-load waits for the command
    // line's document instead of being refused while it still loads.
    std::optional<flux::future> first_load;
    if (args.size() == 2)
        first_load = s.dispatch(model::load_action{ args[1].toStdString() });
    step();
    // The settings file is applied within that step: the remote control binds
    // the port it names, never the default one first, which another process
    // may hold.
    osc_.emplace(*io_,
                 *player_surface_,
                 osc_api::service::context_type{ context() },
                 settings_[&model::settings::osc]);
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

void ComposerApp::end_started() noexcept
{
    root_shutdown steps;
    if (osc_)
        steps.stop_remote = [this] { osc_->stop(); };
    if (engine_)
        steps.stop_engine = [this] { engine_->stop(); };
    // Renders and exports stop at their next check; saves and session writes
    // take no token and finish. A stalled handshake, upload or reply ends.
    steps.cancel_work = [this] {
        if (pool_)
            pool_->cancel_all();
        if (http_)
            http_->cancel();
    };
    if (pool_)
        steps.join_workers = [this] {
            if (!join_workers_within(*pool_, workers_bound))
                (void)pool_.release();
        };
    if (io_thread_)
        steps.finish_io = [this] { io_thread_->finish(); };
    shut_down_root(steps);
    started_ = false;
    // An inert root keeps nothing that could run: the members go in reverse
    // order of construction, as the destructor would take them.
    backup_due_.reset();
    restore_offered_.reset();
    file_format_version_.reset();
    preview_.reset();
    restorable_.reset();
    dirty_.reset();
    recent_files_.reset();
    base_name_.reset();
    file_folder_.reset();
    file_path_property_.reset();
    autoload_path_ = {};
    autoload_ = {};
    autoplay_ = {};
    loaded_ = {};
    documents_loaded_ = {};
    audio_loaded_ = {};
    audio_cache_ = {};
    osc_.reset();
    player_surface_.reset();
    player_active_ = {};
    settings_obj_.reset();
    messenger_obj_.reset();
    editor_obj_.reset();
    history_obj_.reset();
    arrangement_obj_.reset();
    waveform_cache_.reset();
    input_devices_sensor_.reset();
    devices_sensor_.reset();
    preview_player_.reset();
    engine_.reset();
    backend_.reset();
    session_ = {};
    status_ = {};
    playback_ = {};
    ui_ = {};
    file_path_ = {};
    settings_ = {};
    editor_ = {};
    arrangement_ = {};
    document_cache_ = {};
    history_ = {};
    store_.reset();
    pool_.reset();
    http_.reset();
    tls_.reset();
    io_thread_.reset();
    drop_delegate_.reset();
    log_.reset();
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

QUrl ComposerApp::filePath() const
{
    return file_path_property_ ? file_path_property_->get() : QUrl{};
}
QString ComposerApp::fileFolder() const
{
    return file_folder_ ? file_folder_->get() : QString{};
}
QString ComposerApp::baseName() const
{
    return base_name_ ? base_name_->get() : QString{};
}
QStringList ComposerApp::recentFiles() const
{
    return recent_files_ ? recent_files_->get() : QStringList{};
}
bool ComposerApp::dirty() const
{
    return dirty_ && dirty_->get();
}
bool ComposerApp::restorable() const
{
    return restorable_ && restorable_->get();
}
bool ComposerApp::restoreOffered() const
{
    return restore_offered_ && restore_offered_->get();
}
bool ComposerApp::backupDue() const
{
    return backup_due_ && backup_due_->get();
}
int ComposerApp::backupInterval() const
{
    return static_cast<int>(backup_interval_.count());
}
bool ComposerApp::preview() const
{
    return preview_ && preview_->get();
}
Version ComposerApp::fileFormatVersion() const
{
    return file_format_version_ ? file_format_version_->get() : Version{};
}
QString ComposerApp::version() const
{
    return guarded("version", [] { return QString::fromStdString(git_display_version()); });
}
QString ComposerApp::zantorSite() const
{
    return guarded("zantorSite",
                   [] { return QStringLiteral("https://") + QString::fromStdString(zantor_composer_site()); });
}
Version ComposerApp::defaultFileFormatVersion() const
{
    return composer_version(format::latest_document_version());
}

void ComposerApp::load(QUrl file_path)
{
    guarded("load", [&] {
        composer_require(started_);
        store_->dispatch(model::load_action{ file_path.toLocalFile().toStdString() });
    });
}

template<typename Make>
void ComposerApp::save_then_call(char const* name,
                                 QUrl const& file_path,
                                 QJSValue const& callback,
                                 Make make)
{
    bool const sent = guarded(name, [&] {
        composer_require(started_);
        auto done = store_->dispatch(make(composer_url_to_file_path(file_path)));
        call_back_after(std::move(done), callback, false);
        return true;
    });
    // A refused save is a failed one: the caller still hears of its end.
    if (!sent && callback.isCallable())
        callback.call();
}

void ComposerApp::save(QUrl file_path, QJSValue callback)
{
    save_then_call("save", file_path, callback, [](std::string path) {
        return model::save_action{ std::move(path) };
    });
}
void ComposerApp::save(QUrl file_path)
{
    save(std::move(file_path), QJSValue{});
}

void ComposerApp::saveSession(QJSValue callback)
{
    guarded("saveSession", [&] {
        composer_require(started_);
        auto done = store_->dispatch(model::save_current_session_action{});
        call_back_after(std::move(done), std::move(callback), true);
    });
}
void ComposerApp::saveSession()
{
    saveSession(QJSValue{});
}

void ComposerApp::restoreSession()
{
    guarded("restoreSession", [&] {
        composer_require(started_);
        store_->dispatch(model::session_action{ model::restore_session_action{} });
    });
}

void ComposerApp::saveAndCollectAudio(QUrl file_path, QJSValue callback)
{
    save_then_call("saveAndCollectAudio", file_path, callback, [](std::string path) {
        return model::save_and_collect_audio_action{ std::move(path) };
    });
}
void ComposerApp::saveAndCollectAudio(QUrl file_path)
{
    saveAndCollectAudio(std::move(file_path), QJSValue{});
}

void ComposerApp::autoplay()
{
    guarded("autoplay", [&] {
        composer_require(started_);
        if (!autoplay_.get())
            return;
        spdlog::info("auto-playing");
        arrangement_obj_->player()->play(true);
    });
}

void ComposerApp::clear()
{
    guarded("clear", [&] {
        composer_require(started_);
        store_->dispatch(model::history_action{ model::history_record{
          model::clear_action{ persist::box<util::random_engine>{ seeded_engine() } } } });
    });
}

void ComposerApp::refreshDevices()
{
    guarded("refreshDevices", [&] {
        composer_require(started_);
        flux::commit(*devices_sensor_, *input_devices_sensor_);
    });
}

void ComposerApp::finishRecording(QJSValue callback)
{
    bool const sent = guarded("finishRecording", [&] {
        composer_require(started_);
        auto& player = arrangement_obj_->player()->player;
        if (player.recorder.recording.latest())
            player.stop_recording();
        if (!callback.isCallable())
            return true;
        if (take_waiters_.empty())
            take_deadline_ = std::chrono::steady_clock::now() + take_bound;
        take_waiters_.push_back(std::move(callback));
        call_take_waiters(false);
        return true;
    });
    if (!sent && callback.isCallable())
        callback.call();
}

void ComposerApp::call_take_waiters(bool after_step)
{
    if (take_waiters_.empty() || !arrangement_obj_ || !engine_)
        return;
    // Without a stream nothing moves the recorder on: a take it held (the
    // stream died while recording) is handed over here, within a step, once
    // the engine's commit has brought in what the stream sent before.
    auto& recorder = arrangement_obj_->player()->player.recorder;
    bool const running = engine_->running();
    if (!running && recorder.take_unfinished()) {
        if (!after_step)
            return;
        recorder.finish_without_stream();
        take_handed_at_ = steps_;
        return;
    }
    bool const waiting = running && recorder.take_unfinished();
    if (waiting) {
        take_handed_at_.reset();
        if (std::chrono::steady_clock::now() < take_deadline_)
            return;
        spdlog::error("the recording did not reach the document within {} ms, going on without it",
                      take_bound.count());
    } else if (running || take_handed_at_) {
        // The take's last regions may have been handed over late in this
        // step; only the next one's store step holds them, and `dirty` with them.
        if (!take_handed_at_) {
            take_handed_at_ = steps_;
            return;
        }
        if (*take_handed_at_ == steps_)
            return;
    }
    take_handed_at_.reset();
    auto waiting_callbacks = std::move(take_waiters_);
    take_waiters_.clear();
    // From the event loop, not from within a frame's step: a callback may
    // open windows and dialogs.
    QMetaObject::invokeMethod(
      this,
      [callbacks = std::move(waiting_callbacks)]() mutable {
          for (auto& callback : callbacks)
              if (auto const result = callback.call(); result.isError())
                  spdlog::warn("a callback after the take failed: {}",
                               result.toString().toStdString());
      },
      Qt::QueuedConnection);
}

bool ComposerApp::hasCancellableWork()
{
    return guarded("hasCancellableWork", [&] {
        composer_require(started_);
        return pool_->has_cancellable_work() || model::publishing(store_->get().messenger);
    });
}

void ComposerApp::cancelAllWork()
{
    guarded("cancelAllWork", [&] {
        composer_require(started_);
        pool_->cancel_all();
    });
}

uint ComposerApp::seedMin()
{
    return 0;
}
uint ComposerApp::seedMax()
{
    return 4294967295u;
}
uint ComposerApp::generateSeed()
{
    return guarded("generateSeed", [&] { return static_cast<uint>(seeds_()); });
}

void ComposerApp::exportBundle(QUrl file_path, bool upload)
{
    guarded("exportBundle", [&] {
        composer_require(started_);
        store_->dispatch(model::bundle_action{
          model::export_action{ composer_url_to_file_path(file_path), std::nullopt, false, upload } });
    });
}

void ComposerApp::exportBundleConvert(QUrl file_path,
                                      QString fmt_extension,
                                      int sample_rate,
                                      int bit_depth,
                                      double compression,
                                      bool minimize,
                                      bool upload)
{
    guarded("exportBundleConvert", [&] {
        composer_require(started_);
        composer_check_format(sample_rate, compression);
        audio::settings format;
        format.device = fmt_extension.toStdString();
        format.channels = 2;
        format.sample_rate = sample_rate;
        format.buffer_size = 1024;
        format.resampling = audio::resampling_type::fast;
        format.bit_depth = bit_depth;
        format.compression = compression;
        format.input_device.clear();
        format.in_channels = 2;
        format.system_latency = 0;
        store_->dispatch(model::bundle_action{ model::export_action{
          composer_url_to_file_path(file_path), std::move(format), minimize, upload } });
    });
}

template<typename Source>
void ComposerApp::render_timeline(std::string_view name,
                                  QUrl const& file_path,
                                  QString const& fmt_extension,
                                  uint batch_size,
                                  uint seed,
                                  int sample_rate,
                                  int bit_depth,
                                  double compression,
                                  Source&& source)
{
    guarded(name, [&] {
        composer_require(started_);
        // A batch of none would post nothing and say nothing; a count past
        // any use would queue jobs without end.
        if (batch_size == 0 || batch_size > ComposerApp::max_render_batch)
            refuse_argument("batch_size", batch_size);
        auto settings = composer_render_settings(file_path, sample_rate, bit_depth, compression);
        auto const& app = store_->get();
        auto const editor = model::current_editor(app);
        playback::render(batch_size,
                         composer_url_to_file_path(file_path),
                         fmt_extension.toStdString(),
                         playback::message_context{ context() },
                         model::current_arrangement(app),
                         app.audio_cache,
                         editor.player,
                         playback::render_source{ source(editor) },
                         std::move(settings),
                         seed,
                         seeds_);
    });
}

void ComposerApp::renderCurrentTimeline(QUrl file_path,
                                        QString fmt_extension,
                                        uint batch_size,
                                        uint seed,
                                        int sample_rate,
                                        int bit_depth,
                                        double compression)
{
    render_timeline("renderCurrentTimeline",
                    file_path,
                    fmt_extension,
                    batch_size,
                    seed,
                    sample_rate,
                    bit_depth,
                    compression,
                    [](model::editor const& e) { return e.timeline.ids; });
}

void ComposerApp::renderCurrentSelection(QUrl file_path,
                                         QString fmt_extension,
                                         uint batch_size,
                                         uint seed,
                                         int sample_rate,
                                         int bit_depth,
                                         double compression)
{
    render_timeline("renderCurrentSelection",
                    file_path,
                    fmt_extension,
                    batch_size,
                    seed,
                    sample_rate,
                    bit_depth,
                    compression,
                    [](model::editor const& e) { return std::pair{ e.timeline, e.selection }; });
}

void ComposerApp::renderGenerate(QUrl file_path,
                                 QString fmt_extension,
                                 double timeS,
                                 uint batch_size,
                                 uint seed,
                                 int sample_rate,
                                 int bit_depth,
                                 double compression)
{
    render_timeline("renderGenerate",
                    file_path,
                    fmt_extension,
                    batch_size,
                    seed,
                    sample_rate,
                    bit_depth,
                    compression,
                    [timeS](model::editor const&) {
                        // Each version draws sections until it is this long.
                        if (!(timeS > 0.0 && timeS <= ComposerApp::max_render_seconds))
                            refuse_argument("timeS", timeS);
                        return timeS;
                    });
}

void ComposerApp::renderSelectedRegions(QUrl file_path,
                                        QString fmt_extension,
                                        int sample_rate,
                                        int bit_depth,
                                        double compression)
{
    guarded("renderSelectedRegions", [&] {
        composer_require(started_);
        auto settings = composer_render_settings(file_path, sample_rate, bit_depth, compression);
        auto path = composer_url_to_file_path(file_path);
        auto const& app = store_->get();
        auto const editor = model::current_editor(app);
        auto const* regions = std::get_if<model::region_selection>(&editor.selection);
        if (!regions) {
            spdlog::error("Couldn't render files because regions weren't selected");
            return;
        }
        playback::render_regions(std::move(path),
                                 fmt_extension.toStdString(),
                                 *regions,
                                 playback::message_context{ context() },
                                 model::current_arrangement(app),
                                 app.audio_cache,
                                 editor.player,
                                 std::move(settings),
                                 seeds_);
    });
}

bool ComposerApp::pathExists(QString path)
{
    return guarded("pathExists", [&] {
        // A path whose existence cannot be told (no permission on a parent)
        // counts as absent.
        std::error_code error;
        return std::filesystem::exists(std::filesystem::path{ path.toStdString() }, error) &&
               !error;
    });
}

QString ComposerApp::filename(QString path)
{
    return guarded("filename", [&] { return QFileInfo(path).fileName(); });
}

QUrl ComposerApp::fileUrl(QString path)
{
    return guarded("fileUrl", [&] { return composer_file_url(path.toStdString()); });
}

} // namespace zan::qml
