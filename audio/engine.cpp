#include "audio/engine.hpp"

#include "audio/denormals.hpp"
#include "audio/sample_ops.hpp"
#include "lib/flux/commit.hpp"
#include "lib/flux/watch.hpp"
#include "util/log.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace zan::audio {

engine::engine(io_interface& io, flux::reader<settings> settings, error_callback on_error)
  : io_{ io }
  , settings_reader_{ std::move(settings) }
  , on_error_{ std::move(on_error) }
  , is_async_{ io.is_async() }
{
    if (is_async_)
        async_thread_ = std::thread{ [this] { run_async(); } };
    flux::watch(settings_reader_, [this] {
        if (!handle_)
            return;
        logging::info("settings changed, restarting audio engine...");
        handle_.reset();
        // Settings arrive at a store commit: a device that fails to open is
        // reported like any other audio error rather than thrown through it.
        try {
            start();
        } catch (std::exception const& e) {
            report(error_type::config, e.what());
        }
    });
}

engine::~engine()
{
    stop_ = true;
    async_wake_.release();
    if (async_thread_.joinable())
        async_thread_.join();
    // Close the stream before anything it reads goes away.
    handle_.reset();
    // Take writes still queued are finished, each bounded by its take; the
    // other async jobs are released unrun with the queues.
    comm_.finish_async();
}

void engine::run_async()
{
    using clock = std::chrono::steady_clock;
    // While the real-time thread runs, its messages are taken twice a block
    // (async_period): a wake-up every millisecond whatever the block cost a
    // running stream a share of a core for nothing. Without it (no stream,
    // no device) only the user thread sends work, and waking a thousand
    // times a second would cost an idle window more than everything else it
    // does: once the real-time thread has been still for a while, the
    // thread sleeps, taking the user's work every idle period, until the
    // real-time thread's next cycle wakes it to poll at full rate again.
    constexpr auto idle_period = std::chrono::milliseconds{ 100 };
    constexpr auto still_before_idle = std::chrono::milliseconds{ 100 };
    auto seen_cycles = rt_cycles_.load();
    int still = 0;
    while (!stop_) {
        auto began = clock::now();
        auto const period = std::chrono::nanoseconds{ async_period_ns_.load() };
        auto const still_polls_before_idle = static_cast<int>(still_before_idle / period);
        comm_.process_async();
        auto const cycles = rt_cycles_.load();
        still = cycles == seen_cycles ? std::min(still + 1, still_polls_before_idle) : 0;
        seen_cycles = cycles;
        if (still < still_polls_before_idle) {
            auto took = clock::now() - began;
            if (took < period)
                std::this_thread::sleep_for(period - took);
            continue;
        }
        // A cycle that came after the flag was set wakes the semaphore; one
        // that came before is seen here.
        async_asleep_ = true;
        if (rt_cycles_.load() == seen_cycles && !stop_)
            (void)async_wake_.try_acquire_for(idle_period);
        async_asleep_ = false;
    }
}

void engine::start()
{
    if (handle_)
        throw std::runtime_error{ "engine already started" };
    commit();
    auto s = settings_reader_.get();
    start_thread_ = std::this_thread::get_id();
    was_running_ = false;
    handle_ = io_.start(
      s,
      [this](settings const& in_force) { prepare(in_force); },
      [this](frames_t frames, float** outputs, float** inputs, frames_t step_frames) {
          process(frames, outputs, inputs, step_frames);
      },
      [this](error_type type, std::string const& text) { report(type, text); });
}

void engine::stop()
{
    handle_.reset();
}

bool engine::running() const
{
    return handle_.running();
}

void engine::step(frames_t frames)
{
    if (!handle_)
        throw std::runtime_error{ "engine not started" };
    commit();
    handle_.step(frames);
    commit();
}

void engine::finish()
{
    if (!handle_)
        throw std::runtime_error{ "engine not started" };
    commit();
    auto finishing = std::move(handle_);
    finishing.finish();
}

