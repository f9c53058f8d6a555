#pragma once

#include "lib/flux/event_loop.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace zan::osc_api {

// Commands that must run on the GUI thread (they act on the player), which a
// peer can send far faster than the window runs them. A few wait, in the
// order they came, and run together at the loop's next turn; a newer one
// pushes out the oldest, so the last sent always runs and a flood holds
// neither memory nor the window. At most one closure waits in the loop.
class gui_mailbox
{
  public:
    struct command
    {
        // The OSC address, for the warning when it is pushed out; a text that
        // lives as long as the process.
        std::string_view address;
        std::function<void()> run;
    };

    gui_mailbox(flux::event_loop& loop, std::size_t capacity);

    // Any thread. Logs, through the limited warnings, a command pushed out;
    // refused after close.
    void post(command c);

    // Any thread: what waits is dropped, and nothing runs any more.
    void close();

    // Any thread: the commands waiting.
    std::size_t waiting() const;

  private:
    struct state
    {
        flux::event_loop* loop;
        std::size_t capacity;
        mutable std::mutex mutex;
        std::deque<command> commands;
        bool posted = false;
        bool closed = false;
    };

    // Loop thread: runs what waits.
    static void drain(const std::shared_ptr<state>& s);

    // Shared with the posted closure, which may run after the owner is gone.
    std::shared_ptr<state> state_;
};

} // namespace zan::osc_api
