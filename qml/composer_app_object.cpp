/*
 * Carries the composer root from construction to shutdown and gives the interface its objects,
 * properties and commands. The state lives mainly in one system object: the constructor builds it,
 * start_up dispatches the first actions and runs a step that applies them before remote control
 * and the audio engine start. If any of that throws, the system is dropped and the root stays
 * inert: its getters answer null, empty or false, and commands that need the system throw inside
 * guarded. The options and the command line are process-wide and are read during construction, so
 * they have to be set before a root is made.
 */
#include "qml/composer_app_object.hpp"

#include "lib/flux/commit.hpp"
#include "model/app/session_files.hpp"
#include "model/document/bundle_publish.hpp"
#include "qml/boundary.hpp"
#include "qml/composer_app_system.hpp"
#include "util/build_info.hpp"
#include "util/log.hpp"

#include <QCoreApplication>
#include <QFileInfo>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace zan::qml {

namespace {

// What the next roots are made with; tests set it.
composer_options& next_composer_options()
{
    // Created at the first call and shared by the whole process: a value set for one root also
    // applies to those made later, until it is set again.
    static composer_options options;
    return options;
}

std::function<QStringList()>& composer_command_line()
{
    static std::function<QStringList()> arguments = [] { return QCoreApplication::arguments(); };
    return arguments;
}

} // namespace

void ComposerApp::set_seed_source(util::seed_source seeds)
{
    // An empty source is replaced by util::random_seed, so what is stored here can be called.
    next_composer_options().seeds =
      seeds ? std::move(seeds) : util::seed_source{ util::random_seed };
}

void ComposerApp::set_command_line(std::function<QStringList()> arguments)
{
    // Passing an empty function puts the application's own arguments back; start_up calls the
    // stored function without testing it.
    if (!arguments)
        arguments = [] { return QCoreApplication::arguments(); };
    composer_command_line() = std::move(arguments);
}

void ComposerApp::set_backup_interval(std::chrono::milliseconds interval)
{
    // Zero and negative intervals select the default: 0 ms or -5 ms gives default_backup_interval,
    // 200 ms is kept.
    next_composer_options().backup_interval =
      interval.count() > 0 ? interval : model::default_backup_interval;
}

void ComposerApp::set_clock(flux::clock* clock)
{
    // Only the pointer is stored, so the clock has to stay alive for as long as a root may use it.
    next_composer_options().clock = clock;
}

ComposerApp::ComposerApp(QQuickItem* parent)
  : flux::event_loop_quick_item{ parent }
  , seeds_{ next_composer_options().seeds }
{
    qRegisterMetaType<Version>("Version");
    try {
        // If this constructor throws, system_ is still null; if start_up throws, it is set. The
        // reset in the handler covers both cases.
        system_ = std::make_unique<system>(*this, next_composer_options());
        start_up();
    } catch (...) {
        // Nothing may reach the QML engine, and no started thread may be left
        // joinable: the root stays, inert, while the application exits.
        fail_root_start([this] { system_.reset(); });
    }
}

ComposerApp::~ComposerApp()
{
    // An inert root leaves its session folder unmarked, since it has no system to take the
    // folder's name from.
    if (!system_)
        return;
    // The folder is worked out first because the parameters it comes from are destroyed with the
    // system.
    auto const folder = model::current_session_dir(system_->params.dirs, system_->params.session);
    system_.reset();
    // Last, once every session write has ended: the next start takes a
    // folder without the mark for the work of a run that did not close.
    model::mark_session_closed(folder);
}

