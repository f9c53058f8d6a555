/*
 * Carries out the interface's commands on the root and answers its property reads. Commands that
 * dispatch do so inside guarded(): they require a completed start, check their arguments, and only
 * then send an action to the store, so a refused call changes nothing there. Saves hand the
 * store's future to call_back_after(). The end of a recording is instead awaited through
 * take_waiters_, which call_take_waiters() examines again until the take is in, its time is up or
 * there is nothing to wait for. Property reads give empty values while their bound property is
 * unset.
 */
#include "qml/composer_app.hpp"

#include "audio/engine.hpp"
#include "lib/flux/commit.hpp"
#include "model/document/bundle_publish.hpp"
#include "qml/arrangement.hpp"
#include "qml/boundary.hpp"
#include "qml/composer_app_internal.hpp"
#include "util/build_info.hpp"
#include "util/log.hpp"
#include "util/thread_pool_workers.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace zan::qml {

namespace {

// Where a save, an export or a render writes. A target naming no file is
// refused before anything is dispatched: an empty path, a folder, or a name
// that is only a suffix (".zancomposer"), as a save dialog left empty gives
// by adding its suffix to nothing. A hidden file with a name of its own
// (".draft.zancomposer") is a file like any other.
std::string composer_url_to_file_path(QUrl const& url)
{
    // A URL without a scheme, such as a plain "/music/a.zancomposer", is not a local file to Qt,
    // so its text is taken as the path.
    auto path = (url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString();
    auto const name = std::filesystem::path{ path }.filename().string();
    // "/music/" has an empty name and "/music/.zancomposer" has no second dot, so both are
    // refused. In ".draft.zancomposer" the search from index 1 finds the dot at 6, and the name
    // passes. ".." passes here too, but is caught below as a folder.
    if (name.empty() || (name.front() == '.' && name.find('.', 1) == std::string::npos))
        throw argument_error{ fmt::format("invalid file_path: no file name in {}", path) };
    std::error_code error;
    // The overload with an error code does not throw: a target that does not exist yet, or cannot
    // be examined, counts as no folder and is let through.
    if (std::filesystem::is_directory(path, error))
        throw argument_error{ fmt::format("invalid file_path: {} is a folder", path) };
    return path;
}

// The interface's callback as the root's own; none when it is not callable.
// Its result and script errors are the interface's own, logged.
std::function<void()> composer_js_callback(QJSValue callback)
{
    // The overloads without a callback pass a default QJSValue, which is not callable and so
    // becomes an empty function here.
    if (!callback.isCallable())
        return {};
    return [callback]() mutable {
        // A script error comes back as an error value rather than as a C++ exception, so it has to
        // be tested for. The callback is captured by value because it may run long after the
        // command has returned.
        if (auto const result = callback.call(); result.isError())
            logging::warn("a callback of the interface failed: {}", result.toString().toStdString());
    };
}

// Refuses what a render or a conversion cannot honour: without a rate there
// is no stream, and a compression outside 0..1 is no quality.
void composer_check_format(int sample_rate, double compression)
{
    if (sample_rate <= 0)
        refuse_argument("sample_rate", sample_rate);
    // Written as a negated range so that NaN is refused as well: its comparisons are false, which
    // makes the negation true. Exactly 0 and exactly 1 pass.
    if (!(compression >= 0.0 && compression <= 1.0))
        refuse_argument("compression", compression);
}

// Settings for rendering into a file: device carries the target's path instead of the name of a
// sound device. The rate and compression are checked first, so a refused format throws before any
// settings exist.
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

// Throws instead of returning a flag, so that one line at the top of a guarded body stops
// everything after it.
void composer_require(bool started)
{
    if (!started)
        throw std::logic_error{ "the application did not start" };
}

} // namespace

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
QVariantList ComposerApp::restoreOffers() const
{
    return restore_offers_ ? restore_offers_->get() : QVariantList{};
}
bool ComposerApp::backupDue() const
{
    return backup_due_ && backup_due_->get();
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
    return composer_internal::version_of(format::latest_document_version());
}

void ComposerApp::load(QUrl file_path)
{
    guarded("load", [&] {
        composer_require(started_);
        store_->dispatch(model::load_action{ file_path.toLocalFile().toStdString() });
    });
}

// Make turns the checked path into the action to dispatch, which lets the two kinds of save share
// their checks and their callback handling. The callback is reached by one of two routes: through
// the future when the save was dispatched, or directly below when it was refused.
template<typename Make>
void ComposerApp::save_then_call(char const* name,
                                 QUrl const& file_path,
                                 std::function<void()> callback,
                                 Make make)
{
    bool const sent = guarded(name, [&] {
        composer_require(started_);
        // The path is checked while the argument is being built, so a bad target throws before
        // make or dispatch runs.
        auto done = store_->dispatch(make(composer_url_to_file_path(file_path)));
        // The callback is copied, not moved, because the refusal branch below needs it if anything
        // in here throws.
        call_back_after(std::move(done), callback, false);
        return true;
    });
    // A refused save is a failed one: the caller still hears of its end.
    if (!sent && callback)
        callback();
}

void ComposerApp::save(QUrl file_path, QJSValue callback)
{
    save_to(file_path, composer_js_callback(std::move(callback)));
}
void ComposerApp::save(QUrl file_path)
{
    save_to(file_path, {});
}
void ComposerApp::save_to(QUrl const& file_path, std::function<void()> done)
{
    save_then_call("save", file_path, std::move(done), [](std::string path) {
        return model::save_action{ std::move(path) };
    });
}

void ComposerApp::saveSession(QJSValue callback)
{
    save_session(composer_js_callback(std::move(callback)));
}
void ComposerApp::save_session(std::function<void()> done)
{
    guarded("saveSession", [&] {
        composer_require(started_);
        auto saved = store_->dispatch(model::save_current_session_action{});
        // The last argument makes the callback wait for the session to be idle too; a finished
        // future alone does not say that no other session job is still pending.
        call_back_after(std::move(saved), std::move(done), true);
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

void ComposerApp::restoreSession(QString id)
{
    guarded("restoreSession", [&] {
        composer_require(started_);
        store_->dispatch(model::session_action{ model::restore_session_action{ id.toStdString() } });
    });
}

void ComposerApp::dismissSession(QString id)
{
    guarded("dismissSession", [&] {
        composer_require(started_);
        store_->dispatch(model::session_action{ model::dismiss_session_action{ id.toStdString() } });
    });
}

void ComposerApp::saveAndCollectAudio(QUrl file_path, QJSValue callback)
{
    save_then_call("saveAndCollectAudio",
                   file_path,
                   composer_js_callback(std::move(callback)),
                   [](std::string path) { return model::save_and_collect_audio_action{ std::move(path) }; });
}
void ComposerApp::saveAndCollectAudio(QUrl file_path)
{
    saveAndCollectAudio(std::move(file_path), QJSValue{});
}

void ComposerApp::autoplay()
{
    // The start is required before autoplay_ is read, as a construction that failed early never
    // set up that reader.
    guarded("autoplay", [&] {
        composer_require(started_);
        if (!autoplay_.get())
            return;
        logging::info("auto-playing");
        arrangement_obj_->player()->play(true);
    });
}

void ComposerApp::clear()
{
    guarded("clear", [&] {
        composer_require(started_);
        // The new document's engine travels inside the action, freshly seeded from this root's
        // source. first_actions() builds the same kind of record.
        store_->dispatch(model::history_action{ model::history_record{
          model::clear_action{ persist::box<util::random_engine>{ seeded_engine() } } } });
    });
}

void ComposerApp::refreshDevices()
{
    guarded("refreshDevices", [&] {
        composer_require(started_);
        flux::commit(devices_->outputs, devices_->inputs);
    });
}

void ComposerApp::finishRecording(QJSValue callback)
{
    finish_recording(composer_js_callback(std::move(callback)));
}

// Stops a running recording and queues the callback until the take has arrived. Stopping does not
// finish the take by itself, so the waiting is left to call_take_waiters().
void ComposerApp::finish_recording(std::function<void()> callback)
{
    bool const sent = guarded("finishRecording", [&] {
        composer_require(started_);
        auto& player = arrangement_obj_->player()->player;
        if (player.recorder.recording.latest())
            player.stop_recording();
        // Without a callback the recording has still been stopped; there is just nobody to tell.
        if (!callback)
            return true;
        // Only the first waiter sets the deadline, and later ones share it: with the bound of
        // 10000 ms, a callback added 8 s into a wait has about 2 s left.
        if (take_waiters_.empty())
            take_deadline_ = std::chrono::steady_clock::now() + take_bound;
        take_waiters_.push_back(std::move(callback));
        // Tried at once, since without a stream or an open take there is nothing to wait for. With
        // a running stream and no open take, this call merely notes the step.
        call_take_waiters(false);
        return true;
    });
    // On an inert root the requirement throws before the callback was moved into the queue, so it
    // is still intact here.
    if (!sent && callback)
        callback();
}

// Decides whether the queued callbacks may go out. An open take without a stream is finished here,
// an open take with a stream is waited for until the deadline, and a finished take must see one
// more step. Each early return leaves the queue as it is for a later call; after_step tells
// whether a step has just run.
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
        // Outside a step the engine's last data may not have been brought in yet, so the waiters
        // stay queued for a call made after one.
        if (!after_step)
            return;
        recorder.finish_without_stream();
        take_handed_at_ = steps_;
        return;
    }
    bool const waiting = running && recorder.take_unfinished();
    if (waiting) {
        // A step noted for an earlier take must not count for the one still open.
        take_handed_at_.reset();
        if (std::chrono::steady_clock::now() < take_deadline_)
            return;
        logging::error("the recording did not reach the document within {} ms, going on without it",
                       take_bound.count());
    } else if (running || take_handed_at_) {
        // The take's last regions may have been handed over late in this
        // step; only the next one's store step holds them, and `dirty` with them.
        if (!take_handed_at_) {
            // If step 7 is noted here, calls during step 7 return below, and the first call that
            // finds steps_ at 8 releases the callbacks.
            take_handed_at_ = steps_;
            return;
        }
        if (*take_handed_at_ == steps_)
            return;
    }
    take_handed_at_.reset();
    // The queue is emptied before any callback runs, so one that calls finish_recording() again
    // starts a new wait with its own deadline.
    auto waiting_callbacks = std::move(take_waiters_);
    take_waiters_.clear();
    // From the event loop, not from within a frame's step: a callback may
    // open windows and dialogs.
    QMetaObject::invokeMethod(
      this,
      [callbacks = std::move(waiting_callbacks)]() mutable {
          // The root is the context object of this queued call: should it be destroyed first, Qt
          // drops the call and none of these run.
          for (auto& callback : callbacks)
              callback();
      },
      Qt::QueuedConnection);
}

bool ComposerApp::hasCancellableWork()
{
    return guarded("hasCancellableWork", [&] {
        composer_require(started_);
        // A publish under way counts even when the pool reports nothing to cancel.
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
    // The largest 32-bit unsigned value, 2^32 - 1, so whatever generateSeed() returns lies within
    // the two bounds.
    return 4294967295u;
}
uint ComposerApp::generateSeed()
{
    // Needs no started root, as seeds_ is set before build() runs. With a fixed seed source the
    // result is fixed too.
    return guarded("generateSeed", [&] { return static_cast<uint>(seeds_()); });
}

void ComposerApp::exportBundle(QUrl file_path, bool upload)
{
    guarded("exportBundle", [&] {
        composer_require(started_);
        // The same action as in exportBundleConvert(), but with no target format and without
        // minimizing.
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
        // Here device holds the format's extension, whereas composer_render_settings() puts the
        // output file's path there.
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

// The common path of the four render commands, which differ in what they pass as the thing to
// render. Every check comes before the dispatch, so a refused render never reaches the store.
void ComposerApp::start_render(std::string_view name,
                               QUrl const& file_path,
                               QString const& fmt_extension,
                               uint batch_size,
                               uint seed,
                               int sample_rate,
                               int bit_depth,
                               double compression,
                               model::render_what const& what)
{
    guarded(name, [&] {
        composer_require(started_);
        // A batch of none would post nothing and say nothing; a count past
        // any use would queue jobs without end.
        if (batch_size == 0 || batch_size > ComposerApp::max_render_batch)
            refuse_argument("batch_size", batch_size);
        auto settings = composer_render_settings(file_path, sample_rate, bit_depth, compression);
        auto base = composer_url_to_file_path(file_path);
        // get_if gives null for the other kinds, so the length limit binds generated renders
        // alone. 86400 s, a full day, is still accepted; 0, negative lengths and NaN are refused.
        if (auto const* generated = std::get_if<model::render_generated>(&what);
            generated && !(generated->seconds > 0.0 && generated->seconds <= ComposerApp::max_render_seconds))
            refuse_argument("timeS", generated->seconds);
        // This engine serves only to draw the work id. The id does not depend on seed, so
        // rendering the same seed again does not by itself repeat it.
        auto random = util::random_engine{};
        random.randomized(seeds_);
        store_->dispatch(model::render_action{ model::start_render_action{ what,
                                                                           std::move(base),
                                                                           fmt_extension.toStdString(),
                                                                           batch_size,
                                                                           seed,
                                                                           std::move(settings),
                                                                           util::work_id::generate(random) } });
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
    start_render("renderCurrentTimeline",
                 file_path,
                 fmt_extension,
                 batch_size,
                 seed,
                 sample_rate,
                 bit_depth,
                 compression,
                 model::render_current_timeline{});
}

void ComposerApp::renderCurrentSelection(QUrl file_path,
                                         QString fmt_extension,
                                         uint batch_size,
                                         uint seed,
                                         int sample_rate,
                                         int bit_depth,
                                         double compression)
{
    start_render("renderCurrentSelection",
                 file_path,
                 fmt_extension,
                 batch_size,
                 seed,
                 sample_rate,
                 bit_depth,
                 compression,
                 model::render_current_selection{});
}

// Each version draws sections until it is this long.
void ComposerApp::renderGenerate(QUrl file_path,
                                 QString fmt_extension,
                                 double timeS,
                                 uint batch_size,
                                 uint seed,
                                 int sample_rate,
                                 int bit_depth,
                                 double compression)
{
    // The length is not checked here; it travels inside render_generated, where start_render()
    // finds and checks it.
    start_render("renderGenerate",
                 file_path,
                 fmt_extension,
                 batch_size,
                 seed,
                 sample_rate,
                 bit_depth,
                 compression,
                 model::render_generated{ timeS });
}

// One file per selected region; the seed only names the regions' documents.
void ComposerApp::renderSelectedRegions(QUrl file_path,
                                        QString fmt_extension,
                                        int sample_rate,
                                        int bit_depth,
                                        double compression)
{
    // There is no batch or seed to choose for this command: a batch of 1 passes the range check,
    // and the seed is drawn from the root's own source.
    start_render("renderSelectedRegions",
                 file_path,
                 fmt_extension,
                 1,
                 static_cast<uint>(seeds_()),
                 sample_rate,
                 bit_depth,
                 compression,
                 model::render_selected_regions{});
}

bool ComposerApp::pathExists(QString path)
{
    // Folders count as existing too. No started root is needed, since nothing here touches the
    // store.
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
    // Works on the text alone, whether or not the file exists: "/music/take.wav" gives "take.wav",
    // and "/music/" gives an empty name.
    return guarded("filename", [&] { return QFileInfo(path).fileName(); });
}

QUrl ComposerApp::fileUrl(QString path)
{
    return guarded("fileUrl", [&] { return composer_internal::file_url(path.toStdString()); });
}

} // namespace zan::qml
