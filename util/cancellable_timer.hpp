#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

namespace zan::util {

// A steady timer with a fixed period whose callback never runs after cancel,
// also when a completion is already queued: every completion holds a share of
// the handler block and looks at its flag under the block's mutex, so the
// block outlives the timer as long as a completion may still run.
// A callback that does not arm again lets the timer sleep, with no wake-ups,
// until resume() arms it from outside.
template<typename Callback>
class cancellable_timer
{
  public:
    struct handler
    {
        explicit handler(Callback cb)
          : callback{ std::move(cb) }
        {
        }

        std::mutex mutex;
        bool cancelled = false;
        // A wait is pending. Under the mutex, as is every use of the timer.
        bool armed = false;
        Callback callback;
    };

    cancellable_timer(boost::asio::io_context& context,
                      std::chrono::steady_clock::duration period,
                      Callback callback)
      : timer_{ context }
      , period_{ period }
      , handler_{ std::make_shared<handler>(std::move(callback)) }
    {
    }

    // Calling thread, not the I/O thread while a callback may run there.
    ~cancellable_timer() { cancel(); }

    cancellable_timer(const cancellable_timer&) = delete;
    cancellable_timer& operator=(const cancellable_timer&) = delete;

    // Arms once: the callback runs a period after this call. Only from the
    // callback (I/O thread); resume() starts the timer.
    void async_wait()
    {
        handler_->armed = true;
        timer_.expires_after(period_);
        timer_.async_wait([held = handler_](const boost::system::error_code& ec) {
            if (ec)
                return;
            std::lock_guard lock{ held->mutex };
            held->armed = false;
            if (!held->cancelled)
                held->callback();
        });
    }

    // Any thread but from inside the callback: arms the timer unless a wait
    // is pending or it was cancelled. Waits for a running callback, which may
    // have armed it again.
    void resume()
    {
        std::lock_guard lock{ handler_->mutex };
        if (!handler_->cancelled && !handler_->armed)
            async_wait();
    }

    // Any thread but from inside the callback: waits for a running callback;
    // none runs after it returns.
    void cancel()
    {
        std::lock_guard lock{ handler_->mutex };
        handler_->cancelled = true;
        timer_.cancel();
    }

    std::chrono::steady_clock::duration period() const { return period_; }

  private:
    boost::asio::steady_timer timer_;
    std::chrono::steady_clock::duration period_;
    std::shared_ptr<handler> handler_;
};

} // namespace zan::util
