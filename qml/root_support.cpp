/*
 * Carries a root through its start, loading and shutdown, with guards around calls that may throw
 * and time limits on the waits for threads. shut_down_root_parts turns the parts into steps, which
 * shut_down_root runs in a fixed order; two of them lead to join_workers_within and
 * io_thread::finish, which wait for a bounded time and then detach. What a detached thread still
 * reaches is held by shared pointers or left undestroyed.
 */
#include "qml/root_support.hpp"

#include "model/app/audio_engine_error.hpp"
#include "osc_api/service.hpp"
#include "qml/start_failure.hpp"
#include "util/log.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <exception>
#include <utility>

namespace zan::qml {

namespace {

// Logs "{what}: {text}" at error level. A logger that fails itself says no
// more: what logs here (a shutdown, a device list) must go on.
void root_support_log_error(char const* what, char const* text) noexcept
{
    try {
        logging::error("{}: {}", what, text);
    } catch (...) {
    }
}

// Runs `call`; what it throws is logged as "{what}: {text}".
template<typename Call>
void root_support_guarded(char const* what, Call&& call) noexcept
{
    try {
        call();
    } catch (const std::exception& e) {
        root_support_log_error(what, e.what());
    } catch (...) {
        root_support_log_error(what, "unknown exception");
    }
}

} // namespace

// The guard is made from `*io` before the body moves the pointer away. It keeps run() from
// returning while there is no work yet. The thread starts last, when all it reads is in place.
io_thread::io_thread(std::shared_ptr<boost::asio::io_context> io)
  : shared_{ std::make_shared<shared_part>() }
  , guard_{ boost::asio::make_work_guard(*io) }
{
    shared_->io = std::move(io);
    thread_ = std::thread{ [shared = shared_] { run(shared); } };
}

io_thread::~io_thread()
{
    // Returns at once if finish() already joined or detached the thread; otherwise this may wait
    // about 2000 + 500 ms.
    finish();
    // Still joinable only when destroyed from its own thread; detaching is
    // the one way out that does not terminate.
    if (thread_.joinable())
        thread_.detach();
}

void io_thread::run(std::shared_ptr<shared_part> const& shared)
{
    // Asio allows run() to be called again after a handler's exception without a restart, so the
    // loop resumes with the remaining work. A normal return means that no work is left or the
    // context was stopped.
    for (;;) {
        try {
            shared->io->run();
            break;
        } catch (const std::exception& e) {
            logging::error("error on i/o thread: {}", e.what());
        } catch (...) {
            logging::error("error on i/o thread: {}", "unknown exception");
        }
    }
    // Set under the mutex, so that a waiter cannot check the flag, miss the notification and then
    // sleep to its bound.
    std::lock_guard lock{ shared->mutex };
    shared->ended = true;
    shared->ended_cv.notify_all();
}

bool io_thread::wait_for_end(std::chrono::milliseconds bound)
{
    std::unique_lock lock{ shared_->mutex };
    return shared_->ended_cv.wait_for(lock, bound, [this] { return shared_->ended; });
}

void io_thread::finish(std::chrono::milliseconds bound,
                       std::chrono::milliseconds stop_bound) noexcept
{
    if (!thread_.joinable())
        return;
    guard_.reset();
    // Called from a handler on this very thread: it cannot wait for itself,
    // and joining itself would terminate. The context stops, the thread ends
    // once the handler returns, and a later call from elsewhere joins it.
    if (std::this_thread::get_id() == thread_.get_id()) {
        shared_->io->stop();
        return;
    }
    // std::thread has no timed join, so the `ended` flag is waited for instead.
    if (!wait_for_end(bound)) {
        try {
            logging::warn("i/o did not finish within {} ms, stopping it", bound.count());
        } catch (...) {
        }
        shared_->io->stop();
        // A handler that ignores the stop (blocked in a call of its own)
        // would hold the application at exit. The thread keeps the context
        // and its own state alive, and ends when the handler returns.
        if (!wait_for_end(stop_bound)) {
            try {
                logging::error("i/o thread did not end within {} ms of stopping, leaving it behind",
                               stop_bound.count());
            } catch (...) {
            }
            // A detached thread is no longer joinable, so running() turns false and later calls,
            // the destructor's included, return at once.
            thread_.detach();
            return;
        }
    }
    thread_.join();
}

void start_root_engine(audio::engine& engine)
{
    engine.start();
    if (!engine.running())
        logging::warn("no audio stream runs: nothing plays until a device opens");
}

audio::device_list read_device_list(std::function<audio::device_list()> const& read) noexcept
{
    audio::device_list list;
    // `list` is assigned only once read() has returned, so a throw leaves it empty.
    root_support_guarded("could not list the audio devices", [&] { list = read(); });
    return list;
}

bool join_within(std::function<void()> join,
                 std::chrono::milliseconds bound,
                 char const* what,
                 std::function<std::string()> const& left) noexcept
{
    struct shared_part
    {
        std::mutex mutex;
        std::condition_variable ended_cv;
        bool ended = false;
    };
    // On the heap and shared, since a detached joiner still locks the mutex after this call's
    // stack is gone.
    std::shared_ptr<shared_part> shared;
    std::thread joiner;
    try {
        shared = std::make_shared<shared_part>();
        joiner = std::thread{ [shared, join = std::move(join)] {
            // A join that throws is logged and still counts as ended, so a result of true means
            // the call is over, not that it succeeded.
            root_support_guarded("error on shutdown", join);
            std::lock_guard lock{ shared->mutex };
            shared->ended = true;
            shared->ended_cv.notify_all();
        } };
    } catch (...) {
        // No thread to wait on: nothing is known to have finished.
        return false;
    }
    bool ended = false;
    {
        std::unique_lock lock{ shared->mutex };
        ended = shared->ended_cv.wait_for(lock, bound, [&] { return shared->ended; });
    }
    if (ended) {
        joiner.join();
        return true;
    }
    joiner.detach();
    try {
        // left() is asked only now, so it describes what still runs after the bound.
        logging::error("{} did not finish within {} ms, leaving them behind: {}",
                       what,
                       bound.count(),
                       left ? left() : std::string{ "unknown" });
    } catch (...) {
    }
    return false;
}

bool join_workers_within(util::thread_pool_workers& pool, std::chrono::milliseconds bound) noexcept
{
    // The pool is captured by reference and a joiner left behind goes on using it, so after false
    // the caller must keep the pool alive.
    return join_within([&pool] { pool.join(); },
                       bound,
                       "workers",
                       [&pool] {
                           return std::string{ pool.has_cancellable_work()
                                                 ? "a job with a work id is still running"
                                                 : "a job without a work id is still running" };
                       });
}

namespace {

void run_shutdown_step(const char* line, std::function<void()> const& step) noexcept
{
    // A null line logs nothing, and an empty step logs its line alone, as the last call in
    // shut_down_root does.
    root_support_guarded("error on shutdown", [&] {
        if (line)
            logging::info(line);
        if (step)
            step();
    });
}

} // namespace

void shut_down_root(root_shutdown const& steps) noexcept
{
    // The remote control stops first and the I/O thread is finished last, so I/O can still run
    // while the engine and the workers end.
    run_shutdown_step("closing application", steps.stop_remote);
    run_shutdown_step("stopping the audio engine", steps.stop_engine);
    run_shutdown_step(nullptr, steps.cancel_work);
    run_shutdown_step("waiting for workers to finish", steps.join_workers);
    run_shutdown_step("waiting for i/o to finish", steps.finish_io);
    run_shutdown_step("destructing app", {});
}

void shut_down_root_parts(osc_api::service* remote,
                          audio::engine& engine,
                          std::unique_ptr<util::thread_pool_workers>& pool,
                          io_thread& io,
                          std::function<void()> const& cancel_more) noexcept
{
    // The steps capture by reference, which holds because shut_down_root runs them before it
    // returns. `pool` must not be null on entry.
    shut_down_root({ .stop_remote =
                       [remote] {
                           if (remote)
                               remote->stop();
                       },
                     .stop_engine = [&engine] { engine.stop(); },
                     // Queued and running jobs that can end early do.
                     .cancel_work =
                       [&] {
                           pool->cancel_all();
                           if (cancel_more)
                               cancel_more();
                       },
                     .join_workers =
                       [&pool] {
                           // On false a joiner may still use the pool, so release() gives up
                           // ownership without destroying it, and `pool` is null from here on.
                           if (!join_workers_within(*pool, workers_bound))
                               (void)pool.release();
                       },
                     .finish_io = [&io] { io.finish(); } });
}

audio::engine::error_callback root_engine_errors(model::messenger_context messages)
{
    return [messages = std::move(messages)](audio::error_type type, std::string const& text) {
        audio::engine::log_error(type, text);
        model::audio_engine_error(messages, type, text);
    };
}

void fail_root_start(std::function<void()> const& end) noexcept
{
    std::string why = "unknown exception";
    try {
        // Rethrows the exception being handled, to read its text; with none in flight this would
        // terminate, hence the call only from a handler.
        throw;
    } catch (std::exception const& e) {
        root_support_guarded("could not start the application", [&] { why = e.what(); });
    } catch (...) {
    }
    // Told while the log still has its file.
    try {
        logging::critical("could not start the application: {}", why);
    } catch (...) {
    }
    root_support_guarded("error on shutdown", [&] {
        if (end)
            end();
    });
    root_support_guarded("could not start the application", [&] {
        if (auto* app = QCoreApplication::instance()) {
            app->setProperty(start_failure_property, QString::fromStdString(why));
            // Queued, since exit() has no effect before the event loop runs; the call is delivered
            // once it does. The property is set first, so the reason is there when the application
            // exits.
            QMetaObject::invokeMethod(
              app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        }
    });
}

std::optional<std::string> command_line_document(QStringList const& arguments)
{
    // The first entry is the program itself: { "app", "a.x" } gives "a.x", while one or three
    // entries give none.
    if (arguments.size() != 2)
        return std::nullopt;
    return arguments[1].toStdString();
}

QUrl local_file_url(std::string const& path)
{
    // fromLocalFile takes the text as a path, not as URL syntax: "/a#b" keeps its '#', where
    // parsing would split off "b" as a fragment.
    return path.empty() ? QUrl{} : QUrl::fromLocalFile(QString::fromStdString(path));
}

flux::reader<bool> document_and_audio_loaded(flux::reader<model::document_cache> const& documents,
                                             flux::reader<model::audio_cache> const& audio)
{
    return flux::with(documents, audio)
      .map([](model::document_cache const& d, model::audio_cache const& a) {
          return model::document_cache_loaded(d) && model::audio_cache_loaded(a);
      });
}

void watch_loaded(flux::reader<bool>& loaded,
                  flux::reader<model::document_cache> const& documents,
                  std::function<void()> announce)
{
    loaded.watch([documents, announce = std::move(announce)](bool now) {
        if (!now) {
            logging::info("loading audio data...");
            return;
        }
        // Audio of the new document, whose cache holds none, brings no
        // document in.
        if (documents.get().documents.empty())
            return;
        logging::info("document and its audio data are fully loaded");
        announce();
    });
}

void start_autoload(QObject& root,
                    bool on,
                    std::string const& path,
                    std::optional<flux::future>& first_load,
                    std::function<void(std::string const&)> load)
{
    if (!on || path.empty())
        return;
    logging::info("auto-loading {}", path);
    // `path` and `load` are captured by value, since the call may run after this function has
    // returned. The QPointer turns null when the root is destroyed.
    auto call = [guard = QPointer<QObject>{ &root }, path, load = std::move(load)] {
        if (guard)
            load(path);
    };
    if (first_load)
        first_load->then(std::move(call));
    else
        call();
}

} // namespace zan::qml
