#pragma once

#include "audio/engine.hpp"
#include "tests/support/wait_limit.hpp"

#include <gtest/gtest.h>

#include <future>

namespace zan::test {

// Keeps an engine's async thread in a job of its own until released, as a
// machine too loaded to give it a core would: meanwhile what the real-time
// thread sends it piles up. Release it before the engine goes.
class held_async_thread
{
  public:
    explicit held_async_thread(audio::engine& e)
    {
        e.comm().user().send_async([this, open = open_] {
            entered_.set_value();
            open.wait();
        });
        if (entered_.get_future().wait_for(wait_limit) != std::future_status::ready)
            ADD_FAILURE() << "the async thread never took the job that holds it";
    }
    ~held_async_thread() { release(); }

    held_async_thread(held_async_thread const&) = delete;
    held_async_thread& operator=(held_async_thread const&) = delete;

    void release()
    {
        if (!released_)
            gate_.set_value();
        released_ = true;
    }

  private:
    std::promise<void> entered_;
    std::promise<void> gate_;
    std::shared_future<void> open_ = gate_.get_future().share();
    bool released_ = false;
};

} // namespace zan::test
