#pragma once

#include "audio/message_queues.hpp"

#include <mutex>
#include <utility>

namespace zan::audio {

// Moves closures between the user thread, the real-time thread and the
// engine's async thread. Queueing on the real-time side never allocates and
// never locks; each thread drains its queues once per cycle.
class communicator
{
  public:
    class rt_context;
    class async_context;
    class user_context;

    class rt_context
    {
      public:
        explicit rt_context(communicator* c = nullptr)
          : comm_{ c }
        {
        }

        // Real-time thread only: runs later in the same cycle.
        template<class F>
        void send_rt(F f) const
        {
            comm_->rt_to_rt_.push(std::move(f));
        }

        // Real-time thread only: runs on the async thread.
        template<class F>
        void send_async(F f) const
        {
            comm_->rt_to_async_.push(std::move(f));
        }

        // Real-time thread only: reaches the user thread through the async
        // thread, at the user's next commit after an async cycle.
        template<class F>
        void send_user(F f) const
        {
            comm_->rt_to_async_.push(
              [f = std::move(f)](async_context ctx) mutable { ctx.send_user(std::move(f)); });
        }

        communicator* get() const { return comm_; }

      private:
        communicator* comm_;
    };

    class async_context
    {
      public:
        explicit async_context(communicator* c = nullptr)
          : comm_{ c }
        {
        }

        // Async thread, or the user thread while it takes the real-time
        // thread's messages in the async thread's place.
        template<class F>
        void send_rt(F f) const
        {
            std::lock_guard lock{ comm_->async_to_rt_producer_ };
            comm_->async_to_rt_.push(std::move(f));
        }

        // Any thread.
        template<class F>
        void send_user(F f) const
        {
            comm_->to_user_.push(std::move(f));
        }

        communicator* get() const { return comm_; }

      private:
        communicator* comm_;
    };

    class user_context
    {
      public:
        explicit user_context(communicator* c = nullptr)
          : comm_{ c }
        {
        }

        // User thread only: never drops, the queue grows instead.
        template<class F>
        void send_rt(F f) const
        {
            comm_->user_to_rt_.push(std::move(f));
        }

        // Any thread.
        template<class F>
        void send_async(F f) const
        {
            comm_->to_async_.push(std::move(f));
        }

        // Any thread: like send_async, but the job still runs when the
        // engine closes before the async thread got to it. Only for bounded
        // work that must not be lost, such as writing a take.
        template<class F>
        void send_async_to_finish(F f) const
        {
            comm_->to_finish_.push(std::move(f));
        }

        communicator* get() const { return comm_; }

      private:
        communicator* comm_;
    };

    communicator() = default;
    communicator(communicator const&) = delete;
    communicator& operator=(communicator const&) = delete;

    rt_context rt() { return rt_context{ this }; }
    async_context async() { return async_context{ this }; }
    user_context user() { return user_context{ this }; }

    // Real-time thread, once per block.
    void process_rt();
    // Async thread, every millisecond (or the stepping thread offline); also
    // logs the full queues and other events the real-time thread counted.
    void process_async();
    // User thread, at every engine commit. Also takes the real-time thread's
    // messages when the async thread has fallen behind with them.
    void process_user();
    // The closing thread, once the async thread has stopped: runs the jobs
    // queued with send_async_to_finish that have not run yet.
    void finish_async();

    // Bytes the user thread can queue for the real-time thread before the
    // queue grows again (for tests and diagnostics).
    std::size_t user_to_rt_capacity() const { return user_to_rt_.producer_capacity(); }

  private:
    // Runs the real-time thread's published messages, on whichever thread
    // gets there first.
    void take_rt_messages();
    void publish_to_rt();

    spsc_message_queue<rt_context> user_to_rt_{ nullptr };
    spsc_message_queue<rt_context> async_to_rt_{ "async_to_rt_ message queue full!" };
    detail::unsafe_message_queue<rt_context> rt_to_rt_;
    spsc_message_queue<async_context> rt_to_async_{ "rt_to_async_ message queue full!" };
    detail::locking_mpsc_message_queue<async_context> to_async_;
    detail::locking_mpsc_message_queue<async_context> to_finish_;
    detail::locking_mpsc_message_queue<user_context> to_user_;
    // The async thread and, when it falls behind, the user thread consume
    // rt_to_async_ and produce async_to_rt_, each in turn.
    std::mutex rt_to_async_consumer_;
    std::mutex async_to_rt_producer_;
};

} // namespace zan::audio
