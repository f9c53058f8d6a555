#pragma once

#include "audio/engine.hpp"
#include "audio/realtime_io_rtaudio.hpp"
#include "qml/boundary.hpp"
#include "util/thread_pool_workers.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// What the composer and the player roots share: the per-frame step, the I/O
// thread with its bounded stop, and the logged shutdown order.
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

} // namespace zan::qml
