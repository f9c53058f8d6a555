#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string_view>
#include <utility>

namespace zan::test {

// How long a test waits for an event: only a hang reaches it, however loaded
// the machine.
inline constexpr std::chrono::minutes wait_limit{ 3 };
// The same for Qt's waits, which count milliseconds in an int.
inline constexpr int qt_wait_limit =
  static_cast<int>(std::chrono::milliseconds{ wait_limit }.count());

// Runs `call` on a thread of its own and waits for it to return; past the
// limit fails the test, naming what it waited for, and runs `unblock` so that
// the call can end.
template<typename Call, typename Unblock>
void wait_for_return(Call call, Unblock unblock, std::string_view waited_for)
{
    auto returned = std::async(std::launch::async, std::move(call));
    if (returned.wait_for(wait_limit) != std::future_status::ready) {
        ADD_FAILURE() << "waited " << wait_limit.count() << " minutes for " << waited_for;
        unblock();
    }
    returned.get();
}

} // namespace zan::test
