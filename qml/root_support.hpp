#pragma once

#include "audio/engine.hpp"
#include "audio/realtime_io_rtaudio.hpp"
#include "lib/flux/future.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "model/app/contexts.hpp"
#include "model/app/document_cache.hpp"
#include "model/app_state/audio_cache.hpp"
#include "qml/boundary.hpp"
#include "util/thread_pool_workers.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zan::osc_api {
class service;
} // namespace zan::osc_api

// What the composer and the player roots share: the per-frame step, the I/O
// thread with its bounded stop, the logged shutdown order, the start and its
// failure, and the properties of the document's file.
namespace zan::qml {

// One frame of a root: the engine's pending changes go to the real-time side,
// the item's queue runs (posted work, with the continuations it queues), the
// store reduces and commits (its readers and watchers follow), and the engine
// commits again so that what the watchers changed plays in this same frame.
// Each of the four runs guarded on its own, logged as "error on step: {}":
// one that keeps throwing must not stop the others, the store above all.
template<typename Store>
void step_root(audio::engine& engine, std::function<void()> const& run_queue, Store& store)
{
    guarded("step", [&] { engine.commit(); });
    guarded("step", [&] { run_queue(); });
    guarded("step", [&] { store.step(); });
    guarded("step", [&] { engine.commit(); });
}

// Runs an I/O context on a thread of its own while the root lives. A handler
// that throws is logged as "error on i/o thread: {}" and the context runs on,
// so one bad datagram or reply never ends the remote control or publishing.
class io_thread
{
  public:
    static constexpr std::chrono::milliseconds default_bound{ 2000 };
    static constexpr std::chrono::milliseconds default_stop_bound{ 500 };

    // Starts the thread at once. The thread shares the context, so that a
    // thread left behind by finish() never runs on a destroyed one.
    explicit io_thread(std::shared_ptr<boost::asio::io_context> io);
    // Finishes with the default bounds when finish() was not called.
    ~io_thread();

    io_thread(const io_thread&) = delete;
    io_thread& operator=(const io_thread&) = delete;

    // Releases the work guard and waits at most `bound` for the context to
    // run out of work; past it, logs "i/o did not finish within {} ms,
    // stopping it" and stops the context, whose remaining handlers are then
    // dropped. A handler that blocks on past the stop would make the join
    // wait without end: after a further `stop_bound` the thread is left to
    // end on its own, logged as "i/o thread did not end within {} ms of
    // stopping, leaving it behind". Otherwise it is joined. Later calls do
    // nothing. Called from the I/O thread itself, it only stops the context
    // and returns, and a later call (the destructor's) joins.
    void finish(std::chrono::milliseconds bound = default_bound,
                std::chrono::milliseconds stop_bound = default_stop_bound) noexcept;

    bool running() const { return thread_.joinable(); }

  private:
    // What the thread reaches, alive for as long as either side holds it.
    struct shared_part
    {
        std::shared_ptr<boost::asio::io_context> io;
        std::mutex mutex;
        std::condition_variable ended_cv;
        bool ended = false;
    };

    static void run(std::shared_ptr<shared_part> const& shared);
    bool wait_for_end(std::chrono::milliseconds bound);