// Runs once, from the constructor, after system_ is set: step() and the callbacks registered here
// test that pointer and would do nothing without it.
void ComposerApp::start_up()
{
    auto& s = *system_;
    setFlag(QQuickItem::ItemHasContents);
    setVisible(false);
    // A session save's callback waits until nothing of the session is left
    // to write; what replaces the document waits for a restore's end.
    s.session.watch([this](model::session const&) {
        // Passing false says that this is not the end of a step, so a take left by a dead stream
        // is not finished here but in step().
        call_idle_waiters();
        call_take_waiters(false);
    });
    s.store.dispatch(model::settings_action{ model::load_settings_action{} });
    s.store.dispatch(model::session_action{ model::init_session_action{} });
    s.store.dispatch(model::history_action{ model::history_record{
      model::clear_action{ persist::box<util::random_engine>{ s.seeded_engine() } } } });
    // Document jobs run one at a time: an auto-load waits for the command
    // line's document instead of being refused while it still loads.
    std::optional<flux::future> first_load;
    // The first pair of parentheses fetches the stored function, the second calls it. Without a
    // document on the command line, first_load stays empty and an auto-load has nothing to wait
    // for.
    if (auto document = command_line_document(composer_command_line()()))
        first_load = s.dispatch_load(std::move(*document));
    step();
    // The settings file is applied within that step: the remote control binds
    // the port it names, never the default one first, which another process
    // may hold.
    s.start_remote();
    start_root_engine(s.engine);
    watch_loaded(s.loaded, s.document_cache, [this] { Q_EMIT documentLoaded(); });
    // The callback may run later, when the system is already gone, hence its own test.
    start_autoload(
      *this, s.autoload.get(), s.autoload_path.get(), first_load, [this](std::string const& path) {
          if (system_)
              system_->dispatch_load(path);
      });
    auto const& ids = s.params.session;
    // The start goes on after this message. With a new identifier A and a last one B nothing is
    // sent; with A and A, or a nil identifier, the error is.
    if (ids.session_id.is_nil() || ids.session_id == ids.last_session_id)
        s.store.dispatch(
          model::messenger_action{ model::message{ model::message_type::error,
                                                   "Session error. Please try to reopen the app!",
                                                   {},
                                                   {},
                                                   0.0f,
                                                   {} } });
}

void ComposerApp::step()
{
    // An inert root runs nothing: what is still queued was posted by parts
    // that are gone.
    if (!system_)
        return;
    // The store's step comes first, so that the take waiters are judged on the state it has just
    // reduced.
    system_->step(*this);
    call_take_waiters(true);
}

// For commands that cannot go on without a system. Callers run it inside guarded or deal with the
// exception themselves; property getters test system_ instead, so that reading them does not
// throw.
ComposerApp::system& ComposerApp::started_system() const
{
    if (!system_)
        throw std::logic_error{ "the application did not start" };
    return *system_;
}

// Errors can arrive while the system is still being constructed or is being reset. system_ is null
// in both cases, so they go to the log instead of a half-built or dying object.
void ComposerApp::engine_error(audio::error_type type, std::string const& text)
{
    if (system_)
        system_->engine_errors(type, text);
    else
        audio::engine::log_error(type, text);
}

// Like the object getters below, this points into the system: the result is null on an inert root
// and dangles once the system is destroyed, so it must not be kept beyond that.
ComposerApp::store_t* ComposerApp::store()
{
    return system_ ? &system_->store : nullptr;
}

util::thread_pool_workers* ComposerApp::workers()
{
    return system_ ? &system_->workers : nullptr;
}

audio::engine* ComposerApp::audio_engine()
{
    return system_ ? &system_->engine : nullptr;
}

boost::asio::io_context& ComposerApp::io_context()
{
    // A reference cannot express absence, so an inert root throws here, and no guarded call
    // catches it.
    return *started_system().io;
}

Arrangement* ComposerApp::arrangement()
{
    return system_ ? &system_->arrangement : nullptr;
}

Editor* ComposerApp::editor()
{
    return system_ ? &system_->editor : nullptr;
}

History* ComposerApp::history()
{
    return system_ ? &system_->history : nullptr;
}

Messenger* ComposerApp::messenger()
{
    return system_ ? &system_->messenger : nullptr;
}

Settings* ComposerApp::settings()
{
    return system_ ? &system_->settings : nullptr;
}

DropDelegate* ComposerApp::dropDelegate()
{
    return system_ ? &system_->drop_delegate : nullptr;
}

Log* ComposerApp::log()
{
    return system_ ? &system_->log : nullptr;
}

QUrl ComposerApp::filePath() const
{
    // An inert root answers with an empty value, as the other property getters do, so that
    // bindings still evaluate.
    return system_ ? system_->files.file_path.get() : QUrl{};
}

QString ComposerApp::fileFolder() const
{
    return system_ ? system_->files.file_folder.get() : QString{};
}

