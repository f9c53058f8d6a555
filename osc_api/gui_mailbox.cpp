/*
 * Carries commands from the posting threads to the event loop through one bounded queue guarded by
 * a mutex. post() queues a command and schedules a drain if none is outstanding; drain() swaps the
 * whole queue out and runs it unlocked, so a command may itself post.
 */
#include "osc_api/gui_mailbox.hpp"

#include "net/osc.hpp"

#include <exception>
#include <optional>
#include <utility>

namespace zan::osc_api {

gui_mailbox::gui_mailbox(flux::event_loop& loop, std::size_t capacity)
  : state_{ std::make_shared<state>() }
{
    state_->loop = &loop;
    state_->capacity = capacity;
}

void gui_mailbox::post(command c)
{
    // Declared outside the locked block, so the warning and the destruction of the command both
    // happen after the mutex is released.
    std::optional<command> pushed_out;
    bool post_drain = false;
    {
        std::lock_guard lock{ state_->mutex };
        if (state_->closed)
            return;
        if (state_->commands.size() >= state_->capacity) {
            pushed_out = std::move(state_->commands.front());
            state_->commands.pop_front();
        }
        state_->commands.push_back(std::move(c));
        // exchange() yields the old flag: of three posts before a drain, the first alone schedules
        // it.
        post_drain = !std::exchange(state_->posted, true);
    }
    if (pushed_out)
        net::osc::warnings().warn(
          "ignoring {}: later remote commands came before the window could run it",
          pushed_out->address);
    if (post_drain)
        state_->loop->post([s = state_] { drain(s); });
}

void gui_mailbox::close()
{
    std::deque<command> dropped;
    {
        std::lock_guard lock{ state_->mutex };
        state_->closed = true;
        dropped.swap(state_->commands);
    }
}

std::size_t gui_mailbox::waiting() const
{
    std::lock_guard lock{ state_->mutex };
    return state_->commands.size();
}

void gui_mailbox::drain(const std::shared_ptr<state>& s)
{
    std::deque<command> taken;
    {
        std::lock_guard lock{ s->mutex };
        // Cleared under the same lock as the swap, so a command arriving while this batch runs
        // schedules its own drain.
        s->posted = false;
        if (s->closed)
            return;
        taken.swap(s->commands);
    }
    for (auto& c : taken) {
        // Caught per command, so one that throws does not keep the rest of the batch from running.
        try {
            c.run();
        } catch (const std::exception& e) {
            net::osc::detail::report_handler_error(std::string{ c.address }, e.what());
        }
    }
}

} // namespace zan::osc_api
