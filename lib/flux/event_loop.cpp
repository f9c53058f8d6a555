/*
 * Queues tasks under a mutex from any thread and runs them in batches, oldest first, on the thread
 * that calls step or run.
 */
#include "lib/flux/event_loop.hpp"

#include <iterator>
#include <utility>

namespace zan::flux {

manual_event_loop::manual_event_loop()
  : owner_{ std::this_thread::get_id() }
{
}

void manual_event_loop::post(std::function<void()> task)
{
    std::lock_guard lock{ mutex_ };
    tasks_.push_back(std::move(task));
}

bool manual_event_loop::in_loop_thread() const
{
    return std::this_thread::get_id() == owner_;
}

std::size_t manual_event_loop::step()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock{ mutex_ };
        // Taking the whole queue lets tasks run with the mutex free, so they may call post; what
        // they post waits for the next step.
        batch.swap(tasks_);
    }
    std::size_t count = 0;
    while (!batch.empty()) {
        auto task = std::move(batch.front());
        // Removed before it runs, so a task that throws is not queued again.
        batch.pop_front();
        ++count;
        try {
            task();
        } catch (...) {
            // Keep the tasks not run yet, ahead of anything posted meanwhile.
            std::lock_guard lock{ mutex_ };
            tasks_.insert(tasks_.begin(),
                          std::make_move_iterator(batch.begin()),
                          std::make_move_iterator(batch.end()));
            throw;
        }
    }
    return count;
}

std::size_t manual_event_loop::run()
{
    std::size_t count = 0;
    // A task that posts one more gives steps of 1, 1 and 0, so run returns 2.
    while (auto ran = step())
        count += ran;
    return count;
}

bool manual_event_loop::empty() const
{
    std::lock_guard lock{ mutex_ };
    return tasks_.empty();
}

} // namespace zan::flux
