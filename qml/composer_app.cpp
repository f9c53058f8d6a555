#include "qml/composer_app.hpp"

#include "model/app/session_files.hpp"
#include "model/document/bundle_publish.hpp"
#include "qml/composer_app_internal.hpp"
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
#include <optional>
#include <utility>

namespace zan::qml {

namespace {

util::seed_source& composer_seed_source()
{
    static util::seed_source seeds = util::random_seed;
    return seeds;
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

namespace composer_internal {

std::function<QStringList()>& command_line()
{
    static std::function<QStringList()> arguments = [] { return QCoreApplication::arguments(); };
    return arguments;
}

QUrl file_url(std::string const& path)
{
    return path.empty() ? QUrl{} : QUrl::fromLocalFile(QString::fromStdString(path));
}

Version version_of(format::version const& v)
{
    return Version{ v.major, v.minor, v.patch };
}

} // namespace composer_internal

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
    composer_internal::command_line() = std::move(arguments);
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
    auto url = file_path_.map(composer_internal::file_url);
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
                                     return composer_internal::version_of(model::current_file_format_version(app));
                                 }),
                                 this,
                                 &ComposerApp::fileFormatVersionChanged);
    // A session save's callback waits until nothing of the session is left
    // to write.
    session_.watch([this](model::session const&) { call_idle_waiters(); });
}

} // namespace zan::qml
