#include "qml/root_support.hpp"

#include <spdlog/spdlog.h>

#include <exception>

namespace zan::qml {

io_thread::io_thread(boost::asio::io_context& io)
  : io_{ io }
  , guard_{ boost::asio::make_work_guard(io) }
  , thread_{ [this] { run(); } }
{
}

io_thread::~io_thread()
{
    finish();
    // Still joinable only when destroyed from its own thread; detaching is
    // the one way out that does not terminate.
    if (thread_.joinable())
        thread_.detach();
}

void io_thread::run()
{
    for (;;) {
        try {
            io_.run();
            break;
        } catch (const std::exception& e) {
            spdlog::error("error on i/o thread: {}", e.what());
        } catch (...) {
            spdlog::error("error on i/o thread: {}", "unknown exception");
        }
    }
    std::lock_guard lock{ mutex_ };
    ended_ = true;
    ended_cv_.notify_all();
}

void io_thread::finish(std::chrono::milliseconds bound) noexcept
{
    if (!thread_.joinable())
        return;
    guard_.reset();
    // Called from a handler on this very thread: it cannot wait for itself,
    // and joining itself would terminate. The context stops, the thread ends
    // once the handler returns, and a later call from elsewhere joins it.
    if (std::this_thread::get_id() == thread_.get_id()) {
        io_.stop();
        return;
    }
    bool ended = false;
    {
        std::unique_lock lock{ mutex_ };
        ended = ended_cv_.wait_for(lock, bound, [this] { return ended_; });
    }
    if (!ended) {
        try {
            spdlog::warn("i/o did not finish within {} ms, stopping it", bound.count());
        } catch (...) {
        }
        io_.stop();
    }
    thread_.join();
}

namespace {

void run_shutdown_step(const char* line, std::function<void()> const& step) noexcept
{
    try {
        if (line)
            spdlog::info(line);
        if (step)
            step();
    } catch (const std::exception& e) {
        try {
            spdlog::error("error on shutdown: {}", e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            spdlog::error("error on shutdown: {}", "unknown exception");
        } catch (...) {
        }
    }
}

} // namespace

void shut_down_root(root_shutdown const& steps) noexcept
{
    run_shutdown_step("closing application", steps.stop_remote);
    run_shutdown_step("stopping the audio engine", steps.stop_engine);
    run_shutdown_step(nullptr, steps.cancel_work);
    run_shutdown_step("waiting for workers to finish", steps.join_workers);
    run_shutdown_step("waiting for i/o to finish", steps.finish_io);
    run_shutdown_step("destructing app", {});
}

} // namespace zan::qml
