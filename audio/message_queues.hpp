#pragma once

#include "audio/poly_queue.hpp"
#include "audio/rt_events.hpp"
#include "util/log.hpp"

#include <atomic>
#include <mutex>
#include <type_traits>
#include <utility>

namespace zan::audio {

namespace detail {

template<class Sig>
struct function_base;

// A type-erased closure run with the context of the thread that runs it.
template<class Ctx>
struct function_base<void(Ctx)>
{
    virtual ~function_base() = default;
    virtual void operator()(Ctx ctx) = 0;
};

template<class F, class Sig>
struct function_impl;

template<class F, class Ctx>
struct function_impl<F, void(Ctx)> final : function_base<void(Ctx)>
{
    template<class G>
    explicit function_impl(G&& g)
      : fn(std::forward<G>(g))
    {
    }

    void operator()(Ctx ctx) override
    {
        if constexpr (std::is_invocable_v<F&, Ctx>)
            fn(ctx);
        else
            fn();
    }

    F fn;
};

} // namespace detail

template<class Sig>
using function_queue = poly_queue<detail::function_base<Sig>>;

namespace detail {

template<class Ctx, class F>
bool push_closure(function_queue<void(Ctx)>& q, F&& f)
{
    using impl = function_impl<std::decay_t<F>, void(Ctx)>;
    static_assert(std::is_invocable_v<std::decay_t<F>&, Ctx> ||
                    std::is_invocable_v<std::decay_t<F>&>,
                  "a closure takes its thread's context or nothing");
    return q.template push<impl>(std::forward<F>(f));
}

// Runs every closure of q in order, then destroys them and empties q.
template<class Ctx>
void run_queue(function_queue<void(Ctx)>& q, Ctx ctx)
{
    q.for_each([&](function_base<void(Ctx)>& fn) { fn(ctx); });
    q.clear();
}

} // namespace detail

// Lock-free double buffer between one producer and one consumer thread. The
// producer appends to one queue while the consumer runs the other; the state
// word hands a batch over (1: published) and back (2: consumed).
template<class Ctx>
class spsc_message_queue
{
  public:
    // full_message: logged (and the closure dropped) when a closure does not
    // fit; null makes the queue grow instead. Drops are only counted here,
    // since the producer may be the real-time thread: `log_dropped` logs them.
    explicit spsc_message_queue(char const* full_message)
      : full_message_{ full_message }
      , dropped_{ logging::level::err, full_message ? full_message : "" }
    {
    }

    // Producer thread.
    template<class F>
    void push(F&& f)
    {
        auto& q = queues_[1 - index_];
        if (!full_message_) {
            while (!detail::push_closure<Ctx>(q, std::forward<F>(f)))
                q.grow(2 * q.size_bytes() - 32);
        } else if (!detail::push_closure<Ctx>(q, std::forward<F>(f))) {
            dropped_.note();
        }
    }

    // Any thread but the producer's real-time one: logs the drops counted since.
    void log_dropped() { dropped_.log_pending(); }

    // Producer thread, once per cycle: hands the appended batch over unless
    // the consumer still holds the previous one.
    void publish()
    {
        if (state_.load() == consumed) {
            index_ = 1 - index_;
            backlogged_.store(false, std::memory_order_relaxed);
            state_.exchange(published);
            return;
        }
        auto const& waiting = queues_[1 - index_];
        if (4 * waiting.used_bytes() > waiting.size_bytes())
            backlogged_.store(true, std::memory_order_relaxed);
    }

    // Any thread: the consumer has fallen so far behind that the batch
    // waiting for it to finish fills a quarter of its buffer. Another thread
    // may then consume in its place, one at a time with it, before the
    // producer has to drop.
    bool backlogged() const { return backlogged_.load(std::memory_order_relaxed); }

    // Consumer thread, once per cycle.
    void consume(Ctx ctx)
    {
        if (state_.load() == published) {
            detail::run_queue(queues_[index_], ctx);
            state_.exchange(consumed);
        }
    }

    // Bytes of the buffer the producer appends to (for tests and diagnostics).
    std::size_t producer_capacity() const { return queues_[1 - index_].size_bytes(); }

  private:
    static constexpr int published = 1;
    static constexpr int consumed = 2;

    function_queue<void(Ctx)> queues_[2];
    int index_ = 0;
    std::atomic<int> state_{ consumed };
    std::atomic<bool> backlogged_{ false };
    char const* full_message_;
    rt_event dropped_;
};

namespace detail {

// One queue used by one thread, without synchronisation.
template<class Ctx>
class unsafe_message_queue
{
  public:
    template<class F>
    void push(F&& f)
    {
        if (!push_closure<Ctx>(queue_, std::forward<F>(f)))
            dropped_.note();
    }

    void run(Ctx ctx) { run_queue(queue_, ctx); }

    // Any thread: logs the drops counted since, off the real-time thread.
    void log_dropped() { dropped_.log_pending(); }

  private:
    function_queue<void(Ctx)> queue_;
    rt_event dropped_{ logging::level::err, "welp! unsafe_message_queue full!" };
};

// Any number of producers, one consumer. The mutex is held only to append or
// to swap the queues, never while closures run.
template<class Ctx>
class locking_mpsc_message_queue
{
  public:
    template<class F>
    void push(F&& f)
    {
        bool pushed = false;
        {
            std::lock_guard lock{ mutex_ };
            pushed = push_closure<Ctx>(queues_[1 - index_], std::forward<F>(f));
        }
        if (!pushed)
            logging::error("welp! locking_mpsc_message_queue full!");
    }

    void consume(Ctx ctx)
    {
        int run = 0;
        {
            std::lock_guard lock{ mutex_ };
            index_ = 1 - index_;
            run = index_;
        }
        run_queue(queues_[run], ctx);
    }

  private:
    function_queue<void(Ctx)> queues_[2];
    int index_ = 0;
    std::mutex mutex_;
};

} // namespace detail

} // namespace zan::audio
