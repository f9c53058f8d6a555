#pragma once

#include "audio/communicator.hpp"
#include "audio/context.hpp"
#include "audio/io_interface.hpp"
#include "audio/settings.hpp"
#include "audio/state.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/sensor.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace zan::audio {

class engine;

// Mixin for processors that publish results to the user side: the engine
// calls commit() on the user thread at every engine commit.
class committer
{
  public:
    virtual ~committer() = default;
    virtual void commit() = 0;
};

// Mixin for processors that work in place on the mixed output, after all
// plain processors.
struct effect
{};

// The processor's link to its engine; null once moved from.
class processor_base
{
  public:
    explicit processor_base(engine* e = nullptr)
      : engine_{ e }
    {
    }

    engine* get_engine() const { return engine_; }
    communicator::rt_context rt() const;
    communicator::async_context async() const;
    communicator::user_context user() const;

  private:
    template<class State, class... Mixins>
    friend class processor;

    engine* engine_;
};

// The real-time runtime: runs the registered processors and effects on the
// backend's real-time thread. Every member function is for the user thread.
class engine
{
  public:
    using error_callback = std::function<void(error_type, std::string const&)>;
    using state_ptr = std::shared_ptr<detail::state_iface>;
    using state_list = persist::flex_vector<state_ptr>;

    engine(io_interface& io, flux::reader<settings> settings, error_callback on_error);
    ~engine();

    engine(engine const&) = delete;
    engine& operator=(engine const&) = delete;

    // Throws "engine already started" when started.
    void start();
    // Closes the stream; processors, lists and the async thread stay.
    void stop();
    bool running() const;
    // For backends without a real-time thread: commit, process frames, commit.
    // Throws "engine not started" when stopped.
    void step(frames_t frames);
    // Commits, completes the backend's output and stops: a rendered file is
    // only in place once this returned. Throws when the output could not be
    // completed (the engine is stopped either way) and "engine not started"
    // when stopped.
    void finish();
    // Ships changed lists to the real-time thread, runs the user thread's
    // closures and calls every committer. A started stream found stopped
    // without being asked (a device lost, a sound server gone) is reported
    // here as a system error, once.
    void commit();

    // Started, yet no stream runs: the device could not be opened, or its
    // stream stopped on its own.
    bool without_stream() const { return handle_ && !handle_.running(); }
    // Tells the user, through the error callback, why nothing can play: what
    // the device last reported as the problem, else that no stream runs.
    void explain_without_stream();

    // The settings last reported by the backend (defaults before the first start).
    settings const& current_settings() const { return settings_; }
    // The settings in force while a stream runs, none while none does;
    // follows at every commit.
    flux::reader<std::optional<settings>> in_use() const { return in_use_; }
    communicator& comm() { return comm_; }

    // Used by the processor template.
    void add_(processor_base& p, state_ptr state);
    void add_effect_(processor_base& p, state_ptr state);
    void remove_(processor_base& p);
    void remove_effect_(processor_base& p);
    void move_(processor_base& from, processor_base& to);
    void move_effect_(processor_base& from, processor_base& to);
    void add_committer_(processor_base& p, committer& c);
    void remove_committer_(processor_base& p);
    void move_committer_(processor_base& from, processor_base& to, committer& c);

    // For the owners' error callbacks: logs a warning unless the type is clear.
    static void log_error(error_type type, std::string const& text);

    // How often the async thread takes the real-time thread's messages while
    // blocks of these settings run: twice a block, so that every block's are
    // taken before the next one's come, from every millisecond for the
    // shortest blocks to every 10 ms for the longest, where the user's work
    // waits no longer than that.
    static std::chrono::nanoseconds async_period(settings const& s);

  private:
    void add_to(state_list& pending, processor_base& p, state_ptr state);
    void remove_from(state_list& pending, processor_base& p);
    void ship(state_list const& pending, state_list& committed, state_list engine::*rt_list);
    void prepare(settings const& s);
    void process(frames_t frames, float** outputs, float** inputs, frames_t step_frames);
    void render(context ctx);
    void report(error_type type, std::string const& text);
    // User thread: passes a report on and keeps what it says about the stream.
    void deliver(error_type type, std::string const& text);
    void run_async();

    communicator comm_;
    io_interface& io_;
    io_interface::handle handle_;
    flux::reader<settings> settings_reader_;
    settings settings_;
    error_callback on_error_;
    persist::map<processor_base*, state_ptr> states_;
    persist::map<processor_base*, committer*> committers_;
    state_list committed_processors_;
    state_list pending_processors_;
    state_list rt_processors_;
    state_list committed_effects_;
    state_list pending_effects_;
    state_list rt_effects_;
    double time_ = 0;
    std::vector<float> scratch_;
    std::vector<float*> scratch_ptrs_;
    bool is_async_;
    std::thread::id start_thread_;
    // The stream was seen running since it was started.
    bool was_running_ = false;
    // Why no stream runs, as last reported; empty once a start succeeded.
    std::string problem_;
    flux::sensor<std::optional<settings>> in_use_{ [this] {
        return handle_.running() ? std::optional<settings>{ settings_ } : std::nullopt;
    } };
    std::atomic<bool> stop_{ false };
    // Counts the real-time thread's cycles, so that the async thread can
    // tell when none runs.
    std::atomic<std::uint64_t> rt_cycles_{ 0 };
    // The async thread sleeps on the semaphore while no real-time cycle
    // runs; the next cycle, or the engine's end, wakes it.
    std::atomic<bool> async_asleep_{ false };
    // async_period() of the settings in force, in nanoseconds.
    std::atomic<std::int64_t> async_period_ns_{ 1'000'000 };
    std::counting_semaphore<> async_wake_{ 0 };
    std::thread async_thread_;
};

inline communicator::rt_context processor_base::rt() const
{
    return engine_->comm().rt();
}
inline communicator::async_context processor_base::async() const
{
    return engine_->comm().async();
}
inline communicator::user_context processor_base::user() const
{
    return engine_->comm().user();
}

} // namespace zan::audio