    std::shared_ptr<shared_part> shared_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
    std::thread thread_;
};

// Starts a root's engine (misuse, such as a second stream in the process,
// throws). A stream that does not run leaves the application running without
// sound: the backend has told the user why, and the log says so too.
void start_root_engine(audio::engine& engine);

// A device list for the settings: whatever reading it throws is logged as
// "could not list the audio devices: {}" and gives an empty list, so no list
// ever ends the application's start.
audio::device_list read_device_list(std::function<audio::device_list()> const& read) noexcept;

// How long a root's shutdown waits for its workers.
inline constexpr std::chrono::milliseconds workers_bound{ 10000 };

// Runs `join` on a thread of its own and waits at most `bound` for it. Past
// the bound, logs "{what} did not finish within {} ms, leaving them behind:
// {left()}" and returns false: the join goes on alone, and what it joins must
// then never be destroyed (a job blocked in a call of its own would hold the
// application at exit).
bool join_within(std::function<void()> join,
                 std::chrono::milliseconds bound,
                 char const* what,
                 std::function<std::string()> const& left) noexcept;

// join_within for a worker pool's join, saying whether a job with a work id
// is among those left.
bool join_workers_within(util::thread_pool_workers& pool, std::chrono::milliseconds bound) noexcept;

// The steps of a root's shutdown, in the order they run; a step that is empty
// (not started, as after a failed construction) is passed over with its line.
struct root_shutdown
{
    // "closing application": stop the remote control, whose receiver needs the
    // I/O thread to end.
    std::function<void()> stop_remote;
    // "stopping the audio engine".
    std::function<void()> stop_engine;
    // Unlogged, right before the workers are waited for: cancels what would
    // keep the waits long (running renders and exports, stalled requests).
    std::function<void()> cancel_work;
    // "waiting for workers to finish".
    std::function<void()> join_workers;
    // "waiting for i/o to finish".
    std::function<void()> finish_io;
};

// Runs the steps in order, each after its info line, then logs "destructing
// app". A step that throws is logged as "error on shutdown: {}" and the
// others still run: a root's destructor lets nothing escape.
void shut_down_root(root_shutdown const& steps) noexcept;

// A root's shutdown over its parts: the remote control (null when it never
// started), the engine, the work (the pool's, then `cancel_more`), the
// workers, whose pool is left behind when its join outlives `workers_bound`,
// and the I/O thread.
void shut_down_root_parts(osc_api::service* remote,
                          audio::engine& engine,
                          std::unique_ptr<util::thread_pool_workers>& pool,
                          io_thread& io,
                          std::function<void()> const& cancel_more = {}) noexcept;

// The audio engine's error callback of a root: logged by the engine's rule,
// then shown as model::audio_engine_error says. Any thread.
audio::engine::error_callback root_engine_errors(model::messenger_context messages);

// Within the handler of what a root's construction threw: logs "could not
// start the application: {}", runs `end` (what was built ends, in shutdown
// order), leaves the reason where the launcher shows it in its "could not
// start" window, and asks the application to exit with 1.
void fail_root_start(std::function<void()> const& end) noexcept;

// The document a command line names: the one argument after the program;
// none for no argument or more than one.
std::optional<std::string> command_line_document(QStringList const& arguments);

// The local-file URL of a stored path: '#', '?', '%', spaces and non-ASCII
// letters stay part of the name. Empty for an empty path.
QUrl local_file_url(std::string const& path);

// A root's loaded state: no document and no audio file is loading
// (model::document_cache_loaded, so a save is no load).
flux::reader<bool> document_and_audio_loaded(flux::reader<model::document_cache> const& documents,
                                             flux::reader<model::audio_cache> const& audio);

// Tells of each change of a root's loaded state: "loading audio data..." when
// it turns false; when it turns true with a document in (the new document at
// start is none), "document and its audio data are fully loaded" and
// `announce`. GUI thread.
void watch_loaded(flux::reader<bool>& loaded,
                  flux::reader<model::document_cache> const& documents,
                  std::function<void()> announce);

// Loads the document the settings name when auto-loading is on and names
// one, logged as "auto-loading {}"; after `first_load` when there is one,
// since document jobs run one at a time. `load` is not called once `root`
// is gone. GUI thread.
void start_autoload(QObject& root,
                    bool on,
                    std::string const& path,
                    std::optional<flux::future>& first_load,
                    std::function<void(std::string const&)> load);

// The properties of the document's file both roots show: `filePath`,
// `fileFolder` and `baseName` (the file name up to its first dot), each
// empty while the document has no file.
struct file_path_properties
{
    template<typename Root>
    file_path_properties(flux::reader<std::string> const& path, Root* root)
      : file_path{ "filePath", path.map(local_file_url), root, &Root::filePathChanged }
      , file_folder{ "fileFolder",
                     path.map([](std::string const& p) {
                         return p.empty()
                                  ? QString{}
                                  : QFileInfo{ local_file_url(p).toLocalFile() }.absolutePath();
                     }),
                     root,
                     &Root::fileFolderChanged }
      , base_name{ "baseName",
                   path.map([](std::string const& p) {
                       return QFileInfo{ local_file_url(p).toLocalFile() }.baseName();
                   }),
                   root,
                   &Root::baseNameChanged }
    {
    }

    flux::bound_property<QUrl> file_path;
    flux::bound_property<QString> file_folder;
    flux::bound_property<QString> base_name;
};

} // namespace zan::qml