void engine::commit()
{
    if (!is_async_)
        comm_.process_async();
    ship(pending_processors_, committed_processors_, &engine::rt_processors_);
    ship(pending_effects_, committed_effects_, &engine::rt_effects_);
    comm_.process_user();
    if (handle_) {
        if (handle_.running()) {
            was_running_ = true;
        } else if (std::exchange(was_running_, false)) {
            deliver(error_type::system, "audio device stopped unexpectedly");
            problem_ = "The audio device stopped, so nothing can play until it opens again.";
        }
    }
    flux::commit(in_use_);
    // A snapshot, so committers may register or remove processors; one
    // removed by an earlier committer in this pass is skipped.
    auto committers = committers_;
    for (auto& [p, c] : committers)
        if (auto live = committers_.find(p); live && *live == c)
            c->commit();
}

void engine::ship(state_list const& pending, state_list& committed, state_list engine::*rt_list)
{
    if (pending == committed)
        return;
    committed = pending;
    comm_.user().send_rt([this, rt_list, list = pending](communicator::rt_context ctx) mutable {
        std::swap(this->*rt_list, list);
        // What it replaced is released on the async thread, after this runs.
        ctx.send_async([replaced = std::move(list)] {});
    });
}

std::chrono::nanoseconds engine::async_period(settings const& s)
{
    using std::chrono::nanoseconds;
    constexpr nanoseconds shortest{ 1'000'000 };
    constexpr nanoseconds longest{ 10'000'000 };
    if (s.sample_rate <= 0 || s.buffer_size <= 0)
        return shortest;
    auto const half_block = nanoseconds{ static_cast<std::int64_t>(
      0.5e9 * static_cast<double>(s.buffer_size) / static_cast<double>(s.sample_rate)) };
    return std::clamp(half_block, shortest, longest);
}

void engine::prepare(settings const& s)
{
    async_period_ns_ = async_period(s).count();
    for (auto& [p, state] : states_)
        state->do_prepare(state, s);
    settings_ = s;
    time_ = 0;
    auto frames = static_cast<std::size_t>(std::max<std::int64_t>(s.buffer_size, 0));
    auto channels = static_cast<std::size_t>(std::max(s.channels, 0));
    scratch_.assign(channels * frames, 0.f);
    scratch_ptrs_.resize(channels);
    for (std::size_t ch = 0; ch < channels; ++ch)
        scratch_ptrs_[ch] = scratch_.data() + ch * frames;
}

void engine::process(frames_t frames, float** outputs, float** inputs, frames_t step_frames)
{
    rt_cycles_.fetch_add(1);
    // Once per sleep: a wake-up is one system call, never a wait.
    if (async_asleep_.load(std::memory_order_relaxed) && async_asleep_.exchange(false))
        async_wake_.release();
    {
        // The async work below runs as it would on the async thread.
        scoped_flush_denormals no_denormals;
        zero(outputs, frames, settings_.channels);
        context ctx{
            .rt = comm_.rt(),
            .sample_rate = settings_.sample_rate,
            .channels = settings_.channels,
            .frames = frames,
            .outputs = outputs,
            .step_frames = step_frames,
            .in_channels = settings_.in_channels,
            .inputs = inputs,
            .time = time_,
        };
        // Queued behind the closures of this cycle, so list swaps and parameter
        // changes land before the block is processed.
        comm_.rt().send_rt([this, ctx] { render(ctx); });
        comm_.process_rt();
        time_ += static_cast<double>(frames) / settings_.sample_rate;
    }
    if (!is_async_)
        comm_.process_async();
}