QString ComposerApp::baseName() const
{
    return system_ ? system_->files.base_name.get() : QString{};
}

QStringList ComposerApp::recentFiles() const
{
    return system_ ? system_->recent_files.get() : QStringList{};
}

bool ComposerApp::dirty() const
{
    return system_ && system_->dirty.get();
}

bool ComposerApp::restorable() const
{
    return system_ && system_->restorable.get();
}

bool ComposerApp::restoreOffered() const
{
    return system_ && system_->restore_offered.get();
}

QVariantList ComposerApp::restoreOffers() const
{
    return system_ ? system_->restore_offers.get() : QVariantList{};
}

bool ComposerApp::backupDue() const
{
    return system_ && system_->backup_due.get();
}

bool ComposerApp::preview() const
{
    return system_ && system_->preview.get();
}

Version ComposerApp::fileFormatVersion() const
{
    return system_ ? system_->file_format_version.get() : Version{};
}

QString ComposerApp::version() const
{
    // Needs no system, so the version can be shown even when the start failed.
    return guarded("version", [] { return QString::fromStdString(git_display_version()); });
}

QString ComposerApp::zantorSite() const
{
    return guarded("zantorSite", [] {
        return QStringLiteral("https://") + QString::fromStdString(zantor_composer_site());
    });
}

Version ComposerApp::defaultFileFormatVersion() const
{
    return version_of(format::latest_document_version());
}

void ComposerApp::autoplay()
{
    guarded("autoplay", [&] {
        auto& s = started_system();
        // With the setting off this returns without touching the player.
        if (!s.autoplay.get())
            return;
        logging::info("auto-playing");
        s.arrangement.player()->play(true);
    });
}

void ComposerApp::clear()
{
    guarded("clear", [&] {
        auto& s = started_system();
        // The same action as the one start_up sends for the first document. It is dispatched at
        // once, without looking at dirty or waiting for a recording's last regions.
        s.store.dispatch(model::history_action{ model::history_record{
          model::clear_action{ persist::box<util::random_engine>{ s.seeded_engine() } } } });
    });
}

void ComposerApp::refreshDevices()
{
    guarded("refreshDevices", [&] {
        auto& s = started_system();
        // Both device lists are committed in one call; no action goes through the store.
        flux::commit(s.output_devices, s.input_devices);
    });
}

bool ComposerApp::hasCancellableWork()
{
    return guarded("hasCancellableWork", [&] {
        auto& s = started_system();
        // Publishing is read from the store's state, apart from the pool's own jobs, so this can
        // be true while the pool has nothing to cancel.
        return s.workers.has_cancellable_work() || model::publishing(s.store.get().messenger);
    });
}

void ComposerApp::cancelAllWork()
{
    guarded("cancelAllWork", [&] { started_system().workers.cancel_all(); });
}

uint ComposerApp::seedMin()
{
    return 0;
}

uint ComposerApp::seedMax()
{
    // The largest 32-bit unsigned value, 2^32 - 1, matching the range of uint that generateSeed
    // returns.
    return 4294967295u;
}

uint ComposerApp::generateSeed()
{
    // The cast keeps the result between seedMin and seedMax: a wider value would keep its low 32
    // bits, 4294967301 becoming 5.
    return guarded("generateSeed", [&] { return static_cast<uint>(seeds_()); });
}

bool ComposerApp::pathExists(QString path)
{
    return guarded("pathExists", [&] {
        // A path whose existence cannot be told (no permission on a parent)
        // counts as absent.
        std::error_code error;
        // This overload reports a file system failure through error instead of throwing. The order
        // matters: exists has to run before error is tested.
        return std::filesystem::exists(std::filesystem::path{ path.toStdString() }, error) &&
               !error;
    });
}

QString ComposerApp::filename(QString path)
{
    // Works on the text alone, so the file need not exist: "/a/b.txt" gives "b.txt", and "/a/b/"
    // gives an empty name because nothing follows the last slash.
    return guarded("filename", [&] { return QFileInfo(path).fileName(); });
}

QUrl ComposerApp::fileUrl(QString path)
{
    return guarded("fileUrl", [&] { return local_file_url(path.toStdString()); });
}

} // namespace zan::qml