void engine::render(context ctx)
{
    auto device = ctx.outputs;
    for (auto const& state : rt_processors_) {
        ctx.outputs = scratch_ptrs_.data();
        std::fill(scratch_.begin(), scratch_.end(), 0.f);
        if (state->do_process(state, ctx))
            mix(scratch_ptrs_.data(), device, ctx.frames, ctx.channels);
    }
    ctx.outputs = device;
    for (auto const& state : rt_effects_)
        state->do_process(state, ctx);
}

void engine::explain_without_stream()
{
    auto const why =
      problem_.empty() ? std::string{ "No audio device is open, so nothing can play." } : problem_;
    logging::info("nothing plays without an audio stream: {}", why);
    deliver(error_type::config, why);
}

void engine::deliver(error_type type, std::string const& text)
{
    if (type == error_type::config)
        problem_ = text;
    else if (type == error_type::clear)
        problem_.clear();
    if (on_error_)
        on_error_(type, text);
}

void engine::report(error_type type, std::string const& text)
{
    if (std::this_thread::get_id() == start_thread_) {
        deliver(type, text);
        return;
    }
    // The real-time thread may not allocate: the text travels in a fixed
    // buffer, cut short when it is longer.
    struct fixed_text
    {
        std::array<char, 480> chars;
        std::size_t size;
    };
    fixed_text copy;
    copy.size = std::min(text.size(), copy.chars.size());
    std::copy_n(text.data(), copy.size, copy.chars.data());
    comm_.rt().send_user([this, type, copy] {
        deliver(type, std::string{ copy.chars.data(), copy.size });
    });
    comm_.process_rt();
    if (!is_async_)
        comm_.process_async();
}

void engine::log_error(error_type type, std::string const& text)
{
    if (type == error_type::clear)
        return;
    logging::warn("audio engine error[{}]: {}", to_string(type), text);
}

void engine::add_to(state_list& pending, processor_base& p, state_ptr state)
{
    auto const states_before = states_;
    auto const pending_before = pending;
    states_ = states_.set(&p, state);
    pending = pending.push_back(state);
    try {
        state->do_prepare(state, settings_);
    } catch (...) {
        // The processor's constructor fails with this, so its destructor
        // will never unregister it.
        states_ = states_before;
        pending = pending_before;
        throw;
    }
}

void engine::remove_from(state_list& pending, processor_base& p)
{
    auto found = states_.find(&p);
    if (!found)
        return;
    for (auto i = pending.size(); i > 0; --i) {
        if (pending[i - 1] == *found) {
            pending = pending.erase(i - 1);
            break;
        }
    }
    // Closures already queued for the real-time thread may hold the state,
    // and a state that never reached a committed list has no list to release
    // it on the async thread. This reference travels behind those closures
    // and lets go on the async thread, so their release is never the last.
    comm_.user().send_rt([state = *found](communicator::rt_context ctx) mutable {
        ctx.send_async([last = std::move(state)] {});
    });
    states_ = states_.erase(&p);
}

void engine::add_(processor_base& p, state_ptr state)
{
    add_to(pending_processors_, p, std::move(state));
}
void engine::add_effect_(processor_base& p, state_ptr state)
{
    add_to(pending_effects_, p, std::move(state));
}
void engine::remove_(processor_base& p)
{
    remove_from(pending_processors_, p);
}
void engine::remove_effect_(processor_base& p)
{
    remove_from(pending_effects_, p);
}

void engine::move_(processor_base& from, processor_base& to)
{
    if (auto found = states_.find(&from))
        states_ = states_.set(&to, *found).erase(&from);
}

void engine::move_effect_(processor_base& from, processor_base& to)
{
    move_(from, to);
}

void engine::add_committer_(processor_base& p, committer& c)
{
    committers_ = committers_.set(&p, &c);
}

void engine::remove_committer_(processor_base& p)
{
    committers_ = committers_.erase(&p);
}

void engine::move_committer_(processor_base& from, processor_base& to, committer& c)
{
    if (committers_.find(&from))
        committers_ = committers_.set(&to, &c).erase(&from);
}

} // namespace zan::audio
